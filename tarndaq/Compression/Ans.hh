// Ans: an entropy coder of 16-bit symbols that comes within a few thousandths
// of a bit per symbol of the entropy of its frequency table, where a prefix
// code loses up to a tenth of a bit on the narrow residual distributions of
// the fitted predictor. It is a range asymmetric numeral system (rANS) with
// a static table: sixteen interleaved 32-bit states, frequencies summing to
// 2^ans_scale_bits, renormalised by 16-bit words. Sixteen states let the
// decoder run two vectors of eight lanes at once (AVX2), twice as fast as
// one state at a time can go.
//
// The frequency table lists the symbols worth a slot of their own; every
// other symbol is coded as the escape, followed by its 16 bits as two 8-bit
// steps of the same state, so that every residual of the 65536 can be coded
// whatever the statistics saw.
//
// Stream layout (what one compressed entry holds, in 64-bit words):
//   words 0 .. 7 the sixteen final states, 32 bits each, state k in bits
//                32 (k % 2) .. of word k / 2
//   then         the 16-bit renormalisation words in the order the decoder
//                reads them, four to a 64-bit word from bit 0 up
// The bit count is 512 + 16 x (number of 16-bit words); an empty input
// gives no bits. Symbol i of a block is coded by state i % 16. The decoder
// is told how many symbols to give (the fragment's header says it), reads
// no word beyond the bit count and accepts a stream only when its words run
// out exactly as the last symbol is given and every state is back at its
// start value: a damaged stream is refused, never turned silently into
// other samples.
#ifndef tarndaq_Compression_Ans_hh
#define tarndaq_Compression_Ans_hh

#include "tarndaq/Compression/Properties.hh"
#include "tarndaq/Compression/SymTable.hh"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

constexpr unsigned ans_scale_bits = 12;
constexpr std::uint32_t ans_total = std::uint32_t{1} << ans_scale_bits;  // sum of the frequencies
constexpr unsigned ans_states = 16;
// The rest of the stream layout: a state's lower bound (states live in
// [2^16, 2^32)), the 64-bit words of final states at the head of a stream,
// and the bits of each of the two raw steps of an escaped symbol.
constexpr std::uint32_t ans_state_low = std::uint32_t{1} << 16;
constexpr std::size_t ans_header_words = ans_states / 2;
constexpr unsigned ans_raw_step_bits = 8;
// What a coded entry spends beyond the information content of its symbols,
// on average: each state starts at 2^16 and ends at a value whose log2 lies
// evenly between 16 and 32, written with 32 bits, so it costs 48 - log2 of
// its final value, 24 bits on average; 384 bits for the sixteen.
constexpr std::uint64_t ans_entry_bits = 24 * std::uint64_t{ans_states};
// The symbol number of the escape in the table's row form (beyond every
// 16-bit symbol).
constexpr std::uint64_t ans_escape_symbol = 65536;

// A frequency table: the listed symbols, strictly increasing, each with a
// frequency of at least 1, and the escape's frequency (at least 1), summing
// to ans_total.
struct AnsFrequencies {
  std::vector<std::uint16_t> symbols;
  std::vector<std::uint16_t> freqs;
  std::uint32_t escape = ans_total;

  bool operator==(AnsFrequencies const& o) const {
    return symbols == o.symbols && freqs == o.freqs && escape == o.escape;
  }
};

// "" when f is a valid table, else what is wrong with it.
std::string ansProblem(AnsFrequencies const& f);
// Throws cet::exception "AnsTable" naming `where` and the problem when f is
// not a valid table.
void checkAnsFrequencies(AnsFrequencies const& f, std::string const& where);

// The table for symbols observed counts[s] times (index = symbol, at most
// 65536 entries; missing entries count 0), weighted as the code tables are
// (SymProb.hh's countScale with unseen_share): every observed count scaled by
// the same factor, every unseen symbol weighing 1 and going to the escape.
// A symbol gets a slot of its own when that saves more than the slot costs
// the others; the frequencies are then the rounding of the weights to
// ans_total that loses least. Throws cet::exception "CountWeighting" as
// countScale does, "AnsTable" for more than 65536 counts.
AnsFrequencies buildAnsFrequencies(std::vector<std::uint64_t> const& counts, double unseen_share);

// The size of counts[s] occurrences of each symbol s coded with f, in bits:
// the information content (each listed symbol log2(ans_total / f), an escaped
// one log2(ans_total / escape) + 16) rounded up. A coded block adds about
// ans_entry_bits for its states and at most 16 x 16 bits of rounding to
// words.
std::uint64_t ansCodedBits(AnsFrequencies const& f, std::vector<std::uint64_t> const& counts);

// The table as code-table rows, sorted by symbol: (symbol, frequency, 0) for
// each listed symbol and (ans_escape_symbol, escape, 0) last. Such rows hash
// and travel in data files as every code table does (RecordedTables.hh);
// no prefix code has a row of length 0, so the two kinds never mix.
SymTable ansRows(AnsFrequencies const& f);
// Whether rows are a frequency table's (non-empty, every length 0).
bool isAnsRows(SymTable const& rows);
// The table of rows in any order. Throws cet::exception "AnsTable" naming
// `where` for rows that are not a valid frequency table.
AnsFrequencies ansFromRows(SymTable const& rows, std::string const& where);

// The file form, a text file:
//   ans_frequencies scale_bits 12
//   escape <frequency>
//   <symbol> <frequency>        one line per listed symbol, increasing
// isAnsFile tells whether the file at path starts with "ans_frequencies"
// (false when it cannot be read). writeAnsFile throws cet::exception
// "FileOpenError" when the file cannot be written. readAnsFile reads the
// file as hostile input (at most 1 MiB, lines of at most 256 bytes) and
// throws "FileOpenError" when it cannot open it and "AnsFileError" naming
// the file and line for anything that is not a valid table.
bool isAnsFile(std::string const& path);
void writeAnsFile(AnsFrequencies const& f, std::string const& path);
AnsFrequencies readAnsFile(std::string const& path);

// Codes blocks of 16-bit symbols with one table.
class AnsEncoder {
 public:
  // Throws checkAnsFrequencies's "AnsTable" for an invalid table.
  explicit AnsEncoder(AnsFrequencies const& f);

  // Codes the symbols [first, last) into out, laid out as described above;
  // out is resized to at least the words that hold the returned bit count.
  // Returns the bit count (0 for an empty input).
  reg_type operator()(adc_type const* first, adc_type const* last, DataVec& out) const;

  // What coding a symbol needs (Ans.cc): a frequency of 0 means the symbol
  // is escaped.
  struct Code {
    std::uint32_t freq = 0;
    std::uint32_t start = 0;
  };

 private:
  std::vector<Code> code_;
  Code escape_;
};

// Decodes what AnsEncoder coded with the same table.
class AnsDecoder {
 public:
  // Throws checkAnsFrequencies's "AnsTable" for an invalid table.
  explicit AnsDecoder(AnsFrequencies const& f);

  // Decodes exactly out_end - out_ptr symbols from the stream of bit_count
  // bits whose first word is at in, into out_ptr ..; the caller supplies
  // ceil(bit_count / 64) words. Returns the number of symbols written.
  // Throws cet::exception "DecodeError" naming what is wrong when the bit
  // count is not a stream's (0 with symbols due, not 512 + 16 k otherwise),
  // when the words run out before the symbols or remain after them, when
  // an escape carries a symbol that has a slot of its own (no encoder
  // writes that), or when a state does not end at its start value; the
  // output may then hold any symbols.
  reg_type operator()(reg_type bit_count, DataVec::const_iterator in, adc_type* out_ptr,
                      adc_type const* out_end) const;

  // The same, one state at a time without the vector path: the plain
  // statement of what decoding gives, to check the vector path against.
  reg_type scalar(reg_type bit_count, DataVec::const_iterator in, adc_type* out_ptr,
                  adc_type const* out_end) const;

 private:
  // The reader of the 16-bit words (AnsDecode.cc).
  struct WordReader;
  reg_type decode(reg_type bit_count, DataVec::const_iterator in, adc_type* out_ptr,
                  adc_type const* out_end, bool vector) const;
  // One symbol of state s, escapes included, every word read checked.
  adc_type decodeOne(std::uint32_t& s, WordReader& r) const;
  // Symbols 0 .. of out sixteen at a time while the words left cannot run
  // out (AVX2); returns how many, a multiple of sixteen.
  std::size_t decodeVector(std::uint32_t (&x)[ans_states], WordReader& r, adc_type* out,
                           std::size_t n) const;

  // Per slot: the frequency, offset and escape flag of its symbol
  // (AnsDecode.cc), and the symbol.
  std::vector<std::uint32_t> entry_;
  std::vector<std::uint32_t> sym_;
  // Whether a symbol has a slot: an escape of such a symbol is damage.
  std::vector<bool> listed_;
};

}  // namespace tarn

#endif
