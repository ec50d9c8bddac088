/*
 * Turns each finished message into one spdlog call and holds the process-wide state this needs.
 * Name, threshold and logger are function-local statics built on first use, so logging also works
 * while other static objects are being constructed. A MessageLogger tests the threshold in its
 * constructor, gathers text in its own stream and passes it to the shared logger from its
 * destructor.
 */
#include "messagefacility/MessageLogger/MessageLogger.h"

#include "cetlib/exception.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace mf {
namespace {

std::mutex& nameMutex() {
  static std::mutex m;
  return m;
}

std::string& appName() {
  static std::string name = "tarndaq";
  return name;
}

Severity thresholdFromEnvironment() {
  char const* env = std::getenv("TARNDAQ_LOG_LEVEL");
  if (env == nullptr || *env == '\0') return Severity::Info;
  try {
    // An unknown level falls back to Info; uncaught, the exception would escape from whichever
    // call first uses threshold().
    return parseSeverity(env);
  } catch (cet::exception const&) {
    return Severity::Info;
  }
}

std::atomic<int>& threshold() {
  static std::atomic<int> t{static_cast<int>(thresholdFromEnvironment())};
  return t;
}

spdlog::logger& logger() {
  static std::shared_ptr<spdlog::logger> l = [] {
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    auto lg = std::make_shared<spdlog::logger>("mf", sink);
    lg->set_pattern("%Y-%m-%d %H:%M:%S.%e %-7l %v");
    // Filtering is done by isEnabled; spdlog's default level, info, would drop Debug lines.
    lg->set_level(spdlog::level::trace);
    lg->flush_on(spdlog::level::trace);
    return lg;
  }();
  return *l;
}

spdlog::level::level_enum toSpd(Severity s) {
  switch (s) {
    case Severity::Debug:
      return spdlog::level::debug;
    case Severity::Info:
      return spdlog::level::info;
    case Severity::Warning:
      return spdlog::level::warn;
    case Severity::Error:
      break;
  }
  return spdlog::level::err;
}

}  // namespace

void SetApplicationName(std::string const& name) {
  std::lock_guard<std::mutex> lock(nameMutex());
  appName() = name;
}

std::string GetApplicationName() {
  std::lock_guard<std::mutex> lock(nameMutex());
  // Returns a copy made under the lock, so no reference to the shared string escapes.
  return appName();
}

void SetThreshold(Severity s) {
  threshold() = static_cast<int>(s);
}
Severity GetThreshold() {
  return static_cast<Severity>(threshold().load());
}
bool isEnabled(Severity s) {
  // With the threshold at Warning (2), Info (1) is dropped and Error (3) passes.
  return static_cast<int>(s) >= threshold().load();
}

Severity parseSeverity(std::string const& text) {
  std::string t(text);
  // Taking unsigned char matters: std::tolower is undefined for negative char values.
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
  if (t == "debug") return Severity::Debug;
  if (t == "info") return Severity::Info;
  if (t == "warning" || t == "warn") return Severity::Warning;
  if (t == "error") return Severity::Error;
  throw cet::exception("Configuration")
      << "unknown log level \"" << text << "\" (expected debug, info, warning or error)";
}

// The decision is made once here, so a later SetThreshold does not affect this object.
MessageLogger::MessageLogger(Severity s, std::string category)
    : severity_(s), category_(std::move(category)), enabled_(isEnabled(s)) {}

MessageLogger::~MessageLogger() {
  if (!enabled_) return;
  try {
    logger().log(toSpd(severity_), "{} {}: {}", GetApplicationName(), category_, os_.str());
  } catch (...) {
    // A logger must never throw out of a destructor.
  }
}

}  // namespace mf
