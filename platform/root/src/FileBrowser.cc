#include "FileBrowser.hh"

#include <httplib.h>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "ByteRanges.hh"
#include "Display.hh"
#include "DisplayFiles.h"
#include "JsonWriter.hh"
#include "Messages.hh"

namespace tarn::rootlayer {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kBytes = "application/octet-stream";
// Bytes read from the file per step of a reply.
constexpr std::size_t kChunk = 64 * 1024;

struct ServedFile {
  std::string path;  // absolute
  std::string name;  // base name, as the URL and the browser show it
};

std::mutex gFilesMutex;
std::vector<ServedFile> gFiles;

bool lookup(int index, ServedFile& file) {
  std::lock_guard<std::mutex> lock(gFilesMutex);
  if (index < 0 || index >= static_cast<int>(gFiles.size())) return false;
  file = gFiles[index];
  return true;
}

// The size of a regular file at path, or -1 (missing, not a regular file).
long long regularFileSize(std::string const& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

std::string filesJSON() {
  std::vector<ServedFile> files;
  {
    std::lock_guard<std::mutex> lock(gFilesMutex);
    files = gFiles;
  }
  JsonWriter out;
  out.beginObject();
  out.key("files");
  out.beginArray();
  for (std::size_t i = 0; i < files.size(); ++i) {
    out.beginObject();
    out.field("index", static_cast<int>(i));
    out.field("name", files[i].name);
    out.field("url", "files/" + std::to_string(i) + "/" + files[i].name);
    out.field("size", regularFileSize(files[i].path));
    out.endObject();
  }
  out.endArray();
  out.endObject();
  return out.take();
}

void notFound(httplib::Response& res) {
  res.status = 404;
  res.set_content("{\"error\":\"no such file\"}", kJson);
}

// A boundary for a multipart reply: random, so that no file can contain it
// by design.
std::string randomBoundary() {
  std::random_device rd;
  std::string boundary = "tarndaq-byteranges-";
  constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    unsigned v = rd();
    for (int k = 0; k < 4; ++k, v >>= 4) boundary += kHex[v & 15];
  }
  return boundary;
}

// The bytes of `range`; false when the file is shorter now than it was.
bool readRange(std::ifstream& in, ByteRange const& range, std::string& bytes) {
  bytes.resize(range.length);
  in.clear();
  in.seekg(static_cast<std::streamoff>(range.first));
  in.read(bytes.data(), static_cast<std::streamsize>(range.length));
  return in.gcount() == static_cast<std::streamsize>(range.length);
}

// The whole file, read while it is sent.
void serveWhole(std::shared_ptr<std::ifstream> in, long long size, httplib::Response& res) {
  res.set_content_provider(
      static_cast<std::size_t>(size), kBytes,
      [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::vector<char> buffer(std::min(length, kChunk));
        in->clear();
        in->seekg(static_cast<std::streamoff>(offset));
        in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        auto const got = static_cast<std::size_t>(std::max<std::streamsize>(in->gcount(), 0));
        // A file that shrank since the reply began ends the connection: the
        // reader sees a short reply instead of bytes that are not there.
        return got > 0 && sink.write(buffer.data(), got);
      });
}

void serveRanges(std::ifstream& in, long long size, std::vector<ByteRange> const& ranges,
                 httplib::Response& res) {
  auto const total = static_cast<std::uint64_t>(size);
  std::vector<std::string> parts(ranges.size());
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (!readRange(in, ranges[i], parts[i])) {
      res.status = 503;
      res.set_content("{\"error\":\"the file changed while it was read; ask again\"}", kJson);
      return;
    }
  }
  res.status = 206;
  if (ranges.size() == 1) {
    res.set_header("Content-Range", contentRange(ranges[0], total));
    res.set_content(std::move(parts[0]), kBytes);
    return;
  }
  std::string const boundary = randomBoundary();
  res.set_content(multipartByteRanges(ranges, parts, total, boundary, kBytes),
                  ("multipart/byteranges; boundary=" + boundary).c_str());
}

// Replies with the bytes of file, or the byte ranges the request asks for.
void serveBytes(ServedFile const& file, httplib::Request const& req, httplib::Response& res) {
  auto in = std::make_shared<std::ifstream>(file.path, std::ios::binary);
  long long const size = regularFileSize(file.path);
  if (!*in || size < 0) return notFound(res);
  // The handler answers the ranges itself, checked against the file's size
  // and bounded: the server library would otherwise cut them out of the reply
  // a second time (and this version answers ranges past the end of a
  // streamed reply with 206, and gives multipart parts a total size of 0).
  // The request object is the server's own, not a constant.
  const_cast<httplib::Request&>(req).ranges.clear();
  res.set_header("Cache-Control", "no-store");
  res.set_header("Accept-Ranges", "bytes");
  RangeRequest const request =
      parseByteRanges(req.get_header_value("Range"), static_cast<std::uint64_t>(size));
  switch (request.status) {
    case RangeStatus::kWhole:
      return serveWhole(in, size, res);
    case RangeStatus::kUnsatisfiable:
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      res.set_content("{\"error\":\"range not satisfiable\"}", kJson);
      return;
    case RangeStatus::kRanges:
      return serveRanges(*in, size, request.ranges, res);
  }
}

}  // namespace

int browseFile(std::string const& path) {
  if (path.empty()) {
    printError("browseFile", "no file name given");
    return -1;
  }
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  std::string const full = ec ? path : absolute.lexically_normal().string();
  std::lock_guard<std::mutex> lock(gFilesMutex);
  for (std::size_t i = 0; i < gFiles.size(); ++i) {
    if (gFiles[i].path == full) return static_cast<int>(i);
  }
  if (gFiles.size() >= static_cast<std::size_t>(kMaxBrowsedFiles)) {
    printError("browseFile", "already " + std::to_string(kMaxBrowsedFiles) +
                                 " files in the file browser; \"" + path + "\" is not added");
    return -1;
  }
  gFiles.push_back({full, std::filesystem::path(full).filename().string()});
  return static_cast<int>(gFiles.size() - 1);
}

std::vector<std::string> browsedFiles() {
  std::lock_guard<std::mutex> lock(gFilesMutex);
  std::vector<std::string> paths;
  for (auto const& f : gFiles) paths.push_back(f.path);
  return paths;
}

std::string fileBrowserAddress() {
  Display const& display = Display::instance();
  return display.active() ? display.address() + "browse" : std::string();
}

void installFileBrowserRoutes(httplib::Server& http) {
  http.Get("/browse", [](httplib::Request const&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(kFileBrowserPage, "text/html; charset=utf-8");
  });
  http.Get("/api/files", [](httplib::Request const&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(filesJSON(), kJson);
  });
  http.Get(R"(/files/(\d{1,4})/([^/]{1,255}))",
           [](httplib::Request const& req, httplib::Response& res) {
             int index = -1;
             std::string const& text = req.matches[1].str();
             std::from_chars(text.data(), text.data() + text.size(), index);
             ServedFile file;
             if (!lookup(index, file) || req.matches[2].str() != file.name) return notFound(res);
             serveBytes(file, req, res);
           });
}

}  // namespace tarn::rootlayer
