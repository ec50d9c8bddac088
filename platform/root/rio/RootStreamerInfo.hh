// The StreamerInfo record of a ROOT file: for every class written, and the
// bases and member classes it streams, a TStreamerInfo naming the class, its
// version and checksum, and its elements (bases first, then the members in
// streaming order). Readers such as JSROOT read every object through these
// descriptions. The versions and checksums are those of ROOT 6.2x, which is
// what the object streamers of RootObjectWriter.hh lay out.
#ifndef tarn_rootlayer_RootStreamerInfo_hh
#define tarn_rootlayer_RootStreamerInfo_hh

#include <cstddef>
#include <set>
#include <string>

namespace tarn::rootlayer {

// The payload (a TList of TStreamerInfo) describing the classes in `used`
// and everything they depend on; keyLength is the length of the record's key
// (class tags count from it). Throws cet::exception "FileWriteError" for a
// class it does not know.
std::string streamerInfoPayload(std::set<std::string> const& used, std::size_t keyLength);

}  // namespace tarn::rootlayer

#endif
