/*
 * Encodes and decodes the basic values of ROOT records in memory, with the most significant byte
 * first. Larger numbers are built from smaller ones when writing, and reads take their bytes
 * through need(), which checks the bounds. Objects are framed by beginObject and endObject: the
 * writer reserves a byte count and fills it in at the end, and the reader uses the count to verify
 * where the object stopped.
 */
#include "RootBuffer.hh"

#include <algorithm>
#include <cstring>

#include "cetlib/exception.h"

namespace tarn::rootlayer {

void WriteBuffer::u16(std::uint16_t v) {
  u8(static_cast<std::uint8_t>(v >> 8));
  u8(static_cast<std::uint8_t>(v));
}

void WriteBuffer::u32(std::uint32_t v) {
  u16(static_cast<std::uint16_t>(v >> 16));
  u16(static_cast<std::uint16_t>(v));
}

void WriteBuffer::u64(std::uint64_t v) {
  u32(static_cast<std::uint32_t>(v >> 32));
  u32(static_cast<std::uint32_t>(v));
}

void WriteBuffer::f32(float v) {
  std::uint32_t bits;
  // Copies the bit pattern without converting the value, so NaN and infinities are kept.
  std::memcpy(&bits, &v, sizeof bits);
  u32(bits);
}

void WriteBuffer::f64(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  u64(bits);
}

void WriteBuffer::tstring(std::string_view s) {
  if (s.size() > 0x7fffffff)
    throw cet::exception("FileWriteError") << "a string of " << s.size() << " bytes is too long";
  // A length byte of 255 announces a four-byte length, so 254 is the longest short form. A string
  // of 254 bytes takes 255 in all, one of 255 bytes takes 260.
  if (s.size() < 255) {
    u8(static_cast<std::uint8_t>(s.size()));
  } else {
    u8(255);
    u32(static_cast<std::uint32_t>(s.size()));
  }
  raw(s);
}

std::size_t WriteBuffer::beginObject(std::int16_t version) {
  std::size_t const place = size();
  // Holds the place of the byte count until endObject gets the returned position.
  u32(0);
  i16(version);
  return place;
}

void WriteBuffer::endObject(std::size_t place) {
  // The count leaves out its own four bytes but includes the version: an object holding one f64
  // counts 2 + 8 = 10.
  std::size_t const n = size() - place - 4;
  // A larger count would run into the flag bit that is combined with it below.
  if (n >= kByteCountMask)
    throw cet::exception("FileWriteError") << "an object of " << n << " bytes is too large";
  patch32(place, static_cast<std::uint32_t>(n) | kByteCountMask);
}

void WriteBuffer::patch32(std::size_t place, std::uint32_t v) {
  // Overwrites four bytes that must already exist; the shifts are 24, 16, 8 and 0.
  for (int i = 0; i < 4; ++i) bytes_[place + i] = static_cast<char>(v >> (24 - 8 * i));
}

void ClassTags::write(WriteBuffer& out, std::string const& cls) {
  auto const it = offsets_.find(cls);
  if (it != offsets_.end()) return out.u32(it->second | kClassMask);
  // Taken before the tag is written, so that later references point at the tag itself. The offsets
  // hold for one buffer and its key length.
  offsets_[cls] = static_cast<std::uint32_t>(keyLength_ + out.size() + kMapOffset);
  out.u32(kNewClassTag);
  out.raw(cls);
  out.u8(0);
}

// The bytes are not copied and must outlive the reader.
ReadBuffer::ReadBuffer(char const* data, std::size_t size, std::string what)
    : data_(data), size_(size), what_(std::move(what)) {}

void ReadBuffer::fail(std::string const& why) const {
  throw cet::exception("FileReadError") << what_ << ", at byte " << pos_ << ": " << why;
}

char const* ReadBuffer::need(std::size_t n, char const* what) {
  // Comparing with what is left avoids the overflow that pos_ + n could have. A failed read does
  // not move the position.
  if (n > left()) fail(std::string("the data end inside ") + what);
  char const* p = data_ + pos_;
  pos_ += n;
  return p;
}

std::uint8_t ReadBuffer::u8() {
  return static_cast<std::uint8_t>(*need(1, "a byte"));
}

std::uint16_t ReadBuffer::u16() {
  auto const* p = reinterpret_cast<unsigned char const*>(need(2, "a 16-bit number"));
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint32_t ReadBuffer::u32() {
  // Unsigned bytes keep values from 0x80 up from being sign-extended into the higher bits.
  auto const* p = reinterpret_cast<unsigned char const*>(need(4, "a 32-bit number"));
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint64_t ReadBuffer::u64() {
  // A separate statement fixes the order of the two reads.
  std::uint64_t const hi = u32();
  return hi << 32 | u32();
}

float ReadBuffer::f32() {
  std::uint32_t const bits = u32();
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

double ReadBuffer::f64() {
  std::uint64_t const bits = u64();
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::string ReadBuffer::tstring() {
  std::size_t n = u8();
  if (n == 255) n = u32();
  // need() checks the length before the string is allocated.
  return std::string(need(n, "a string"), n);
}

std::string ReadBuffer::cstring(std::size_t maxBytes) {
  // The extra byte leaves room for the terminator after a name of exactly maxBytes.
  std::size_t const limit = std::min(maxBytes + 1, left());
  void const* nul = std::memchr(data_ + pos_, '\0', limit);
  if (nul == nullptr)
    fail("a class name is not terminated within " + std::to_string(maxBytes) + " bytes");
  std::size_t const n = static_cast<char const*>(nul) - (data_ + pos_);
  std::string s(need(n + 1, "a class name"), n);
  return s;
}

std::string_view ReadBuffer::raw(std::size_t n) {
  // The view points into the caller's data.
  return std::string_view(need(n, "a byte range"), n);
}

std::size_t ReadBuffer::count(std::size_t elementBytes, char const* what) {
  std::int32_t const n = i32();
  if (n < 0) fail(std::string(what) + " has a negative count " + std::to_string(n));
  // Dividing avoids an overflowing product. With 20 bytes left and 8-byte elements, 2 is accepted
  // and 3 refused.
  if (elementBytes > 0 && static_cast<std::size_t>(n) > left() / elementBytes)
    fail(std::string(what) + " counts " + std::to_string(n) + " values, more than the data hold");
  return static_cast<std::size_t>(n);
}

std::int16_t ReadBuffer::beginObject(std::size_t& end, char const* what, bool allowNoCount) {
  std::size_t const start = pos_;
  std::uint32_t const head = u32();
  if ((head & kByteCountMask) == 0) {
    if (!allowNoCount) fail(std::string(what) + " has no byte count");
    // Without the flag these bytes are not a count, so they are read again as the version. An end
    // of 0 tells endObject to skip its check.
    pos_ = start;
    end = 0;
    return i16();
  }
  std::size_t const n = head & ~kByteCountMask;
  if (n > left())
    fail(std::string(what) + " claims " + std::to_string(n) + " bytes, more than the data hold");
  if (n < 2) fail(std::string(what) + " has a byte count too small for its version");
  // With the count at byte 100 and n = 10, end is 114.
  end = pos_ + n;
  return i16();
}

void ReadBuffer::endObject(std::size_t end, char const* what) const {
  if (end != 0 && pos_ != end)
    fail(std::string(what) + " ends at byte " + std::to_string(pos_) +
         ", but its byte count says " + std::to_string(end));
}

void ReadBuffer::seek(std::size_t pos) {
  // The position just after the last byte is allowed; a read there fails in need().
  if (pos > size_) fail("a position past the end of the data");
  pos_ = pos;
}

}  // namespace tarn::rootlayer
