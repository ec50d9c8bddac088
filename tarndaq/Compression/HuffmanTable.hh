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
#include <istream>
#include <list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tarn {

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

 private:
  void initNodes(SymsVec const& sv);
  void initHeads();
  void constructTree();

  NodeVec nodes_;
  HeadList heads_;
};

}  // namespace tarn

#endif
