// Reading and overwriting one 32-bit word of a fragment's payload (the
// corruptions of the simulated boards). The caller keeps `at` inside the payload.
#ifndef tarndaq_Generators_PayloadWords_hh
#define tarndaq_Generators_PayloadWords_hh

#include "artdaq-core/Data/Fragment.hh"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarn {

inline uint32_t payloadWord(artdaq::Fragment const& f, std::size_t at) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<unsigned char const*>(f.dataBegin()) + at * sizeof v, sizeof v);
  return v;
}

inline void setPayloadWord(artdaq::Fragment& f, std::size_t at, uint32_t v) {
  std::memcpy(reinterpret_cast<unsigned char*>(f.dataBegin()) + at * sizeof v, &v, sizeof v);
}

}  // namespace tarn

#endif
