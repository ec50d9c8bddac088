// DaqCounters: the figures a DAQ application reports through daq.metrics,
// updated by its data threads and read by the command server.
#ifndef tarndaq_DaqApps_DaqCounters_hh
#define tarndaq_DaqApps_DaqCounters_hh

#include <atomic>
#include <cstdint>
#include <initializer_list>

namespace tarn {

struct DaqCounters {
  std::atomic<std::int64_t> events{0};      // fragments sent, events built, or events written
  std::atomic<std::int64_t> bytesIn{0};     // fragment or event bytes received
  std::atomic<std::int64_t> bytesOut{0};    // bytes sent on
  std::atomic<std::int64_t> bufferUsed{0};  // items held now (open events, queues, credits used)
  std::atomic<std::int64_t> bufferCapacity{0};
  std::atomic<std::int64_t> incomplete{0};  // events handed on incomplete
  std::atomic<std::int64_t> duplicates{0};  // fragments refused: duplicate, late or unexpected

  void reset() {
    for (auto* c :
         {&events, &bytesIn, &bytesOut, &bufferUsed, &bufferCapacity, &incomplete, &duplicates})
      c->store(0);
  }
};

}  // namespace tarn

#endif
