// The file records of a DAQ process's art job (art::FileRecords: the code
// tables its compressors record) on their way to the aggregators, which write
// the data files: an event builder appends them to the list of products it
// sends every aggregator before its first event, and the aggregator takes
// them out of the list into its own process's records, so that every file it
// writes holds the tables its products were coded with.
#ifndef tarndaq_DaqApps_LinkedFileRecords_hh
#define tarndaq_DaqApps_LinkedFileRecords_hh

#include "tarndaq/Transport/EventMessage.hh"

#include <cstddef>

namespace tarn {

// The type name under which a record travels in a list of products; its
// module label is the record's name, its bytes the record's.
constexpr char const* kLinkedFileRecordType = "art::FileRecord";

// Appends every record of this process to the list of products. Throws
// nothing of its own.
void appendFileRecords(transport::EventMessage& list);

// Moves the records out of the list into this process's records and returns
// how many there were; the list keeps its products. Throws cet::exception
// "DAQ" naming the record when one of a known name holds other bytes (a
// damaged record: the job must not write a table that lies).
std::size_t takeFileRecords(transport::EventMessage& list);

}  // namespace tarn

#endif
