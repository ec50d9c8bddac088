/*
 * Measures how well Huffman tables made from one half of a data set code the other half. For each
 * set, trainedTable counts the symbols of the first half, code() encodes and decodes the second
 * half block by block, and entropy() gives the size to compare with. This runs once for sample
 * values and once for differences, and the flag must agree between table and coding. External
 * coders get the same second half, so the columns of a row can be compared directly.
 */
#include "realistic_compression.hh"

#include "external_coders.hh"
#include "realistic_sets.hh"

#include "tarndaq/Compression/Decoder.hh"
#include "tarndaq/Compression/Encoder.hh"
#include "tarndaq/Compression/HuffmanTable.hh"
#include "tarndaq/Compression/SymProb.hh"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchsets {

namespace {

using namespace tarn;

// Training, entropy and coding all step by this size. Differences restart at each block, so
// another step in one of them would count symbols that the coder does not produce.
constexpr std::size_t block = chunk_size_counts;  // samples per coded block

// The Huffman table of the counts, in table form (row k for symbol k).
SymTable huffman(SymsVec const& counts) {
  SymTable t;
  HuffmanTable(counts).extractTable(t);
  std::sort(t.begin(), t.end(), [](SymCode const& a, SymCode const& b) { return a.sym_ < b.sym_; });
  return t;
}

// The table of the training samples, as the statistics step builds it: every
// symbol of the range gets a code.
SymTable trainedTable(ADCCountVec const& train, unsigned adc_bits, bool diffs) {
  SymsVec counts;
  if (diffs) {
    // One apply call per block keeps differences across block borders out of the counts.
    ProbCalculator calc(adc_bits, true);
    for (std::size_t at = 0; at < train.size(); at += block)
      calc.apply(train.data() + at, train.data() + std::min(train.size(), at + block));
    calc.get(counts);
  } else {
    calculateProbs(train, counts, std::size_t{1} << adc_bits);
  }
  return huffman(counts);
}

// Zero-order entropy (bits per sample) of the values or of the block-wise
// differences (each block's first sample as its value) of s.
double entropy(ADCCountVec const& s, bool diffs) {
  std::map<adc_type, double> counts;
  for (std::size_t at = 0; at < s.size(); at += block) {
    // Starting from 0 makes the block's first difference the sample itself; the loop header then
    // moves prev and i on together.
    adc_type prev = 0;
    for (std::size_t i = at; i < std::min(s.size(), at + block); prev = s[i++])
      ++counts[diffs ? static_cast<adc_type>(s[i] - prev) : s[i]];
  }
  double h = 0.0, n = static_cast<double>(s.size());
  // Only symbols that occurred are in the map, so log2 never gets 0. Two symbols seen equally
  // often give 0.5 + 0.5 = 1 bit.
  for (auto const& c : counts) h -= c.second / n * std::log2(c.second / n);
  return h;
}

struct Coded {
  double bits_per_sample = 0.0;
  bool round_trip = true;
};

// Codes s block by block with the table and decodes it again.
Coded code(SymTable const& table, ADCCountVec const& s, bool diffs) {
  reg_type longest = 0;
  for (SymCode const& r : table) longest = std::max(longest, r.bit_count_);
  Encoder const enc(table, diffs);
  Decoder const dec(table);
  Coded c;
  double bits = 0.0;
  ADCCountVec back(block);
  // Room for a block in which every sample takes the longest code. The division rounds down, so
  // the extra words cover the remainder: 1000 samples of 20 bits in 64-bit words need 312.5 words,
  // and 312 + 2 are reserved.
  DataVec words(block * longest / reg_size_bits + 2);
  for (std::size_t at = 0; at < s.size(); at += block) {
    std::size_t const n = std::min(s.size(), at + block) - at;
    reg_type const b = enc(s.data() + at, s.data() + at + n, words);
    bits += static_cast<double>(b);
    dec(b, words.cbegin(), back.data(), back.data() + n, diffs);
    // Only the first n samples are compared, because after a short last block the rest of back
    // still holds the block before.
    c.round_trip = c.round_trip && std::equal(back.begin(), back.begin() + n, s.begin() + at);
  }
  // Counts the code bits alone, without the table or the unused end of a block's last word; s must
  // not be empty.
  c.bits_per_sample = bits / static_cast<double>(s.size());
  return c;
}

// The standard deviation of the samples (pulses and decays included).
double sd(ADCCountVec const& s) {
  double sum = 0.0, sum2 = 0.0;
  for (adc_type v : s) {
    sum += v;
    sum2 += static_cast<double>(v) * v;
  }
  double const n = static_cast<double>(s.size()), mean = sum / n;
  // Mean square minus squared mean: samples 1 and 3 give 10 / 2 - 4 = 1. For nearly constant
  // samples rounding can push this just below zero, which max keeps away from sqrt.
  return std::sqrt(std::max(0.0, sum2 / n - mean * mean));
}

// The dash is padded to the same eight characters as a number, so the columns stay aligned.
std::string figure(std::optional<double> v) {
  char buf[32];
  if (!v) return "       -";
  std::snprintf(buf, sizeof buf, "%8.3f", *v);
  return buf;
}

}  // namespace

bool printRealisticSets(std::size_t samples) {
  std::printf(
      "\nrealistic sets: tables built from the first half of each set (%zu samples) "
      "code its second half; H0 is the zero-order entropy of the coded half's "
      "symbols; xz, FLAC and zstd are the programs on the same half (- when not "
      "installed); bits per sample; sd: of the coded half's samples, counts\n",
      samples);
  std::printf("%-13s %4s %6s %8s %8s %8s %8s %8s %8s %8s %9s %9s\n", "data set", "bits", "sd",
              "values", "H0 val", "diffs", "H0 diff", "xz -6", "FLAC -8", "zstd -1", "best/xz",
              "best/FLAC");
  bool all = true;
  std::vector<std::string> notes;
  for (RealisticSet const& set : realisticSets(samples)) {
    notes.push_back(set.name + ": " + set.what);
    // With an odd size the extra sample goes to the coded half: 1001 samples train on 500 and code
    // 501.
    std::size_t const half = set.samples.size() / 2;
    ADCCountVec const train(set.samples.begin(), set.samples.begin() + half);
    ADCCountVec const test(set.samples.begin() + half, set.samples.end());
    Coded const values = code(trainedTable(train, set.adc_bits, false), test, false);
    Coded const diffs = code(trainedTable(train, set.adc_bits, true), test, true);
    all = all && values.round_trip && diffs.round_trip;
    std::vector<ExternalResult> const ext = externalCoders(test.data(), test.size());
    // The smaller of the two sizes reached on the coded half itself, not a choice made from the
    // training half.
    double const best = std::min(values.bits_per_sample, diffs.bits_per_sample);
    // Below 1 means that the better mode is smaller: 4.0 against 5.0 bits prints 0.800. An absent
    // result stays absent and prints as a dash.
    auto ratio = [&](std::optional<double> v) -> std::optional<double> {
      return v ? std::optional<double>(best / *v) : std::nullopt;
    };
    std::printf("%-13s %4u %6.2f %8.3f %8.3f %8.3f %8.3f %s %s %s  %s  %s%s\n", set.name.c_str(),
                set.adc_bits, sd(test), values.bits_per_sample, entropy(test, false),
                diffs.bits_per_sample, entropy(test, true), figure(ext[0].bits_per_sample).c_str(),
                figure(ext[1].bits_per_sample).c_str(), figure(ext[2].bits_per_sample).c_str(),
                figure(ratio(ext[0].bits_per_sample)).c_str(),
                figure(ratio(ext[1].bits_per_sample)).c_str(),
                values.round_trip && diffs.round_trip ? "" : "  ROUND TRIP FAILED");
  }
  for (std::string const& n : notes) std::printf("  %s\n", n.c_str());
  return all;
}

}  // namespace benchsets
