// ContainerFile: the SQLite container of the histogram files TFile wrote
// before it wrote ROOT's format (read back by TFile, written only by tests
// that make such files), the same container as the framework's data files
// (marks in art/Framework/IO/Root/DataFileFormat.h):
// opening and checking an existing one, or creating one, and the rows of its
// table of objects
//   Objects(name, cycle, class_name, title, json)   one row per written cycle
// The file is hostile: it is checked to be a regular SQLite file with the
// container's marks before use, and every value read is checked for its type
// and length. Failures are cet::exception objects naming the file:
// "FileOpenError" (cannot be opened or created, not a container),
// "FileReadError" (damaged rows), "FileWriteError" (a failed write, which
// leaves the file as it was before the write).
// One thread at a time.
#ifndef tarn_rootlayer_ContainerFile_hh
#define tarn_rootlayer_ContainerFile_hh

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace art::sqlite {
class Database;
}

namespace tarn::rootlayer {

class ContainerFile {
 public:
  enum class Mode {
    Read,     // an existing container, never changed
    New,      // a new container; fails when something is at the path
    Recreate  // a new container replacing any file (and its journal) at the path
  };
  // Longest object name and class name, and longest title, accepted.
  static constexpr std::size_t kMaxNameBytes = 4096;
  static constexpr std::size_t kMaxTitleBytes = 1 << 20;

  struct StoredObject {
    std::string name;
    std::int64_t cycle = 0;
    std::string className;
    std::string title;
    std::string json;
  };

  // Opens or creates the container at path; throws as described above.
  ContainerFile(std::string path, Mode mode);
  ContainerFile(ContainerFile const&) = delete;
  ContainerFile& operator=(ContainerFile const&) = delete;
  // Closes the connection without reporting errors (call close() to see them).
  ~ContainerFile();

  std::string const& path() const { return path_; }
  bool writable() const { return writable_; }
  // Whether the container is an art data file (it has a file index table).
  bool isDataFile() const { return hasFileIndex_; }

  // The object stored under name with this cycle, or with the highest cycle
  // when cycle is 0; nullopt when there is none. Throws "FileReadError" for a
  // damaged row.
  std::optional<StoredObject> read(std::string const& name, std::int64_t cycle);
  // Stores a new cycle of name and commits it; overwrite first removes the
  // earlier cycles. Returns the new cycle. Throws "FileWriteError".
  std::int64_t write(std::string const& name, std::string const& className,
                     std::string const& title, std::string const& json, bool overwrite);
  // Closes the connection; throws when SQLite cannot close it cleanly.
  void close();

 private:
  void openExisting();
  void create(Mode mode);
  void readTableList();

  std::string path_;
  std::unique_ptr<art::sqlite::Database> db_;
  bool writable_ = false;
  bool hasObjects_ = false;
  bool hasFileIndex_ = false;
};

}  // namespace tarn::rootlayer

#endif
