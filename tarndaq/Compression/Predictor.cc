/*
 * Turns 16-bit samples into prediction residuals and back, and counts residuals so that orders can
 * be compared. Both directions carry the last three samples in p1, p2 and p3, start them at zero
 * and use lower orders until enough predecessors exist, so their warm-up rules must stay
 * identical. The record-wise functions cut the range with recordLengthAt and restart that state
 * for each record. ResidualCounts applies the same rule to all orders in one pass.
 */
#include "tarndaq/Compression/Predictor.hh"

#include "cetlib/exception.h"

#include <cmath>

namespace tarn {

namespace {

void checkOrder(unsigned order) {
  if (order > max_predictor_order)
    throw cet::exception("CompressionArgument")
        << "predictor order " << order << " is not 0 .. " << max_predictor_order;
}

// The prediction of the fixed predictor of order k from the three previous
// samples p1 = s[n-1], p2 = s[n-2], p3 = s[n-3], modulo 2^16.
inline std::uint32_t predict(unsigned k, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3) {
  // Unsigned wrapping modulo 2^32 does no harm, because 2^16 divides 2^32 and the callers cut
  // their result to 16 bits.
  switch (k) {
    case 0:
      return 0;
    case 1:
      return p1;
    case 2:
      return 2 * p1 - p2;
    default:
      return 3 * p1 - 3 * p2 + p3;
  }
}

template <unsigned Order>
void residualsOf(adc_type const* beg, std::size_t n, adc_type* out) {
  std::uint32_t p1 = 0, p2 = 0, p3 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The sample is read before out[i] is written, and its predecessors live in p1 to p3, so out
    // may be beg.
    std::uint32_t const s = beg[i];
    // At order 2 the samples 1, 2, 3 give 1 - 0, 2 - 1 and 3 - (2 * 2 - 1), that is 1, 1, 0.
    unsigned const k = i < Order ? static_cast<unsigned>(i) : Order;
    out[i] = static_cast<adc_type>(s - predict(k, p1, p2, p3));
    p3 = p2;
    p2 = p1;
    p1 = s;
  }
}

template <unsigned Order>
void samplesOf(adc_type* beg, std::size_t n) {
  std::size_t const warm = n < Order ? n : Order;
  std::uint32_t p1 = 0, p2 = 0, p3 = 0;
  for (std::size_t i = 0; i < warm; ++i) {
    std::uint32_t const s = (beg[i] + predict(static_cast<unsigned>(i), p1, p2, p3)) & 0xFFFFu;
    beg[i] = static_cast<adc_type>(s);
    p3 = p2;
    p2 = p1;
    p1 = s;
  }
  // A record no longer than the order is finished by the warm-up alone.
  if (warm == n) return;
  // The steady loop. The residual of order k is the k-th difference of the
  // samples, so the samples are k running sums of the residuals, kept from
  // the warm-up's last samples: the first difference d1 = s[n-1] - s[n-2] and
  // the second d2 = d1 - (s[n-2] - s[n-3]). Each sum waits for one addition
  // only, where the prediction 3s[n-1] - 3s[n-2] + s[n-3] would wait for
  // three; 16-bit arithmetic keeps everything modulo 2^16.
  adc_type s = static_cast<adc_type>(p1);
  // At order 2 the residuals 1, 1, 0 leave the warm-up with p1 = 2 and p2 = 1, so d1 = 1; the
  // residual 0 keeps d1 at 1 and s becomes 3.
  adc_type d1 = static_cast<adc_type>(p1 - p2);
  adc_type d2 = static_cast<adc_type>(p1 - 2 * p2 + p3);
  for (std::size_t i = warm; i < n; ++i) {
    // The sums run from the highest difference down, since each adds the value just updated before
    // it.
    if (Order == 3) d2 = static_cast<adc_type>(d2 + beg[i]);
    if (Order >= 2) d1 = static_cast<adc_type>(d1 + (Order == 3 ? d2 : beg[i]));
    s = static_cast<adc_type>(s + (Order >= 2 ? d1 : beg[i]));
    beg[i] = s;
  }
}

}  // namespace

void toResiduals(adc_type const* beg, adc_type const* end, adc_type* out, unsigned order) {
  // Must precede the switch, whose default would treat any larger order as 3.
  checkOrder(order);
  std::size_t const n = static_cast<std::size_t>(end - beg);
  switch (order) {
    case 0:
      // In place, the samples already are their order 0 residuals.
      if (out != beg)
        for (std::size_t i = 0; i < n; ++i) out[i] = beg[i];
      break;
    case 1:
      residualsOf<1>(beg, n, out);
      break;
    case 2:
      residualsOf<2>(beg, n, out);
      break;
    default:
      residualsOf<3>(beg, n, out);
      break;
  }
}

void fromResiduals(adc_type* beg, adc_type* end, unsigned order) {
  checkOrder(order);
  std::size_t const n = static_cast<std::size_t>(end - beg);
  switch (order) {
    case 0:
      break;
    case 1:
      samplesOf<1>(beg, n);
      break;
    case 2:
      samplesOf<2>(beg, n);
      break;
    default:
      samplesOf<3>(beg, n);
      break;
  }
}

void toRecordResiduals(adc_type const* beg, adc_type const* end, adc_type* out, unsigned order,
                       std::size_t record_length) {
  // Checked here too, because an empty range never reaches the check in toResiduals.
  checkOrder(order);
  std::size_t const n = static_cast<std::size_t>(end - beg);
  // recordLengthAt gives at least 1 while at < n, so the loop ends even for record_length 0.
  for (std::size_t at = 0; at < n;) {
    std::size_t const len = recordLengthAt(at, n, record_length);
    toResiduals(beg + at, beg + at + len, out + at, order);
    at += len;
  }
}

void fromRecordResiduals(adc_type* beg, adc_type* end, unsigned order, std::size_t record_length) {
  checkOrder(order);
  std::size_t const n = static_cast<std::size_t>(end - beg);
  for (std::size_t at = 0; at < n;) {
    std::size_t const len = recordLengthAt(at, n, record_length);
    fromResiduals(beg + at, beg + at + len, order);
    at += len;
  }
}

ResidualCounts::ResidualCounts() {
  // One slot for each 16-bit value, so add can index by residual without a bounds check.
  for (auto& c : counts_) c.assign(65536, 0);
}

void ResidualCounts::add(adc_type const* beg, adc_type const* end) {
  std::uint32_t p1 = 0, p2 = 0, p3 = 0;
  std::size_t const n = static_cast<std::size_t>(end - beg);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t const s = beg[i];
    unsigned const top = i < max_predictor_order ? static_cast<unsigned>(i) : max_predictor_order;
    for (unsigned k = 0; k <= max_predictor_order; ++k) {
      // At i = 1 the orders 1 to 3 all predict with order 1. Each order thus counts one residual
      // per sample, and its counts sum to samples_.
      unsigned const used = k < top ? k : top;
      ++counts_[k][static_cast<adc_type>(s - predict(used, p1, p2, p3))];
    }
    p3 = p2;
    p2 = p1;
    p1 = s;
  }
  samples_ += n;
}

void ResidualCounts::addRecords(adc_type const* beg, adc_type const* end,
                                std::size_t record_length) {
  std::size_t const n = static_cast<std::size_t>(end - beg);
  for (std::size_t at = 0; at < n;) {
    std::size_t const len = recordLengthAt(at, n, record_length);
    add(beg + at, beg + at + len);
    at += len;
  }
}

SymsVec residualSyms(ResidualCounts const& counts, unsigned order) {
  // Comes before counts(), whose at() would throw std::out_of_range instead of the cet::exception
  // callers expect.
  checkOrder(order);
  return countedSyms(counts.counts(order));
}

double entropyBits(std::vector<std::uint64_t> const& counts) {
  double total = 0;
  for (auto c : counts) total += static_cast<double>(c);
  if (total == 0) return 0;
  double h = 0;
  // Zero counts are skipped because 0 * log2(0) is NaN. Counts 1, 1, 1, 1 give p = 0.25 and add
  // 0.5 each, so 2 bits.
  for (auto c : counts)
    if (c) {
      double const p = static_cast<double>(c) / total;
      h -= p * std::log2(p);
    }
  return h;
}

std::string predictorName(unsigned order) {
  static char const* const names[] = {"values", "differences", "order2", "order3"};
  checkOrder(order);
  return names[order];
}

unsigned parsePredictorName(std::string const& name) {
  // Comparing with predictorName keeps both directions on one list of names; the match is exact,
  // including case.
  for (unsigned k = 0; k <= max_predictor_order; ++k)
    if (name == predictorName(k)) return k;
  if (name == "diffs") return 1;
  throw cet::exception("Configuration")
      << "coding mode '" << name << "' is none of values, differences (diffs), order2, order3";
}

}  // namespace tarn
