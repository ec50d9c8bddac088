// Display: the live display of a process. While at least one non-batch
// TApplication holds it, an embedded HTTP server (its own threads) serves a
// page that lists the canvases and draws them with JSROOT, the canvases' JSON
// snapshots (published by TCanvas::Update from the main thread), the JSROOT
// package from the installed node_modules, and a Quit control whose request
// the event loop takes. Settings come from the environment:
//   TARNDAQ_DISPLAY_HOST  address to listen on (default 127.0.0.1)
//   TARNDAQ_DISPLAY_PORT  port (default 8877; 0 picks a free one)
//   TARNDAQ_JSROOT_DIR    the installed jsroot package (default: the one
//                         installed in the source tree's web/node_modules)
// acquire/release/publish/remove are called from the main thread only.
#ifndef tarn_rootlayer_Display_hh
#define tarn_rootlayer_Display_hh

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tarn::rootlayer {

struct DisplaySettings {
  std::string host = "127.0.0.1";
  int port = 8877;
  std::string jsrootDir;
  // Why the environment's settings cannot be used; empty when they can.
  std::string error;
};

class Display {
 public:
  static Display& instance();
  Display(Display const&) = delete;
  Display& operator=(Display const&) = delete;

  // The settings read from the environment (see above).
  static DisplaySettings settingsFromEnvironment();

  // Starts the server on first use (printing "display: http://HOST:PORT/" on
  // standard output) and counts a holder; false when it cannot start: the
  // reason (a TARNDAQ_DISPLAY_PORT that is no port, a port in use) is printed
  // on standard error and kept in startError().
  bool acquire();
  // Why the last acquire() could not start the server; empty after one that
  // could.
  std::string const& startError() const { return startError_; }
  // Drops a holder; the last one stops the server.
  void release();
  // Stops the server whatever the holders (at process exit).
  void shutdown();
  bool active() const { return running_.load(); }
  // The port listened on (0 when not running) and the page's address.
  int port() const { return port_.load(); }
  std::string address() const;

  // Replaces the snapshot of canvas `id`.
  void publish(int id, std::string const& name, std::string const& title, int width, int height,
               std::string const& json);
  // Forgets canvas `id`.
  void remove(int id);
  // Replaces the status record that the page shows above the canvases (run,
  // event, rate, state; see TApplication::SetDisplayStatus). At most
  // kMaxStatusFields fields of kMaxStatusText characters each are kept.
  void setStatus(std::map<std::string, std::string> const& fields);
  static constexpr std::size_t kMaxStatusFields = 16;
  static constexpr std::size_t kMaxStatusText = 200;

  // True while a Quit request from the page waits to be taken.
  bool quitRequested() const { return quit_.load(); }
  // Takes a waiting Quit request; true when there was one.
  bool takeQuitRequest() { return quit_.exchange(false); }

 private:
  struct Entry {
    std::string name;
    std::string title;
    int width = 0;
    int height = 0;
    long version = 0;
    std::shared_ptr<const std::string> json;
  };
  struct Server;

  Display();
  ~Display();
  bool start(DisplaySettings const& settings);
  void stop();
  void installRoutes(DisplaySettings const& settings);
  std::string canvasListJSON() const;
  std::shared_ptr<const std::string> canvasJSON(int id) const;

  mutable std::mutex mutex_;
  std::map<int, Entry> canvases_;
  std::map<std::string, std::string> status_;
  long version_ = 0;
  std::atomic<bool> running_{false};
  std::atomic<bool> quit_{false};
  std::atomic<int> port_{0};
  std::string host_;
  std::string startError_;
  int holders_ = 0;
  std::unique_ptr<Server> server_;
  std::thread thread_;
};

}  // namespace tarn::rootlayer

#endif
