// Shared pieces of the fuzz targets: a reader that takes fields from the
// fuzzer's bytes (reading past the end gives zeros, so every input is usable),
// scratch files for readers that take a file name, and the checks that end a
// run with a message when a reader breaks its contract.
// Each target is one translation unit; these helpers are inline.
#ifndef fuzz_FuzzSupport_hh
#define fuzz_FuzzSupport_hh

#include "cetlib/exception.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <string>
#include <vector>

namespace tarn::fuzz {

// Little-endian fields from the front of the input, then the rest as bytes.
class Input {
 public:
  Input(std::uint8_t const* data, std::size_t size) : data_(data), size_(size) {}

  std::uint64_t uint(std::size_t bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i, ++pos_)
      if (pos_ < size_) v |= std::uint64_t{data_[pos_]} << (8 * i);
    return v;
  }
  std::uint8_t u8() { return static_cast<std::uint8_t>(uint(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(uint(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(uint(4)); }
  std::uint64_t u64() { return uint(8); }

  std::size_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
  // The remaining bytes (consumed).
  std::vector<std::uint8_t> rest() {
    std::vector<std::uint8_t> r;
    if (pos_ < size_) r.assign(data_ + pos_, data_ + size_);
    pos_ = size_;
    return r;
  }
  // The remaining bytes as 64-bit little-endian words, the last one padded
  // with zeros; the vector is allocated to its exact size, so that a read
  // past its end is caught by the address sanitizer.
  std::vector<std::uint64_t> restAsWords() {
    std::vector<std::uint8_t> const bytes = rest();
    std::vector<std::uint64_t> words((bytes.size() + 7) / 8);
    for (std::size_t i = 0; i < bytes.size(); ++i)
      words[i / 8] |= std::uint64_t{bytes[i]} << (8 * (i % 8));
    return words;
  }

 private:
  std::uint8_t const* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Ends the run: the fuzzer (or the replay) reports the input that got here.
[[noreturn]] inline void fail(std::string const& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

inline void require(bool ok, std::string const& what) {
  if (!ok) fail(what);
}

// Fails unless e's category is one of `allowed` (the errors the reader
// documents).
inline void requireCategory(cet::exception const& e, std::initializer_list<char const*> allowed) {
  for (char const* c : allowed)
    if (e.category() == c) return;
  fail("undocumented exception escaped: " + e.explain_self());
}

// Silences std::cout and std::cerr (the decoders write notes there on
// hostile input, which would slow the fuzzing down to the speed of the
// terminal). Failures are reported with stdio and by the sanitizers.
inline void quietStreams() {
  std::cout.rdbuf(nullptr);
  std::cerr.rdbuf(nullptr);
}

// A directory of this process for scratch files, made on first use (under
// TMPDIR, else /dev/shm when present, else /tmp) and removed at exit.
inline std::string const& scratchDir() {
  static std::string const dir = [] {
    char const* base = std::getenv("TMPDIR");
    std::string root = (base != nullptr && *base != '\0')  ? base
                       : (::access("/dev/shm", W_OK) == 0) ? "/dev/shm"
                                                           : "/tmp";
    std::string tmpl = root + "/tarnfuzz-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) fail("cannot make a scratch directory in " + root);
    std::string made(buf.data());
    static std::string const removeCommand = "rm -rf '" + made + "'";
    std::atexit([] { (void)std::system(removeCommand.c_str()); });
    return made;
  }();
  return dir;
}

// Writes the bytes to the scratch file `name` (replacing it) and returns its path.
inline std::string writeScratch(char const* name, std::uint8_t const* data, std::size_t size) {
  std::string const path = scratchDir() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) fail("cannot write " + path);
  if (size != 0 && std::fwrite(data, 1, size, f) != size) fail("cannot write " + path);
  std::fclose(f);
  return path;
}

}  // namespace tarn::fuzz

#endif
