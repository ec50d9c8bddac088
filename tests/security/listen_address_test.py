#!/usr/bin/env python3
"""The live display, the run-control server and an aggregator's event stream
server listen only where configured.

For each server and each configured address (the default, and explicit ones:
another loopback address, the IPv6 loopback and the machine's own network
address when it has them) the test starts the real program and checks that
- the kernel's table of listening sockets (/proc/net/tcp, /proc/net/tcp6)
  holds the server's port on the configured address only;
- the server answers on that address;
- a connection to every other local address of the machine on that port is
  refused;
and then ends the program through its own interface (the display's Quit, the
run-control "daq.shutdown") and expects it to exit cleanly.

The event stream server is started by daq.init with a `monitor` table, in an
aggregator that is the only rank of its MPI job; its address comes from
TARNDAQ_STREAM_HOST. A non-local or malformed TARNDAQ_STREAM_HOST makes
daq.init refuse, naming the address, and leaves nothing listening.

    listen_address_test.py --display PROGRAM --commandable PROGRAM \
        --aggregator PROGRAM --mpiexec MPIEXEC {display,run_control,stream}
"""

import argparse
import fcntl
import http.client
import ipaddress
import os
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import xmlrpc.client

TIMEOUT = 60


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


# ------------------------------------------------------------ local addresses

def can_bind(address):
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    try:
        with socket.socket(family, socket.SOCK_STREAM) as s:
            s.bind((address, 0))
        return True
    except OSError:
        return False


def network_addresses():
    """The machine's IPv4 addresses outside the loopback network."""
    found = []
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        for _, name in socket.if_nameindex():
            try:
                packed = fcntl.ioctl(s.fileno(), 0x8915,  # SIOCGIFADDR
                                     struct.pack("256s", name.encode()[:15]))
            except OSError:
                continue  # no IPv4 address on this interface
            address = socket.inet_ntoa(packed[20:24])
            if not ipaddress.ip_address(address).is_loopback:
                found.append(address)
    return found


def local_addresses():
    """Every address of this machine a server could listen on here."""
    addresses = ["127.0.0.1", "127.0.0.2"] + network_addresses()
    if can_bind("::1"):
        addresses.append("::1")
    return [a for a in addresses if can_bind(a)]


def free_port(address):
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    with socket.socket(family, socket.SOCK_STREAM) as s:
        s.bind((address, 0))
        return s.getsockname()[1]


# ------------------------------------------------------- listening sockets

def decode_proc_address(text):
    """An address of /proc/net/tcp{,6}: host-order 32-bit words in hex."""
    raw = bytes.fromhex(text)
    words = [raw[i:i + 4][::-1] for i in range(0, len(raw), 4)]
    return str(ipaddress.ip_address(b"".join(words)))


def listening_addresses(port):
    """The local addresses of every socket listening on port."""
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                lines = f.readlines()[1:]
        except FileNotFoundError:
            continue
        for line in lines:
            fields = line.split()
            local, state = fields[1], fields[3]
            host, port_hex = local.split(":")
            if state == "0A" and int(port_hex, 16) == port:  # 0A: LISTEN
                found.append(decode_proc_address(host))
    return sorted(found)


def connect(address, port):
    """None when a connection is accepted, else the error's name."""
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    with socket.socket(family, socket.SOCK_STREAM) as s:
        s.settimeout(5)
        try:
            s.connect((address, port))
            return None
        except OSError as e:
            return type(e).__name__


def url_host(address):
    return f"[{address}]" if ":" in address else address


def check_listens_only_on(address, port, others):
    check(listening_addresses(port) == [str(ipaddress.ip_address(address))],
          f"port {port} listens on {listening_addresses(port)}, configured {address}")
    check(connect(address, port) is None, f"{address}:{port} does not accept connections")
    for other in others:
        got = connect(other, port)
        check(got == "ConnectionRefusedError",
              f"a connection to {other}:{port} was not refused ({got or 'accepted'}) "
              f"while the server is configured for {address}")


# ----------------------------------------------------------------- programs

class Program:
    """A program started in its own session, its output collected as it comes."""

    def __init__(self, cmd, env):
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env, start_new_session=True)
        self.out, self.err = [], []
        self.readers = [threading.Thread(target=self._read, args=(self.proc.stdout, self.out)),
                        threading.Thread(target=self._read, args=(self.proc.stderr, self.err))]
        for r in self.readers:
            r.start()

    @staticmethod
    def _read(stream, lines):
        for line in iter(stream.readline, b""):
            lines.append(line.decode(errors="replace"))

    def text(self):
        return "".join(self.out) + "".join(self.err)

    def wait_for(self, word):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            for line in list(self.out):
                if word in line:
                    return line
            check(self.proc.poll() is None,
                  f"the program ended ({self.proc.returncode}) before printing {word!r}: "
                  f"{self.text()}")
            time.sleep(0.05)
        raise Failure(f"no {word!r} after {TIMEOUT} s: {self.text()}")

    def wait(self):
        try:
            self.proc.wait(timeout=TIMEOUT)
        finally:
            self.stop()
        for r in self.readers:
            r.join()
        return self.proc.returncode

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()


def env_with(name, value):
    env = dict(os.environ)
    env.pop(name, None)
    if value is not None:
        env[name] = value
    return env


def display_case(args, configured, address, others):
    env = env_with("TARNDAQ_DISPLAY_HOST", configured)
    env["TARNDAQ_DISPLAY_PORT"] = "0"
    prog = Program([args.display], env)
    try:
        line = prog.wait_for("display: ")
        prog.wait_for("running")
        port = int(line.strip().rstrip("/").rsplit(":", 1)[1])
        check(line.strip() == f"display: http://{url_host(address)}:{port}/",
              f"the display announces {line.strip()!r}")
        check_listens_only_on(address, port, others)
        # The page answers where configured; then its Quit ends the program.
        conn = http.client.HTTPConnection(address, port, timeout=10)
        conn.request("GET", "/api/canvases")
        check(conn.getresponse().status == 200, "the canvas list is not served")
        prog.proc.stdin.write(b"\n")
        prog.proc.stdin.flush()
        prog.wait_for("updated")
        conn = http.client.HTTPConnection(address, port, timeout=10)
        conn.request("POST", "/api/quit", body="{}", headers={"Content-Type": "application/json"})
        check(conn.getresponse().status == 200, "Quit was refused")
        prog.wait_for("finished")
        check(prog.wait() == 0, f"the display program failed: {prog.text()}")
    finally:
        prog.stop()


def run_control_case(args, configured, address, others):
    port = free_port(address)
    env = env_with("TARNDAQ_XMLRPC_ADDRESS", configured)
    prog = Program([args.mpiexec, "-n", "1", args.commandable, "-p", str(port)], env)
    try:
        server = xmlrpc.client.ServerProxy(f"http://{url_host(address)}:{port}/RPC2")
        deadline = time.monotonic() + TIMEOUT
        while connect(address, port) is not None:
            check(prog.proc.poll() is None, f"commandable ended: {prog.text()}")
            check(time.monotonic() < deadline, f"nothing listens on {address}:{port}")
            time.sleep(0.05)
        check_listens_only_on(address, port, others)
        check(server.daq.status() == "Booted", "daq.status does not answer")
        check(f"listening on {url_host(address)}:{port}" in prog.text(),
              f"the log does not say where it listens: {prog.text()}")
        check(server.daq.shutdown() == "Success", "daq.shutdown was refused")
        check(prog.wait() == 0, f"commandable failed: {prog.text()}")
    finally:
        prog.stop()


def non_local_address():
    """A documentation address (RFC 5737) that no interface of this machine has."""
    for address in ("203.0.113.77", "198.51.100.77", "192.0.2.77"):
        if not can_bind(address):
            return address
    raise Failure("every documentation address is local here")


# TARNDAQ_STREAM_HOST values the stream server must refuse, besides a non-local
# address: an address out of range, a host name, an address with a port.
MALFORMED_STREAM_HOSTS = ["127.0.0.300", "localhost", "127.0.0.1:80"]


class Aggregator(Program):
    """An aggregator alone in its MPI job, commanded over XML-RPC on loopback."""

    def __init__(self, args, stream_host):
        self.control = free_port("127.0.0.1")
        env = env_with("TARNDAQ_STREAM_HOST", stream_host)
        env.pop("TARNDAQ_XMLRPC_ADDRESS", None)
        super().__init__([args.mpiexec, "-n", "1", args.aggregator, "-p", str(self.control)], env)
        self.server = xmlrpc.client.ServerProxy(f"http://127.0.0.1:{self.control}/RPC2")
        deadline = time.monotonic() + TIMEOUT
        try:
            while connect("127.0.0.1", self.control) is not None:
                check(self.proc.poll() is None, f"the aggregator ended: {self.text()}")
                check(time.monotonic() < deadline, f"no run control on 127.0.0.1:{self.control}")
                time.sleep(0.05)
        except BaseException:
            self.stop()
            raise

    def shutdown(self):
        check(self.server.daq.shutdown() == "Success", "daq.shutdown was refused")
        check(self.wait() == 0, f"the aggregator failed: {self.text()}")


def stream_case(args, configured, address, others):
    port = free_port(address)
    prog = Aggregator(args, configured)
    try:
        answer = prog.server.daq.init(f"monitor: {{ port: {port} }}")
        check(answer == "Success", f"daq.init with a monitor was refused: {answer}")
        check_listens_only_on(address, port, others)
        check(f"serving events on {url_host(address)}:{port}" in prog.text(),
              f"the log does not say where the events are served: {prog.text()}")
        prog.shutdown()
        check(listening_addresses(port) == [], f"port {port} still listens after the shutdown")
    finally:
        prog.stop()


def stream_refused_case(args, value, addresses):
    port = free_port("127.0.0.1")
    prog = Aggregator(args, value)
    try:
        answer = prog.server.daq.init(f"monitor: {{ port: {port} }}")
        check(answer != "Success", f"daq.init listened at TARNDAQ_STREAM_HOST={value!r}")
        check(value in answer, f"the refusal does not name {value!r}: {answer}")
        print(f"refused: {answer}")
        check(prog.server.daq.status() == "Booted",
              f"the aggregator left the Booted state: {prog.server.daq.status()}")
        check(listening_addresses(port) == [], f"port {port} listens after the refusal")
        for a in addresses:
            check(connect(a, port) == "ConnectionRefusedError", f"{a}:{port} accepts connections")
        prog.shutdown()
    finally:
        prog.stop()


CASES = {"display": display_case, "run_control": run_control_case, "stream": stream_case}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--display", required=True)
    parser.add_argument("--commandable", required=True)
    parser.add_argument("--aggregator", required=True)
    parser.add_argument("--mpiexec", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()

    addresses = local_addresses()
    # (name, run, what passing means): the default address, then every
    # explicit one, then the stream server's refusals.
    runs = []
    for configured, address in [(None, "127.0.0.1")] + [(a, a) for a in addresses]:
        others = [a for a in addresses if a != address]
        runs.append((f"{args.case} at {configured or 'the default'}",
                     lambda c=configured, a=address, o=others: CASES[args.case](args, c, a, o),
                     f"listens on {address} only; refused on {', '.join(others)}"))
    if args.case == "stream":
        for value in [non_local_address()] + MALFORMED_STREAM_HOSTS:
            runs.append((f"stream at {value}",
                         lambda v=value: stream_refused_case(args, v, addresses),
                         "daq.init refused, naming the address; nothing listens"))
    failed = 0
    for name, run, passing in runs:
        try:
            run()
            print(f"ok: {name} {passing}")
        except (Failure, OSError, xmlrpc.client.Error) as e:
            failed += 1
            print(f"FAIL: {name}: {e}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
