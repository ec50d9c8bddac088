// What the decoder fuzz targets share: running a decoder on a room filled
// with a marker, and comparing a stream coded again with the input's.
#ifndef fuzz_DecodeRun_hh
#define fuzz_DecodeRun_hh

#include "fuzz/FuzzSupport.hh"
#include "tarndaq/Compression/Properties.hh"

#include <algorithm>
#include <string>
#include <vector>

namespace tarn::fuzz {

// What one decoding gave.
struct DecodeOutcome {
  reg_type count = 0;
  std::vector<adc_type> out;
  std::string error;  // empty when decoding succeeded
};

// decode(first, last) into room samples filled with 0xA5A5; the decoder
// may throw only "DecodeError".
template <class Decode>
DecodeOutcome runDecode(std::size_t room, Decode decode) {
  DecodeOutcome o;
  o.out.assign(room, 0xA5A5);
  try {
    o.count = decode(o.out.data(), o.out.data() + room);
  } catch (cet::exception const& e) {
    requireCategory(e, {"DecodeError"});
    o.error = e.explain_self();
  }
  return o;
}

// Fails, naming `what` and the word, unless the first `bits` bits of coded
// and stream agree.
inline void requireSameBits(DataVec const& coded, DataVec const& stream, reg_type bits,
                            std::string const& what) {
  for (reg_type w = 0; w * 64 < bits; ++w) {
    reg_type const valid = std::min<reg_type>(64, bits - w * 64);
    reg_type const mask = valid == 64 ? ~reg_type{0} : (reg_type{1} << valid) - 1;
    require((coded[w] & mask) == (stream[w] & mask), what + " at word " + std::to_string(w));
  }
}

}  // namespace tarn::fuzz

#endif
