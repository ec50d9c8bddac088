/*
 * Splits a payload into zlib blocks behind 9-byte headers and joins such blocks again. Neither
 * direction keeps state: zipPayload walks the payload in steps of the largest length a header can
 * hold, and unzipPayload walks the stored bytes header by header until they are used up. An empty
 * result from zipPayload means the payload is to be stored raw, and such a record must not go
 * through unzipPayload.
 */
#include "RootCompression.hh"

#include <zlib.h>

#include <algorithm>

#include "cetlib/exception.h"

namespace tarn::rootlayer {
namespace {

constexpr std::size_t kBlockHeader = 9;
constexpr std::size_t kMaxBlock = 0xffffff;

void put24(std::string& out, std::size_t v) {
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended. Bytes 10 27 00
// (hex) give 0x002710, which is 10000.
std::size_t get24(std::string_view in, std::size_t at) {
  auto b = [&](std::size_t i) {
    return static_cast<std::size_t>(static_cast<unsigned char>(in[at + i]));
  };
  return b(0) | b(1) << 8 | b(2) << 16;
}

}  // namespace

std::string zipPayload(std::string_view payload, int level) {
  std::string out;
  for (std::size_t at = 0; at < payload.size(); at += kMaxBlock) {
    std::size_t const n = std::min(kMaxBlock, payload.size() - at);
    // room goes into compress2 as the capacity of block and comes back as the compressed length.
    uLongf room = compressBound(static_cast<uLong>(n));
    std::string block(room, '\0');
    int const rc = compress2(reinterpret_cast<Bytef*>(block.data()), &room,
                             reinterpret_cast<Bytef const*>(payload.data() + at),
                             static_cast<uLong>(n), level);
    if (rc != Z_OK)
      throw cet::exception("FileWriteError")
          << "zlib failed to compress a record (code " << rc << ")";
    if (room > kMaxBlock) return {};  // cannot be described by a block header: store raw
    out += "ZL";
    out.push_back(8);
    put24(out, room);
    put24(out, n);
    out.append(block.data(), room);
    // Checked after each block, so that work stops once the output has reached the payload's size.
    if (out.size() >= payload.size()) return {};
  }
  return out;
}

std::string unzipPayload(std::string_view stored, std::size_t objlen, std::string const& what) {
  auto bad = [&](std::string const& why) -> cet::exception {
    return cet::exception("FileReadError") << what << ": the compressed data " << why;
  };
  std::string out;
  std::size_t at = 0;
  while (at < stored.size()) {
    if (stored.size() - at < kBlockHeader) throw bad("end inside a block header");
    if (stored.substr(at, 2) != "ZL" || stored[at + 2] != 8)
      throw bad(
          "hold a block that is not zlib (ROOT's other compression methods are not supported)");
    std::size_t const packed = get24(stored, at + 3);
    std::size_t const unpacked = get24(stored, at + 6);
    at += kBlockHeader;
    if (packed > stored.size() - at) throw bad("hold a block longer than the record");
    // out never exceeds objlen here, so the subtraction cannot wrap; checking before resize keeps
    // a false length from allocating memory.
    if (unpacked > objlen - out.size()) throw bad("unpack to more bytes than the record's length");
    std::size_t const start = out.size();
    out.resize(start + unpacked);
    uLongf got = static_cast<uLongf>(unpacked);
    int const rc =
        uncompress(reinterpret_cast<Bytef*>(out.data() + start), &got,
                   reinterpret_cast<Bytef const*>(stored.data() + at), static_cast<uLong>(packed));
    if (rc != Z_OK || got != unpacked)
      throw bad("hold a damaged block (zlib code " + std::to_string(rc) + ")");
    at += packed;
  }
  if (out.size() != objlen) throw bad("unpack to fewer bytes than the record's length");
  return out;
}

}  // namespace tarn::rootlayer
