// crc32: the CRC-32 (the polynomial of zlib, gzip and PNG) of a byte range.
// Data files store it beside every product so that a damaged product is
// reported instead of being read back silently wrong.
#ifndef art_Framework_IO_Root_Checksum_h
#define art_Framework_IO_Root_Checksum_h

#include <cstddef>
#include <cstdint>

namespace art {

// The CRC-32 of the size bytes at data (data may be null when size is 0).
// crc32(nullptr, 0) is 0 and crc32("123456789", 9) is 0xCBF43926.
std::uint32_t crc32(void const* data, std::size_t size);
// The same by the table-driven loop alone, which crc32 uses on processors
// without carry-less multiplication and for short inputs (for tests and
// benchmarks of the faster one).
std::uint32_t crc32Table(void const* data, std::size_t size);

}  // namespace art

#endif
