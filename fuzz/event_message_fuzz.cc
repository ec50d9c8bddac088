// Fuzz target: the event message decoder, as an aggregator runs it on every
// buffer an event builder sends. The input is the message's bytes.
// Holds: only "TransportFormat" escapes; a message that decodes encodes back
// to exactly the input (the encoding has one form per message).
#include "fuzz/FuzzSupport.hh"

#include "tarndaq/Transport/EventMessage.hh"

#include <algorithm>
#include <vector>

using namespace tarn;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  transport::EventMessage m;
  try {
    m = transport::decode(data, size);
  } catch (cet::exception const& e) {
    fuzz::requireCategory(e, {"TransportFormat"});
    return 0;
  }
  std::vector<unsigned char> again;
  try {
    again = transport::encode(m);
  } catch (cet::exception const& e) {
    fuzz::fail("a decoded message does not encode: " + e.explain_self());
  }
  fuzz::require(again.size() == size && std::equal(again.begin(), again.end(), data),
                "a decoded message encodes to other bytes");
  return 0;
}
