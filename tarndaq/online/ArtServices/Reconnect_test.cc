// tarn::db::interface across a restart of the server: a connection broken
// under an open interface is made again by the next read. The test restarts
// a private instance of its own (next to the tests' shared one, in the build
// tree) so that the other database tests never see the server go away.
#include "tarndaq/online/ArtServices/tarndb_interface.hh"

#include "test/TestDatabase.hh"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace {

// A private instance made by scripts/conditions-db.sh and removed at the end.
class PrivateInstance {
 public:
  PrivateInstance() : dir_(sharedInstance() + "-restart-" + std::to_string(getpid())) {
    script("stop");
    if (script("start") != 0) throw std::runtime_error("cannot start an instance in " + dir_);
  }
  ~PrivateInstance() { script("stop"); }
  PrivateInstance(PrivateInstance const&) = delete;
  PrivateInstance& operator=(PrivateInstance const&) = delete;

  int restart() const { return script("restart"); }
  int stop() const { return script("stop"); }

  // Host and port, user, database and password of the instance.
  std::map<std::string, std::string> settings() const {
    std::map<std::string, std::string> s;
    std::ifstream in(dir_ + "/settings");
    for (std::string line; std::getline(in, line);) {
      auto const eq = line.find('=');
      if (eq != std::string::npos) s[line.substr(0, eq)] = line.substr(eq + 1);
    }
    std::ifstream pw(dir_ + "/password");
    std::getline(pw, s["password"]);
    return s;
  }

 private:
  static std::string sharedInstance() {
    char const* dir = std::getenv("TARNDAQ_DB_INSTANCE");
    if (!dir || !*dir) throw std::runtime_error("TARNDAQ_DB_INSTANCE is not set");
    return dir;
  }
  int script(std::string const& command) const {
    std::string const cmd = std::string("'") + TARN_SOURCE_DIR + "/scripts/conditions-db.sh' " +
                            command + " '" + dir_ + "' >/dev/null";
    int const rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  std::string dir_;
};

// The read's number of elements as text, or the error it threw.
std::string attempt(std::function<std::size_t()> const& read) {
  try {
    return std::to_string(read());
  } catch (std::exception const& e) {
    return e.what();
  }
}

TEST(DBReconnect, ReadsWorkRightAfterAServerRestart) {
  PrivateInstance instance;
  auto s = instance.settings();
  tarn::db::interface dbi(s["host"] + ":" + s["port"], s["database"], s["user"], s["password"]);
  dbi.set_current_run(0);

  // Every kind of read, each the first after a restart of the server.
  struct Case {
    char const* what;
    std::function<std::size_t()> read;
  } const cases[] = {
      {"latest", [&] { return dbi.latest("calib.pmt_geometry", "").cell_elements("r", 0); }},
      {"current", [&] { return dbi.current("calib.pmt_geometry", "").cell_elements("r", 0); }},
      {"latest_run",
       [&] { return std::size_t(dbi.latest_run("calib.pmt_geometry", "") == 0 ? 40 : 0); }},
      {"query",
       [&] { return dbi.query("SELECT r FROM calib.pmt_geometry", false).cell_elements("r", 0); }},
  };
  ASSERT_EQ(cases[0].read(), 40u);  // the connection is open
  for (auto const& c : cases) {
    ASSERT_EQ(instance.restart(), 0);
    EXPECT_EQ(attempt(c.read), "40") << c.what << ", first read after the restart";
    EXPECT_EQ(attempt(c.read), "40") << c.what << ", second read after the restart";
  }

  // A transaction of the caller's own opens on the new connection as well.
  ASSERT_EQ(instance.restart(), 0);
  EXPECT_EQ(dbi.transaction(false)->exec("SELECT 1 AS one").get<int>("one", 0, 0), 1);

  // A caller's own statement on a connection that broke under it fails; the
  // next operation connects again.
  {
    auto w = dbi.transaction(false);
    ASSERT_EQ(instance.restart(), 0);
    EXPECT_THROW(w->exec("SELECT 1"), std::runtime_error);
  }
  EXPECT_EQ(attempt(cases[0].read), "40") << "after a caller's statement failed";

  // A server that stays away: the one retry fails too, and that is reported.
  ASSERT_EQ(instance.stop(), 0);
  std::string const text = attempt(cases[0].read);
  EXPECT_EQ(text.rfind("cannot connect to the conditions database", 0), 0u) << text;
  EXPECT_EQ(text.find(s["password"]), std::string::npos) << text;
  EXPECT_THROW(dbi.latest("calib.pmt_geometry", ""), tarn::db::connection_error);
}

}  // namespace
