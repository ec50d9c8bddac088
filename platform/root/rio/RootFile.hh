// RootFile: a file in ROOT's binary format, the histogram files of the layer.
//   [0, 100)  header: "root", version, pointers to the top directory, the
//             StreamerInfo record and the free-segments record
//   100       the top directory (TFile record), then the object records,
//             sub-directory records, one keys list per directory, the
//             StreamerInfo record and the free-segments record
// Every record is a key (byte counts, cycle, seek, class, name, title) and a
// payload, compressed with zlib above 256 bytes when compression is on.
// Writing appends each object record at once; the keys lists, StreamerInfo,
// free segments and header are written by flush() and close(), so a file is
// complete only once it is flushed or closed. Files of up to 2 GB are written (ROOT's small
// form); both forms are read.
// Reading treats the file as hostile: every seek and length is checked
// against the file's size before anything is read or allocated, directory
// nesting and the number of directories are bounded, a directory met twice
// is refused. Failures are cet::exception objects naming the file:
// "FileOpenError" (not a ROOT file, cannot be opened or created),
// "FileReadError" (damaged structures or records), "FileWriteError".
// One thread at a time.
#ifndef tarn_rootlayer_RootFile_hh
#define tarn_rootlayer_RootFile_hh

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TObject;

namespace tarn::rootlayer {

// The key of one record, as found in a keys list.
struct RootKey {
  std::string className;
  std::string name;
  std::string title;
  int cycle = 0;
  std::int32_t nbytes = 0;  // key + stored payload
  std::int32_t objlen = 0;  // payload once uncompressed
  std::int16_t keylen = 0;
  std::uint64_t seekKey = 0;
  std::string head;  // the key's bytes, copied into the keys list
  // The directory this key stands for (sub-directory keys), else -1.
  int directory = -1;
};

class RootFile {
 public:
  enum class Mode {
    Read,     // an existing file, never changed
    New,      // a new file; fails when something is at the path
    Recreate  // a new file replacing one at the path
  };
  static constexpr int kTop = 0;
  // Longest name accepted for objects and directories (a title is bounded
  // by the key it must fit in).
  static constexpr std::size_t kMaxNameBytes = 4096;

  // Opens or creates the file at path; compression 0 stores records raw,
  // 1-9 is the zlib level (ROOT's 101-109 are taken as 1-9). Throws as
  // described above.
  RootFile(std::string path, Mode mode, std::string const& title = "", int compression = 1);
  // Reads the file image `bytes` (for the fuzz target). Throws as above.
  static std::unique_ptr<RootFile> fromBytes(std::string bytes, std::string name);
  RootFile(RootFile const&) = delete;
  RootFile& operator=(RootFile const&) = delete;
  // Closes the file, completing a written one; errors are not reported (call
  // close() to see them).
  ~RootFile();

  std::string const& path() const { return path_; }
  bool writable() const { return writable_; }

  // The sub-directory `name` of directory dir, or -1.
  int subdirectory(int dir, std::string const& name) const;
  // Makes sub-directory `name` of dir and returns it. Throws
  // "FileWriteError" when the file is read-only, the name is taken or bad.
  int makeDirectory(int dir, std::string const& name, std::string const& title);
  std::string const& directoryName(int dir) const;
  std::string const& directoryTitle(int dir) const;
  int parent(int dir) const;
  // The keys of dir, in the order written.
  std::vector<RootKey> const& keys(int dir) const;
  // The key of name in dir with this cycle (the highest when cycle is 0), or
  // null.
  RootKey const* find(int dir, std::string const& name, int cycle) const;
  // The uncompressed payload of the record of key. Throws "FileReadError".
  std::string payload(RootKey const& key) const;

  // Writes obj into dir under name as a new cycle (removing the earlier ones
  // when overwrite); returns the bytes written. Throws "FileWriteError"
  // (nothing is written then).
  std::size_t write(int dir, TObject const& obj, std::string const& name, bool overwrite);
  // Writes the keys lists, the StreamerInfo and free-segments records and the
  // header now, so that the file is complete as it stands; later writes
  // append after them (the records of an earlier flush stay as unused
  // bytes). Returns the bytes written (0 when nothing changed since the last
  // flush). Throws "FileWriteError".
  std::size_t flush();
  // Completes a written file (flush) and closes it. Throws "FileWriteError".
  void close();

 private:
  struct Directory;
  RootFile() = default;
  void create(Mode mode);
  void openExisting();
  void readStructure();
  void readDirectory(int dir, std::uint64_t headerAt, int depth);
  std::string readAt(std::uint64_t at, std::uint64_t n, char const* what) const;
  RootKey readKey(std::uint64_t at, char const* what) const;
  void writeAt(std::uint64_t at, std::string const& bytes);
  std::string keyHead(RootKey const& key, std::uint64_t seekPdir) const;
  std::string directoryHeader(Directory const& d) const;
  std::uint64_t append(RootKey& key, std::uint64_t seekPdir, std::string const& stored);
  std::size_t finish();
  [[noreturn]] void fail(char const* category, std::string const& why) const;

  std::string path_;
  int fd_ = -1;
  std::string memory_;  // the image read by fromBytes
  bool inMemory_ = false;
  bool writable_ = false;
  std::uint64_t size_ = 0;  // bytes in the file (the end of the last record when writing)
  std::string title_;
  int compression_ = 0;
  std::int32_t nbytesName_ = 0;
  std::vector<std::unique_ptr<Directory>> dirs_;
  std::set<std::string> classes_;  // classes written, for the StreamerInfo record
  std::uint32_t datime_ = 0;
  bool dirty_ = false;  // written to since the last flush
};

}  // namespace tarn::rootlayer

#endif
