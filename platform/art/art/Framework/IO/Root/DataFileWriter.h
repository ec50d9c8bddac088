// art::DataFileWriter: writes one data file (layout in DataFileFormat.h):
// the process history, the product list, and runs, subruns and events as
// they come, each committed before the call returns, so that a process that
// dies leaves a file holding every event written so far and nothing else.
//
// The file uses SQLite's rollback journal with synchronous=FULL: committed
// events are in the main file itself (not in a side file waiting for a
// checkpoint), and a commit interrupted by a kill or a crash leaves a
// journal beside the file from which the next reader restores the last
// committed state. A new file gets its tables under the name "<path>.part"
// and its own name only then, so that a file at path is always a data file
// that opens; a process that dies before leaves at most the ".part" file,
// which the next writer of the path removes.
//
// Every failure is a cet::exception "FileWriteError" (or "FileOpenError" when
// the file cannot be created) naming the file; a failed write leaves the
// file as it was after the last committed one.
#ifndef art_Framework_IO_Root_DataFileWriter_h
#define art_Framework_IO_Root_DataFileWriter_h

#include "art/Persistency/Provenance/EventID.h"
#include "art/Persistency/Provenance/ProductDescription.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace art {

namespace sqlite {
class Database;
class Statement;
}  // namespace sqlite

class DataFileWriter {
 public:
  // One product of an event: its id (from addProduct) and bytes.
  struct StoredProduct {
    std::int64_t productId;
    std::vector<unsigned char> bytes;
  };

  // Creates the file at path with empty tables, replacing a file already
  // there (with any journal left beside it) and any "<path>.part" left by a
  // writer that died while creating it.
  explicit DataFileWriter(std::string path);
  DataFileWriter(DataFileWriter const&) = delete;
  DataFileWriter& operator=(DataFileWriter const&) = delete;
  // Closes the file without reporting errors (call close() to see them).
  ~DataFileWriter();

  std::string const& path() const { return path_; }

  // Appends the processes of history (oldest first) not yet recorded.
  void writeProcessHistory(std::vector<std::string> const& history);
  // The id of a product in the file, adding it to the product list when new.
  // A product whose process is not in the process history yet is written
  // with the history that brings its process.
  std::int64_t addProduct(ProductDescription const& d);
  // Records a run or subrun once; later calls for the same one do nothing.
  void writeRun(RunID const& id);
  void writeSubRun(SubRunID const& id);
  // Writes and commits an event with its products (ids from addProduct, each
  // at most once, of processes in the process history).
  void writeEvent(EventID const& id, std::vector<StoredProduct> const& products);

  // Events written so far.
  std::uint64_t events() const { return events_; }
  // Closes the file; throws when the last state cannot be made safe on disk.
  void close();

 private:
  void createFile();
  static void createTables(sqlite::Database& db);
  void prepare();
  void insertProduct(ProductDescription const& d, std::int64_t id);
  void writeIndexRow(std::uint32_t run, std::uint32_t subRun, std::uint32_t event,
                     std::int64_t entry);
  std::string describe(EventID const& id) const;

  std::string path_;
  std::unique_ptr<sqlite::Database> db_;
  std::unique_ptr<sqlite::Statement> insertEvent_, insertProduct_, insertIndex_;
  // A product waiting for its process to be written.
  struct Pending {
    ProductDescription description;
    std::int64_t id;
  };

  std::map<ProductDescription, std::int64_t> products_;
  std::vector<Pending> pending_;
  std::set<RunID> runs_;
  std::set<SubRunID> subRuns_;
  std::vector<std::string> history_;
  std::uint64_t events_ = 0;
};

}  // namespace art

#endif
