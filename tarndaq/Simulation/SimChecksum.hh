// fragmentsChecksum: a 64-bit FNV-1a checksum over the raw words (header,
// metadata, payload) of a sequence of fragments, to compare what two programs
// made without comparing the bytes themselves (the simulation's tests).
#ifndef tarndaq_Simulation_SimChecksum_hh
#define tarndaq_Simulation_SimChecksum_hh

#include "artdaq-core/Data/Fragment.hh"

#include <cstdint>
#include <vector>

namespace tarn {

// The checksum of every raw word of every fragment, in order.
inline uint64_t fragmentsChecksum(std::vector<artdaq::Fragment> const& frags) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (artdaq::Fragment const& f : frags)
    for (artdaq::Fragment::RawDataType w : f.rawWords())
      for (int byte = 0; byte < 8; ++byte) {
        h ^= (w >> (8 * byte)) & 0xFFu;
        h *= 0x100000001B3ull;
      }
  return h;
}

}  // namespace tarn

#endif
