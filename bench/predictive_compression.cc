#include "predictive_compression.hh"

#include "BenchTiming.hh"
#include "FlacBytes.hh"
#include "external_coders.hh"
#include "realistic_sets.hh"

#include "tarndaq/Compression/Ans.hh"
#include "tarndaq/Compression/Decoder.hh"
#include "tarndaq/Compression/Encoder.hh"
#include "tarndaq/Compression/HuffmanTable.hh"
#include "tarndaq/Compression/Lpc.hh"
#include "tarndaq/Compression/Predictor.hh"
#include "tarndaq/Compression/SymProb.hh"

#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace benchsets {

namespace {

using namespace tarn;

constexpr std::size_t block = chunk_size_counts;  // samples per coded block and record
constexpr double unseen_share = 0.001;            // as jobs/statistics.fcl

// ---- timing ---------------------------------------------------------------

// The best CPU time of f over at least 3 runs and 0.2 s.
double bestSeconds(std::function<void()> const& f) {
  return benchtiming::bestSeconds(f, 0.2, 100);
}

// MB/s (10^6 bytes) of 16-bit samples.
double rate(std::size_t samples, double seconds) {
  return 2.0 * static_cast<double>(samples) / seconds / 1e6;
}

// ---- the coders in every mode ----------------------------------------------

struct ModeResult {
  unsigned mode = 0;        // 0 .. 3 the predictor orders, then lpc_mode, lpc_ans_mode
  uint64_t train_bits = 0;  // the training half as its mode codes it: the choice
  double bits_per_sample = 0;
  double entropy = 0;  // of the coded half's symbols, bits per sample
  double enc_mb_s = 0;
  double dec_mb_s = 0;
  bool round_trip = true;
};

// The mode numbers of the fitted linear predictor, after the fixed orders:
// its residuals with a prefix code, then with the rANS coder.
constexpr unsigned lpc_mode = max_predictor_order + 1;
constexpr unsigned lpc_ans_mode = lpc_mode + 1;

std::string modeName(unsigned mode) {
  if (mode == lpc_mode) return "lpc";
  if (mode == lpc_ans_mode) return "lpc_ans";
  return predictorName(mode);
}

// The table of the observed symbol counts, built as the statistics collector
// builds it; train_bits is its exact size on them.
SymTable tableOf(SymsVec const& observed, uint64_t& train_bits) {
  SymsVec weights = observed;
  weightCounts(weights, unseen_share, 1);
  HuffmanTable const huff(weights, weighted_code_bits);
  train_bits = huff.codedBits(observed);
  SymTable t;
  huff.extractTable(t);
  std::sort(t.begin(), t.end(), [](SymCode const& a, SymCode const& b) { return a.sym_ < b.sym_; });
  return t;
}

// The table of `order` from the training counts; values get the 2^adc_bits
// rows of the ADC range.
SymTable trainedTable(ResidualCounts const& train, unsigned order, unsigned adc_bits,
                      uint64_t& train_bits) {
  SymsVec observed = residualSyms(train, order);
  if (order == 0) observed.erase(observed.begin() + (std::size_t{1} << adc_bits), observed.end());
  return tableOf(observed, train_bits);
}

// How a mode turns a block into the symbols it codes, and the decoded
// symbols of all blocks back into samples in place, block by block as the
// decompressors restore a fragment's channel blocks; empty for values and
// differences, which code the samples.
struct Prediction {
  std::function<void(adc_type const*, adc_type const*, adc_type*)> residuals;
  std::function<void(adc_type*, adc_type*)> restore;
};

// How a mode codes the symbols of one block into words (returning the bit
// count; out is large enough for a block of the prefix codes, the rANS
// coder resizes it as it needs) and decodes them back.
struct BlockCoder {
  std::function<reg_type(adc_type const*, adc_type const*, DataVec&)> encode;
  std::function<void(reg_type, DataVec::const_iterator, adc_type*, adc_type*)> decode;
};

// A prefix code table's coder, differences summed up when diffs.
BlockCoder prefixCoder(SymTable const& table, bool diffs) {
  auto const enc = std::make_shared<Encoder const>(table, diffs);
  auto const dec = std::make_shared<Decoder const>(table);
  return {[enc](adc_type const* b, adc_type const* e, DataVec& out) { return (*enc)(b, e, out); },
          [dec, diffs](reg_type bits, DataVec::const_iterator in, adc_type* o, adc_type* oe) {
            (*dec)(bits, in, o, oe, diffs);
          }};
}

// A frequency table's rANS coder.
BlockCoder ansCoder(AnsFrequencies const& f) {
  auto const enc = std::make_shared<AnsEncoder const>(f);
  auto const dec = std::make_shared<AnsDecoder const>(f);
  return {[enc](adc_type const* b, adc_type const* e, DataVec& out) { return (*enc)(b, e, out); },
          [dec](reg_type bits, DataVec::const_iterator in, adc_type* o, adc_type* oe) {
            (*dec)(bits, in, o, oe);
          }};
}

// What the rANS coder's final states at the head of every block cost on
// average beyond the information content of its symbols.
constexpr uint64_t ans_final_state_bits = ans_entry_bits;

// Codes s block by block as the compression producer does (values and
// differences straight from the samples, predictor residuals computed first)
// and decodes it as the decompressors do (the residuals turned back into
// samples in place); times both.
void codeBlocks(BlockCoder const& coder, Prediction const& pred, ADCCountVec const& s,
                ModeResult& r) {
  std::size_t const blocks = (s.size() + block - 1) / block;
  std::vector<DataVec> words(blocks, DataVec(block * weighted_code_bits / reg_size_bits + 2));
  std::vector<reg_type> bits(blocks);
  ADCCountVec residuals(block);
  r.enc_mb_s = rate(s.size(), bestSeconds([&] {
                      for (std::size_t b = 0; b < blocks; ++b) {
                        adc_type const* beg = s.data() + b * block;
                        adc_type const* end = s.data() + std::min(s.size(), (b + 1) * block);
                        if (pred.residuals) {
                          pred.residuals(beg, end, residuals.data());
                          end = residuals.data() + (end - beg);
                          beg = residuals.data();
                        }
                        bits[b] = coder.encode(beg, end, words[b]);
                      }
                    }));
  double total = 0;
  for (reg_type b : bits) total += static_cast<double>(b);
  r.bits_per_sample += total / static_cast<double>(s.size());
  ADCCountVec back(s.size());
  r.dec_mb_s = rate(s.size(), bestSeconds([&] {
                      for (std::size_t b = 0; b < blocks; ++b) {
                        adc_type* out = back.data() + b * block;
                        adc_type* out_end = back.data() + std::min(s.size(), (b + 1) * block);
                        coder.decode(bits[b], words[b].cbegin(), out, out_end);
                      }
                      if (pred.restore) pred.restore(back.data(), back.data() + back.size());
                    }));
  r.round_trip = back == s;
}

// The mode of a fixed `order`.
ModeResult codeMode(ResidualCounts const& train, ResidualCounts const& coded, ADCCountVec const& s,
                    unsigned order, unsigned adc_bits) {
  ModeResult r;
  r.mode = order;
  SymTable const table = trainedTable(train, order, adc_bits, r.train_bits);
  r.entropy = entropyBits(coded.counts(order));
  Prediction pred;
  if (order >= 2) {
    pred.residuals = [order](adc_type const* b, adc_type const* e, adc_type* out) {
      toResiduals(b, e, out, order);
    };
    pred.restore = [order](adc_type* b, adc_type* e) { fromRecordResiduals(b, e, order, block); };
  }
  codeBlocks(prefixCoder(table, order == 1), pred, s, r);
  return r;
}

// The linear predictor fitted on the training half as the statistics
// collector fits it, shared by the two modes that code its residuals.
struct LpcSetup {
  LpcFit fit;                    // predictor and residual counts of the training half
  std::size_t train_blocks = 0;  // the training half's blocks the fit counted
  double entropy = 0;            // of the coded half's residuals, bits per sample
};

LpcSetup fitOnTraining(ADCCountVec const& train, ADCCountVec const& s) {
  LpcStatistics train_stats(train.size()), coded_stats(s.size());
  train_stats.addRecords(train.data(), train.data() + train.size(), block);
  coded_stats.addRecords(s.data(), s.data() + s.size(), block);
  LpcSetup l;
  l.fit = fitLpc(train_stats, LpcTableRule{unseen_share, weighted_code_bits});
  l.train_blocks = train_stats.recordEnds().size();
  l.entropy = entropyBits(lpcResidualCounts(coded_stats, l.fit.predictor));
  return l;
}

// The bits of the predictor's coefficients in a product (its trailing
// field, 12 + 4 x order bytes), carried once per block.
uint64_t coefficientBits(LpcPredictor const& p) {
  return 8 * (12 + 4 * uint64_t{p.order()});
}

Prediction lpcPrediction(LpcPredictor const& p) {
  Prediction pred;
  pred.residuals = [p](adc_type const* b, adc_type const* e, adc_type* out) {
    toLpcResiduals(b, e, out, p);
  };
  pred.restore = [p](adc_type* b, adc_type* e) { fromLpcRecordResiduals(b, e, p, block); };
  return pred;
}

// Starts a mode on the fitted predictor's residuals: its H0 and its bits
// per sample so far, the coefficients once per coded block.
ModeResult lpcResult(LpcSetup const& l, ADCCountVec const& s, unsigned mode) {
  ModeResult r;
  r.mode = mode;
  r.entropy = l.entropy;
  double const blocks = static_cast<double>((s.size() + block - 1) / block);
  r.bits_per_sample = blocks * static_cast<double>(coefficientBits(l.fit.predictor)) /
                      static_cast<double>(s.size());
  return r;
}

// The fitted predictor's residuals with a prefix code: the table built from
// the fit's residual counts; the choice size is its exact size on them plus
// the coefficients once per training block.
ModeResult codeLpcMode(LpcSetup const& l, ADCCountVec const& s) {
  ModeResult r = lpcResult(l, s, lpc_mode);
  SymTable const table = tableOf(countedSyms(l.fit.counts), r.train_bits);
  r.train_bits += l.train_blocks * coefficientBits(l.fit.predictor);
  codeBlocks(prefixCoder(table, false), lpcPrediction(l.fit.predictor), s, r);
  return r;
}

// The same residuals with the rANS coder and the frequency table of the same
// counts; the choice size is ansCodedBits on them plus, per training block,
// the final states' cost (ans_entry_bits) and the coefficients.
ModeResult codeLpcAnsMode(LpcSetup const& l, ADCCountVec const& s) {
  ModeResult r = lpcResult(l, s, lpc_ans_mode);
  AnsFrequencies const freqs = buildAnsFrequencies(l.fit.counts, unseen_share);
  r.train_bits = ansCodedBits(freqs, l.fit.counts) +
                 l.train_blocks * (ans_final_state_bits + coefficientBits(l.fit.predictor));
  codeBlocks(ansCoder(freqs), lpcPrediction(l.fit.predictor), s, r);
  return r;
}

// "  (order p, shift k: q_1 ... q_p)".
std::string lpcText(LpcPredictor const& p) {
  std::string t =
      "  (order " + std::to_string(p.order()) + ", shift " + std::to_string(p.shift) + ":";
  for (auto q : p.coefficients) t += " " + std::to_string(q);
  return t + ")";
}

// ---- the references ---------------------------------------------------------

// FLAC -8's encoding speed (library, one mono 16-bit stream), MB/s.
double flac8EncodeRate(ADCCountVec const& s) {
  std::vector<FLAC__int32> pcm(s.begin(), s.end());
  double const seconds = bestSeconds([&] { flacbytes::encodedBytes(pcm, 8); });
  return rate(s.size(), seconds);
}

// zstd -1's decompression speed (library, block by block as the table coder
// codes), MB/s.
double zstd1DecodeRate(ADCCountVec const& s) {
  std::size_t const blocks = (s.size() + block - 1) / block;
  std::size_t const bound = ZSTD_compressBound(block * sizeof(adc_type));
  std::vector<std::vector<char>> packed(blocks, std::vector<char>(bound));
  std::vector<std::size_t> sizes(blocks);
  for (std::size_t b = 0; b < blocks; ++b) {
    std::size_t const n = std::min(s.size(), (b + 1) * block) - b * block;
    sizes[b] =
        ZSTD_compress(packed[b].data(), bound, s.data() + b * block, n * sizeof(adc_type), 1);
    if (ZSTD_isError(sizes[b])) throw std::runtime_error(ZSTD_getErrorName(sizes[b]));
  }
  ADCCountVec back(s.size());
  ZSTD_DCtx* dctx = ZSTD_createDCtx();
  double const seconds = bestSeconds([&] {
    for (std::size_t b = 0; b < blocks; ++b) {
      std::size_t const cap = (std::min(s.size(), (b + 1) * block) - b * block) * sizeof(adc_type);
      std::size_t const r =
          ZSTD_decompressDCtx(dctx, back.data() + b * block, cap, packed[b].data(), sizes[b]);
      if (ZSTD_isError(r)) throw std::runtime_error(ZSTD_getErrorName(r));
    }
  });
  ZSTD_freeDCtx(dctx);
  return rate(s.size(), seconds);
}

// ---- report -----------------------------------------------------------------

std::string figure(std::optional<double> v, char const* format = "%8.3f") {
  char buf[32];
  if (!v) return "       -";
  std::snprintf(buf, sizeof buf, format, *v);
  return buf;
}

std::optional<double> ratio(double a, std::optional<double> b) {
  return b && *b > 0 ? std::optional<double>(a / *b) : std::nullopt;
}

// "met" or "NOT met" for value against goal (at most, or at least).
char const* verdict(std::optional<double> value, double goal, bool at_most) {
  if (!value) return "n/a";
  return (at_most ? *value <= goal : *value >= goal) ? "met" : "NOT met";
}

struct SetSummary {
  std::string name;
  ModeResult chosen;
  std::optional<double> xz, flac, zstd;
  double flac_enc = 0, zstd_dec = 0;
};

void printSummary(std::vector<SetSummary> const& sets) {
  std::printf(
      "\nthe mode the statistics choose (fewest bits on the first half as coded), against the "
      "goals: "
      "bits/H0 <= 1.03, bits/xz -6 <= 0.97, bits/FLAC -8 <= 1.0, encoding >= 5 x FLAC -8 "
      "(library), decoding >= zstd -1 decompression (library, 64 KiB blocks)\n");
  std::printf("%-13s %-11s %8s %8s %8s %8s %8s %9s %9s\n", "data set", "chosen", "bits", "/H0",
              "/xz -6", "/FLAC -8", "enc/FLAC", "dec/zstd1", "all goals");
  for (SetSummary const& s : sets) {
    ModeResult const& c = s.chosen;
    std::optional<double> const h = ratio(c.bits_per_sample, c.entropy);
    std::optional<double> const x = ratio(c.bits_per_sample, s.xz);
    std::optional<double> const f = ratio(c.bits_per_sample, s.flac);
    double const e = c.enc_mb_s / s.flac_enc, d = c.dec_mb_s / s.zstd_dec;
    bool const all = std::string(verdict(h, 1.03, true)) == "met" &&
                     std::string(verdict(x, 0.97, true)) == "met" &&
                     std::string(verdict(f, 1.0, true)) == "met" && e >= 5.0 && d >= 1.0;
    std::printf("%-13s %-11s %8.3f %s %s %s %8.1f %9.2f %9s\n", s.name.c_str(),
                modeName(c.mode).c_str(), c.bits_per_sample, figure(h).c_str(), figure(x).c_str(),
                figure(f).c_str(), e, d, all ? "met" : "NOT met");
  }
}

}  // namespace

bool printPredictiveModes(std::size_t samples) {
  std::printf(
      "\ncoding modes on the realistic sets: tables from the first half of each set (%zu "
      "samples; weighted as the main job's statistics, unseen_share 0.001, codes <= 28 bits) "
      "code its second half in 64 KiB blocks, each block predicted from its own start; H0: "
      "zero-order entropy of the mode's symbols on the coded half; enc/dec: MB/s of raw "
      "samples, one thread; bits: of the coded half, the lpc modes' coefficients once per "
      "block included; '*' the mode the statistics choose: fewest bits on the first half "
      "(column 'first'), each mode's size counted as it codes: values, differences, order2, "
      "order3: the sum of count times code length of its table; lpc: the same plus its "
      "coefficients once per block; lpc_ans: the information content of the counts under its "
      "frequency table (ansCodedBits) plus %u bits for the final states (their average "
      "cost beyond the symbols' content) and the coefficients once per block\n",
      samples, static_cast<unsigned>(ans_final_state_bits));
  std::printf("%-13s %-13s %8s %8s %8s %8s %9s %9s\n", "data set", "mode", "first", "bits", "H0",
              "bits/H0", "enc MB/s", "dec MB/s");
  bool all = true;
  std::vector<SetSummary> summaries;
  for (RealisticSet const& set : realisticSets(samples)) {
    std::size_t const half = set.samples.size() / 2;
    ADCCountVec const train(set.samples.begin(), set.samples.begin() + half);
    ADCCountVec const test(set.samples.begin() + half, set.samples.end());
    ResidualCounts train_counts, test_counts;
    train_counts.addRecords(train.data(), train.data() + train.size(), block);
    test_counts.addRecords(test.data(), test.data() + test.size(), block);
    std::vector<ModeResult> modes;
    for (unsigned order = 0; order <= max_predictor_order; ++order)
      modes.push_back(codeMode(train_counts, test_counts, test, order, set.adc_bits));
    LpcSetup const lpc = fitOnTraining(train, test);
    modes.push_back(codeLpcMode(lpc, test));
    modes.push_back(codeLpcAnsMode(lpc, test));
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < modes.size(); ++i) {
      if (modes[i].train_bits < modes[chosen].train_bits) chosen = i;
      all = all && modes[i].round_trip;
    }
    for (std::size_t i = 0; i < modes.size(); ++i) {
      ModeResult const& m = modes[i];
      std::printf("%-13s %-13s %8.3f %8.3f %8.3f %8.3f %9.1f %9.1f%s%s\n", set.name.c_str(),
                  (modeName(m.mode) + (i == chosen ? " *" : "")).c_str(),
                  static_cast<double>(m.train_bits) / static_cast<double>(train.size()),
                  m.bits_per_sample, m.entropy, m.bits_per_sample / m.entropy, m.enc_mb_s,
                  m.dec_mb_s, m.round_trip ? "" : "  ROUND TRIP FAILED",
                  m.mode >= lpc_mode ? lpcText(lpc.fit.predictor).c_str() : "");
    }
    std::vector<ExternalResult> const ext = externalCoders(test.data(), test.size());
    summaries.push_back({set.name, modes[chosen], ext[0].bits_per_sample, ext[1].bits_per_sample,
                         ext[2].bits_per_sample, flac8EncodeRate(test), zstd1DecodeRate(test)});
    std::printf("%-13s %-13s %s %s %s   (FLAC -8 encodes %.1f MB/s, zstd -1 decodes %.1f MB/s)\n",
                "", "xz/FLAC/zstd", figure(ext[0].bits_per_sample).c_str(),
                figure(ext[1].bits_per_sample).c_str(), figure(ext[2].bits_per_sample).c_str(),
                summaries.back().flac_enc, summaries.back().zstd_dec);
  }
  printSummary(summaries);
  return all;
}

}  // namespace benchsets
