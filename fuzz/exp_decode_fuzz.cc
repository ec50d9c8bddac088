// Fuzz target: decodePod, the exponential-code run-length decoder.
// Layout: adc_bits (u8, low 5 bits: 0..31, so that refused widths are tried
// too), mode (u8), room for samples (u16, low 13 bits), then
//   mode bit 0 clear: the bit count asked for (u32, cut to the bits present)
//     and the stream. Holds: decodePod and the bit-by-bit decodePodBitwise
//     give the same samples and the same error, only "DecodeError" escapes,
//     and nothing is written past the room.
//   mode bit 0 set: samples (u16 each, masked to adc_bits), at most room of
//     them. Holds: rleAndCompress with the exponential code, then decodePod
//     into exactly as many samples, gives the samples back.
#include "fuzz/FuzzSupport.hh"
#include "tarndaq/Compression/Codes.hh"
#include "tarndaq/Compression/Encoder.hh"
#include "tarndaq/Compression/ExpDecode.hh"

#include <algorithm>

using namespace tarn;

namespace {

struct Outcome {
  std::vector<adc_type> out;
  std::string error;
};

template <class Decode>
Outcome run(std::size_t room, Decode decode) {
  Outcome o;
  o.out.assign(room, 0xA5A5);
  try {
    decode(o.out.data(), o.out.data() + room);
  } catch (cet::exception const& e) {
    fuzz::requireCategory(e, {"DecodeError"});
    o.error = e.explain_self();
  }
  return o;
}

void differential(std::size_t adc_bits, std::size_t room, fuzz::Input& in) {
  reg_type const asked = in.u32();
  DataVec const stream = in.restAsWords();
  reg_type const bit_count = std::min<reg_type>(asked, 64 * stream.size());
  Outcome const fast = run(room, [&](adc_type* b, adc_type const* e) {
    decodePod(adc_bits, bit_count, stream.data(), b, e);
  });
  Outcome const slow = run(room, [&](adc_type* b, adc_type const* e) {
    decodePodBitwise(adc_bits, bit_count, stream.data(), b, e);
  });
  fuzz::require(fast.error == slow.error, "word and bit decoders disagree on the error: '" +
                                              fast.error + "' and '" + slow.error + "'");
  fuzz::require(fast.out == slow.out, "word and bit decoders disagree on the samples");
}

void roundTrip(std::size_t adc_bits, std::size_t room, fuzz::Input& in) {
  if (adc_bits < 1 || adc_bits > 16) return;
  static SymTable const table = [] {
    SymTable t;
    generateTable(pod, t, 65536);
    return t;
  }();
  adc_type const mask = static_cast<adc_type>((1u << adc_bits) - 1);
  ADCCountVec samples;
  while (in.remaining() >= 2 && samples.size() < room)
    samples.push_back(static_cast<adc_type>(in.u16() & mask));
  // Every sample bit costs at most two stream bits.
  DataVec coded((2 * adc_bits * samples.size() + 64) / 64 + 2);
  reg_type bits = 0;
  try {
    bits = rleAndCompress(adc_bits, samples, coded, table);
  } catch (cet::exception const& e) {
    fuzz::requireCategory(e, {"CompressionRunLength"});  // a run longer than 65535 bits
    return;
  }
  ADCCountVec back(samples.size(), 0xA5A5);
  decodePod(adc_bits, bits, coded.data(), back.data(), back.data() + back.size());
  fuzz::require(back == samples, "samples coded and decoded again differ");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietStreams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  fuzz::Input in(data, size);
  std::size_t const adc_bits = in.u8() & 0x1F;
  bool const round_trip = in.u8() & 1;
  std::size_t const room = in.u16() & 0x1FFF;
  if (round_trip)
    roundTrip(adc_bits, room, in);
  else
    differential(adc_bits, room, in);
  return 0;
}
