// Fuzz target: Decoder construction and decoding, table and stream both from
// the input. Layout: flags (u8: bit 0 decode differences), room for samples
// (u16, at most one more than the bits decoded), rows (u16), each row sym (u16), bit count (u8),
// code (u64); the bit count asked for (u32, cut to the bits present); the rest is the stream.
// Holds: a table is refused only with "DecoderTable" or the string "bad run!";
// decoding through the lookup tables gives exactly what the bit-by-bit walk
// gives (samples, count, error); it never writes past the room given; and
// where the table is a complete code for the symbols 0..n-1, the samples
// re-encode to the stream's bits up to the last complete code, with less than
// one code's worth of bits left over.
#include "fuzz/DecodeRun.hh"
#include "tarndaq/Compression/Decoder.hh"
#include "tarndaq/Compression/Encoder.hh"

#include <algorithm>
#include <optional>

using namespace tarn;

namespace {

using Outcome = fuzz::DecodeOutcome;

// True when the rows, sorted by symbol, are the symbols 0..n-1 once each.
bool symbolsAreIndices(SymTable const& t) {
  SymTable sorted = t;
  std::sort(sorted.begin(), sorted.end(),
            [](SymCode const& a, SymCode const& b) { return a.sym_ < b.sym_; });
  for (std::size_t k = 0; k < sorted.size(); ++k)
    if (sorted[k].sym_ != k) return false;
  return true;
}

// The samples coded again must give the first bits of the stream.
void checkReencodes(SymTable const& table, bool diffs, Outcome const& o, DataVec const& stream,
                    reg_type bit_count) {
  if (!o.error.empty() || !symbolsAreIndices(table)) return;
  SymTable sorted = table;
  std::sort(sorted.begin(), sorted.end(),
            [](SymCode const& a, SymCode const& b) { return a.sym_ < b.sym_; });
  std::optional<Encoder> encode;
  try {
    encode.emplace(sorted, diffs);
  } catch (cet::exception const&) {
    return;  // the encoder is stricter about tables (bits above a code's length)
  }
  DataVec coded(bit_count / 64 + 2);
  reg_type const bits = (*encode)(o.out.data(), o.out.data() + o.count, coded);
  fuzz::require(bits <= bit_count, "re-encoding gives more bits than were decoded");
  fuzz::require(bit_count - bits < 64,
                "more than a code's worth of bits left after the last sample");
  fuzz::requireSameBits(coded, stream, bits, "re-encoded samples differ from the stream");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietStreams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  fuzz::Input in(data, size);
  bool const diffs = in.u8() & 1;
  std::size_t const room_asked = in.u16();
  std::size_t const rows = std::min<std::size_t>(in.u16(), in.remaining() / 11);
  SymTable table;
  for (std::size_t i = 0; i < rows; ++i) {
    SymCode::data_type const sym = in.u16();
    SymCode::data_type const len = in.u8();
    table.emplace_back(sym, in.u64(), len);
  }
  reg_type const asked = in.u32();
  DataVec const stream = in.restAsWords();
  reg_type const bit_count = std::min<reg_type>(asked, 64 * stream.size());
  // Every code takes at least one bit: more room than bits changes nothing.
  std::size_t const room = std::min<std::size_t>(room_asked, bit_count + 1);

  // Building the lookup table costs more than decoding a short stream, and
  // the fuzzer often changes only the stream: the decoder of the previous
  // input is kept while the table stays the same.
  static SymTable cached_table;
  static std::optional<Decoder> decoder;
  if (!decoder || table != cached_table) {
    decoder.reset();
    cached_table = table;
    try {
      decoder.emplace(table);
    } catch (cet::exception const& e) {
      fuzz::requireCategory(e, {"DecoderTable"});
      return 0;
    } catch (char const* s) {
      fuzz::require(std::string(s) == "bad run!", std::string("unexpected thrown string ") + s);
      return 0;
    }
  }

  Outcome const fast = fuzz::runDecode(room, [&](adc_type* b, adc_type const* e) {
    return (*decoder)(bit_count, stream.begin(), b, e, diffs);
  });
  Outcome const slow = fuzz::runDecode(room, [&](adc_type* b, adc_type const* e) {
    return decoder->walk(bit_count, stream.begin(), b, e, diffs);
  });
  fuzz::require(fast.error == slow.error, "lookup and walk disagree on the error: '" + fast.error +
                                              "' and '" + slow.error + "'");
  fuzz::require(fast.count == slow.count, "lookup and walk disagree on the count");
  fuzz::require(fast.out == slow.out, "lookup and walk disagree on the samples");
  fuzz::require(fast.count <= room, "more samples than room reported");

  if (!diffs) {
    ADCCountVec whole;
    try {
      reg_type const n = (*decoder)(bit_count, stream, whole);
      fuzz::require(n == whole.size(), "vector form: count and size differ");
      if (fast.error.empty())
        fuzz::require(std::equal(whole.begin(), whole.end(), fast.out.begin(),
                                 fast.out.begin() + fast.count) &&
                          n == fast.count,
                      "vector form differs from the iterator form");
    } catch (cet::exception const& e) {
      fuzz::requireCategory(e, {"DecodeError"});
    }
  }
  checkReencodes(table, diffs, fast, stream, bit_count);
  return 0;
}
