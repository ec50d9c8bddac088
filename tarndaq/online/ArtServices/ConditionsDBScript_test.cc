// scripts/conditions-db.sh as a program: it removes only folders it made,
// refuses to start in a foreign folder, and prints settings without the
// password. (start and stop themselves run as the tests' fixture.)
#include "ArtJob_test.hh"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// The outcome of one script run: status is the exit code, or -1 if the shell did not exit
// normally, and out and err hold the captured text of each stream.
struct ScriptRun {
  int status;
  std::string out, err;
};

// Runs the script through the shell with its two streams redirected to the files "out" and "err"
// in dir, then reads them back. A later call with the same dir overwrites both files. args is
// pasted in as it stands, so callers put single quotes around paths themselves.
ScriptRun script(arttest::ScratchDir const& dir, std::string const& args) {
  std::string const cmd = std::string("'") + TARN_SOURCE_DIR + "/scripts/conditions-db.sh' " +
                          args + " >'" + dir.file("out") + "' 2>'" + dir.file("err") + "'";
  int const rc = std::system(cmd.c_str());
  // std::system returns a wait status, not an exit code. WEXITSTATUS has a meaning only after a
  // normal exit, hence the -1, which matches no status the tests expect.
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, arttest::readFile(dir.file("out")),
          arttest::readFile(dir.file("err"))};
}

TEST(DBScript, LeavesForeignFoldersAlone) {
  arttest::ScratchDir dir;
  std::string const foreign = dir.path() + "/foreign";
  std::filesystem::create_directory(foreign);
  dir.write("foreign/keep", "data");

  struct Case {
    std::string args, message;
  } const cases[] = {
      {"stop '" + foreign + "'", "holds no conditions database instance; not removing it"},
      {"start '" + foreign + "'", "exists and is not a conditions database instance"},
      {"env '" + foreign + "'", "holds no conditions database instance"},
  };
  for (auto const& c : cases) {
    ScriptRun const r = script(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Checked after each command, so a failure shows which of the three touched the folder.
    EXPECT_EQ(arttest::readFile(dir.file("foreign/keep")), "data");
  }
  // Stopping an instance whose folder does not exist counts as success, while an unknown command
  // gives 2, distinct from the 1 of a refusal.
  EXPECT_EQ(script(dir, "stop '" + dir.path() + "/absent'").status, 0);
  EXPECT_EQ(script(dir, "frobnicate").status, 2);
}

TEST(DBScript, SettingsNameTheInstanceButNotThePassword) {
  char const* instance = std::getenv("TARNDAQ_DB_INSTANCE");
  ASSERT_TRUE(instance && *instance) << "the tests' instance is given by TARNDAQ_DB_INSTANCE";
  std::string const settings = arttest::readFile(std::string(instance) + "/settings");
  auto const at = settings.find("port=");
  ASSERT_NE(at, std::string::npos) << settings;
  // Cuts out the text between "port=" and the line's end: for "port=5433\n" at the start of the
  // file, at is 0, the text starts at 5 and its length is 9 - 0 - 5 = 4.
  std::string const port = settings.substr(at + 5, settings.find('\n', at) - at - 5);
  std::string password;
  std::ifstream(std::string(instance) + "/password") >> password;
  // An empty string is found at position 0 of any text, so without this check an unreadable
  // password file would look like a leak below.
  ASSERT_FALSE(password.empty());
  arttest::ScratchDir dir;
  for (std::string const command : {"env", "start"}) {  // start on a running instance: settings
    ScriptRun const r = script(dir, command + " '" + instance + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("export TARNDAQ_DB_PORT=" + port + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("#include \"" + std::string(instance) + "/conditions_db.fcl\""),
              std::string::npos)
        << r.out;
    // Both streams are searched. The output is not added to the failure message, since it would
    // then hold the password.
    EXPECT_EQ((r.out + r.err).find(password), std::string::npos);
  }
}

}  // namespace
