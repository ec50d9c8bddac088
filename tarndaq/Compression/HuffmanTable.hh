// HuffmanTable builds a Huffman code from symbol counts (or from samples that
// it counts itself) and writes it as a code table file, in table form or in
// wire form. The table owns every node of its tree; it is complete after
// construction and only read afterwards.
#ifndef tarndaq_Compression_HuffmanTable_hh
#define tarndaq_Compression_HuffmanTable_hh

#include "tarndaq/Compression/Properties.hh"
#include "tarndaq/Compression/SymProb.hh"
#include "tarndaq/Compression/SymTable.hh"
#include "tarndaq/Compression/Tree.hh"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tarn {

// The longest code of the tables built from weighted counts. The encoder
// packs codes two at a time into a 64-bit word only when every code of the
// table has at most 28 bits (one longer code sends every sample of the table
// down its slow path); the decoder resolves codes of up to 20 bits with one
// or two table lookups and walks longer ones through its tree bit by bit,
// which only the rarest symbols reach. With the unseen symbols' weight cut
// down, their codes would grow past 28 bits; 28 keeps the encoder fast and
// costs next to nothing (65536 codes of 28 bits take 0.02 % of the code
// space), where 20 would take 6 % of it from the 16-bit differences.
constexpr unsigned weighted_code_bits = 28;

// Reads 16-bit little-endian samples from the binary stream ifs, as the
// stream constructor below does (all when max_samples is 0, else at most
// max_samples; an odd last byte dropped; stops quietly at the first short
// read, leaving ifs in the state that read left). Never throws for a short
// or failed read.
ADCCountVec readTrainingSamples(std::istream& ifs, std::size_t max_samples);

class HuffmanTable {
 public:
  typedef std::vector<std::unique_ptr<Node>> NodeVec;
  typedef std::list<Node*> HeadList;

  // Two positions of the head list: the two roots merged next.
  struct ItPair {
    HeadList::iterator low_;   // the smallest count, at the back
    HeadList::iterator high_;  // the one in front of it
    HeadList::iterator left() const { return high_; }
    HeadList::iterator right() const { return low_; }
  };

  // Builds the code for the symbols of sv, which must be sorted most frequent
  // first (as calculateProbs and ProbCalculator::get deliver them), hold at
  // least two symbols and no zero count. Among equal counts the newest
  // subtree is merged first, and of two merged roots the one with the higher
  // position takes the 0 bit. Throws cet::exception "HuffmanTable" for fewer
  // than two symbols, a zero count (check "cnt != 0"), counts not sorted most
  // frequent first, a count total above 64 bits or a code above 63 bits.
  explicit HuffmanTable(SymsVec const& sv);

  // The same code, with no code longer than max_bits bits: when the code
  // above would have a longer one, the tree is built instead from the code
  // lengths of least coded size within the limit (limitedCodeLengths), codes
  // assigned in canonical order: shorter codes first, equal lengths in input
  // order, each level's leaves before its branches. Throws as above (but not
  // for a code above 63 bits), and cet::exception "HuffmanTable" for max_bits
  // outside 1 .. 63 or more symbols than 2^max_bits.
  HuffmanTable(SymsVec const& sv, unsigned max_bits);

  // Counts the samples of t as the symbols 0 .. countmax - 1 (calculateProbs:
  // larger values ignored, zero counts raised to 1) and builds from that.
  // Throws as above, so countmax must be at least 2.
  HuffmanTable(ADCCountVec const& t, std::size_t countmax);

  // Reads 16-bit little-endian samples from the binary stream ifs (all of
  // them when max_samples is 0, otherwise at most max_samples; an odd last
  // byte is dropped; reading stops quietly at the first short read, leaving
  // ifs in the state that read left) and proceeds as the previous constructor.
  HuffmanTable(std::istream& ifs, std::size_t countmax, std::size_t max_samples);

  // Appends one table-form row per symbol to out (out is not emptied), in
  // tree-walk order: increasing codes read as bit strings.
  void extractTable(SymTable& out) const;

  // Writes the rows in table form to filename; throws what tarn::writeTable
  // throws ("FileOpenError" when the file cannot be created).
  void writeTable(std::string const& filename) const;

  // Writes the rows in wire form (codes reversed over their lengths) to
  // filename; throws like writeTable.
  void writeTableReversed(std::string const& filename) const;

  // Writes the tree, root first, one line per node, for inspection.
  void print(std::ostream& ost) const;

  // The length of the longest code.
  unsigned longestCode() const;

  // The exact size in bits of coding the symbols counted in `counts` with
  // this code: the sum of count times code length. Symbols without a code
  // must have a count of 0. Throws cet::exception "HuffmanTable" naming the
  // symbol for a counted symbol without a code, and when the sum does not fit
  // 64 bits.
  uint64_t codedBits(SymsVec const& counts) const;

 private:
  void initNodes(SymsVec const& sv);
  void initHeads();
  void constructTree();
  void constructLimitedTree(SymsVec const& sv, unsigned max_bits);

  NodeVec nodes_;
  HeadList heads_;
};

}  // namespace tarn

#endif
