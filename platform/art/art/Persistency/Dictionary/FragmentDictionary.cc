// The dictionary of std::vector<artdaq::Fragment>, the raw data product,
// which the framework provides itself. Bytes: the fragment count, then per
// fragment its raw word count and words (header, metadata and payload as
// artdaq::Fragment::rawWords() gives them).
#include "art/Persistency/Dictionary/DictionaryRegistry.h"

#include "artdaq-core/Data/Fragment.hh"

#include <string>
#include <vector>

namespace {

void writeFragments(std::vector<artdaq::Fragment> const& frags, art::ByteWriter& out) {
  out.u64(frags.size());
  for (auto const& f : frags) out.integers(f.rawWords());
}

std::unique_ptr<std::vector<artdaq::Fragment>> readFragments(art::ByteReader& in) {
  // Each fragment takes at least its 8-byte word count.
  std::size_t const n = in.count(8);
  auto frags = std::make_unique<std::vector<artdaq::Fragment>>();
  frags->reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<artdaq::Fragment::RawDataType> words = in.integers<artdaq::Fragment::RawDataType>();
    try {
      frags->push_back(artdaq::Fragment::fromRawWords(std::move(words)));
    } catch (cet::exception const& e) {
      in.fail("fragment " + std::to_string(i) + ": " + e.explain_self());
    }
  }
  return frags;
}

art::DictionaryRegistrar<std::vector<artdaq::Fragment>> const fragmentsDictionary(&writeFragments,
                                                                                  &readFragments);

}  // namespace
