// RootApplication in art jobs: with and without an application made before it
// (a first RootApplication module), in batch mode and with the live display,
// whose Quit control ends a job held open by "dont_quit", and whose port in
// use stops the job; Ctrl-C ends the wait and the job closes its files.
#include "ArtJob_test.hh"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

namespace {

using arttest::JobResult;
using arttest::ScratchDir;

std::string const kOnlyOne = "only one instance of TApplication allowed";

// A job of `events` events whose end path runs the given RootApplication
// modules ("label: { ... }" tables, in order).
std::string job(std::vector<std::string> const& modules, unsigned events = 3) {
  std::string tables, labels;
  for (std::size_t i = 0; i < modules.size(); ++i) {
    tables += "app" + std::to_string(i) + ": { module_type: RootApplication " + modules[i] + " }\n";
    labels += (i ? ", app" : "app") + std::to_string(i);
  }
  return "process_name: Display\nservices: { scheduler: { progressEvery: 0 } }\n"
         "source: { module_type: EmptyEvent numberEvents: " +
         std::to_string(events) + " }\nphysics: { analyzers: {\n" + tables + "}\n e1: [" + labels +
         "]\n end_paths: [e1] }\n";
}

TEST(RootApplication, MakesAnApplicationUnlessOneExistsAndForceNewIsOff) {
  struct Case {
    char const* what;
    std::vector<std::string> modules;
    bool second;  // a second application is made (ROOT reports it)
    bool loop;    // an event loop is run at the end of the job
  };
  Case const cases[] = {
      {"defaults", {""}, false, false},
      {"defaults after another application", {"", ""}, true, false},
      {"force_new false after another application", {"", "force_new: false"}, false, false},
      {"force_new false alone", {"force_new: false"}, false, false},
      {"dont_quit in batch mode: the loop ends at once", {"dont_quit: true"}, false, true},
      {"dont_quit without an application of its own runs the global one",
       {"", "force_new: false dont_quit: true"},
       false,
       true},
      {"both with dont_quit", {"dont_quit: true", "dont_quit: true"}, true, true},
  };
  for (auto const& c : cases) {
    ScratchDir dir;
    JobResult const r = arttest::runArt(dir, {"-c", dir.write("job.fcl", job(c.modules))},
                                        {{"TARNDAQ_BATCH", "1"}});
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.find(kOnlyOne) != std::string::npos, c.second) << c.what << "\n" << r.err;
    EXPECT_EQ(r.out.find("display:"), std::string::npos) << c.what;  // batch: no display
    EXPECT_EQ(r.err.find("no display (batch mode)") != std::string::npos, c.loop) << c.what << "\n"
                                                                                  << r.err;
  }
}

// Starts build/bin/art on the job in dir with the live display on a free
// port; returns its pid (output in dir/.art.stdout and .art.stderr).
pid_t startArt(ScratchDir const& dir, std::string const& jobFile) {
  std::string const program = std::string(TARN_BIN_DIR) + "/art";
  pid_t const pid = fork();
  if (pid == 0) {
    if (chdir(dir.file("").c_str()) != 0) _exit(126);
    unsetenv("TARNDAQ_PLUGIN_PATH");
    unsetenv("TARNDAQ_BATCH");
    setenv("TARNDAQ_DISPLAY_PORT", "0", 1);
    if (!freopen(".art.stdout", "w", stdout) || !freopen(".art.stderr", "w", stderr)) _exit(126);
    execl(program.c_str(), program.c_str(), "-c", jobFile.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits up to `seconds` for the process to end; its exit status, or -1.
int waitFor(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

TEST(RootApplication, DontQuitKeepsTheDisplayLiveUntilTheUserQuits) {
  for (std::string const modules : {"dont_quit: true", "force_new: false dont_quit: true"}) {
    ScratchDir dir;
    // The second job's module finds the first module's application and runs it.
    std::vector<std::string> const list = modules == "dont_quit: true"
                                              ? std::vector<std::string>{modules}
                                              : std::vector<std::string>{"", modules};
    pid_t const pid = startArt(dir, dir.write("job.fcl", job(list, 2)));
    std::smatch m;
    std::string out;
    for (int i = 0;
         i < 600 && !std::regex_search(out, m, std::regex("display: http://127.0.0.1:([0-9]+)/"));
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      out = arttest::readFile(dir.file(".art.stdout"));
    }
    ASSERT_FALSE(m.empty()) << modules << ": no display address\n"
                            << arttest::readFile(dir.file(".art.stderr"));
    // The events are done, but the job waits for the user.
    EXPECT_EQ(waitFor(pid, 2), -1) << modules;
    httplib::Client client("127.0.0.1", std::stoi(m[1]));
    // The page's status record: the run, its last event and event count, and
    // that the job has ended.
    auto page = client.Get("/api/canvases");
    ASSERT_TRUE(page) << modules;
    std::smatch record;
    ASSERT_TRUE(std::regex_search(page->body, record, std::regex("\"status\":\\{([^}]*)\\}")))
        << page->body;
    EXPECT_TRUE(std::regex_search(
        record.str(1), std::regex("^\"event\":\"2\",\"events\":\"2\",\"rate\":\"[0-9.]+\","
                                  "\"run\":\"1\",\"state\":\"job ended\",\"subrun\":\"1\"$")))
        << modules << ": " << record.str(1);
    auto res = client.Post("/api/quit", "{}", "application/json");
    ASSERT_TRUE(res) << modules;
    EXPECT_EQ(res->status, 200);
    int const status = waitFor(pid, 30);
    if (status == -1) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    EXPECT_EQ(status, 0) << modules << "\n" << arttest::readFile(dir.file(".art.stderr"));
    EXPECT_NE(arttest::readFile(dir.file(".art.stderr")).find("2 events read"), std::string::npos)
        << modules;
  }
}

TEST(RootApplication, InterruptEndsTheWaitAndTheJobClosesItsFilesWithStatus130) {
  ScratchDir dir;
  std::string text = job({"dont_quit: true"}, 2);
  text.replace(text.find("services: { "), 12,
               "services: { TFileService: { fileName: \"h.root\" } ");
  pid_t const pid = startArt(dir, dir.write("job.fcl", text));
  std::string out;
  for (int i = 0; i < 600 && out.find("display: http://") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    out = arttest::readFile(dir.file(".art.stdout"));
  }
  ASSERT_NE(out.find("display: http://"), std::string::npos)
      << arttest::readFile(dir.file(".art.stderr"));
  EXPECT_EQ(waitFor(pid, 1), -1);  // waiting for the user
  kill(pid, SIGINT);
  int const status = waitFor(pid, 30);
  if (status == -1) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
  std::string const err = arttest::readFile(dir.file(".art.stderr"));
  EXPECT_EQ(status, 130) << err;
  EXPECT_NE(err.find("2 events read"), std::string::npos) << err;  // the job's end ran
  EXPECT_TRUE(std::filesystem::exists(dir.file("h.root"))) << err;
}

TEST(RootApplication, DisplayThatCannotStartStopsTheJobNamingThePort) {
  httplib::Server blocker;  // holds a port of the loopback interface
  int const busy = blocker.bind_to_any_port("127.0.0.1");
  ASSERT_GT(busy, 0);
  struct Case {
    std::string port;
    int status;
    std::string says;  // on the error stream (status 1) or the output (status 0)
  };
  Case const cases[] = {
      {std::to_string(busy), 1, "cannot listen on 127.0.0.1:" + std::to_string(busy)},
      {"http", 1, "TARNDAQ_DISPLAY_PORT \"http\" is not a port"},
      {"0", 0, "display: http://127.0.0.1:"},
  };
  for (auto const& c : cases) {
    ScratchDir dir;
    JobResult const r =
        arttest::runArt(dir, {"-c", dir.write("job.fcl", job({""}))},
                        {{"TARNDAQ_BATCH", std::nullopt}, {"TARNDAQ_DISPLAY_PORT", c.port}});
    EXPECT_EQ(r.status, c.status) << c.port << "\n" << r.err;
    if (c.status == 0) {
      EXPECT_NE(r.out.find(c.says), std::string::npos) << c.port << "\n" << r.out;
      continue;
    }
    std::string const error = r.err.substr(std::min(r.err.find("art: "), r.err.size()));
    EXPECT_NE(error.find("Display"), std::string::npos) << c.port << "\n" << r.err;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.port << "\n" << r.err;
    EXPECT_EQ(r.err.find("events read"), std::string::npos) << c.port << ": the job ran on\n"
                                                            << r.err;
    EXPECT_EQ(r.out.find("display:"), std::string::npos) << c.port;
  }
}

}  // namespace
