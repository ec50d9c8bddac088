// TarnProbCalculator: builds the code tables of the compression producer from
// real data. Over all events of the job it counts every sample value, every
// difference of successive samples and the residuals of the fixed predictors
// of orders 2 and 3 (tarndaq/Compression/Predictor.hh; each channel block of a
// fragment predicted from its own first sample, as the compression producer
// codes them) and of a fitted linear predictor in the fragments of one
// digitizer model; at the end of each run it builds a Huffman table from each
// distribution, and a rANS frequency table from the fitted predictor's, and
// writes, into the working directory, files named by the prefix <module
// label><raw label><instance>:
//   _huff_reg.txt / _huff_reg_rev.txt    sample-value table, table and wire form
//   _huff_diff.txt / _huff_diff_rev.txt  difference table, table and wire form
//   _probs_diff.txt / _probs_reg.txt     the weights the tables are built from,
//                                        "(symbol,count)" per line, most
//                                        frequent first
//   _huff_order2.txt / _huff_order2_rev.txt / _probs_order2.txt
//   _huff_order3.txt / _huff_order3_rev.txt / _probs_order3.txt
//                                        the same for the predictor residuals
//                                        (65536 symbols each, as differences)
//   _huff_lpc.txt / _huff_lpc_rev.txt / _probs_lpc.txt
//                                        the same for the residuals of the
//                                        fitted linear predictor
//                                        (tarndaq/Compression/Lpc.hh)
//   _lpc.txt                             that predictor (order, shift,
//                                        coefficients), which the compression
//                                        producer's lpc_file names
//   _ans_lpc.txt                         the frequency table of the same
//                                        residuals (tarndaq/Compression/Ans.hh,
//                                        built from the observed counts the
//                                        lpc table is built from, start counts
//                                        left out, weighted by unseen_share),
//                                        the table file of coding "lpc_ans"
// and _summary.txt, with the exact size of the counted samples coded with
// each table written (the sum of count times code length over the samples
// seen, start counts and weighting left out), one line per coding
//   values samples <n> bits <b> bits_per_sample <b/n>
//   differences samples <n> bits <b> bits_per_sample <b/n>
//   order2 samples <n> bits <b> bits_per_sample <b/n>
//   order3 samples <n> bits <b> bits_per_sample <b/n>
//   lpc samples <n> bits <b> bits_per_sample <b/n>
//   lpc_ans samples <n> bits <b> bits_per_sample <b/n>
// where the lpc_ans line counts the lpc line's samples and its bits are
// ansCodedBits, the information content of their residuals with the
// frequency table (which is what a rANS coder spends on them), plus what
// the coder's final states cost every coded entry (a compressed fragment)
// beyond that, ans_entry_bits (384 on average of the 512 bits they take),
// for the fragments those samples fill at the job's samples per fragment;
// its rounding to 16-bit words is left out as the other lines leave out
// their rounding to 64-bit words. A last line "smaller <coding>" names the
// coding of fewest bits per sample (of equal sizes the first in this order),
// which the main job's automatic choice takes. The fitted predictor is chosen
// among candidates of every order 1 .. 8 by the same exact size of its table
// on the samples; the fit keeps the first 2^24 samples of the job (32 MiB) to
// count every candidate's residuals, so beyond them its lines count fewer
// samples than the others and the choice compares bits per sample.
// The counts are never reset, so every end of run rewrites the files from all
// events seen so far.
//
// Configuration:
//   module_label  (required)  first part of the file names
//   raw_label     ("daq")     module label of the input fragments
//   instance      (required)  "V1720" (12-bit samples) or "V1724" (14-bit)
//   unseen_share  (1)         0 < share <= 1. At 1 every symbol's count
//                             starts at 1 and the tables are what they have
//                             always been. Below 1 the observed counts are
//                             scaled so that the symbols not seen, at a weight
//                             of 1 each, carry together at most this share of
//                             the weight (0.001: 0.1 %), and no code is longer
//                             than weighted_code_bits (28); every symbol still
//                             has a code. The predictor residuals are
//                             weighted in the same way.
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "fhiclcpp/ParameterSet.h"
#include "tarndaq/ArtModules/CodingMode.hh"
#include "tarndaq/Compression/Ans.hh"
#include "tarndaq/Compression/HuffmanTable.hh"
#include "tarndaq/Compression/Lpc.hh"
#include "tarndaq/Compression/Predictor.hh"
#include "tarndaq/Compression/SymProb.hh"
#include "tarndaq/DAQ/FragmentCheck.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include "cetlib/exception.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarn {

namespace {

// ADC width of the board kind; 0 for an unknown one.
std::size_t adcBits(std::string const& instance) {
  if (instance == "V1724") return 14;
  if (instance == "V1720") return 12;
  return 0;
}

// Writes syms to fname, one "(symbol,count)" line each; throws
// std::runtime_error "no open of probs file" when the file cannot be opened.
void writeProbs(std::string const& fname, SymsVec const& syms) {
  std::ofstream out(fname, std::ios::out | std::ios::trunc);
  if (!out) throw std::runtime_error("no open of probs file");
  for (SymProb const& s : syms) out << "(" << s.sym << "," << s.count << ")\n";
  out.close();
  if (!out) throw std::runtime_error("write of probs file " + fname + " failed");
}

// The share of "unseen_share"; throws cet::exception "Configuration" when it
// is not above 0 and at most 1.
double unseenShare(fhicl::ParameterSet const& ps) {
  double const share = ps.get<double>("unseen_share", unweighted_share);
  if (!(share > 0.0 && share <= 1.0))
    throw cet::exception("Configuration")
        << "TarnProbCalculator: unseen_share must be above 0 and at most 1, not " << share;
  return share;
}

// The number of samples counted in `observed`.
uint64_t samplesIn(SymsVec const& observed) {
  uint64_t n = 0;
  for (SymProb const& p : observed) n += p.count;
  return n;
}

// One summary line: "<coding> samples <n> bits <b> bits_per_sample <b/n>".
void writeSummaryLine(std::ostream& out, std::string const& coding, uint64_t samples,
                      uint64_t bits) {
  out << coding << " samples " << samples << " bits " << bits << " bits_per_sample " << std::fixed
      << std::setprecision(4)
      << (samples == 0 ? 0.0 : static_cast<double>(bits) / static_cast<double>(samples)) << "\n";
}

// The predictor orders that get tables of their own beside values and
// differences.
constexpr std::array<unsigned, 2> predictive_orders = {2, 3};

// The three files of one table (values "reg", differences "diff", a
// predictor order, "lpc"): the table, its wire form and its weights.
struct OrderFiles {
  OrderFiles(std::string const& prefix, unsigned order)
      : OrderFiles(prefix, predictorName(order)) {}
  OrderFiles(std::string const& prefix, std::string const& name)
      : huff(prefix + "_huff_" + name + ".txt"),
        huff_rev(prefix + "_huff_" + name + "_rev.txt"),
        probs(prefix + "_probs_" + name + ".txt") {}
  std::string huff;
  std::string huff_rev;
  std::string probs;
};

}  // namespace

class TarnProbCalculator : public art::EDAnalyzer {
 public:
  // Throws std::runtime_error "invalid instance name, must be V1720 or V1724"
  // for any other instance.
  explicit TarnProbCalculator(fhicl::ParameterSet const& ps);

  // Counts the samples of every fragment of ("raw_label", "instance"); a
  // missing product ends the event with the framework's product-not-found
  // error, a fragment whose header does not fit its payload with "BadFragment".
  void analyze(art::Event const& e) override;
  void endSubRun(art::SubRun const&) override {}
  // Builds the tables and writes the files. Throws std::runtime_error "no
  // open of probs file" (or "... summary file") when a file cannot be
  // opened, cet::exception "FileOpenError" when the frequency table cannot be
  // written, and the errors of the table builders.
  void endRun(art::Run const& r) override;

 private:
  // The table of predictor order k from the weighted residual counts,
  // written to its three files. Throws as endRun.
  HuffmanTable writeOrder(unsigned k, OrderFiles const& files) const;
  // The table of weights (start count 1 on every symbol), written to files.
  // Throws as endRun.
  HuffmanTable writeWeighted(SymsVec weights, OrderFiles const& files) const;
  // Fits the linear predictor and writes its table, its files and the
  // predictor file. Throws as endRun and the predictor file's "LpcFileError".
  LpcFit writeLpc() const;
  // Writes the frequency table of the fitted predictor's residual counts and
  // returns their size coded with it, the coder states of their fragments
  // included. Throws as endRun, the table builder's
  // "CountWeighting" and "AnsTable", and writeAnsFile's "FileOpenError".
  std::uint64_t writeAns(LpcFit const& lpc) const;
  // Writes the summary file: the observed samples coded with each table
  // (values, differences, then the predictor orders, then the fitted
  // predictor with its prefix code and with its frequency table, ans_bits).
  void writeSummary(HuffmanTable const& reg_table, HuffmanTable const& diff_table,
                    std::vector<HuffmanTable> const& order_tables, LpcFit const& lpc,
                    std::uint64_t ans_bits) const;

  std::string const mod_label_;
  std::string const raw_label_;
  std::string const inst_name_;
  std::size_t bits_;
  double unseen_share_;
  unsigned max_code_bits_;
  ProbCalculator calc_reg_;
  ProbCalculator calc_diff_;
  ResidualCounts residuals_;
  LpcStatistics lpc_stats_;
  OrderFiles reg_files_;
  OrderFiles diff_files_;
  std::vector<OrderFiles> order_files_;
  OrderFiles lpc_files_;
  std::string lpc_file_;
  std::string ans_file_;
  std::string summary_file_;
  // Fragments with samples and their samples, counted for the coder states
  // of the lpc_ans size.
  std::uint64_t fragments_ = 0;
  std::uint64_t samples_ = 0;
};

TarnProbCalculator::TarnProbCalculator(fhicl::ParameterSet const& ps)
    : mod_label_(ps.get<std::string>("module_label")),
      raw_label_(ps.get<std::string>("raw_label", "daq")),
      inst_name_(ps.get<std::string>("instance")),
      bits_(adcBits(inst_name_)),
      unseen_share_(unseenShare(ps)),
      max_code_bits_(unseen_share_ == unweighted_share ? max_code_bits : weighted_code_bits),
      calc_reg_(bits_, false),
      calc_diff_(bits_, true),
      reg_files_(mod_label_ + raw_label_ + inst_name_, "reg"),
      diff_files_(mod_label_ + raw_label_ + inst_name_, "diff"),
      lpc_files_(mod_label_ + raw_label_ + inst_name_, "lpc"),
      lpc_file_(mod_label_ + raw_label_ + inst_name_ + "_lpc.txt"),
      ans_file_(mod_label_ + raw_label_ + inst_name_ + "_ans_lpc.txt"),
      summary_file_(mod_label_ + raw_label_ + inst_name_ + "_summary.txt") {
  for (unsigned k : predictive_orders)
    order_files_.emplace_back(mod_label_ + raw_label_ + inst_name_, k);
  if (bits_ == 0) throw std::runtime_error("invalid instance name, must be V1720 or V1724");
}

void TarnProbCalculator::analyze(art::Event const& e) {
  art::Handle<std::vector<artdaq::Fragment>> raw;
  e.getByLabel(raw_label_, inst_name_, raw);
  for (artdaq::Fragment const& frag : *raw) {
    checkV172xFragment(frag, false);
    V172xFragment const overlay(frag);
    calc_reg_.apply(overlay.dataBegin(), overlay.dataEnd());
    calc_diff_.apply(overlay.dataBegin(), overlay.dataEnd());
    residuals_.addRecords(overlay.dataBegin(), overlay.dataEnd(), predictorRecordLength(overlay));
    lpc_stats_.addRecords(overlay.dataBegin(), overlay.dataEnd(), predictorRecordLength(overlay));
    fragments_ += overlay.total_adc_values() > 0;
    samples_ += overlay.total_adc_values();
  }
}

void TarnProbCalculator::endRun(art::Run const&) {
  SymsVec reg;
  SymsVec diff;
  calc_reg_.getWeighted(reg, unseen_share_);
  calc_diff_.getWeighted(diff, unseen_share_);
  // The four tables first, then the weights of differences and of values.
  HuffmanTable const reg_table(reg, max_code_bits_);
  reg_table.writeTable(reg_files_.huff);
  reg_table.writeTableReversed(reg_files_.huff_rev);
  HuffmanTable const diff_table(diff, max_code_bits_);
  diff_table.writeTable(diff_files_.huff);
  diff_table.writeTableReversed(diff_files_.huff_rev);
  writeProbs(diff_files_.probs, diff);
  writeProbs(reg_files_.probs, reg);
  std::vector<HuffmanTable> order_tables;
  for (std::size_t i = 0; i < predictive_orders.size(); ++i)
    order_tables.push_back(writeOrder(predictive_orders[i], order_files_[i]));
  LpcFit const lpc = writeLpc();
  writeSummary(reg_table, diff_table, order_tables, lpc, writeAns(lpc));
}

HuffmanTable TarnProbCalculator::writeOrder(unsigned k, OrderFiles const& files) const {
  return writeWeighted(residualSyms(residuals_, k), files);
}

LpcFit TarnProbCalculator::writeLpc() const {
  LpcFit fit = fitLpc(lpc_stats_, LpcTableRule{unseen_share_, max_code_bits_});
  SymsVec counts;
  counts.reserve(fit.counts.size());
  for (std::size_t s = 0; s < fit.counts.size(); ++s)
    counts.emplace_back(static_cast<unsigned>(s), fit.counts[s]);
  writeWeighted(std::move(counts), lpc_files_);
  writeLpcFile(lpc_file_, fit.predictor);
  return fit;
}

std::uint64_t TarnProbCalculator::writeAns(LpcFit const& lpc) const {
  AnsFrequencies const freqs = buildAnsFrequencies(lpc.counts, unseen_share_);
  writeAnsFile(freqs, ans_file_);
  // The coder states of the fragments the fit's samples fill.
  auto const states =
      samples_ == 0 ? 0
                    : static_cast<std::uint64_t>(static_cast<unsigned __int128>(ans_entry_bits) *
                                                 fragments_ * lpc.samples / samples_);
  return ansCodedBits(freqs, lpc.counts) + states;
}

HuffmanTable TarnProbCalculator::writeWeighted(SymsVec weights, OrderFiles const& files) const {
  // A start count of 1 for every symbol, as ProbCalculator gives values and
  // differences.
  weightCounts(weights, unseen_share_, 1);
  HuffmanTable table(weights, max_code_bits_);
  table.writeTable(files.huff);
  table.writeTableReversed(files.huff_rev);
  writeProbs(files.probs, weights);
  return table;
}

void TarnProbCalculator::writeSummary(HuffmanTable const& reg_table, HuffmanTable const& diff_table,
                                      std::vector<HuffmanTable> const& order_tables,
                                      LpcFit const& lpc, std::uint64_t ans_bits) const {
  SymsVec reg, diff;
  calc_reg_.observed(reg);
  calc_diff_.observed(diff);
  struct Size {
    std::string coding;
    uint64_t samples;
    uint64_t bits;
  };
  std::vector<Size> sizes = {{predictorName(0), samplesIn(reg), reg_table.codedBits(reg)},
                             {predictorName(1), samplesIn(diff), diff_table.codedBits(diff)}};
  for (std::size_t i = 0; i < predictive_orders.size(); ++i) {
    unsigned const k = predictive_orders[i];
    sizes.push_back({predictorName(k), residuals_.samples(),
                     order_tables[i].codedBits(residualSyms(residuals_, k))});
  }
  sizes.push_back({"lpc", lpc.samples, lpc.bits});
  sizes.push_back({"lpc_ans", lpc.samples, ans_bits});
  // a codes in fewer bits per sample than b (exactly, in 128-bit products).
  auto fewer = [](Size const& a, Size const& b) {
    return static_cast<unsigned __int128>(a.bits) * b.samples <
           static_cast<unsigned __int128>(b.bits) * a.samples;
  };
  std::ofstream out(summary_file_, std::ios::out | std::ios::trunc);
  if (!out) throw std::runtime_error("no open of summary file " + summary_file_);
  std::size_t smallest = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    writeSummaryLine(out, sizes[i].coding, sizes[i].samples, sizes[i].bits);
    if (fewer(sizes[i], sizes[smallest])) smallest = i;
  }
  out << "smaller " << sizes[smallest].coding << "\n";
  out.close();
  if (!out) throw std::runtime_error("write of summary file " + summary_file_ + " failed");
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::TarnProbCalculator)
