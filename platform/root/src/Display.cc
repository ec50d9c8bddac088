#include "Display.hh"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "DisplayPage.hh"
#include "FileBrowser.hh"
#include "JsonWriter.hh"
#include "Messages.hh"
#include "TCanvas.h"
#include "TList.h"
#include "TROOT.h"

#ifndef TARNDAQ_JSROOT_DIR
#define TARNDAQ_JSROOT_DIR ""
#endif

namespace tarn::rootlayer {

namespace {

constexpr int kDefaultPort = 8877;
constexpr const char* kDefaultHost = "127.0.0.1";
// Short keep-alive so that stopping the server does not wait long for idle
// browser connections.
constexpr time_t kKeepAliveSeconds = 1;
constexpr const char* kJavaScript = "application/javascript; charset=utf-8";
constexpr const char* kJson = "application/json; charset=utf-8";
// Up to 5 s in 1 ms steps for the server thread to start listening.
constexpr int kStartWaitSteps = 5000;

// A loopback name or address, compared exactly: "localhost", a numeric IPv4
// address of 127.0.0.0/8, or the IPv6 loopback address in any spelling. A
// name that merely starts like one ("127.0.0.1.example") is none.
bool isLoopback(std::string const& host) {
  if (strcasecmp(host.c_str(), "localhost") == 0) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// The Host header names this machine's loopback interface (any port): a page
// reached through another name (DNS rebinding) is refused.
bool loopbackHostHeader(std::string const& header) {
  // The port and IPv6 brackets are cut off first: "localhost:8877" gives "localhost" and
  // "[::1]:8877" gives "::1". A missing header leaves an empty name, which is refused.
  std::string name = header;
  if (!name.empty() && name.front() == '[') {
    auto close = name.find(']');
    name = close == std::string::npos ? name : name.substr(1, close - 1);
  } else if (auto colon = name.rfind(':'); colon != std::string::npos) {
    name = name.substr(0, colon);
  }
  return isLoopback(name);
}

bool parsePort(const char* text, int& port) {
  if (text == nullptr || *text == '\0') return false;
  std::string_view s(text);
  int value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole text must be a number, so "80x" is refused because parsing stops at the x, and 70000
  // is out of range. On failure port keeps its former value.
  if (ec != std::errc() || ptr != s.data() + s.size() || value < 0 || value > 65535) return false;
  port = value;
  return true;
}

void stopAtExit() {
  Display::instance().shutdown();
}

}  // namespace

// Defined here so that the header does not need the HTTP library.
struct Display::Server {
  httplib::Server http;
};

Display& Display::instance() {
  static Display* display = new Display;  // never destroyed; stopped at exit instead
  return *display;
}

Display::Display() = default;

// Must stand after the definition of Server, since destroying the unique_ptr needs the complete
// type.
Display::~Display() = default;

DisplaySettings Display::settingsFromEnvironment() {
  DisplaySettings s;
  s.host = kDefaultHost;
  s.port = kDefaultPort;
  if (const char* host = std::getenv("TARNDAQ_DISPLAY_HOST"); host != nullptr && *host != '\0')
    s.host = host;
  if (const char* port = std::getenv("TARNDAQ_DISPLAY_PORT"); port != nullptr) {
    if (!parsePort(port, s.port))
      s.error = std::string("TARNDAQ_DISPLAY_PORT \"") + port + "\" is not a port (0 to 65535)";
  }
  const char* dir = std::getenv("TARNDAQ_JSROOT_DIR");
  s.jsrootDir = (dir != nullptr && *dir != '\0') ? dir : TARNDAQ_JSROOT_DIR;
  return s;
}

std::string Display::address() const {
  // An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1" becomes
  // "[::1]".
  std::string host = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
  return "http://" + host + ":" + std::to_string(port_.load()) + "/";
}

bool Display::acquire() {
  if (holders_ > 0) {
    ++holders_;
    return true;
  }
  DisplaySettings settings = settingsFromEnvironment();
  startError_ = settings.error;
  if (startError_.empty() && !start(settings))
    startError_ = "cannot listen on " + settings.host + ":" + std::to_string(settings.port) +
                  " (the port is in use or not allowed); set TARNDAQ_DISPLAY_PORT to a free "
                  "port (0: any free port) or run in batch mode (TARNDAQ_BATCH=1)";
  if (!startError_.empty()) {
    printError("TApplication", "display: " + startError_);
    return false;
  }
  holders_ = 1;
  std::printf("display: %s\n", address().c_str());
  std::fflush(stdout);
  // Canvases made before the display started are shown too.
  for (TObject* obj : *static_cast<TList*>(gROOT->GetListOfCanvases())) {
    if (auto* canvas = dynamic_cast<TCanvas*>(obj)) {
      publish(canvas->GetCanvasID(), canvas->GetName(), canvas->GetTitle(), canvas->GetWw(),
              canvas->GetWh(), canvas->SnapshotJSON());
    }
  }
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    atExitRegistered = std::atexit(stopAtExit) == 0;
  }
  return true;
}

void Display::release() {
  // A release without a holder is ignored, so the count cannot go below 0.
  if (holders_ == 0) return;
  if (--holders_ == 0) stop();
}

void Display::shutdown() {
  if (holders_ == 0) return;
  holders_ = 0;
  stop();
}

bool Display::start(DisplaySettings const& settings) {
  server_ = std::make_unique<Server>();
  host_ = settings.host;
  installRoutes(settings);
  int port = settings.port;
  if (port == 0) {
    port = server_->http.bind_to_any_port(settings.host);
  } else if (!server_->http.bind_to_port(settings.host, port)) {
    port = -1;
  }
  if (port <= 0) {
    server_.reset();
    return false;
  }
  port_ = port;
  quit_ = false;
  running_ = true;
  thread_ = std::thread([server = server_.get()] { server->http.listen_after_bind(); });
  // Wait until the server loop runs: a stop() before that would be lost.
  for (int i = 0; i < kStartWaitSteps && !server_->http.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void Display::stop() {
  running_ = false;
  if (server_) server_->http.stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
  port_ = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  canvases_.clear();
  status_.clear();
  ++version_;
}

void Display::publish(int id, std::string const& name, std::string const& title, int width,
                      int height, std::string const& json) {
  auto snapshot = std::make_shared<const std::string>(json);
  std::lock_guard<std::mutex> lock(mutex_);
  Entry& entry = canvases_[id];
  entry.name = name;
  entry.title = title;
  entry.width = width;
  entry.height = height;
  entry.version = ++version_;
  entry.json = std::move(snapshot);
}

void Display::setStatus(std::map<std::string, std::string> const& fields) {
  std::map<std::string, std::string> kept;
  for (auto const& [key, text] : fields) {
    if (kept.size() == kMaxStatusFields) break;
    kept.emplace(key.substr(0, kMaxStatusText), text.substr(0, kMaxStatusText));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = std::move(kept);
}

void Display::remove(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Removing an unknown id changes nothing and leaves the version alone.
  if (canvases_.erase(id) > 0) ++version_;
}

std::string Display::canvasListJSON() const {
  JsonWriter out;
  std::lock_guard<std::mutex> lock(mutex_);
  out.beginObject();
  out.field("version", static_cast<long long>(version_));
  out.field("quit", quit_.load());
  out.key("status");
  out.beginObject();
  for (auto const& [key, text] : status_) out.field(key, text);
  out.endObject();
  out.key("canvases");
  out.beginArray();
  for (auto const& [id, entry] : canvases_) {
    out.beginObject();
    out.field("id", id);
    out.field("name", entry.name);
    out.field("title", entry.title);
    out.field("width", entry.width);
    out.field("height", entry.height);
    out.field("version", static_cast<long long>(entry.version));
    out.endObject();
  }
  out.endArray();
  out.endObject();
  return out.take();
}

std::shared_ptr<const std::string> Display::canvasJSON(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = canvases_.find(id);
  // Returning a shared pointer lets the handler send the text after the lock is released. Null
  // means that there is no such canvas.
  return it == canvases_.end() ? nullptr : it->second.json;
}

void Display::installRoutes(DisplaySettings const& settings) {
  httplib::Server& http = server_->http;
  http.set_keep_alive_timeout(kKeepAliveSeconds);
  // SO_REUSEADDR only: the library's default also sets SO_REUSEPORT, which
  // would let a second process listen on the same port and take half of the
  // connections. A port in use must be refused instead.
  http.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Content types chosen so that the library does not compress the replies:
  // its brotli compression at full quality costs seconds per script or
  // snapshot, and the page is read over the loopback interface anyway.
  http.set_file_extension_and_mimetype_mapping("mjs", kJavaScript);
  http.set_file_extension_and_mimetype_mapping("js", kJavaScript);
  http.set_file_extension_and_mimetype_mapping("json", kJson);
  if (isLoopback(settings.host)) {
    http.set_pre_routing_handler([](httplib::Request const& req, httplib::Response& res) {
      if (loopbackHostHeader(req.get_header_value("Host")))
        return httplib::Server::HandlerResponse::Unhandled;
      res.status = 403;
      res.set_content("forbidden host\n", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    });
  }
  http.set_post_routing_handler([](httplib::Request const&, httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
  });
  http.Get("/", [](httplib::Request const&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(kDisplayPage, "text/html; charset=utf-8");
  });
  http.Get("/api/canvases", [this](httplib::Request const&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(canvasListJSON(), kJson);
  });
  http.Get(R"(/api/canvas/(\d{1,9}))", [this](httplib::Request const& req, httplib::Response& res) {
    int id = 0;
    std::string const& text = req.matches[1].str();
    std::from_chars(text.data(), text.data() + text.size(), id);
    auto json = canvasJSON(id);
    if (!json) {
      res.status = 404;
      res.set_content("{\"error\":\"no such canvas\"}", kJson);
      return;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(*json, kJson);
  });
  http.Post("/api/quit", [this](httplib::Request const& req, httplib::Response& res) {
    // A JSON body cannot be sent cross-site without the browser asking first,
    // so other web pages cannot end the display.
    if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
      res.status = 415;
      res.set_content("{\"error\":\"send application/json\"}", kJson);
      return;
    }
    quit_ = true;
    res.set_content("{\"quit\":true}", kJson);
  });
  installFileBrowserRoutes(http);
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!settings.jsrootDir.empty() &&
      fs::exists(fs::path(settings.jsrootDir) / "modules" / "main.mjs", ec)) {
    http.set_mount_point("/jsroot", settings.jsrootDir);
  } else {
    printWarning("TApplication",
                 "display: JSROOT not found in \"" + settings.jsrootDir +
                     "\" (run npm ci --ignore-scripts in web/); the page lists the canvases but "
                     "cannot draw them");
  }
}

}  // namespace tarn::rootlayer
