#!/usr/bin/env bash
# A ready conditions database: a private PostgreSQL instance of its own (its
# own data folder, listening only on 127.0.0.1), with the role, the database,
# the schema calib and the seed geometry loaded.
#
#   conditions-db.sh start <dir> [port]   make (or restart) the instance in <dir>
#   conditions-db.sh restart <dir>        restart its server (data, port, password kept)
#   conditions-db.sh stop <dir>           stop it and remove <dir>
#   conditions-db.sh env <dir>            print the settings to use it
#
# Settings (environment):
#   TARNDAQ_DB_PASSWORD  the role's password; when unset, start draws a random
#                        one. Either way it is kept only in <dir>/password,
#                        <dir>/conditions_db.fcl and <dir>/pgpass (all readable
#                        by their owner only) and never printed.
#   TARNDAQ_DB_USER      role name (default tarndaq)
#   TARNDAQ_DB_NAME      database name (default conditions)
#   PG_BINDIR            folder of initdb, pg_ctl and psql (default: the newest
#                        /usr/lib/postgresql/*/bin)
# The port defaults to a free one. Run as root, the server runs as the
# unprivileged user postgres; otherwise as the calling user.
# For psql and other libpq programs, start writes the service "tarndaq" to
# <dir>/pg_service.conf (its passfile entry names <dir>/pgpass, which holds
# the password), so that PGSERVICEFILE=<dir>/pg_service.conf psql service=tarndaq
# connects with no settings typed.
set -euo pipefail

# The schema and seed: the tree's, or the installation's when installed
# (bin/tarndaq-conditions-db).
# shellcheck source=SCRIPTDIR/paths.sh
source "$(dirname "$(readlink -f "$0")")/paths.sh"
SQL_DIR="$TARN_SQL"
MARKER=".tarndaq-conditions-db"

die() {
  echo "conditions-db: $*" >&2
  exit 1
}

usage() {
  sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

find_bindir() {
  if [ -n "${PG_BINDIR:-}" ]; then
    [ -x "$PG_BINDIR/initdb" ] || die "PG_BINDIR=$PG_BINDIR has no initdb"
    echo "$PG_BINDIR"
    return
  fi
  local d
  d=$(printf '%s\n' /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
  if [ -n "$d" ] && [ -x "$d/initdb" ]; then
    echo "$d"
    return
  fi
  if command -v initdb >/dev/null 2>&1; then
    dirname "$(command -v initdb)"
    return
  fi
  die "the PostgreSQL server programs (initdb, pg_ctl, postgres) are not installed;" \
    "install Debian's postgresql package (scripts/setup.sh does)"
}

# Runs a command as the instance's owner.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The absolute form of a folder name (the folder need not exist yet).
absolute() {
  case "$1" in
    /*) echo "$1" ;;
    *) echo "$PWD/$1" ;;
  esac
}

setting() { sed -n "s/^$2=//p" "$1/settings"; }

# A FHiCL string: quotes and backslashes escaped.
fhicl_string() {
  local s=${1//\\/\\\\}
  printf '"%s"' "${s//\"/\\\"}"
}

# A pgpass field: backslashes and colons escaped.
pgpass_field() {
  local s=${1//\\/\\\\}
  printf '%s' "${s//:/\\:}"
}

# Writes <dir>/pg_service.conf (service tarndaq, without the password) and
# <dir>/pgpass (the password line it names), both owner-only, from the
# instance's settings; rewritten on every start so that a new port is seen.
write_client_files() {
  local dir=$1 port user db password
  port=$(setting "$dir" port)
  user=$(setting "$dir" user)
  db=$(setting "$dir" database)
  password=$(cat "$dir/password")
  (
    umask 077
    printf '%s:%s:%s:%s:%s\n' 127.0.0.1 "$port" "$(pgpass_field "$db")" "$(pgpass_field "$user")" \
      "$(pgpass_field "$password")" >"$dir/pgpass"
    printf '# tarndaq conditions database; use: PGSERVICEFILE=%s psql service=tarndaq\n[tarndaq]\nhost=127.0.0.1\nport=%s\ndbname=%s\nuser=%s\npassfile=%s\n' \
      "$dir/pg_service.conf" "$port" "$db" "$user" "$dir/pgpass" >"$dir/pg_service.conf"
  )
  chmod 600 "$dir/pgpass" "$dir/pg_service.conf"
}

print_env() {
  local dir=$1
  [ -f "$dir/$MARKER" ] || die "$dir holds no conditions database instance"
  local port user db
  port=$(setting "$dir" port)
  user=$(setting "$dir" user)
  db=$(setting "$dir" database)
  cat <<EOF
# Conditions database in $dir (PostgreSQL on 127.0.0.1:$port)
# In a job file (the included file holds the password; keep it private):
#   #include "$dir/conditions_db.fcl"
#   services: { DBInterface: @local::tarndaq_conditions_db }
# With psql (or any libpq program; the password comes from $dir/pgpass):
#   PGSERVICEFILE=$dir/pg_service.conf psql service=tarndaq
# In the environment (then: psql service=tarndaq):
export PGSERVICEFILE=$dir/pg_service.conf
export TARNDAQ_DB_HOST=127.0.0.1
export TARNDAQ_DB_PORT=$port
export TARNDAQ_DB_NAME=$db
export TARNDAQ_DB_USER=$user
export TARNDAQ_DB_PASSWORD_FILE=$dir/password
EOF
}

is_running() { as_owner "$BIN/pg_ctl" -D "$1/data" status >/dev/null 2>&1; }

start() {
  local dir port user db password
  dir=$(absolute "$1")
  port=${2:-}
  BIN=$(find_bindir)
  user=${TARNDAQ_DB_USER:-tarndaq}
  db=${TARNDAQ_DB_NAME:-conditions}
  case "$dir" in *[\'\"\\$'\n']*) die "the folder name must not contain quotes, backslashes or newlines" ;; esac
  [ -z "$port" ] || [[ "$port" =~ ^[0-9]+$ ]] || die "bad port \"$port\""
  case "$user$db" in *[[:space:]]*) die "TARNDAQ_DB_USER and TARNDAQ_DB_NAME must not contain white space" ;; esac

  if [ -f "$dir/$MARKER" ]; then
    # An instance made before: start it again, data kept.
    if ! is_running "$dir"; then
      if [ -n "$port" ]; then
        sed -i "s/^port = .*/port = $port/" "$dir/data/postgresql.conf"
        sed -i "s/^port=.*/port=$port/" "$dir/settings"
      fi
      as_owner "$BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null ||
        die "the server did not start; see $dir/server.log"
    fi
    write_client_files "$dir"
    print_env "$dir"
    return
  fi
  if [ -e "$dir" ] && [ -n "$(ls -A "$dir" 2>/dev/null)" ]; then
    die "$dir exists and is not a conditions database instance; give an empty or new folder"
  fi
  [ -n "$port" ] || port=$(free_port)
  if [ -n "${TARNDAQ_DB_PASSWORD:-}" ]; then
    password=$TARNDAQ_DB_PASSWORD
  else
    password=$(head -c 18 /dev/urandom | base64 | tr '+/' 'xy')
  fi
  case "$password" in *$'\n'*) die "TARNDAQ_DB_PASSWORD must not contain a newline" ;; esac

  mkdir -p "$dir"
  chmod 700 "$dir"
  touch "$dir/$MARKER"
  (
    umask 077
    printf '%s\n' "$password" >"$dir/password"
    printf 'BEGIN_PROLOG\ntarndaq_conditions_db: {\n  hostname: "127.0.0.1:%s"\n  database: %s\n  user: %s\n  password: %s\n}\nEND_PROLOG\n' \
      "$port" "$(fhicl_string "$db")" "$(fhicl_string "$user")" "$(fhicl_string "$password")" \
      >"$dir/conditions_db.fcl"
  )
  printf 'host=127.0.0.1\nport=%s\ndatabase=%s\nuser=%s\n' "$port" "$db" "$user" >"$dir/settings"
  mkdir "$dir/data"
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$dir" "$dir/data"
  fi

  as_owner "$BIN/initdb" -D "$dir/data" --auth-local=peer --auth-host=scram-sha-256 \
    --encoding=UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 ||
    die "initdb failed; see $dir/initdb.log"
  cat >>"$dir/data/postgresql.conf" <<EOF

# tarndaq conditions database instance
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir'
log_statement = 'none'
EOF
  as_owner "$BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null ||
    die "the server did not start; see $dir/server.log"

  # The password reaches psql through its environment only (not the command
  # line), and statements that fail are not written to the server log.
  local psql=("$BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port")
  TARNDAQ_DB_PASSWORD=$password TARNDAQ_DB_USER=$user TARNDAQ_DB_NAME=$db \
    as_owner "${psql[@]}" -d postgres >/dev/null <<'EOF' || die "creating the role and database failed"
\getenv pw TARNDAQ_DB_PASSWORD
\getenv dbuser TARNDAQ_DB_USER
\getenv dbname TARNDAQ_DB_NAME
SET log_min_error_statement = panic;
CREATE ROLE :"dbuser" LOGIN PASSWORD :'pw';
CREATE DATABASE :"dbname" OWNER :"dbuser";
EOF
  { printf '\\getenv dbuser TARNDAQ_DB_USER\nSET ROLE :"dbuser";\n'; cat "$SQL_DIR/conditions_schema.sql" "$SQL_DIR/conditions_seed.sql"; } |
    TARNDAQ_DB_USER=$user as_owner "${psql[@]}" -d "$db" >/dev/null ||
    die "loading the schema and seed failed"
  write_client_files "$dir"
  print_env "$dir"
}

restart() {
  local dir
  dir=$(absolute "$1")
  [ -f "$dir/$MARKER" ] || die "$dir holds no conditions database instance"
  BIN=$(find_bindir)
  as_owner "$BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -m fast -w -t 60 restart >/dev/null ||
    die "the server in $dir did not restart; see $dir/server.log"
}

stop() {
  local dir
  dir=$(absolute "$1")
  if [ ! -e "$dir" ]; then
    return 0
  fi
  [ -f "$dir/$MARKER" ] || die "$dir holds no conditions database instance; not removing it"
  if [ -d "$dir/data" ]; then
    BIN=$(find_bindir)
    if is_running "$dir"; then
      as_owner "$BIN/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null ||
        die "the server in $dir did not stop"
    fi
  fi
  rm -rf -- "$dir"
}

[ $# -ge 1 ] || usage
case "$1" in
  start)
    if [ $# -lt 2 ] || [ $# -gt 3 ]; then usage; fi
    start "$2" "${3:-}"
    ;;
  restart)
    [ $# -eq 2 ] || usage
    restart "$2"
    ;;
  stop)
    [ $# -eq 2 ] || usage
    stop "$2"
    ;;
  env)
    [ $# -eq 2 ] || usage
    print_env "$(absolute "$2")"
    ;;
  *) usage ;;
esac
