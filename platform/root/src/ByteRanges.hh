// HTTP byte ranges ("Range: bytes=0-99,200-,-50") against a file of known
// size, as the file browser answers them: parsed, checked against the size
// and bounded in count and total length before any byte is read.
#ifndef tarn_rootlayer_ByteRanges_hh
#define tarn_rootlayer_ByteRanges_hh

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::rootlayer {

// At most this many ranges in one request, and this many bytes in all.
constexpr std::size_t kMaxByteRanges = 512;
constexpr std::uint64_t kMaxRangeBytes = 256ull << 20;

struct ByteRange {
  std::uint64_t first = 0;  // offset of the first byte
  std::uint64_t length = 0;
};

enum class RangeStatus {
  kWhole,          // no Range header (or not a bytes range): the whole file
  kRanges,         // ranges inside the file, in the order asked
  kUnsatisfiable,  // malformed, outside the file, too many or too long: 416
};

struct RangeRequest {
  RangeStatus status = RangeStatus::kWhole;
  std::vector<ByteRange> ranges;
};

// Parses the value of a Range header for a file of `size` bytes. Never throws.
RangeRequest parseByteRanges(std::string_view header, std::uint64_t size);

// The multipart/byteranges body of `parts` (the bytes of each range, in the
// order of `ranges`) with `boundary`. Never throws (but std::bad_alloc).
std::string multipartByteRanges(std::vector<ByteRange> const& ranges,
                                std::vector<std::string> const& parts, std::uint64_t size,
                                std::string const& boundary, std::string_view contentType);

// "bytes FIRST-LAST/SIZE"
std::string contentRange(ByteRange const& range, std::uint64_t size);

}  // namespace tarn::rootlayer

#endif
