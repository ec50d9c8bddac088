// Reading objects back from ROOT's binary form into their JSON form (the
// form TBufferJSON writes), from which ObjectFromJson.hh rebuilds them.
// Read: TH1F, TH1I, TH1D, TH2F, TH2D, TGraph, TGraphErrors as RootObjectWriter
// lays them out (ROOT 6.2x class versions), with the TF1s, TLists and axis
// labels they hold; members of other classes met in a pointer are skipped
// by their byte count.
// The bytes come from a file and are hostile: every length, count, byte count
// and class tag is checked against the bytes that are there, nesting is
// bounded, and nothing is read outside the payload.
#ifndef tarn_rootlayer_RootObjectReader_hh
#define tarn_rootlayer_RootObjectReader_hh

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarn::rootlayer {

// The JSON form of the object of class className whose record payload is
// `payload` (uncompressed) behind a key of keyLength bytes. Throws
// cet::exception "FileReadError" saying what is wrong and where.
nlohmann::json readObject(std::string_view payload, std::string const& className,
                          std::size_t keyLength);

}  // namespace tarn::rootlayer

#endif
