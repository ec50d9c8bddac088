/*
 * Encodes by appending to the caller's vector and decodes by advancing pos_ over a fixed range.
 * Multi-byte numbers go through putLE and getLE, which shift instead of copying memory, so the
 * host's integer byte order has no effect. Lengths are compared with remaining() before pos_
 * moves, which keeps pos_ within size_ and the subtraction in remaining() from wrapping.
 */
#include "art/Persistency/Dictionary/ByteStream.h"

#include "cetlib/exception.h"

#include <cstring>

namespace art {

// Writes the low n bytes, lowest first: v = 0x0102 with n = 2 appends 02, then 01. n must not
// exceed 8, the width of v.
void ByteWriter::putLE(std::uint64_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out_.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void ByteWriter::f64(double v) {
  static_assert(sizeof(double) == 8, "doubles are 64-bit");
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  u64(bits);
}

void ByteWriter::bytes(void const* data, std::size_t n) {
  auto const* p = static_cast<unsigned char const*>(data);
  out_.insert(out_.end(), p, p + n);
}

void ByteWriter::string(std::string const& s) {
  u64(s.size());
  bytes(s.data(), s.size());
}

ByteReader::ByteReader(unsigned char const* data, std::size_t size, std::string context)
    : data_(data), size_(data ? size : 0), context_(std::move(context)) {}

void ByteReader::fail(std::string const& what) const {
  throw cet::exception("DictionaryReadError")
      << context_ << ": " << what << " (at byte " << pos_ << " of " << size_ << ")";
}

void ByteReader::need(std::size_t n) const {
  if (n > remaining())
    fail("needs " + std::to_string(n) + " more bytes but only " + std::to_string(remaining()) +
         " remain");
}

std::uint64_t ByteReader::getLE(std::size_t n) {
  need(n);
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(data_[pos_ + i]) << (8 * i);
  pos_ += n;
  return v;
}

bool ByteReader::boolean() {
  std::uint8_t const b = u8();
  if (b > 1) fail("boolean byte " + std::to_string(b) + " is neither 0 nor 1");
  return b == 1;
}

double ByteReader::f64() {
  std::uint64_t const bits = u64();
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

void ByteReader::bytes(void* out, std::size_t n) {
  need(n);
  // An empty read may come with null pointers, which memcpy does not allow even for zero bytes.
  if (n) std::memcpy(out, data_ + pos_, n);
  pos_ += n;
}

std::string ByteReader::string() {
  std::size_t const n = count(1);
  std::string s(n, '\0');
  bytes(s.data(), n);
  return s;
}

std::size_t ByteReader::count(std::size_t minBytesEach) {
  std::uint64_t const n = u64();
  if (minBytesEach == 0) minBytesEach = 1;  // never trust a count for free
  // Dividing avoids the overflow that n * minBytesEach could hit: with 20 bytes left and 8 per
  // element the limit is 2, so a count of 3 fails.
  if (n > remaining() / minBytesEach)
    fail("count " + std::to_string(n) + " of elements of at least " + std::to_string(minBytesEach) +
         " bytes exceeds the " + std::to_string(remaining()) + " bytes left");
  return static_cast<std::size_t>(n);
}

void ByteReader::expectEnd() const {
  if (remaining() != 0) fail(std::to_string(remaining()) + " unexpected bytes after the product");
}

}  // namespace art
