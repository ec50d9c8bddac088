// The rANS encoder (layout and contracts in Ans.hh).
//
// A state x lives in [ans_state_low, 2^32). Coding a symbol of frequency f and
// start slot c takes x to ((x / f) << 12) + x % f + c, after moving its low
// 16 bits out while x >= f << 20; decoding reverses both steps exactly. An
// escaped symbol's 16 bits are two further steps of frequency 1 out of 256.
// The encoder runs from the last symbol to the first and writes its words
// backwards, so that the decoder reads them forwards.
#include "tarndaq/Compression/Ans.hh"

#include "cetlib/exception.h"

#include <algorithm>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "16-bit words are read from the 64-bit words in place");

namespace tarn {

namespace {

// The encoder's output, written from the end of a buffer towards its start.
// Bytes are copied, so that the 16-bit words may live in 64-bit ones.
// put_if writes the word below the last one whatever `when` says and keeps
// it only when true, so that the unpredictable renormalisation costs no
// branch. Below the stream lie the header's words, written last, so that
// even the lowest such write stays in the buffer.
struct BackWriter {
  unsigned char* pos;
  void put_if(bool when, std::uint16_t w) {
    std::memcpy(pos - sizeof w, &w, sizeof w);
    pos -= when ? sizeof w : 0;
  }
};

// One symbol of frequency c.freq and start slot c.start into x.
inline void encodeSymbol(std::uint32_t& x, AnsEncoder::Code const& c, BackWriter& out) {
  // 64 bits: a lone escape of frequency 2^12 reaches 2^32.
  bool const move = x >= std::uint64_t{c.freq} << (32 - ans_scale_bits);
  out.put_if(move, static_cast<std::uint16_t>(x));
  x = move ? x >> 16 : x;
  std::uint32_t const q = x / c.freq;
  x = (q << ans_scale_bits) + (x - q * c.freq) + c.start;
}

// One raw 8-bit step (frequency 1 of 256) of value v into x.
inline void encodeRaw(std::uint32_t& x, std::uint32_t v, BackWriter& out) {
  bool const move = x >= std::uint32_t{1} << (32 - ans_raw_step_bits);
  out.put_if(move, static_cast<std::uint16_t>(x));
  x = move ? x >> 16 : x;
  x = (x << ans_raw_step_bits) + v;
}

}  // namespace

AnsEncoder::AnsEncoder(AnsFrequencies const& f) : code_(65536) {
  checkAnsFrequencies(f, "ANS encoder");
  std::uint32_t start = 0;
  for (std::size_t i = 0; i < f.symbols.size(); ++i) {
    code_[f.symbols[i]] = Code{f.freqs[i], start};
    start += f.freqs[i];
  }
  escape_ = Code{f.escape, start};
}

reg_type AnsEncoder::operator()(adc_type const* first, adc_type const* last, DataVec& out) const {
  std::size_t const n = static_cast<std::size_t>(last - first);
  if (n == 0) return 0;
  // At most three words per symbol (an escape and its two raw steps).
  std::size_t const max_words = ans_header_words + (3 * n + 3) / 4;
  if (out.size() < max_words) out.resize(max_words);
  auto* const lanes = reinterpret_cast<unsigned char*>(out.data() + ans_header_words);
  unsigned char* const lanes_end = lanes + sizeof(reg_type) * (max_words - ans_header_words);
  BackWriter w{lanes_end};
  std::uint32_t x[ans_states];
  std::fill(x, x + ans_states, ans_state_low);
  for (std::size_t i = n; i-- > 0;) {
    std::uint32_t& s = x[i % ans_states];
    adc_type const sym = first[i];
    Code const& c = code_[sym];
    if (c.freq != 0) {
      encodeSymbol(s, c, w);
      continue;
    }
    encodeRaw(s, sym >> ans_raw_step_bits, w);
    encodeRaw(s, sym & 0xFF, w);
    encodeSymbol(s, escape_, w);
  }
  std::size_t const words = static_cast<std::size_t>(lanes_end - w.pos) / 2;
  std::memmove(lanes, w.pos, 2 * words);
  // The lanes after the last word of the stream are zero.
  std::size_t const used = ans_header_words + (words + 3) / 4;
  std::memset(lanes + 2 * words, 0, sizeof(reg_type) * (used - ans_header_words) - 2 * words);
  for (std::size_t k = 0; k < ans_header_words; ++k)
    out[k] = x[2 * k] | reg_type{x[2 * k + 1]} << 32;
  return 64 * ans_header_words + 16 * reg_type{words};
}

}  // namespace tarn
