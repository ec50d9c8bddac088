// TarnTestCompressed: a test producer that puts a hand-made CompressedV172x
// built from the event's fragments, so that tests can give the decompressors
// exactly the entries they need: exponential-code streams, chosen bias and
// symbol width, or damaged entries.
//
// Configuration:
//   fragments ("daq:V1720")  tag of the fragments whose headers and metadata
//                            the product copies
//   instance ("V1720")       instance name of the product
//   bits (12), bias (0), algo (0)   the product-wide symbol width, bias, algorithm
//   code ("none")            "pod": each entry is the run-length stream of its
//                            fragment's samples in the exponential code, `bits`
//                            bits per sample; "none": empty entries, bit count 0
//   entries: [ { index: 0 words: [5] bits: 3 } ]   entries replaced afterwards
#include "art/Framework/Core/EDProducer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "tarndaq/Compression/Codes.hh"
#include "tarndaq/Compression/Encoder.hh"
#include "tarndaq/DAQ/CompressedV172x.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <memory>
#include <string>
#include <vector>

namespace tarn {

class TarnTestCompressed : public art::EDProducer {
 public:
  explicit TarnTestCompressed(fhicl::ParameterSet const& ps)
      : fragments_(ps.get<std::string>("fragments", "daq:V1720")),
        instance_(ps.get<std::string>("instance", "V1720")),
        bits_(ps.get<std::size_t>("bits", 12)),
        bias_(ps.get<int>("bias", 0)),
        algo_(ps.get<int>("algo", 0)),
        code_(ps.get<std::string>("code", "none")),
        entries_(ps.get<std::vector<fhicl::ParameterSet>>("entries", {})) {
    if (code_ != "none" && code_ != "pod")
      throw cet::exception("Configuration")
          << "TarnTestCompressed: unknown code \"" << code_ << "\"";
    generateTable(pod, pod_table_, 65536);
    produces<CompressedV172x>(instance_);
  }

  void produce(art::Event& e) override {
    art::Handle<std::vector<artdaq::Fragment>> frags;
    e.getByLabel(fragments_, frags);
    auto product = std::make_unique<CompressedV172x>(*frags);
    product->setMetadata(bits_, static_cast<CompressedV172x::Algo_t>(algo_), bias_);
    if (code_ == "pod")
      for (std::size_t i = 0; i < frags->size(); ++i) podCode((*frags)[i], i, *product);
    for (auto const& entry : entries_) {
      auto const i = entry.get<std::size_t>("index");
      product->fragment(i) = entry.get<std::vector<uint64_t>>("words", {});
      product->setFragmentBitCount(i, entry.get<uint64_t>("bits", 0));
    }
    e.put(std::move(product), instance_);
  }

 private:
  // Entry i: the exponential run-length stream of frag's samples.
  void podCode(artdaq::Fragment const& frag, std::size_t i, CompressedV172x& product) const {
    V172xFragment const overlay(frag);
    DataVec& words = product.fragment(i);
    // At most 33 code bits per run, and a run per sample bit at worst.
    words.assign((overlay.total_adc_values() * bits_ * 3) / 64 + 2, 0);
    reg_type const n =
        rleAndCompress(bits_, overlay.dataBegin(), overlay.dataEnd(), words, pod_table_);
    words.resize((n + 63) / 64);
    product.setFragmentBitCount(i, n);
  }

  art::InputTag fragments_;
  std::string instance_;
  std::size_t bits_;
  int bias_;
  int algo_;
  std::string code_;
  std::vector<fhicl::ParameterSet> entries_;
  SymTable pod_table_;
};

}  // namespace tarn

DEFINE_ART_MODULE(tarn::TarnTestCompressed)
