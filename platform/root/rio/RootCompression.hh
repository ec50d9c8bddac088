// The compressed payloads of ROOT file records: a sequence of blocks, each
// "ZL", method 8, the compressed and the uncompressed length (3 bytes each,
// little-endian), then a zlib stream of at most 0xFFFFFF uncompressed bytes.
#ifndef tarn_rootlayer_RootCompression_hh
#define tarn_rootlayer_RootCompression_hh

#include <cstddef>
#include <string>
#include <string_view>

namespace tarn::rootlayer {

// Payloads of at most this many bytes are stored as they are.
constexpr std::size_t kCompressThreshold = 256;

// The payload compressed with zlib at level (1..9), or an empty string when
// compressing would not make it smaller (the payload is then stored raw).
// Throws cet::exception "FileWriteError" when zlib fails.
std::string zipPayload(std::string_view payload, int level);

// The payload of `objlen` bytes that `stored` holds compressed. `what` names
// the record in messages. Throws cet::exception "FileReadError" for blocks
// that are damaged or whose lengths do not add up to objlen; never writes
// more than objlen bytes.
std::string unzipPayload(std::string_view stored, std::size_t objlen, std::string const& what);

}  // namespace tarn::rootlayer

#endif
