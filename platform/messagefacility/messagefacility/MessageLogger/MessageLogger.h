// The logging layer: mf::LogDebug, mf::LogInfo, mf::LogWarning and mf::LogError
// take a category and are streamed into; the line is written when the logger
// object dies (normally at the end of the statement):
//
//   mf::LogInfo("TarnCompression") << "ratio " << r;
//
// Each line shows the time, the level, the application name, the category and
// the message, on the standard error stream. The lowest level shown is read
// once from the environment variable TARNDAQ_LOG_LEVEL ("debug", "info",
// "warning" or "error"; default "info") and can be changed with SetThreshold.
#ifndef messagefacility_MessageLogger_MessageLogger_h
#define messagefacility_MessageLogger_MessageLogger_h

#include <sstream>
#include <string>

namespace mf {

enum class Severity { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// Sets the name shown in every later line (processes use "<program>-<port>").
void SetApplicationName(std::string const& name);
std::string GetApplicationName();

// Lowest severity that is written; lines below it are dropped unformatted.
void SetThreshold(Severity s);
Severity GetThreshold();
bool isEnabled(Severity s);

// Parses "debug", "info", "warning"/"warn", "error" (any case); throws
// cet::exception "Configuration" on anything else.
Severity parseSeverity(std::string const& text);

class MessageLogger {
 public:
  MessageLogger(Severity s, std::string category);
  MessageLogger(MessageLogger const&) = delete;
  MessageLogger& operator=(MessageLogger const&) = delete;
  ~MessageLogger();

  template <class T>
  MessageLogger& operator<<(T const& t) {
    if (enabled_) os_ << t;
    return *this;
  }
  MessageLogger& operator<<(std::ostream& (*manip)(std::ostream&)) {
    if (enabled_) os_ << manip;
    return *this;
  }

 private:
  Severity severity_;
  std::string category_;
  bool enabled_;
  std::ostringstream os_;
};

struct LogDebug : MessageLogger {
  explicit LogDebug(std::string category) : MessageLogger(Severity::Debug, std::move(category)) {}
};
struct LogInfo : MessageLogger {
  explicit LogInfo(std::string category) : MessageLogger(Severity::Info, std::move(category)) {}
};
struct LogWarning : MessageLogger {
  explicit LogWarning(std::string category)
      : MessageLogger(Severity::Warning, std::move(category)) {}
};
struct LogError : MessageLogger {
  explicit LogError(std::string category) : MessageLogger(Severity::Error, std::move(category)) {}
};

}  // namespace mf

#endif
