// The products of the data-file tests: for an event number and an instance
// name, a vector of fragments whose every word follows from the two, so that
// a test reading a file back can check each product without keeping a copy.
#ifndef art_Framework_IO_Root_test_DataFileTestContent_h
#define art_Framework_IO_Root_test_DataFileTestContent_h

#include "artdaq-core/Data/Fragment.hh"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace datafiletest {

// Two fragments of `words` payload words each.
inline std::vector<artdaq::Fragment> content(std::uint32_t event, std::string const& instance,
                                             std::size_t words) {
  std::uint64_t const seed = std::hash<std::string>{}(instance) ^ (std::uint64_t{event} << 20);
  std::vector<artdaq::Fragment> frags;
  for (std::uint16_t f = 0; f < 2; ++f) {
    artdaq::Fragment frag(words, event, f);
    for (std::size_t i = 0; i < words; ++i)
      frag.dataBegin()[i] = seed * 0x9E3779B97F4A7C15ull + i * 31 + f;
    frags.push_back(std::move(frag));
  }
  return frags;
}

}  // namespace datafiletest

#endif
