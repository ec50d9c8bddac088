// TarnTestDump: a test analyzer that describes digitizer fragment vectors and
// CompressedV172x products on standard output, one line per item, so that
// tests can check exactly what a module put:
//   TestDump frag <tag> <event> <index> seq <sequence ID> fid <fragment ID>
//       md <serial number, or -> payload <words> samples <count> gap <bytes after
//       the last sample> : <the first max_samples samples>
//   TestDump comp <tag> <event> size <entries> bits <symbol width> bias <bias> algo <algo>
//   TestDump entry <tag> <event> <index> words <words> bits <bit count>
// A tag whose product is missing prints "TestDump missing <tag> <event>"; a
// fragment whose header does not fit its payload prints "... bad <problem>".
//
// Configuration:
//   fragments ([])      tags of std::vector<artdaq::Fragment> products
//   compressed ([])     tags of CompressedV172x products
//   max_samples (8)     samples printed per fragment
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "fhiclcpp/ParameterSet.h"
#include "tarndaq/DAQ/CompressedV172x.hh"
#include "tarndaq/DAQ/FragmentCheck.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace tarn {

class TarnTestDump : public art::EDAnalyzer {
 public:
  explicit TarnTestDump(fhicl::ParameterSet const& ps)
      : fragments_(ps.get<std::vector<std::string>>("fragments", {})),
        compressed_(ps.get<std::vector<std::string>>("compressed", {})),
        max_samples_(ps.get<std::size_t>("max_samples", 8)) {}

  void analyze(art::Event const& e) override {
    for (auto const& tag : fragments_) dumpFragments(e, tag);
    for (auto const& tag : compressed_) dumpCompressed(e, tag);
  }

 private:
  void dumpFragments(art::Event const& e, std::string const& tag) const {
    art::Handle<std::vector<artdaq::Fragment>> h;
    if (!e.getByLabel(tag, h)) {
      std::cout << "TestDump missing " << tag << " " << e.event() << "\n";
      return;
    }
    for (std::size_t i = 0; i < h->size(); ++i) {
      artdaq::Fragment const& f = (*h)[i];
      std::string const problem = v172xFragmentProblem(f, false);
      if (!problem.empty()) {
        std::cout << "TestDump frag " << tag << " " << e.event() << " " << i << " bad " << problem
                  << "\n";
        continue;
      }
      V172xFragment const overlay(f);
      std::cout << "TestDump frag " << tag << " " << e.event() << " " << i << " seq "
                << f.sequenceID() << " fid " << f.fragmentID() << " md ";
      if (f.hasMetadata())
        std::cout << f.metadata<V172xFragment::metadata>()->serial_number;
      else
        std::cout << "-";
      auto const* payload_end = reinterpret_cast<unsigned char const*>(f.dataEnd());
      auto const* samples_end = reinterpret_cast<unsigned char const*>(overlay.dataEnd());
      std::cout << " payload " << f.dataSize() << " samples " << overlay.total_adc_values()
                << " gap " << (payload_end - samples_end) << " :";
      std::size_t const n = std::min(max_samples_, overlay.total_adc_values());
      for (std::size_t k = 0; k < n; ++k) std::cout << " " << overlay.dataBegin()[k];
      std::cout << "\n";
    }
  }

  void dumpCompressed(art::Event const& e, std::string const& tag) const {
    art::Handle<CompressedV172x> h;
    if (!e.getByLabel(tag, h)) {
      std::cout << "TestDump missing " << tag << " " << e.event() << "\n";
      return;
    }
    std::cout << "TestDump comp " << tag << " " << e.event() << " size " << h->size() << " bits "
              << h->getAdcBits() << " bias " << h->getBias() << " algo " << h->getAlgo() << "\n";
    for (std::size_t i = 0; i < h->size(); ++i)
      std::cout << "TestDump entry " << tag << " " << e.event() << " " << i << " words "
                << h->fragment(i).size() << " bits " << h->fragmentBitCount(i) << "\n";
  }

  std::vector<std::string> fragments_;
  std::vector<std::string> compressed_;
  std::size_t max_samples_;
};

}  // namespace tarn

DEFINE_ART_MODULE(tarn::TarnTestDump)
