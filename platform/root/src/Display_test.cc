// The application and its live display as a client sees them: a real HTTP
// server on 127.0.0.1 (port 0: a free one), the page, the canvas list and
// snapshots following Update, the Quit control ending Run(true), the Host and
// content-type checks, and batch mode without a display.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "Display.hh"
#include "TApplication.h"
#include "TCanvas.h"
#include "TH1F.h"
#include "TROOT.h"
#include "TRootCanvas.h"
#include "TSystem.h"

namespace {

using tarn::rootlayer::Display;

// Plain substring search, so a match may be the start of a longer value: looking for "fEntries":2
// would also find "fEntries":20. Tests that need exact text include the closing quote or compare
// whole bodies.
bool has(std::string const& text, std::string const& part) {
  return text.find(part) != std::string::npos;
}

// A live display on a free port, for one test.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TARNDAQ_DISPLAY_PORT", "0", 1);
    unsetenv("TARNDAQ_DISPLAY_HOST");
    gROOT->SetBatch(kFALSE);
  }
  // Ends the application while batch mode is still off, then turns batch mode on again so that
  // later tests start headless. The reset does nothing when a test has already dropped app_
  // itself.
  void TearDown() override {
    app_.reset();
    gROOT->SetBatch(kTRUE);
  }
  // Kept out of SetUp so that a test can first make a canvas or set a status with no display
  // running. Standard output is captured around the constructor alone, which leaves just the start
  // message in printed_. The port is read once the display is active, because it is 0 before that.
  void startApplication() {
    testing::internal::CaptureStdout();
    app_ = std::make_unique<TApplication>("test", nullptr, nullptr);
    printed_ = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(Display::instance().active());
    client_ = std::make_unique<httplib::Client>("127.0.0.1", Display::instance().port());
  }
  // Fetches a path and returns its body, also when the status is not the expected one; the
  // mismatch is then recorded and the test goes on. ADD_FAILURE and EXPECT_EQ are used because the
  // fatal ASSERT macros work only in functions that return void.
  std::string get(std::string const& path, int expectedStatus = 200) {
    auto res = client_->Get(path.c_str());
    if (!res) {
      ADD_FAILURE() << "no answer for " << path;
      return "";
    }
    EXPECT_EQ(res->status, expectedStatus) << path;
    return res->body;
  }

  // Held by pointer so that a test can end the application midway and look at what remains.
  std::unique_ptr<TApplication> app_;
  std::unique_ptr<httplib::Client> client_;
  std::string printed_;
};

TEST_F(DisplayTest, PrintsItsAddressAndServesThePage) {
  startApplication();
  // The environment asked for port 0, so this has to be the port really bound. The whole printed
  // output is compared with it below, which also rules out extra lines.
  const int port = Display::instance().port();
  EXPECT_GT(port, 0);
  EXPECT_EQ(printed_, "display: http://127.0.0.1:" + std::to_string(port) + "/\n");
  auto res = client_->Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_TRUE(has(res->get_header_value("Content-Type"), "text/html"));
  EXPECT_TRUE(has(res->body, "tarndaq display"));
  // This path is one the page's script imports, so finding it shows that the script was served
  // along with the markup.
  EXPECT_TRUE(has(res->body, "/jsroot/modules/draw.mjs"));
  EXPECT_EQ(gApplication, app_.get());
}

TEST_F(DisplayTest, ListsCanvasesAndFollowsUpdates) {
  // Made while no server runs: it has to turn up in the list although the display started after
  // it.
  auto early = std::make_unique<TCanvas>("early", "made before the display", 1);
  startApplication();
  auto late = std::make_unique<TCanvas>("<img src=x onerror=alert(1)>", "late", 1);
  std::string list = get("/api/canvases");
  EXPECT_TRUE(has(list, "\"name\":\"early\""));
  EXPECT_TRUE(has(list, "\"name\":\"\\u003cimg src=x onerror=alert(1)\\u003e\"")) << list;
  const std::string id = std::to_string(late->GetCanvasID());

  std::string before = get("/api/canvas/" + id);
  // rfind with start position 0 can match only at the beginning, which makes this a prefix test:
  // the snapshot has to open with the canvas object itself.
  EXPECT_EQ(before.rfind("{\"_typename\":\"TCanvas\"", 0), 0u);
  late->cd();
  TH1F h("spectrum", "Spectrum", 10, 0, 10);
  h.Fill(3);
  h.Draw();
  // Drawing changes the canvas in memory, while the server keeps answering with the last published
  // snapshot. Byte equality with the earlier body shows that it is the same one.
  EXPECT_EQ(get("/api/canvas/" + id), before);  // nothing shown before Update
  late->Update();
  std::string after = get("/api/canvas/" + id);
  EXPECT_TRUE(has(after, "\"fName\":\"spectrum\""));

  // Without Modified, an Update does not publish a new version.
  std::string version = get("/api/canvases");
  late->Update();
  // Comparing the whole list covers the version numbers too, on which the page decides whether to
  // draw again. Filling the histogram is not enough to change them; Modified() followed by
  // Update() is.
  EXPECT_EQ(get("/api/canvases"), version);
  h.Fill(4);
  late->Modified();
  late->Update();
  EXPECT_NE(get("/api/canvases"), version);

  late.reset();
  // The string occurs in the name of the deleted canvas and not in that of `early`, which is still
  // alive, so its absence shows that the right entry went. The two requests that follow expect 404
  // for the forgotten id and for a number too large for a 32-bit int.
  EXPECT_FALSE(has(get("/api/canvases"), "onerror"));
  get("/api/canvas/" + id, 404);
  get("/api/canvas/99999999999999", 404);
}

TEST_F(DisplayTest, PublishesTheStatusRecordAsTextWithinItsBounds) {
  TApplication::SetDisplayStatus({{"state", "running"}});  // no display yet: nothing kept
  startApplication();
  // The record set before the start must not appear later: the status begins as an empty object.
  EXPECT_TRUE(has(get("/api/canvases"), "\"status\":{}"));
  TApplication::SetDisplayStatus({{"state", "run ended"}, {"run", "7"}, {"event", "<b>42</b>"}});
  std::string const list = get("/api/canvases");
  // The fields come in the key order of std::map (event, run, state), not in the order they were
  // given, and the markup in the value is escaped as canvas names are.
  EXPECT_TRUE(has(list,
                  "\"status\":{\"event\":\"\\u003cb\\u003e42\\u003c/b\\u003e\",\"run\":\"7\","
                  "\"state\":\"run ended\"}"))
      << list;
  // A record beyond the bounds is cut to them; a new record replaces the old.
  std::map<std::string, std::string> big;
  // The keys run from k100 to k139, all of the same length, so their text order is also their
  // number order. Keeping the first 16 leaves k100 to k115, and k116 is the first one dropped.
  // Each value of 1000 characters is cut to 200.
  for (int i = 0; i < 40; ++i) big["k" + std::to_string(100 + i)] = std::string(1000, 'x');
  TApplication::SetDisplayStatus(big);
  std::string const cut = get("/api/canvases");
  // The earlier state is gone although the new record has no such field: records are replaced, not
  // merged.
  EXPECT_FALSE(has(cut, "run ended"));
  EXPECT_TRUE(has(cut, "\"k115\":\"" + std::string(Display::kMaxStatusText, 'x') + "\""));
  EXPECT_FALSE(has(cut, "\"k116\"")) << "at most 16 fields";
  // A run of 201 characters cannot come from two neighbouring values, since quotes and keys stand
  // between them, so finding one would mean that a value was not cut.
  EXPECT_FALSE(has(cut, std::string(Display::kMaxStatusText + 1, 'x')));
}

TEST_F(DisplayTest, RefreshPublishesEveryPadAsItIsNow) {
  startApplication();
  TCanvas canvas("monitor", "", 1);
  canvas.Divide(2, 1);
  // One histogram for each pad. They later get one and two entries, so the entry count in the JSON
  // tells which pad's snapshot is fresh.
  TH1F left("left", "", 10, 0, 10), right("right", "", 10, 0, 10);
  canvas.cd(1);
  left.Draw();
  canvas.cd(2);
  right.Draw();
  canvas.Update();
  const std::string id = std::to_string(canvas.GetCanvasID());
  const std::string empty = get("/api/canvas/" + id);
  EXPECT_TRUE(has(empty, "\"fName\":\"right\"")) << empty;

  // Filled after the last Update, with only the canvas itself marked: the
  // pads' snapshots stay as they were.
  left.Fill(1);
  right.Fill(2);
  right.Fill(3);
  // Marks the parent canvas and neither of its pads, which is the case where Update() and
  // Refresh() differ.
  canvas.Modified();
  canvas.Update();
  EXPECT_FALSE(has(get("/api/canvas/" + id), "\"fEntries\":2"));
  // Taken after the Update, so that the difference checked below can come only from Refresh().
  const std::string version = get("/api/canvases");
  EXPECT_TRUE(canvas.Refresh());
  const std::string refreshed = get("/api/canvas/" + id);
  EXPECT_TRUE(has(refreshed, "\"fEntries\":1")) << refreshed;
  EXPECT_TRUE(has(refreshed, "\"fEntries\":2")) << refreshed;
  EXPECT_NE(get("/api/canvases"), version);  // the page redraws it
  // Once per call, even when nothing changed.
  const std::string again = get("/api/canvases");
  EXPECT_TRUE(canvas.Refresh());
  EXPECT_NE(get("/api/canvases"), again);
  // The version in the list went up while the snapshot stayed the same byte for byte: Refresh()
  // publishes again without checking for a change.
  EXPECT_EQ(get("/api/canvas/" + id), refreshed);
}

// Uses no fixture because the display has to stay off. Refresh() then returns false, which lets a
// caller tell that nothing was published.
TEST(Application, RefreshWithoutADisplayPublishesNothing) {
  gROOT->SetBatch(kTRUE);
  TCanvas canvas("batch", "", 1);
  TH1F h("h", "", 10, 0, 10);
  h.Draw();
  EXPECT_FALSE(Display::instance().active());
  EXPECT_FALSE(canvas.Refresh());
}

TEST_F(DisplayTest, CanvasesHaveAWindowWhileTheDisplayIsOn) {
  startApplication();
  TCanvas c("wf0", "", 1);
  TCanvasImp* imp = c.GetCanvasImp();
  ASSERT_NE(imp, nullptr);
  // The cast must succeed at run time, so the window has to be a real TRootCanvas and not just
  // some TCanvasImp.
  auto* frame = dynamic_cast<TRootCanvas*>(imp);
  ASSERT_NE(frame, nullptr);
  frame->DontCallClose();
  EXPECT_TRUE(frame->IsDontCallClose());
  // The canvas outlives the application here. Once the display has stopped it must report no
  // window, and the pointers fetched above are not used again.
  app_.reset();
  EXPECT_EQ(c.GetCanvasImp(), nullptr);
}

TEST_F(DisplayTest, QuitRequestEndsRunTrue) {
  startApplication();
  // The route accepts JSON and answers 415 to other content types. The ProcessEvents() check after
  // it shows that the refused post left no request waiting.
  auto refused = client_->Post("/api/quit", "quit", "text/plain");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 415);  // what a cross-site form could send
  EXPECT_FALSE(gSystem->ProcessEvents());

  // Run() blocks the main thread, so the request comes from a second thread with its own client.
  // The port is copied into the lambda on the main thread. The delay lets Run() start waiting
  // first, though a request that came early would be taken as well, as the end of this test shows.
  std::thread quitter([port = Display::instance().port()] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    httplib::Client cli("127.0.0.1", port);
    cli.Post("/api/quit", "{}", "application/json");
  });
  app_->Run(kTRUE);  // returns once the request arrives
  // The thread must be joined before its object goes out of scope, because destroying a joinable
  // std::thread terminates the process.
  quitter.join();
  EXPECT_FALSE(app_->IsRunning());
  EXPECT_FALSE(gSystem->ProcessEvents());  // the loop took the request

  // A request made while no loop runs waits for the next one.
  ASSERT_TRUE(client_->Post("/api/quit", "{}", "application/json"));
  // ProcessEvents() reports the request without taking it: the list still shows it afterwards, and
  // the Run() below finds it and returns at once. After that Run() the flag is clear again.
  EXPECT_TRUE(gSystem->ProcessEvents());
  EXPECT_TRUE(has(get("/api/canvases"), "\"quit\":true"));
  app_->Run(kTRUE);
  EXPECT_FALSE(gSystem->ProcessEvents());
}

TEST_F(DisplayTest, RefusesOtherHostNames) {
  startApplication();
  auto res = client_->Get("/api/canvases", httplib::Headers{{"Host", "attacker.example:80"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
  // The port in the header is not the one listened on, yet the answer is 200: the name decides,
  // not the port.
  res = client_->Get("/", httplib::Headers{{"Host", "localhost:1234"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  struct Case {
    char const* host;
    int status;
  };
  // The first three hosts begin like a local address or name but go on into another domain, so a
  // prefix comparison would wrongly let them in. The last three are accepted: a bracketed IPv6
  // loopback with a port, another address in 127.x.x.x, and localhost in capitals.
  for (Case const c : {Case{"127.0.0.1.evil.example:80", 403}, Case{"127.evil.example", 403},
                       Case{"localhost.evil.example", 403}, Case{"[::1]:80", 200},
                       Case{"127.0.0.2", 200}, Case{"LOCALHOST", 200}}) {
    res = client_->Get("/api/canvases", httplib::Headers{{"Host", c.host}});
    ASSERT_TRUE(res) << c.host;
    EXPECT_EQ(res->status, c.status) << c.host;
  }
}

TEST_F(DisplayTest, ServesTheInstalledJsroot) {
  // The package is an optional install, so the test is skipped where it is absent. The directory
  // comes from the same settings that the display uses, so both look in the same place.
  if (!std::filesystem::exists(std::string(Display::settingsFromEnvironment().jsrootDir) +
                               "/modules/main.mjs")) {
    GTEST_SKIP() << "jsroot is not installed in web/node_modules";
  }
  startApplication();
  auto res = client_->Get("/jsroot/modules/main.mjs");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_TRUE(has(res->get_header_value("Content-Type"), "javascript"));
  // The path climbs out of the package directory. Any status but 200 passes, so the test does not
  // depend on how the request is refused.
  res = client_->Get("/jsroot/../../package.json");
  ASSERT_TRUE(res);
  EXPECT_NE(res->status, 200);
}

TEST_F(DisplayTest, SecondApplicationSharesTheDisplay) {
  startApplication();
  const int port = Display::instance().port();
  testing::internal::CaptureStderr();
  // The second application is reported as an error and does not become gApplication, but it still
  // counts as a holder of the display.
  auto second = std::make_unique<TApplication>("noapplication", nullptr, nullptr);
  EXPECT_TRUE(
      has(testing::internal::GetCapturedStderr(), "only one instance of TApplication allowed"));
  EXPECT_EQ(gApplication, app_.get());
  EXPECT_EQ(Display::instance().port(), port);
  // The holder count goes from 2 to 1 here, so the server keeps running, while gApplication
  // becomes null even though the second application is alive. Resetting `second` brings the count
  // to 0 and stops the server.
  app_.reset();
  EXPECT_TRUE(Display::instance().active());  // still held by the second
  EXPECT_EQ(gApplication, nullptr);
  second.reset();
  EXPECT_FALSE(Display::instance().active());
}

TEST(Application, BatchModeRunsHeadless) {
  setenv("TARNDAQ_DISPLAY_PORT", "0", 1);
  // Batch mode is off and the port is usable, so the -b argument alone must be what keeps the
  // display from starting.
  gROOT->SetBatch(kFALSE);
  int argc = 3;
  char prog[] = "prog", batch[] = "-b", file[] = "file.root";
  // Built like the arguments of main: writable strings and a closing null pointer. The constructor
  // removes the option it understood, so argc drops from 3 to 2 and file.root moves from argv[2]
  // to argv[1].
  char* argv[] = {prog, batch, file, nullptr};
  // The capture spans the application's whole life, destructor included, so the empty result
  // covers every step of a headless run.
  testing::internal::CaptureStdout();
  {
    TApplication app("batch", &argc, argv);
    EXPECT_TRUE(gROOT->IsBatch());
    EXPECT_EQ(argc, 2);
    EXPECT_STREQ(argv[1], "file.root");
    EXPECT_FALSE(Display::instance().active());
    TCanvas c("c", "", 1);
    EXPECT_EQ(c.GetCanvasImp(), nullptr);
    app.Run(kTRUE);  // nothing to wait for: returns at once
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Application, UnusableSettingsLeaveTheProcessHeadless) {
  gROOT->SetBatch(kFALSE);
  // Text that is not a number. The constructor must still finish, leaving the display off and the
  // reason both in DisplayError() and on standard error.
  setenv("TARNDAQ_DISPLAY_PORT", "http", 1);
  testing::internal::CaptureStderr();
  {
    TApplication app("bad port", nullptr, nullptr);
    EXPECT_FALSE(Display::instance().active());
    EXPECT_TRUE(has(app.DisplayError(), "TARNDAQ_DISPLAY_PORT \"http\" is not a port"));
  }
  EXPECT_TRUE(
      has(testing::internal::GetCapturedStderr(), "TARNDAQ_DISPLAY_PORT \"http\" is not a port"));

  // Takes a free port and holds it to the end of the test, so that starting the display on that
  // same number has to fail.
  httplib::Server blocker;
  int busy = blocker.bind_to_any_port("127.0.0.1");
  ASSERT_GT(busy, 0);
  setenv("TARNDAQ_DISPLAY_PORT", std::to_string(busy).c_str(), 1);
  testing::internal::CaptureStderr();
  {
    // The inner block destroys the application before the captured text is read. The message names
    // host and port, which tells this failure from the malformed setting above.
    TApplication app("busy port", nullptr, nullptr);
    EXPECT_FALSE(Display::instance().active());
    EXPECT_TRUE(has(app.DisplayError(), "cannot listen on 127.0.0.1:" + std::to_string(busy)));
  }
  EXPECT_TRUE(has(testing::internal::GetCapturedStderr(),
                  "cannot listen on 127.0.0.1:" + std::to_string(busy)));
  // There is no fixture to do this, so batch mode is restored by hand for the tests that follow.
  gROOT->SetBatch(kTRUE);
}

}  // namespace
