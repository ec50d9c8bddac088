// Fuzz target: the ANS decoder, table and stream both from the input.
// Layout: flags (u8: bit 0 the table comes from the input, else the fixed
// one), with a table from the input its rows (u16), each symbol (u16) and
// frequency (u16), then the escape's frequency (u16); room for symbols (u16);
// the bit count asked for (u32, cut to the bits present); the rest is the
// stream. Holds: a table is refused only with "AnsTable", a stream only
// with "DecodeError"; the vector and the one-state-at-a-time paths agree on
// the symbols and the error; and a stream that decodes, from states that
// are all valid, is exactly what coding its symbols again gives.
#include "fuzz/DecodeRun.hh"
#include "fuzz/FixedTable.hh"
#include "tarndaq/Compression/Ans.hh"

#include <algorithm>
#include <optional>

using namespace tarn;

namespace {

// Decodes into room symbols; a decoding must give every symbol.
template <class Decode>
fuzz::DecodeOutcome run(std::size_t room, Decode decode) {
  fuzz::DecodeOutcome o = fuzz::runDecode(room, decode);
  fuzz::require(!o.error.empty() || o.count == room, "not every symbol given");
  return o;
}

std::optional<AnsFrequencies> tableOf(fuzz::Input& in) {
  static AnsFrequencies const fixed = fuzz::fixedAnsFrequencies();
  if (!(in.u8() & 1)) return fixed;
  std::size_t const rows = std::min<std::size_t>(in.u16(), in.remaining() / 4);
  SymTable t;
  for (std::size_t i = 0; i < rows; ++i) {
    SymCode::data_type const sym = in.u16();
    t.emplace_back(sym, in.u16(), 0);
  }
  t.emplace_back(ans_escape_symbol, in.u16(), 0);
  try {
    return ansFromRows(t, "fuzz input");
  } catch (cet::exception const& e) {
    fuzz::requireCategory(e, {"AnsTable"});
    return std::nullopt;
  }
}

// Every state of a stream's header in [2^16, 2^32).
bool validStates(DataVec const& stream) {
  if (stream.size() < ans_states / 2) return false;
  for (std::size_t k = 0; k < ans_states / 2; ++k)
    if ((stream[k] & 0xFFFF0000u) == 0 || (stream[k] >> 32 & 0xFFFF0000u) == 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietStreams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  fuzz::Input in(data, size);
  std::optional<AnsFrequencies> const table = tableOf(in);
  if (!table) return 0;
  std::size_t const room = in.u16();
  reg_type const asked = in.u32();
  DataVec const stream = in.restAsWords();
  reg_type const bit_count = std::min<reg_type>(asked, 64 * stream.size());
  AnsDecoder const decoder(*table);
  fuzz::DecodeOutcome const fast = run(room, [&](adc_type* b, adc_type const* e) {
    return decoder(bit_count, stream.begin(), b, e);
  });
  fuzz::DecodeOutcome const plain = run(room, [&](adc_type* b, adc_type const* e) {
    return decoder.scalar(bit_count, stream.begin(), b, e);
  });
  fuzz::require(fast.error.empty() == plain.error.empty(),
                "vector and scalar paths disagree: '" + fast.error + "' and '" + plain.error + "'");
  if (!fast.error.empty()) return 0;
  fuzz::require(fast.out == plain.out, "vector and scalar paths disagree on the symbols");
  if (!validStates(stream)) return 0;
  DataVec coded;
  reg_type const bits = AnsEncoder(*table)(fast.out.data(), fast.out.data() + room, coded);
  fuzz::require(bits == bit_count, "coding the symbols again gives another bit count");
  fuzz::requireSameBits(coded, stream, bits, "coding the symbols again differs");
  return 0;
}
