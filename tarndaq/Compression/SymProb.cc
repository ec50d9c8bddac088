/*
 * Counts symbols and turns the counts into weights, most frequent first, from which a code table
 * can be built. Counting relies on entry k belonging to symbol k, so sorting waits until the last
 * indexed increment, and ProbCalculator sorts only copies of its counts. countScale finds the
 * factor that weightCounts applies, either to fresh counts or to those gathered over several apply
 * calls. The run-length statistics share no state with the rest.
 */
#include "tarndaq/Compression/SymProb.hh"

#include "cetlib/exception.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarn {
namespace {

constexpr uint64_t max_count = std::numeric_limits<uint64_t>::max();

// Fresh counts for the symbols 0 .. n - 1, each starting at initial.
void initCounts(SymsVec& out, std::size_t n, unsigned long initial) {
  out.clear();
  out.reserve(std::max<std::size_t>(n, Properties_t<12>::count_max()));
  for (std::size_t s = 0; s < n; ++s) out.emplace_back(static_cast<unsigned int>(s), initial);
}

// Most frequent first; a stable sort so that equal counts keep symbol order
// and the same statistics always give the same table.
void sortByCount(SymsVec& v) {
  std::stable_sort(v.begin(), v.end());
}

// The median of the recorded runs (reordered); 0 when there are none.
unsigned long medianOf(std::vector<unsigned long>& runs) {
  if (runs.empty()) return 0;
  std::size_t const mid = runs.size() / 2;
  // After this, nothing before mid is larger than runs[mid], so the lower middle value is the
  // maximum of the front half. Halving before adding avoids overflow, and the last term restores
  // the 1 lost when both are odd: 1 and 2 give 0 + 1 + 0 = 1, 3 and 5 give 1 + 2 + 1 = 4.
  std::nth_element(runs.begin(), runs.begin() + mid, runs.end());
  unsigned long const upper = runs[mid];
  if (runs.size() % 2 == 1) return upper;
  unsigned long const lower = *std::max_element(runs.begin(), runs.begin() + mid);
  return lower / 2 + upper / 2 + (lower & upper & 1u);
}

}  // namespace

void calculateProbs(ADCCountVec const& d, SymsVec& out, std::size_t countmax) {
  initCounts(out, countmax, 0);
  for (adc_type v : d)
    if (v < countmax) out[v].incr();
  for (auto& p : out)
    if (p.count == 0) p.count = 1;
  sortByCount(out);
}

uint64_t countScale(SymsVec const& syms, double unseen_share) {
  // Written as a negation so that NaN, which fails both comparisons, is refused too.
  if (!(unseen_share > 0.0 && unseen_share <= 1.0))
    throw cet::exception("CountWeighting")
        << "the share of the unseen symbols must be above 0 and at most 1, not " << unseen_share;
  uint64_t seen_total = 0;
  uint64_t unseen = 0;
  for (SymProb const& p : syms) {
    if (p.count == 0) ++unseen;
    if (p.count > max_count - seen_total)
      throw cet::exception("CountWeighting") << "the observed counts add up to more than 64 bits";
    seen_total += p.count;
  }
  // Returning here also keeps a seen_total of 0 out of the division below.
  if (unseen == 0 || seen_total == 0 || unseen_share == 1.0) return 1;
  // unseen <= share * (F * seen + unseen) holds from F = unseen * (1 - share) / (share * seen) on.
  long double const wanted = static_cast<long double>(unseen) * (1.0L - unseen_share) /
                             (static_cast<long double>(unseen_share) * seen_total);
  // With 3996 unseen, 100000 observed and a share of 0.01, wanted is 3996 * 0.99 / 1000 = 3.956,
  // rounded up to 4.
  long double const scale = std::ceil(wanted);
  if (!(scale * seen_total < static_cast<long double>(max_count) / 2))
    throw cet::exception("CountWeighting")
        << "an unseen share of " << unseen_share << " for " << unseen << " unseen symbols scales "
        << seen_total << " observed samples beyond 64-bit counts";
  return std::max<uint64_t>(1, static_cast<uint64_t>(scale));
}

void weightCounts(SymsVec& syms, double unseen_share, unsigned seen_start) {
  // Must come before the loop: once zeros are raised to 1, countScale would take them for observed
  // symbols.
  uint64_t const scale = countScale(syms, unseen_share);
  for (SymProb& p : syms) {
    if (p.count == 0) {
      p.count = 1;
      continue;
    }
    // Tests whether count * scale + seen_start exceeds max_count without computing it. It matters
    // even at scale 1: a lone count of max_count passes countScale, but has no room for a
    // seen_start of 1.
    if (p.count > (max_count - seen_start) / scale)
      throw cet::exception("CountWeighting")
          << "the weight of symbol " << p.sym << " (count " << p.count << " times " << scale
          << ") does not fit 64 bits";
    p.count = p.count * scale + seen_start;
  }
  sortByCount(syms);
}

void calculateProbs(ADCCountVec const& d, SymsVec& out, std::size_t countmax, double unseen_share) {
  initCounts(out, countmax, 0);
  for (adc_type v : d)
    if (v < countmax) out[v].incr();
  weightCounts(out, unseen_share, 0);
}

SymsVec countedSyms(std::vector<uint64_t> const& counts) {
  SymsVec syms;
  syms.reserve(counts.size());
  for (std::size_t s = 0; s < counts.size(); ++s)
    syms.emplace_back(static_cast<unsigned>(s), counts[s]);
  return syms;
}

ProbCalculator::ProbCalculator(std::size_t bits_adc, bool use_diffs)
    : mask_(65535), countmax_(0), use_diffs_(use_diffs) {
  if (!use_diffs) {
    if (bits_adc > 16)
      throw cet::exception("ProbCalculator")
          << "ADC resolution of " << bits_adc << " bits does not fit a 16-bit sample";
    mask_ = static_cast<adc_type>((1u << bits_adc) - 1);
  }
  // The largest symbol, not the number of symbols, hence the + 1 below: 12 bits give 4095 and 4096
  // entries.
  countmax_ = mask_;
  initCounts(syms_, countmax_ + 1, 1);
}

void ProbCalculator::apply(adc_type const* start, adc_type const* end) {
  if (start == end) return;
  if (!use_diffs_) {
    for (adc_type const* p = start; p != end; ++p) syms_[*p & mask_].incr();
    return;
  }
  // The strict comparison leaves out a first sample of 65535, whereas a difference of 65535 is
  // counted below.
  if (static_cast<std::size_t>(*start) < countmax_) syms_[*start].incr();
  adc_type prev = static_cast<adc_type>(*start & mask_);
  for (adc_type const* p = start + 1; p != end; ++p) {
    adc_type const cur = static_cast<adc_type>(*p & mask_);
    // The cast wraps modulo 65536: 7 followed by 6 counts symbol 65535.
    adc_type const v3 = static_cast<adc_type>(cur - prev);
    if ((size_t)(v3) <= countmax_) syms_[v3].incr();
    prev = cur;
  }
}

void ProbCalculator::get(SymsVec& out) const {
  out = syms_;
  // Only the copy is sorted, because apply indexes syms_ by symbol.
  sortByCount(out);
}

void ProbCalculator::observed(SymsVec& out) const {
  out = syms_;
  for (SymProb& p : out) --p.count;  // every count starts at 1
}

void ProbCalculator::getWeighted(SymsVec& out, double unseen_share) const {
  observed(out);
  weightCounts(out, unseen_share, 1);
}

void calculateRunLengths(std::size_t adc_bits, ADCCountVec const& d, DataVec& out,
                         unsigned long& run_median, unsigned long& one_bits,
                         unsigned long& total_bits) {
  one_bits = 0;
  total_bits = 0;
  std::vector<unsigned long> runs;
  // Carried from one sample to the next, so a run may span several.
  unsigned long run = 0;
  for (adc_type v : d) {
    for (std::size_t b = 0; b < adc_bits; ++b) {
      ++total_bits;
      // Positions from 16 up read as zero bits, without evaluating the shift: 0xffff at 20 bits
      // gives one run of 16 and three of length 0.
      bool const one = b < 16 && ((v >> b) & 1u);
      if (one) {
        ++run;
        continue;
      }
      ++one_bits;
      if (out.size() <= run) out.resize(run + 1, 0);
      ++out[run];
      runs.push_back(run);
      run = 0;
    }
  }
  run_median = medianOf(runs);
}

}  // namespace tarn
