// Fuzz target: the framing of the live event stream, as a monitoring job's
// TarnDaqMonitorInput source reads what an aggregator's EventStreamServer
// sends. The input is the stream's bytes: frames one after the other, each
// header decoded before its payload is taken, product-list payloads decoded
// with decodeProducts, file-record payloads with decodeRecords and event
// payloads with transport::decode. The stream
// ends where a header or a payload runs past the input (the source reports a
// connection that ends inside a frame) or at the first frame that is refused.
// Holds: only "StreamFormat" escapes the header, product-list and records
// decoders, only "TransportFormat" the event decoding; a header's length is
// within its type's limit; a header, a product list, a records frame and an
// event that decode encode back to exactly the bytes they came from.
#include "fuzz/FuzzSupport.hh"

#include "tarndaq/OnlineStream/StreamFrame.hh"
#include "tarndaq/Transport/EventMessage.hh"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

using namespace tarn;

namespace {

bool sameBytes(std::vector<unsigned char> const& a, std::uint8_t const* p, std::size_t n) {
  return a.size() == n && std::equal(a.begin(), a.end(), p);
}

// False when the frame is refused (the source would end the job there).
bool productList(std::uint8_t const* p, std::size_t n) {
  std::vector<art::ProductDescription> products;
  try {
    products = stream::decodeProducts(p, n);
  } catch (cet::exception const& e) {
    fuzz::requireCategory(e, {"StreamFormat"});
    return false;
  }
  std::vector<unsigned char> again;
  try {
    again = stream::encodeProducts(products);
  } catch (cet::exception const& e) {
    fuzz::fail("a decoded product list does not encode: " + e.explain_self());
  }
  fuzz::require(sameBytes(again, p, n), "a decoded product list encodes to other bytes");
  return true;
}

bool records(std::uint8_t const* p, std::size_t n) {
  std::vector<std::shared_ptr<stream::Record const>> decoded;
  try {
    for (auto& r : stream::decodeRecords(p, n))
      decoded.push_back(std::make_shared<stream::Record const>(std::move(r)));
  } catch (cet::exception const& e) {
    fuzz::requireCategory(e, {"StreamFormat"});
    return false;
  }
  std::vector<unsigned char> again;
  try {
    again = stream::encodeRecords(decoded);
  } catch (cet::exception const& e) {
    fuzz::fail("decoded file records do not encode: " + e.explain_self());
  }
  fuzz::require(sameBytes(again, p, n), "decoded file records encode to other bytes");
  return true;
}

bool event(std::uint8_t const* p, std::size_t n) {
  transport::EventMessage m;
  try {
    m = transport::decode(p, n);
  } catch (cet::exception const& e) {
    fuzz::requireCategory(e, {"TransportFormat"});
    return false;
  }
  std::vector<unsigned char> again;
  try {
    again = transport::encode(m);
  } catch (cet::exception const& e) {
    fuzz::fail("a decoded event does not encode: " + e.explain_self());
  }
  fuzz::require(sameBytes(again, p, n), "a decoded event encodes to other bytes");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::size_t at = 0;
  while (size - at >= stream::kHeaderBytes) {
    std::array<unsigned char, stream::kHeaderBytes> header{};
    std::copy(data + at, data + at + stream::kHeaderBytes, header.begin());
    at += stream::kHeaderBytes;
    stream::FrameHeader h{};
    try {
      h = stream::decodeHeader(header);
    } catch (cet::exception const& e) {
      fuzz::requireCategory(e, {"StreamFormat"});
      return 0;
    }
    fuzz::require(h.type == stream::FrameType::Products || h.type == stream::FrameType::Event ||
                      h.type == stream::FrameType::Records,
                  "a header of an unknown type");
    fuzz::require(h.length <= stream::frameLimit(h.type),
                  "a header's length is above its type's limit");
    fuzz::require(stream::encodeHeader(h.type, h.length) == header,
                  "a decoded header encodes to other bytes");
    if (h.length > size - at) return 0;
    std::size_t const n = static_cast<std::size_t>(h.length);
    bool const taken = h.type == stream::FrameType::Products  ? productList(data + at, n)
                       : h.type == stream::FrameType::Records ? records(data + at, n)
                                                              : event(data + at, n);
    if (!taken) return 0;
    at += n;
  }
  return 0;
}
