// TarnExpProbs: gathers the statistics of runs of one bits in the sample bits
// of every digitizer fragment of one model, on which the exponential
// run-length code rests. It prints one line per fragment and, at the end of
// each run, the run-length histogram over the whole job, all on standard
// output:
//   ExpProb:sum <module label> <raw label> <instance> <event> <index> <median run> <runs> <bits>
//   ExpProb:counts <module label> <run> <length> <count>
// A fragment in which no run ends (no zero bit, or no samples) prints a median
// of 0.
//
// Configuration:
//   module_label  (required)  printed in every line
//   raw_label     ("daq")     module label of the input fragments
//   instance      (required)  "V1720" (12-bit samples) or "V1724" (14-bit)
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "fhiclcpp/ParameterSet.h"
#include "tarndaq/Compression/SymProb.hh"
#include "tarndaq/DAQ/FragmentCheck.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarn {

class TarnExpProbs : public art::EDAnalyzer {
 public:
  // Throws std::runtime_error "invalid instance name, must be V1720 or V1724"
  // for any other instance: without an ADC width there are no bits to examine.
  explicit TarnExpProbs(fhicl::ParameterSet const& ps);

  // One summary line per fragment of ("raw_label", "instance"); a missing
  // product ends the event with the framework's product-not-found error.
  void analyze(art::Event const& e) override;
  void endSubRun(art::SubRun const&) override {}
  // The histogram lines, one per entry.
  void endRun(art::Run const& r) override;

 private:
  std::string const mod_label_;
  std::string const raw_label_;
  std::string const inst_name_;
  std::size_t bits_;
  std::vector<std::uint64_t> counts_;
};

namespace {

std::size_t adcBits(std::string const& instance) {
  if (instance == "V1724") return 14;
  if (instance == "V1720") return 12;
  return 0;
}

}  // namespace

TarnExpProbs::TarnExpProbs(fhicl::ParameterSet const& ps)
    : mod_label_(ps.get<std::string>("module_label")),
      raw_label_(ps.get<std::string>("raw_label", "daq")),
      inst_name_(ps.get<std::string>("instance")),
      bits_(adcBits(inst_name_)),
      counts_(50, 0) {
  if (bits_ == 0) throw std::runtime_error("invalid instance name, must be V1720 or V1724");
}

void TarnExpProbs::analyze(art::Event const& e) {
  art::Handle<std::vector<artdaq::Fragment>> raw;
  e.getByLabel(raw_label_, inst_name_, raw);
  std::vector<artdaq::Fragment> const& frags = *raw;
  ADCCountVec samples;
  for (std::size_t i = 0; i < frags.size(); ++i) {
    checkV172xFragment(frags[i], false);
    V172xFragment const overlay(frags[i]);
    samples.assign(overlay.dataBegin(), overlay.dataEnd());
    unsigned long run_median = 0;
    unsigned long one_bits = 0;
    unsigned long total_bits = 0;
    calculateRunLengths(bits_, samples, counts_, run_median, one_bits, total_bits);
    std::cout << "ExpProb:sum " << mod_label_ << " " << raw_label_ << " " << inst_name_ << " "
              << e.event() << " " << i << " " << run_median << " " << one_bits << " " << total_bits
              << "\n";
  }
}

void TarnExpProbs::endRun(art::Run const& r) {
  for (std::size_t k = 0; k < counts_.size(); ++k)
    std::cout << "ExpProb:counts " << mod_label_ << " " << r.run() << " " << k << " " << counts_[k]
              << "\n";
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::TarnExpProbs)
