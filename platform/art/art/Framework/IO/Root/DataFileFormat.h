// The layout of a data file: one SQLite database whose application_id is
// kApplicationId and whose user_version is kFormatVersion, with the tables
//   ProcessHistory(position, process_name)  processes that made the products,
//                                           oldest first, the writer last
//   Products(id, type_name, module_label, instance, process_name)
//                                           every product the file may hold
//   Runs(entry, run), SubRuns(entry, run, subrun),
//   Events(entry, run, subrun, event)       the runs, subruns and events stored
//   EventProducts(event_entry, product_id, checksum, data)
//                                           a product of an event: its bytes (by
//                                           the dictionary of its type) and
//                                           their crc32
//   FileIndex(run, subrun, event, entry)    one row per run, subrun and event,
//                                           in the order written; for a run's
//                                           row subrun and event are
//                                           kInvalidNumber (4294967295), for a
//                                           subrun's row event is; entry is the
//                                           row's entry in Runs, SubRuns or Events
//   FileRecords(name, checksum, data)       named records of the whole file (a
//                                           code table, say; FileRecords.h), each
//                                           once, with the crc32 of its bytes;
//                                           files written before records were
//                                           kept lack the table and read as
//                                           holding none
// Events are written in transactions of whole events (commit groups, see
// DataFileWriter.h), so the file holds whole events only, in the order
// written. Any page size reads; files are written with 8 KiB pages (64 KiB
// before).
#ifndef art_Framework_IO_Root_DataFileFormat_h
#define art_Framework_IO_Root_DataFileFormat_h

#include <cstddef>
#include <cstdint>

namespace art {
namespace datafile {

constexpr std::int64_t kApplicationId = 0x74617274;  // "tart"
constexpr std::int64_t kFormatVersion = 1;

// Longest process name, module label or instance name accepted from a file,
// and longest type name.
constexpr std::size_t kMaxNameBytes = 256;
constexpr std::size_t kMaxTypeNameBytes = 4096;
// Most bytes of file records in one file, all records together, written or
// read.
constexpr std::size_t kMaxRecordBytes = 64u << 20;

// The statements that create the tables of an empty file.
extern char const* const kCreateTables;

}  // namespace datafile
}  // namespace art

#endif
