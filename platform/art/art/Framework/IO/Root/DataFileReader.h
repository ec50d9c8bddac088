// art::DataFileReader: opens a data file (layout in DataFileFormat.h) and
// reads it: on opening, the process history, the product list and the file
// index, each row checked; later, a product's bytes only when asked for, with
// their checksum checked. The file is treated as hostile: a value of the
// wrong type or out of range, an index that does not match the event table,
// or bytes that do not match their checksum are errors, never used.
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
#include <map>
#include <memory>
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

  // Opens and checks the file; throws as described above.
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
  // The file index, in the order written.
  std::vector<IndexEntry> const& index() const { return index_; }
  // The file index as an art::FileIndex, elements in the order written.
  FileIndex fileIndex() const;
  std::size_t eventCount() const { return events_.size(); }

  // The ids of the products stored for the event with this entry, in
  // product-list order. Reads no product bytes.
  std::vector<std::int64_t> productsOf(std::int64_t eventEntry);
  // The bytes of one product of an event, checked against their checksum.
  // Throws "FileReadError" naming the product and event when they are
  // missing or damaged.
  std::vector<unsigned char> readProduct(std::int64_t eventEntry, std::int64_t productId);
  // Number of successful readProduct calls so far.
  std::uint64_t productReads() const { return productReads_; }

 private:
  void checkMark();
  void readHistory();
  void readProducts();
  void readIndex();
  EventID const& eventID(std::int64_t eventEntry) const;
  [[noreturn]] void damaged(std::string const& what) const;

  std::string path_;
  std::unique_ptr<sqlite::Database> db_;
  std::unique_ptr<sqlite::Statement> productsOf_, readProduct_;
  std::vector<std::string> history_;
  std::vector<Product> products_;
  std::map<std::int64_t, std::size_t> productPos_;  // id -> position in products_
  std::vector<IndexEntry> index_;
  std::map<std::int64_t, EventID> events_;  // event entry -> ID
  std::uint64_t productReads_ = 0;
};

}  // namespace art

#endif
