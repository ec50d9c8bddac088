#include "tarndaq/Compression/Encoder.hh"

#include "tarndaq/Compression/Accum.hh"

#include "cetlib/exception.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tarn {
namespace {

constexpr reg_type max_run = 65535;

[[noreturn]] void rejectRow(std::size_t index, SymCode const& row, char const* why) {
  throw cet::exception("CompressionTable")
      << "Code table row " << index << " (symbol " << row.sym_ << ", code " << row.code_
      << ", length " << row.bit_count_ << "): " << why;
}

// Every row must hold its own index as symbol and a length of 1..63.
void checkRows(SymTable const& t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].sym_ != i) rejectRow(i, t[i], "the table must hold symbol k in row k");
    if (t[i].bit_count_ < 1 || t[i].bit_count_ > 63)
      rejectRow(i, t[i], "the code length must be 1 to 63");
  }
}

// No code may be a prefix of another. With the codes (table form) left-aligned
// in 64 bits and sorted by that value, shorter first on ties, a code that is a
// prefix of any other is a prefix of the code right after it.
void checkPrefixFree(SymTable const& t) {
  std::vector<std::pair<reg_type, std::size_t>> aligned;  // (left-aligned code, row)
  aligned.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    reg_type const n = t[i].bit_count_;
    reg_type const code = t[i].code_ & ((reg_type{1} << n) - 1);
    aligned.emplace_back(code << (bits_per_word - n), i);
  }
  std::sort(aligned.begin(), aligned.end(), [&t](auto const& a, auto const& b) {
    if (a.first != b.first) return a.first < b.first;
    return t[a.second].bit_count_ < t[b.second].bit_count_;
  });
  for (std::size_t k = 1; k < aligned.size(); ++k) {
    std::size_t const p = aligned[k - 1].second, q = aligned[k].second;
    reg_type const n = std::min(t[p].bit_count_, t[q].bit_count_);
    if ((aligned[k - 1].first >> (bits_per_word - n)) == (aligned[k].first >> (bits_per_word - n)))
      rejectRow(q, t[q], "the codes are not prefix-free (this code and the code of a shorter or "
                         "equal row share their leading bits)");
  }
}

}  // namespace

Encoder::Encoder(SymTable const& syms, bool use_diffs) : syms_(syms), use_diffs_(use_diffs) {
  checkRows(syms_);
  checkPrefixFree(syms_);
  reverseCodes(syms_);
}

reg_type Encoder::operator()(adc_type const* beg, adc_type const* end, DataVec& out) const {
  Accum acc(out, syms_);
  if (beg == end) return 0;
  if (!use_diffs_) {
    for (adc_type const* p = beg; p != end; ++p) acc.put(*p);
    return acc.totalBits();
  }
  adc_type prev = *beg;
  acc.put(prev);
  for (adc_type const* p = beg + 1; p != end; ++p) {
    adc_type const diff = static_cast<adc_type>(*p - prev);
    acc.put(diff);
    prev = *p;
  }
  return acc.totalBits();
}

reg_type Encoder::operator()(ADCCountVec const& in, DataVec& out) const {
  return (*this)(in.data(), in.data() + in.size(), out);
}

namespace {

void putRun(Accum& acc, reg_type run, std::ptrdiff_t sample) {
  if (run > max_run)
    throw cet::exception("CompressionRunLength")
        << "A run of " << run << " one bits (ending in sample " << sample
        << ") is longer than the longest codable run, " << max_run;
  acc.put(static_cast<adc_type>(run));
}

}  // namespace

reg_type rleAndCompress(std::size_t bits, adc_type const* in_start, adc_type const* in_end,
                        DataVec& out, SymTable const& syms) {
  if (bits < 1 || bits > 16)
    throw cet::exception("CompressionArgument")
        << "rleAndCompress: the number of bits per sample must be 1 to 16, not " << bits;
  Accum acc(out, syms);
  reg_type run = 0;
  for (adc_type const* p = in_start; p != in_end; ++p) {
    adc_type const s = *p;
    for (std::size_t b = 0; b < bits; ++b) {
      if ((s >> b) & 1u) {
        ++run;
      } else {
        putRun(acc, run, p - in_start);
        run = 0;
      }
    }
  }
  if (run != 0) putRun(acc, run, (in_end - in_start) - 1);
  return acc.totalBits();
}

reg_type rleAndCompress(std::size_t bits, ADCCountVec const& in, DataVec& out,
                        SymTable const& syms) {
  return rleAndCompress(bits, in.data(), in.data() + in.size(), out, syms);
}

}  // namespace tarn
