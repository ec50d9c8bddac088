// TarnProbCalculator: builds the code tables of the compression producer from
// real data. Over all events of the job it counts every sample value and every
// difference of successive samples in the fragments of one digitizer model; at
// the end of each run it builds a Huffman table from each distribution and
// writes six files into the working directory, named by the prefix <module
// label><raw label><instance>:
//   _huff_reg.txt / _huff_reg_rev.txt    sample-value table, table and wire form
//   _huff_diff.txt / _huff_diff_rev.txt  difference table, table and wire form
//   _probs_diff.txt / _probs_reg.txt     the counts, "(symbol,count)" per line,
//                                        most frequent first
// The counts are never reset, so every end of run rewrites the files from all
// events seen so far.
//
// Configuration:
//   module_label  (required)  first part of the file names
//   raw_label     ("daq")     module label of the input fragments
//   instance      (required)  "V1720" (12-bit samples) or "V1724" (14-bit)
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "fhiclcpp/ParameterSet.h"
#include "tarndaq/Compression/HuffmanTable.hh"
#include "tarndaq/Compression/SymProb.hh"
#include "tarndaq/DAQ/FragmentCheck.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <fstream>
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
  // Builds the two tables and writes the six files.
  void endRun(art::Run const& r) override;

 private:
  std::string const mod_label_;
  std::string const raw_label_;
  std::string const inst_name_;
  std::size_t bits_;
  ProbCalculator calc_reg_;
  ProbCalculator calc_diff_;
  std::string probs_file_reg_;
  std::string probs_file_diff_;
  std::string huff_file_reg_;
  std::string huff_file_reg_rev_;
  std::string huff_file_diff_;
  std::string huff_file_diff_rev_;
};

TarnProbCalculator::TarnProbCalculator(fhicl::ParameterSet const& ps)
    : mod_label_(ps.get<std::string>("module_label")),
      raw_label_(ps.get<std::string>("raw_label", "daq")),
      inst_name_(ps.get<std::string>("instance")),
      bits_(adcBits(inst_name_)),
      calc_reg_(bits_, false),
      calc_diff_(bits_, true),
      probs_file_reg_(mod_label_ + raw_label_ + inst_name_ + "_probs_reg.txt"),
      probs_file_diff_(mod_label_ + raw_label_ + inst_name_ + "_probs_diff.txt"),
      huff_file_reg_(mod_label_ + raw_label_ + inst_name_ + "_huff_reg.txt"),
      huff_file_reg_rev_(mod_label_ + raw_label_ + inst_name_ + "_huff_reg_rev.txt"),
      huff_file_diff_(mod_label_ + raw_label_ + inst_name_ + "_huff_diff.txt"),
      huff_file_diff_rev_(mod_label_ + raw_label_ + inst_name_ + "_huff_diff_rev.txt") {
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
  }
}

void TarnProbCalculator::endRun(art::Run const&) {
  SymsVec reg;
  SymsVec diff;
  calc_reg_.get(reg);
  calc_diff_.get(diff);
  HuffmanTable const reg_table(reg);
  reg_table.writeTable(huff_file_reg_);
  reg_table.writeTableReversed(huff_file_reg_rev_);
  HuffmanTable const diff_table(diff);
  diff_table.writeTable(huff_file_diff_);
  diff_table.writeTableReversed(huff_file_diff_rev_);
  writeProbs(probs_file_diff_, diff);
  writeProbs(probs_file_reg_, reg);
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::TarnProbCalculator)
