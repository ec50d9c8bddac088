// The framing of the live event stream between an aggregator's
// EventStreamServer and a monitoring job's TarnDaqMonitorInput source.
//
// The server only sends; the client only reads. The stream is a sequence of
// frames, each a 16-byte header followed by its payload (little-endian, no
// padding):
//   u32 magic "TSTR" (0x52545354)
//   u32 type      1: product list, 2: event, 3: file records
//   u64 length    the payload's size in bytes
// Payloads:
//   product list  u32 count (at most transport::kMaxProducts), then per
//                 product four strings: type name, module label, instance,
//                 process (each a u16 length, at most
//                 transport::kMaxNameBytes, and its bytes). At most
//                 kMaxProductListBytes.
//   event         one event in the encoding of tarndaq/Transport/EventMessage.hh,
//                 at most transport::kMaxEventBytes.
//   file records  u32 count (at most kMaxRecords), then per record a u16
//                 name length (1 to datafile::kMaxNameBytes), the name, a u64
//                 byte count and the bytes; at most datafile::kMaxRecordBytes
//                 of record bytes in all. At most kMaxRecordListBytes.
// File records (art::FileRecords: the code tables compressed products were
// coded with) come before the product list and the events that need them: a
// client gets every record known so far first, then the current product
// list, then events; a record that becomes known later comes once, before
// the events offered after it. A server that knows no records sends no
// records frame, so clients built before records travelled keep working on
// streams that need none.
// A client gets the current product list before any event, and again
// whenever it changes. The stream ends when the server closes the connection,
// always at a frame boundary; anything else is an error of the peer.
#ifndef tarndaq_OnlineStream_StreamFrame_hh
#define tarndaq_OnlineStream_StreamFrame_hh

#include "art/Framework/IO/Root/DataFileFormat.h"
#include "art/Framework/IO/Root/FileRecords.h"
#include "art/Persistency/Provenance/ProductDescription.h"
#include "tarndaq/Transport/EventMessage.hh"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarn {
namespace stream {

constexpr std::uint32_t kFrameMagic = 0x52545354;
constexpr std::size_t kHeaderBytes = 16;

enum class FrameType : std::uint32_t { Products = 1, Event = 2, Records = 3 };

// The largest product list: every product with four names of the longest size.
constexpr std::uint64_t kMaxProductListBytes =
    4 + transport::kMaxProducts * 4 * (2 + transport::kMaxNameBytes);

using Record = art::FileRecords::Record;

// The most file records of one stream, and the largest records frame: every
// record with a name of the longest size, and the most record bytes.
constexpr std::size_t kMaxRecords = 1024;
constexpr std::uint64_t kMaxRecordListBytes =
    4 + kMaxRecords * (2 + art::datafile::kMaxNameBytes + 8) + art::datafile::kMaxRecordBytes;

// The longest payload of a frame of this type.
std::uint64_t frameLimit(FrameType type);

struct FrameHeader {
  FrameType type;
  std::uint64_t length;
};

// The header bytes of a frame of the given type and payload length.
std::array<unsigned char, kHeaderBytes> encodeHeader(FrameType type, std::uint64_t length);

// The header in the first kHeaderBytes of `bytes`. Throws cet::exception
// "StreamFormat" saying what is wrong for a wrong magic number, an unknown
// type or a length above that type's limit.
FrameHeader decodeHeader(std::array<unsigned char, kHeaderBytes> const& bytes);

// The payload of a product-list frame. Throws cet::exception "StreamFormat"
// for more than kMaxProducts products or a name longer than kMaxNameBytes.
std::vector<unsigned char> encodeProducts(std::vector<art::ProductDescription> const& products);

// The product list in [data, data + size). Throws cet::exception
// "StreamFormat", saying what is wrong and at which byte, for anything but
// exactly one well-formed list.
std::vector<art::ProductDescription> decodeProducts(unsigned char const* data, std::size_t size);

// The payload of a records frame. Throws cet::exception "StreamFormat" for
// more than kMaxRecords records, more than datafile::kMaxRecordBytes of
// record bytes, or an empty name or one longer than datafile::kMaxNameBytes.
std::vector<unsigned char> encodeRecords(std::vector<std::shared_ptr<Record const>> const& records);

// The records in [data, data + size). Throws cet::exception "StreamFormat",
// saying what is wrong and at which byte, for anything but exactly one
// well-formed list within the limits of encodeRecords, or one that names a
// record twice.
std::vector<Record> decodeRecords(unsigned char const* data, std::size_t size);

}  // namespace stream
}  // namespace tarn

#endif
