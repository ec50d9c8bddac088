// Builds fragments for the tests from 32-bit payload words.
#ifndef tarndaq_DAQ_FragmentFixtures_test_hh
#define tarndaq_DAQ_FragmentFixtures_test_hh

#include "artdaq-core/Data/Fragment.hh"

#include <cstdint>
#include <cstring>
#include <vector>

namespace tarn {
namespace test {

// A fragment whose payload is words, padded with a zero word to whole 64-bit words.
inline artdaq::Fragment fragmentFromWords(std::vector<uint32_t> words,
                                          artdaq::Fragment::sequence_id_t seq = 1,
                                          artdaq::Fragment::fragment_id_t id = 0) {
  if (words.size() % 2 != 0) words.push_back(0);
  artdaq::Fragment f(words.size() / 2, seq, id);
  if (!words.empty()) std::memcpy(f.dataBegin(), words.data(), words.size() * sizeof(uint32_t));
  return f;
}

// A digitizer fragment: the four header words, then event_size - 4 words of
// samples numbered 0, 1, 2, ... in order.
inline artdaq::Fragment digitizerFragment(uint32_t event_size, uint32_t word1, uint32_t word2 = 0,
                                          uint32_t word3 = 0) {
  std::vector<uint32_t> words{event_size, word1, word2, word3};
  for (uint32_t i = 0; i + 4 < event_size; ++i) words.push_back((2 * i) | ((2 * i + 1) << 16));
  return fragmentFromWords(words);
}

}  // namespace test
}  // namespace tarn

#endif
