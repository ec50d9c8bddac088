// ByteWriter and ByteReader: the byte encoding that persistence dictionaries
// use to turn products into bytes and back. Numbers are little-endian with a
// fixed width; strings and vectors are a 64-bit count followed by the
// elements. The reader treats its bytes as hostile: every read checks the
// remaining length first, and counts are checked against the bytes left
// before anything is allocated.
#ifndef art_Persistency_Dictionary_ByteStream_h
#define art_Persistency_Dictionary_ByteStream_h

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace art {

class ByteWriter {
 public:
  // Appends to out, which must outlive the writer.
  explicit ByteWriter(std::vector<unsigned char>& out) : out_(out) {}

  void u8(std::uint8_t v) { out_.push_back(v); }
  void u16(std::uint16_t v) { putLE(v, 2); }
  void u32(std::uint32_t v) { putLE(v, 4); }
  void u64(std::uint64_t v) { putLE(v, 8); }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
  void boolean(bool v) { u8(v ? 1 : 0); }
  void f64(double v);
  // n raw bytes.
  void bytes(void const* data, std::size_t n);
  // A 64-bit length, then the characters.
  void string(std::string const& s);
  // A 64-bit count, then each element as a little-endian unsigned integer of
  // sizeof(T) bytes.
  template <class T>
  void integers(std::vector<T> const& v) {
    static_assert(std::is_integral_v<T>, "integers() takes vectors of integers");
    u64(v.size());
    for (T x : v) putLE(static_cast<std::uint64_t>(x), sizeof(T));
  }

 private:
  void putLE(std::uint64_t v, std::size_t n);
  std::vector<unsigned char>& out_;
};

class ByteReader {
 public:
  // Reads the size bytes at data (which must outlive the reader); context
  // names what is read (a type and product) in error messages.
  ByteReader(unsigned char const* data, std::size_t size, std::string context);

  // Each read throws cet::exception "DictionaryReadError" naming the context
  // and offset when fewer bytes remain than it needs.
  std::uint8_t u8() { return static_cast<std::uint8_t>(getLE(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(getLE(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(getLE(4)); }
  std::uint64_t u64() { return getLE(8); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  // Throws when the byte is neither 0 nor 1.
  bool boolean();
  double f64();
  void bytes(void* out, std::size_t n);
  std::string string();
  // Reads a 64-bit count of elements of at least minBytesEach bytes each and
  // checks that the remaining bytes can hold them (a minimum of 0 counts as 1).
  std::size_t count(std::size_t minBytesEach);
  template <class T>
  std::vector<T> integers() {
    static_assert(std::is_integral_v<T>, "integers() reads vectors of integers");
    std::size_t const n = count(sizeof(T));
    std::vector<T> v;
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i) v.push_back(static_cast<T>(getLE(sizeof(T))));
    return v;
  }

  std::size_t remaining() const { return size_ - pos_; }
  std::size_t offset() const { return pos_; }
  // Throws "DictionaryReadError" when bytes are left over.
  void expectEnd() const;
  // Throws "DictionaryReadError" with the context, offset and what.
  [[noreturn]] void fail(std::string const& what) const;

 private:
  std::uint64_t getLE(std::size_t n);
  void need(std::size_t n) const;

  unsigned char const* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::string context_;
};

}  // namespace art

#endif
