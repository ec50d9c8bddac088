// Byte buffers of ROOT's binary file format: everything big-endian, strings
// as ROOT's TString (a length byte, or 255 and a 32-bit length, then the
// bytes), objects with a 32-bit byte count (0x40000000 | length) and a 16-bit
// class version.
// WriteBuffer grows as it is filled; ReadBuffer reads a byte range it does not
// own and never past its end: every read is checked first, and a read that
// does not fit throws cet::exception "FileReadError" naming what was read.
#ifndef tarn_rootlayer_RootBuffer_hh
#define tarn_rootlayer_RootBuffer_hh

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tarn::rootlayer {

// Bit marking a byte count (the other 30 bits hold the count).
constexpr std::uint32_t kByteCountMask = 0x40000000;
// Class tags before a pointed-to object: kNewClassTag and the class name the
// first time a record names the class, later kClassMask | the offset of that
// name, counted from the start of the record's key plus kMapOffset.
constexpr std::uint32_t kNewClassTag = 0xffffffff;
constexpr std::uint32_t kClassMask = 0x80000000;
constexpr std::uint32_t kMapOffset = 2;

class WriteBuffer {
 public:
  void u8(std::uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
  void u16(std::uint16_t v);
  void u32(std::uint32_t v);
  void u64(std::uint64_t v);
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void f32(float v);
  void f64(double v);
  void boolean(bool v) { u8(v ? 1 : 0); }
  void raw(std::string_view bytes) { bytes_.append(bytes); }
  // A TString; throws cet::exception "FileWriteError" for a string longer
  // than 2^31 bytes.
  void tstring(std::string_view s);
  // Starts an object: a placeholder byte count, then the version. Returns the
  // place to give to endObject.
  std::size_t beginObject(std::int16_t version);
  // Writes the byte count reserved at place: the bytes written since it.
  // Throws "FileWriteError" for an object of 1 GiB or more.
  void endObject(std::size_t place);
  // Overwrites the 32-bit value at place.
  void patch32(std::size_t place, std::uint32_t v);

  std::size_t size() const { return bytes_.size(); }
  std::string const& bytes() const { return bytes_; }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// The class tags written so far into one record.
class ClassTags {
 public:
  // For a record behind a key of keyLength bytes.
  explicit ClassTags(std::size_t keyLength) : keyLength_(keyLength) {}
  // Writes the tag of class cls into out, the payload of the record.
  void write(WriteBuffer& out, std::string const& cls);

 private:
  std::size_t keyLength_;
  std::map<std::string, std::uint32_t> offsets_;
};

class ReadBuffer {
 public:
  // Reads data[0, size); `what` names the range in messages.
  ReadBuffer(char const* data, std::size_t size, std::string what);

  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  std::uint64_t u64();
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  float f32();
  double f64();
  bool boolean() { return u8() != 0; }
  std::string tstring();
  // A NUL-terminated string of at most maxBytes bytes (a class name).
  std::string cstring(std::size_t maxBytes);
  std::string_view raw(std::size_t n);
  void skip(std::size_t n) { raw(n); }

  // A count read as i32: throws unless 0 <= n and n * elementBytes fits in
  // what is left, so that nothing is allocated for data that is not there.
  std::size_t count(std::size_t elementBytes, char const* what);

  // The head of an object with a byte count: its version, and in end the
  // position where the object ends (checked to lie inside the buffer).
  // Throws when the byte count is missing, unless allowNoCount: then end is
  // 0 and only the version was read.
  std::int16_t beginObject(std::size_t& end, char const* what, bool allowNoCount = false);
  // Checks that the object read ends where its byte count said.
  void endObject(std::size_t end, char const* what) const;

  std::size_t pos() const { return pos_; }
  void seek(std::size_t pos);
  std::size_t size() const { return size_; }
  std::size_t left() const { return size_ - pos_; }
  [[noreturn]] void fail(std::string const& why) const;

 private:
  char const* need(std::size_t n, char const* what);

  char const* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::string what_;
};

}  // namespace tarn::rootlayer

#endif
