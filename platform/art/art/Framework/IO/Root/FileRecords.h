// art::FileRecords: the named records (blobs such as a code table) that go
// into every data file the job writes, beside its events, once per file.
// A module adds a record when it needs one in the files (a compressor, the
// table it codes with); RootOutput writes every record added so far into
// each file it writes, and again those added later; RootInput adds the
// records of each file it opens, so that a job that copies products copies
// the records they need. A file's records are read with
// DataFileReader::record.
//
// Names are the records' identity: a name is at most
// datafile::kMaxNameBytes bytes (the file layer's bound on names), and a
// record, once added, keeps its bytes for the life of the process. Records
// are meant to be named after their content (a hash), so two records of one
// name with different bytes mean that one of them is damaged.
//
// One instance per process; its calls may come from any thread.
#ifndef art_Framework_IO_Root_FileRecords_h
#define art_Framework_IO_Root_FileRecords_h

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace art {

class FileRecords {
 public:
  struct Record {
    std::string name;
    std::vector<unsigned char> bytes;
  };

  static FileRecords& instance();

  // Adds a record. Returns true when it is new or the same as the one of that
  // name, false (and keeps the first) when a record of that name holds other
  // bytes. Throws cet::exception "LogicError" for an empty name or one longer
  // than datafile::kMaxNameBytes.
  bool add(std::string name, std::vector<unsigned char> bytes);
  // The record of this name; null when there is none.
  std::shared_ptr<Record const> find(std::string const& name) const;
  // Records added so far.
  std::size_t size() const;
  // The records added after the first `from`, in the order added.
  std::vector<std::shared_ptr<Record const>> since(std::size_t from) const;

 private:
  FileRecords() = default;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Record const>> records_;
};

}  // namespace art

#endif
