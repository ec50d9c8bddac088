// art::DataFileWriter: writes one data file (layout in DataFileFormat.h):
// the process history, the product list, and runs, subruns and events as
// they come.
//
// Commit groups. Writes go into an open SQLite transaction, the group, which
// is committed (made durable) when
//   - Options::commitSeconds have passed since the group's first event (a
//     thread of the writer commits it even when no further event comes),
//   - Options::commitBytes of product bytes have been added to it,
//   - a new run or subrun is written (the events before it are committed
//     first, so that a group never spans a run or subrun boundary),
//   - commit() or close() is called, or the writer is destroyed.
// commitSeconds 0 commits every call before it returns: one durable commit
// per event, run, subrun, product and process history, as files were
// written before groups.
// A process that dies (killed, crashed, out of disk) leaves a file holding
// every group whose commit had completed, and nothing of the open group: its
// events are a gap-free prefix of those written. Each commit is logged at
// debug level once it has completed ("data file 'x': committed 12 events
// (340 in the file)").
//
// An open group of up to 16 MiB stays in SQLite's page cache and is written
// to the file by its commit only, so that a reader of the file meanwhile
// reads the committed groups and waits only while a commit is written. A
// larger group is written in part before its commit, which locks readers
// of the file out until then. The cache keeps its pages (up to 17 MiB) from
// one group to the next.
//
// Journal. The file uses SQLite's rollback journal (journal_mode DELETE)
// with synchronous=EXTRA: committed events are in the main file itself,
// never only in a side file, so a reader of the main file, or a copy of it,
// sees every committed group; a commit interrupted by a kill or a crash
// leaves a journal beside the file from which the next reader restores the
// last committed state. EXTRA also syncs the directory after the journal is
// removed, so that a completed commit survives a power loss. Chosen by
// measurement (datafile_bench: 15000 events of 66 kB, 8 KiB pages, on a
// 2-core virtual machine whose plain file took 1250-1370 MB/s with an fsync
// per second):
//   journal                                    default groups   commitSeconds 0
//   rollback, synchronous EXTRA (chosen)       683-729 MB/s     46-48 MB/s
//   rollback, synchronous FULL                 684-717 MB/s     49-53 MB/s
//   write-ahead log, checkpoint at group ends  288-305 MB/s     46 MB/s
// The write-ahead log writes every page twice (into the log, then into the
// file); without the checkpoint, committed events would sit in the log only.
// SQLite writes the file a page per system call; the writer's connection
// joins consecutive page writes into writes of 64 KiB (CoalescingVfs.h),
// which took the default groups from 0.45-0.47 to 0.59-0.64 times the plain
// file's rate (1390-1480 against 2300-2400 MB/s on an idle machine).
//
// Pages are 8 KiB: a product's bytes fill whole overflow pages but the
// last, so a file of digitizer-sized products (20 to 100 kB) is 1.004 to
// 1.036 times their bytes; files written before, with 64 KiB pages, were
// 1.13 to 1.5 times theirs (they still read: the page size is the file's
// own). Products of a few kB each cost more (about 1.3 times).
//
// A new file gets its tables under the name "<path>.part" and its own name
// only then, so that a file at path is always a data file that opens; a
// process that dies before leaves at most the ".part" file, which the next
// writer of the path removes.
//
// Every failure is a cet::exception "FileWriteError" (or "FileOpenError" when
// the file cannot be created) naming the file and, for a file-size limit,
// saying so. A failed write rolls the open group back: the file keeps the
// groups committed before, and every later write throws again
// ("FileWriteError"); close() still closes the file.
//
// One thread at a time calls the writer (its own commit thread is
// synchronised with the calls).
#ifndef art_Framework_IO_Root_DataFileWriter_h
#define art_Framework_IO_Root_DataFileWriter_h

#include "art/Persistency/Provenance/EventID.h"
#include "art/Persistency/Provenance/ProductDescription.h"

#include "cetlib/exception.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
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

  // When the open group is committed (see above).
  struct Options {
    // Seconds from a group's first event to its commit; 0: every call
    // commits. Not negative, not NaN; infinity: never by time.
    double commitSeconds = 1.0;
    // Product bytes after which a group is committed; at least 1.
    std::uint64_t commitBytes = 64 << 20;
  };

  // Throws cet::exception "Configuration" naming the option (commitSeconds,
  // commitBytes) when options are not valid.
  static void checkOptions(Options const& options);

  // Creates the file at path with empty tables, replacing a file already
  // there (with any journal left beside it) and any "<path>.part" left by a
  // writer that died while creating it; default options when none are given.
  // Throws "Configuration" for invalid options, "FileOpenError" or
  // "FileWriteError" when the file cannot be made.
  explicit DataFileWriter(std::string path);
  DataFileWriter(std::string path, Options options);
  DataFileWriter(DataFileWriter const&) = delete;
  DataFileWriter& operator=(DataFileWriter const&) = delete;
  // Commits the open group and closes the file without reporting errors
  // (call close() to see them).
  ~DataFileWriter();

  std::string const& path() const { return path_; }
  Options const& options() const { return options_; }

  // Appends the processes of history (oldest first) not yet recorded.
  // Throws "FileWriteError".
  void writeProcessHistory(std::vector<std::string> const& history);
  // The id of a product in the file, adding it to the product list when new.
  // A product whose process is not in the process history yet is written
  // with the history that brings its process. Throws "FileWriteError".
  std::int64_t addProduct(ProductDescription const& d);
  // Records a run or subrun once; later calls for the same one do nothing.
  // A new one first commits the events of the open group. Throws
  // "FileWriteError".
  void writeRun(RunID const& id);
  void writeSubRun(SubRunID const& id);
  // Adds an event with its products (ids from addProduct, each at most once,
  // of processes in the process history) to the open group, committing the
  // group when it is full. Throws "FileWriteError", also for products that
  // break these rules (the group then stays open and usable).
  void writeEvent(EventID const& id, std::vector<StoredProduct> const& products);
  // Adds a file record (FileRecords.h) to the open group, once per name:
  // later calls with that name do nothing. Throws "FileWriteError", also for
  // an empty name, one longer than datafile::kMaxNameBytes or records of more
  // than datafile::kMaxRecordBytes in all (the group then stays open and
  // usable).
  void writeRecord(std::string const& name, std::vector<unsigned char> const& bytes);
  // Commits the open group now. Throws "FileWriteError".
  void commit();

  // Events written so far, and of them those in committed groups.
  std::uint64_t events() const { return events_; }
  std::uint64_t committedEvents() const { return committedEvents_; }
  // Commits the open group and closes the file; throws "FileWriteError" when
  // the last state cannot be made safe on disk, or for a failure of the
  // commit thread not reported by a call before. Writes after close()
  // throw "LogicError".
  void close();

 private:
  using Clock = std::chrono::steady_clock;
  using Lock = std::unique_lock<std::mutex>;

  void createFile();
  static void createTables(sqlite::Database& db);
  void prepare();
  void stopCommitThread();
  void commitLoop();

  void usable();
  void openGroup();
  void commitGroup();
  void endCall();
  bool groupFull() const;
  template <class F>
  void guarded(F&& write);
  void fail(cet::exception const& e);

  void insertProduct(ProductDescription const& d, std::int64_t id);
  void writeIndexRow(std::uint32_t run, std::uint32_t subRun, std::uint32_t event,
                     std::int64_t entry);
  void checkProducts(EventID const& id, std::vector<StoredProduct> const& products) const;
  std::string describe(EventID const& id) const;

  std::string path_;
  Options options_;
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
  std::set<std::string> records_;
  std::uint64_t recordBytes_ = 0;
  std::vector<std::string> history_;
  std::uint64_t events_ = 0;
  std::atomic<std::uint64_t> committedEvents_{0};

  // The open group: whether a transaction is open, its events, their
  // product bytes and the time of its first event.
  bool timed_ = false;  // groups are committed by time (0 < commitSeconds < kNeverSeconds)
  Clock::duration period_{};
  bool groupOpen_ = false;
  std::uint64_t groupEvents_ = 0;
  std::uint64_t groupBytes_ = 0;
  Clock::time_point groupStart_;

  // The first failure that rolled a group back; every later write throws.
  std::optional<cet::exception> failure_;
  bool failureReported_ = false;

  // Guards everything above against the commit thread, which commits a
  // group once commitSeconds have passed since its first event.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread committer_;
};

}  // namespace art

#endif
