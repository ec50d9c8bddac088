/*
 * Tests the logger by capturing what it writes to standard error, and checks level-name parsing
 * directly. The threshold and application name are process-wide, so what one test sets stays in
 * force for the next.
 */
#include "messagefacility/MessageLogger/MessageLogger.h"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

namespace {

// Each message in emit must be destroyed before emit returns, since the destructor writes the line
// and capture ends right after.
std::string logged(mf::Severity threshold, void (*emit)()) {
  mf::SetThreshold(threshold);
  testing::internal::CaptureStderr();
  emit();
  return testing::internal::GetCapturedStderr();
}

TEST(MessageLogger, LineCarriesLevelApplicationCategoryAndMessage) {
  mf::SetApplicationName("Assembler-5235");
  std::string out =
      logged(mf::Severity::Info, [] { mf::LogInfo("Assembler::main") << "rank " << 3; });
  EXPECT_NE(out.find("info"), std::string::npos) << out;
  EXPECT_NE(out.find("Assembler-5235 Assembler::main: rank 3\n"), std::string::npos) << out;
  // The first newline must be the last character, which rules out a second line.
  EXPECT_EQ(out.size(), out.find('\n') + 1) << "exactly one line";
}

TEST(MessageLogger, ThresholdDropsLowerLevels) {
  struct Case {
    mf::Severity threshold;
    bool debug_shown, error_shown;
  } const cases[] = {{mf::Severity::Debug, true, true},
                     {mf::Severity::Info, false, true},
                     {mf::Severity::Error, false, true}};
  // At threshold Error the error line still shows, because 3 >= 3 passes.
  for (auto const& c : cases) {
    std::string out = logged(c.threshold, [] {
      mf::LogDebug("c") << "dbg-line";
      mf::LogError("c") << "err-line";
    });
    EXPECT_EQ(out.find("dbg-line") != std::string::npos, c.debug_shown);
    EXPECT_EQ(out.find("err-line") != std::string::npos, c.error_shown);
  }
  // Puts back the default level for later tests.
  mf::SetThreshold(mf::Severity::Info);
}

TEST(MessageLogger, ParsesLevelNames) {
  EXPECT_EQ(mf::parseSeverity("DEBUG"), mf::Severity::Debug);
  EXPECT_EQ(mf::parseSeverity("warn"), mf::Severity::Warning);
  EXPECT_THROW(mf::parseSeverity("loud"), cet::exception);
}

}  // namespace
