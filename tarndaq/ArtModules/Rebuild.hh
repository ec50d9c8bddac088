// Rebuilding digitizer fragments from a CompressedV172x product, shared by the
// decompression producers: every entry becomes a fragment holding the copied
// header and metadata and zeroed room for the samples that its header
// announces, into which the caller's decoder writes.
// The product may come from a data file, so each entry is checked before a
// decoder sees it; decoders are given the exact sample range and must not
// write outside it.
#ifndef tarndaq_ArtModules_Rebuild_hh
#define tarndaq_ArtModules_Rebuild_hh

#include "artdaq-core/Data/Fragment.hh"
#include "tarndaq/Compression/Properties.hh"
#include "tarndaq/DAQ/CompressedV172x.hh"

#include <cstddef>
#include <functional>
#include <vector>

namespace tarn {

// Decodes bit_count bits of words into the samples [out, out_end).
using EntryDecoder = std::function<void(reg_type bit_count, DataVec const& words, adc_type* out,
                                        adc_type const* out_end)>;

// Entry i as a fragment without decoded samples: headerOnlyFrag(i) grown to
// 2 + ceil(total_adc_values() * 2 / 8) payload words, the added words zero.
// Throws cet::exception "BadCompressedProduct", naming entry i, when the
// entry's bit count needs more words than it holds or its copied header has an
// event_size below the 4 header words; std::out_of_range for i >= size().
artdaq::Fragment rebuildShell(CompressedV172x const& product, std::size_t i);

// One fragment per entry, in order: the shell of each entry with decode run on
// its code words and its sample range. Errors of the check and of decode
// propagate.
std::vector<artdaq::Fragment> rebuildFragments(CompressedV172x const& product,
                                               EntryDecoder const& decode);

}  // namespace tarn

#endif
