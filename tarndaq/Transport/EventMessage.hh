// EventMessage: one art event's products as bytes, the unit the event
// builders send to the aggregators and the aggregators serve to monitoring
// jobs. Each product travels as its description and the bytes its
// persistence dictionary made (art::DictionaryRegistry), so that the
// receiver rebuilds exactly the product the sender had.
//
// Encoding (little-endian, no padding):
//   u32 magic "TEVT" (0x54564554), u32 run, u32 subrun, u32 event,
//   u32 number of products, then per product: four strings (type name,
//   module label, instance, process; each a u16 length and its bytes) and
//   a u64 length and the product's bytes.
// Decoding treats every buffer as hostile: lengths are checked against
// what is left and against the limits below before anything is allocated.
#ifndef tarndaq_Transport_EventMessage_hh
#define tarndaq_Transport_EventMessage_hh

#include "art/Persistency/Provenance/EventID.h"
#include "art/Persistency/Provenance/ProductDescription.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn {
namespace transport {

struct ProductBytes {
  art::ProductDescription description;
  std::vector<unsigned char> bytes;
};

struct EventMessage {
  art::EventID id;
  std::vector<ProductBytes> products;
};

constexpr std::uint32_t kEventMagic = 0x54564554;
constexpr std::size_t kMaxProducts = 4096;
constexpr std::size_t kMaxNameBytes = 1024;
constexpr std::uint64_t kMaxEventBytes = std::uint64_t{1} << 30;

// The encoding of m. Throws cet::exception "TransportFormat" when m breaks
// the limits (too many products, a name too long, more than kMaxEventBytes).
std::vector<unsigned char> encode(EventMessage const& m);

// The message encoded in [data, data + size). Throws cet::exception
// "TransportFormat", saying what is wrong and at which byte, for anything
// but exactly one well-formed message.
EventMessage decode(unsigned char const* data, std::size_t size);

}  // namespace transport
}  // namespace tarn

#endif
