// art::DataFileReader: opens a data file (layout in DataFileFormat.h) and
// reads it: on opening, the process history and the product list, and a
// check of every row of the file index; later, the index a block of rows at
// a time, and a product's bytes only when asked for, with their checksum
// checked. The file is treated as hostile: a value of the wrong type or out
// of range, an index that does not match the event table, or bytes that do
// not match their checksum are errors, never used.
//
// Memory does not grow with the number of events: the index is checked and
// stepped through in blocks (nextIndexEntry), nothing is kept per event, and
// SQLite's page cache of the connection is kept small (kCachePages). Only
// index() and fileIndex() hold the whole index, for tools and small files.
//
// Errors name the file: cet::exception "FileOpenError" when the file is
// missing or is not a data file, "FileReadError" when it is damaged. A file
// left by a writer that was killed in the middle of a commit is first
// restored to its last committed state (when the file is writable).
//
// One thread at a time.
#ifndef art_Framework_IO_Root_DataFileReader_h
#define art_Framework_IO_Root_DataFileReader_h

#include "art/Persistency/Provenance/EventID.h"
#include "art/Persistency/Provenance/FileIndex.h"
#include "art/Persistency/Provenance/ProductDescription.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace art {

namespace sqlite {
class Database;
class Statement;
}  // namespace sqlite

class DataFileReader {
 public:
  enum class EntryType { Run, SubRun, Event };
  // One row of the file index. For a run, subrun and event of id are
  // kInvalidNumber; for a subrun, the event is. entry: the row of the run,
  // subrun or event in its own table (for events, the key of its products).
  struct IndexEntry {
    EntryType type;
    EventID id;
    std::int64_t entry;
  };
  struct Product {
    std::int64_t id;
    ProductDescription description;
  };

  // Pages in SQLite's page cache of a reader (64 KiB of 4 KiB pages): enough
  // for the few B-tree pages a lookup passes through; SQLite's default of
  // 2 MiB would fill up as a long file is read.
  static constexpr int kCachePages = 16;
  // Rows of the file index read at a time.
  static constexpr std::size_t kIndexBlock = 256;

  // Opens and checks the file (every index row matches its run, subrun or
  // event, and every event is indexed once); throws as described above.
  explicit DataFileReader(std::string path);
  DataFileReader(DataFileReader const&) = delete;
  DataFileReader& operator=(DataFileReader const&) = delete;
  ~DataFileReader();

  std::string const& path() const { return path_; }
  // Processes that made the file's products, oldest first.
  std::vector<std::string> const& processHistory() const { return history_; }
  // The file's product list.
  std::vector<Product> const& products() const { return products_; }
  // The product with this id; null when there is none.
  Product const* product(std::int64_t id) const;
  // The next row of the file index, in the order written: true with the row
  // in e, false after the last row. Throws "FileReadError" when a row is
  // damaged (the file changed since it was opened).
  bool nextIndexEntry(IndexEntry& e);
  // The whole file index, in the order written, read on the first call and
  // kept. Throws "FileReadError" as nextIndexEntry.
  std::vector<IndexEntry> const& index();
  // The file index as an art::FileIndex, elements in the order written.
  FileIndex fileIndex();
  std::size_t eventCount() const { return eventCount_; }

  // The ids of the products stored for the event with this entry, in
  // product-list order. Reads no product bytes.
  std::vector<std::int64_t> productsOf(std::int64_t eventEntry);
  // The bytes of one product of an event, checked against their checksum.
  // Throws "FileReadError" naming the product and event when they are
  // missing or damaged.
  std::vector<unsigned char> readProduct(std::int64_t eventEntry, std::int64_t productId);
  // The names of the file's records (FileRecords.h), in name order; none for
  // a file written before records were kept. Throws "FileReadError" when a
  // name is empty or longer than datafile::kMaxNameBytes, or the records hold
  // more than datafile::kMaxRecordBytes in all.
  std::vector<std::string> recordNames();
  // The bytes of the record of this name, checked against their checksum;
  // std::nullopt when the file has no such record. Throws "FileReadError"
  // naming the record when it is damaged or beyond datafile::kMaxRecordBytes.
  std::optional<std::vector<unsigned char>> record(std::string const& name);
  // Number of successful readProduct calls so far.
  std::uint64_t productReads() const { return productReads_; }

 private:
  // Where a walk through the file index stands: the first row not read yet
  // (rowids may be anything a 64-bit integer holds), the last event entry
  // seen (entries grow in the order written, which rules out an event
  // indexed twice) and the events seen.
  struct IndexScan {
    std::int64_t nextRow = std::numeric_limits<std::int64_t>::min();
    bool done = false;
    std::int64_t lastEvent = 0;
    std::uint64_t events = 0;
  };

  void checkMark();
  void readHistory();
  void readProducts();
  void prepareIndexStatements();
  void checkIndex();
  bool readIndexBlock(IndexScan& scan, std::vector<IndexEntry>& out);
  IndexEntry checkedEntry(IndexScan& scan, EventID const& id, std::int64_t entry);
  bool matches(EntryType type, EventID const& id, std::int64_t entry);
  // The ID of the event with this entry: nullopt when there is none.
  std::optional<EventID> findEvent(std::int64_t eventEntry);
  EventID eventID(std::int64_t eventEntry);
  [[noreturn]] void damaged(std::string const& what) const;
  bool hasRecords();

  std::string path_;
  std::unique_ptr<sqlite::Database> db_;
  std::unique_ptr<sqlite::Statement> productsOf_, readProduct_;
  std::unique_ptr<sqlite::Statement> indexBlock_, runAt_, subRunAt_, eventAt_;
  std::vector<std::string> history_;
  std::vector<Product> products_;
  std::map<std::int64_t, std::size_t> productPos_;  // id -> position in products_
  std::size_t eventCount_ = 0;
  // nextIndexEntry's walk: the block read and the position in it.
  IndexScan scan_;
  std::vector<IndexEntry> block_;
  std::size_t blockPos_ = 0;
  // The last event looked up by entry (products are read event by event).
  std::int64_t lastEventEntry_ = -1;
  EventID lastEventID_;
  // index(), once asked for.
  std::optional<std::vector<IndexEntry>> index_;
  std::uint64_t productReads_ = 0;
  // Whether the file has the FileRecords table, once looked up.
  std::optional<bool> hasRecords_;
};

}  // namespace art

#endif
