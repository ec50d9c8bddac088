// The display's file browser over real HTTP: only registered files are
// served, by index and base name (no path from the request is ever opened);
// single and multiple byte ranges as JSROOT asks for them; the file list.
#include <gtest/gtest.h>

#include <httplib.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ByteRanges.hh"
#include "Display.hh"
#include "DisplayFiles.h"
#include "TApplication.h"
#include "TROOT.h"

namespace {

namespace fs = std::filesystem;
using tarn::rootlayer::browseFile;
using tarn::rootlayer::Display;
using tarn::rootlayer::RangeStatus;

// Each result is flattened to text such as "0+2 50+10", so one string comparison checks the
// number, order and values of the ranges. A suffix counts back from the end: "bytes=-30" of 100
// bytes starts at 70 and has length 30.
TEST(ByteRanges, ParsedAgainstTheFileSize) {
  struct Case {
    const char* header;
    std::uint64_t size;
    RangeStatus status;
    std::string ranges;  // "first+length ..."
  };
  // No header or a unit other than bytes means the whole file, while a malformed bytes header is
  // expected to be refused, not ignored.
  const Case cases[] = {
      {"", 100, RangeStatus::kWhole, ""},
      {"items=0-5", 100, RangeStatus::kWhole, ""},
      {"bytes=0-9", 100, RangeStatus::kRanges, "0+10"},
      {"bytes=90-", 100, RangeStatus::kRanges, "90+10"},
      {"bytes=-30", 100, RangeStatus::kRanges, "70+30"},
      {"bytes=-300", 100, RangeStatus::kRanges, "0+100"},
      {"bytes=95-200", 100, RangeStatus::kRanges, "95+5"},  // clamped to the end
      {"bytes= 0-1 , 50-59", 100, RangeStatus::kRanges, "0+2 50+10"},
      {"bytes=100-101", 100, RangeStatus::kUnsatisfiable, ""},
      {"bytes=5-2", 100, RangeStatus::kUnsatisfiable, ""},
      {"bytes=0-1,", 100, RangeStatus::kUnsatisfiable, ""},
      {"bytes=+1-2", 100, RangeStatus::kUnsatisfiable, ""},
      {"bytes=x-2", 100, RangeStatus::kUnsatisfiable, ""},
      {"bytes=-0", 100, RangeStatus::kUnsatisfiable, ""},
      {"bytes=0-99999999999999999999999", 100, RangeStatus::kUnsatisfiable, ""},
      {"bytes=0-", 0, RangeStatus::kUnsatisfiable, ""},
      {"bytes=0-", 1ull << 40, RangeStatus::kUnsatisfiable, ""},  // more than a reply may hold
  };
  for (auto const& c : cases) {
    auto r = tarn::rootlayer::parseByteRanges(c.header, c.size);
    std::string got;
    for (auto const& range : r.ranges)
      got += (got.empty() ? "" : " ") + std::to_string(range.first) + "+" +
             std::to_string(range.length);
    EXPECT_EQ(r.status, c.status) << c.header;
    EXPECT_EQ(got, c.ranges) << c.header;
  }
  // One range plus kMaxByteRanges more is one above the limit. Each "0-0" fits in the 10 bytes, so
  // no single range is out of bounds.
  std::string many = "bytes=0-0";
  for (std::size_t i = 1; i <= tarn::rootlayer::kMaxByteRanges; ++i) many += ",0-0";
  EXPECT_EQ(tarn::rootlayer::parseByteRanges(many, 10).status, RangeStatus::kUnsatisfiable);
}

// Runs each test against a display server started by a TApplication, with one registered and one
// unregistered file in a temporary directory.
class FileBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("tarn-browse-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // Every byte equals its own offset, so a slice of the reply shows where it came from. The
    // values include zero and non-text bytes, hence the binary mode below.
    for (int i = 0; i < 256; ++i) bytes_.push_back(static_cast<char>(i));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is registered.
    std::ofstream(dir_ / "hist.root", std::ios::binary) << bytes_;
    // Never passed to browseFile; its text is what the refusal test searches for in the replies.
    std::ofstream(dir_ / "secret.txt") << "not served";
    // The list of files lasts as long as the process, so a later test that registers the same path
    // gets the same index back.
    index_ = browseFile((dir_ / "hist.root").string());
    // The port setting and batch mode must be in place before the TApplication is constructed,
    // since the display is expected to be active right after it. The client asks the display for
    // its port instead of assuming one.
    setenv("TARNDAQ_DISPLAY_PORT", "0", 1);
    gROOT->SetBatch(kFALSE);
    testing::internal::CaptureStdout();
    app_ = std::make_unique<TApplication>("test", nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    // A fatal failure here skips the test body, so client_ is not used while null; TearDown still
    // runs.
    ASSERT_TRUE(Display::instance().active());
    client_ = std::make_unique<httplib::Client>("127.0.0.1", Display::instance().port());
  }
  void TearDown() override {
    app_.reset();
    gROOT->SetBatch(kTRUE);
    fs::remove_all(dir_);
  }
  std::string url() const { return "/files/" + std::to_string(index_) + "/hist.root"; }

  fs::path dir_;
  std::string bytes_;
  int index_ = -1;
  std::unique_ptr<TApplication> app_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(FileBrowserTest, ServesRegisteredFilesWithByteRanges) {
  ASSERT_GE(index_, 0);
  // browseFile normalises the path, which removes the "." component, and then finds the existing
  // entry.
  EXPECT_EQ(browseFile((dir_ / "." / "hist.root").string()), index_);  // same file, same index
  auto whole = client_->Get(url().c_str());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, bytes_);

  auto one = client_->Get(url().c_str(), {{"Range", "bytes=10-19"}});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->status, 206);
  // Both ends of a byte range are included, so 10-19 is 10 bytes.
  EXPECT_EQ(one->body, bytes_.substr(10, 10));
  EXPECT_EQ(one->get_header_value("Content-Range"), "bytes 10-19/256");

  // Several ranges come back as multipart/byteranges, each part with its range.
  auto two = client_->Get((url() + "?stamp=1").c_str(), {{"Range", "bytes=0-3,100-103"}});
  ASSERT_TRUE(two);
  EXPECT_EQ(two->status, 206);
  // Only the start is compared, because the boundary that follows is random.
  EXPECT_EQ(two->get_header_value("Content-Type").rfind("multipart/byteranges", 0), 0u);
  EXPECT_NE(two->body.find("Content-Range: bytes 100-103/256"), std::string::npos);
  EXPECT_NE(two->body.find(bytes_.substr(100, 4)), std::string::npos);

  // The last valid offset is 255, so this range has no byte in the file.
  auto outside = client_->Get(url().c_str(), {{"Range", "bytes=300-310"}});
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->status, 416);

  auto list = client_->Get("/api/files");
  ASSERT_TRUE(list);
  // This text depends on the order in which the list writes its fields: index, name, url, size.
  EXPECT_NE(list->body.find("\"name\":\"hist.root\",\"url\":\"files/" + std::to_string(index_) +
                            "/hist.root\",\"size\":256"),
            std::string::npos)
      << list->body;
  EXPECT_EQ(list->body.find(dir_.string()), std::string::npos);  // no absolute path shown

  auto page = client_->Get("/browse");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("buildGUI"), std::string::npos);
}

TEST_F(FileBrowserTest, RequestsNeverNameAPath) {
  const std::string index = std::to_string(index_);
  // These fail at different steps: index 999 fits the route pattern but is not in the list,
  // secret.txt is not the name registered under this index, and "-1" or a missing name does not
  // match the pattern at all.
  const std::string refused[] = {
      "/files/" + index + "/secret.txt",       // another file of the same folder
      "/files/" + index + "/..%2Fsecret.txt",  // an encoded traversal
      "/files/" + index + "/../../" + index + "/hist.root",
      "/files/999/hist.root",  // no such index
      "/files/" + index,       // no name
      "/files/-1/hist.root",
  };
  for (auto const& path : refused) {
    auto res = client_->Get(path.c_str());
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_EQ(res->body.find("not served"), std::string::npos) << path;
  }
  // A registered file that is gone (or not yet written) is listed with size -1.
  fs::remove(dir_ / "hist.root");
  // The entry stays registered, so the lookup succeeds and the 404 comes from the failed open and
  // size check.
  EXPECT_EQ(client_->Get(url().c_str())->status, 404);
  EXPECT_NE(client_->Get("/api/files")->body.find("\"size\":-1"), std::string::npos);
  EXPECT_EQ(browseFile(""), -1);
}

}  // namespace
