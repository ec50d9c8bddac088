// Symbol statistics for building code tables: counts of sample values or of
// neighbouring-sample differences, and statistics of runs of one bits.
// Callers pass sample arrays they own; nothing here keeps a pointer to them.
#ifndef tarndaq_Compression_SymProb_hh
#define tarndaq_Compression_SymProb_hh

#include "tarndaq/Compression/Properties.hh"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn {

// One symbol and its number of occurrences.
struct SymProb {
  SymProb(unsigned int s, unsigned long c) : sym(s), count(c) {}

  // Adds one occurrence.
  void incr() { ++count; }

  // Ordered by count, reversed: an ascending sort puts the most frequent first.
  bool operator<(SymProb const& other) const { return count > other.count; }

  uint32_t sym;
  uint64_t count;
};

typedef std::vector<SymProb> SymsVec;

// Replaces out with the counts of the symbols 0 .. countmax - 1 among the
// samples of d, most frequent first. Samples >= countmax are ignored; a count
// of 0 is raised to 1 so that every symbol gets a code. Equal counts keep
// symbol order.
void calculateProbs(ADCCountVec const& d, SymsVec& out, std::size_t countmax);

// The unseen share that leaves the counts as they are: every symbol's start
// count of 1 weighs as much as one observed sample.
constexpr double unweighted_share = 1.0;

// The factor by which weightCounts multiplies the observed counts of syms
// (counts of 0 are the symbols not seen): the smallest integer F >= 1 for
// which the unseen symbols, at a weight of 1 each, carry at most the share
// unseen_share of F times the observed total plus their own weight. It is 1
// for unseen_share 1, when nothing was observed and when nothing is unseen.
// Throws cet::exception "CountWeighting" when unseen_share is not in (0, 1]
// or the scaled total would not fit 64 bits.
uint64_t countScale(SymsVec const& syms, double unseen_share);

// Turns the observed counts of syms (in any order) into the weights a code
// table is built from, most frequent first (a stable sort, so equal weights
// keep the order they had): a count of 0 becomes 1, so that every symbol
// gets a code, and any other count c becomes c * countScale(syms,
// unseen_share) + seen_start. With unseen_share 1, seen_start 1 gives the
// start count of ProbCalculator and seen_start 0 the raised zeros of
// calculateProbs. Throws as countScale, and "CountWeighting" when a weight
// would not fit 64 bits.
void weightCounts(SymsVec& syms, double unseen_share, unsigned seen_start);

// calculateProbs with weighted counts: the symbols 0 .. countmax - 1 of d
// (larger values ignored), weighted by weightCounts(.., unseen_share, 0), so
// that unweighted_share gives exactly what calculateProbs gives. Throws as
// weightCounts.
void calculateProbs(ADCCountVec const& d, SymsVec& out, std::size_t countmax, double unseen_share);

// The counts as symbol statistics in symbol order: entry k for symbol k with
// counts[k], zeros kept (what weightCounts and HuffmanTable::codedBits take).
// Never throws but std::bad_alloc.
SymsVec countedSyms(std::vector<uint64_t> const& counts);

// Accumulates symbol counts over many fragments: either the sample values
// (the low bits_adc bits of each sample) or the differences between
// neighbouring samples (modulo 65536). Every count starts at 1.
class ProbCalculator {
 public:
  // bits_adc: the ADC resolution, 1 to 16 (12 for V1720, 14 for V1724); it
  // does not matter with use_diffs. Throws cet::exception "ProbCalculator"
  // for a resolution above 16 bits.
  ProbCalculator(std::size_t bits_adc, bool use_diffs);

  // Adds the samples [start, end) to the counts; start <= end, both into one
  // array (or both null). With differences the first sample is counted as its
  // own value (unless it is 65535) and each following one as the difference
  // to its predecessor.
  void apply(adc_type const* start, adc_type const* end);

  // Replaces out with a copy of the counts, most frequent first (equal counts
  // in symbol order). The counts are kept.
  void get(SymsVec& out) const;

  // Replaces out with the counts without their start value, in symbol order
  // (entry k for symbol k): what the samples alone gave.
  void observed(SymsVec& out) const;

  // Replaces out with the observed counts weighted by weightCounts(..,
  // unseen_share, 1), most frequent first; unweighted_share gives exactly
  // what get gives. Throws as weightCounts.
  void getWeighted(SymsVec& out, double unseen_share) const;

 private:
  adc_type mask_;
  std::size_t countmax_;
  SymsVec syms_;
  bool use_diffs_;
};

// Run-length statistics of the bit string of d: the adc_bits low bits of each
// sample, from bit 0 upward. A run is a sequence of one bits ended by a zero
// bit; out[r] is incremented for every completed run of length r (out grows
// as needed and accumulates across calls). one_bits becomes the number of
// zero bits (completed runs) of this call, total_bits adc_bits times the
// number of samples, run_median the median run length of this call (the
// lower-rounded mean of the middle two for an even number), or 0 when this
// call completed no run. One bits after the last zero bit are not a run.
void calculateRunLengths(std::size_t adc_bits, ADCCountVec const& d, DataVec& out,
                         unsigned long& run_median, unsigned long& one_bits,
                         unsigned long& total_bits);

}  // namespace tarn

#endif
