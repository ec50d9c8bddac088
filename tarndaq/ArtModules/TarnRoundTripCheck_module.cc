// TarnRoundTripCheck: checks a compression round trip on simulated data. For
// every event it makes the event's digitizer fragments again with the
// detector simulation (same settings and seed as the job that simulated the
// data) and compares each decompressed fragment with its original bit for
// bit: sequence ID, fragment ID, metadata words and payload words (header,
// samples and padding). It also sums the code bits of the compressed product,
// so that the end of the job reports the compression achieved.
//
// Events must come in the order the simulation made them (numbers may be
// skipped; the simulation is advanced over them). Memory does not grow with
// the number of events: only counters are kept.
//
// Keys:
//   decompressed_label  required  module label of the rebuilt fragments
//   instance_name       "V1720"   their instance name: "V1720" or "V1724"
//   compressed_label    ""        module label of the CompressedV172x (same
//                                 instance) whose code bits are counted; ""
//                                 counts nothing
//   simulation          required  the settings of the simulation source
//
// Each differing fragment prints a line to standard output; the end of the
// job prints the summary and, when any fragment differed, throws
// cet::exception "RoundTripMismatch" so that the job fails.
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "tarndaq/DAQ/CompressedV172x.hh"
#include "tarndaq/DAQ/V172xFragment.hh"
#include "tarndaq/Simulation/DetectorSim.hh"
#include "tarndaq/Simulation/DetectorSimConfig.hh"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace tarn {

namespace {

using Fragments = std::vector<artdaq::Fragment>;
using Words = artdaq::Fragment::RawDataType;

// Index of the first word where [a, a + na) and [b, b + nb) differ, or -1
// when they are equal.
long firstDifference(Words const* a, std::size_t na, Words const* b, std::size_t nb) {
  std::size_t const n = std::min(na, nb);
  auto const mis = std::mismatch(a, a + n, b);
  if (mis.first != a + n) return static_cast<long>(mis.first - a);
  return na == nb ? -1 : static_cast<long>(n);
}

// Metadata words of f (empty span when it has none).
std::size_t metadataWords(artdaq::Fragment const& f) {
  return f.sizeBytesMetadata() / sizeof(Words);
}
Words const* metadataBegin(artdaq::Fragment const& f) {
  return f.rawWords().data() + artdaq::Fragment::num_words_header;
}

// How the rebuilt fragment differs from the original, or "" when the two
// carry the same digitizer data bit for bit. The artdaq type code and time
// stamp are not part of the compressed product and are not compared.
std::string difference(artdaq::Fragment const& original, artdaq::Fragment const& rebuilt) {
  std::ostringstream os;
  if (original.sequenceID() != rebuilt.sequenceID())
    os << "sequence ID " << rebuilt.sequenceID() << " instead of " << original.sequenceID();
  else if (original.fragmentID() != rebuilt.fragmentID())
    os << "fragment ID " << rebuilt.fragmentID() << " instead of " << original.fragmentID();
  else if (long w = firstDifference(metadataBegin(original), metadataWords(original),
                                    metadataBegin(rebuilt), metadataWords(rebuilt));
           w >= 0)
    os << "metadata differs from word " << w << " (" << metadataWords(rebuilt)
       << " words instead of " << metadataWords(original) << ")";
  else if (long p = firstDifference(original.dataBegin(), original.dataSize(), rebuilt.dataBegin(),
                                    rebuilt.dataSize());
           p >= 0)
    os << "payload differs from word " << p << " (" << rebuilt.dataSize() << " words instead of "
       << original.dataSize() << ")";
  return os.str();
}

}  // namespace

class TarnRoundTripCheck : public art::EDAnalyzer {
 public:
  // Reads the keys and sets up the simulation (cet::exception
  // "DetectorSimConfig" for bad settings; "Configuration" for an instance
  // name other than "V1720" or "V1724").
  explicit TarnRoundTripCheck(fhicl::ParameterSet const& ps);

  // Compares the event's rebuilt fragments with the simulated originals.
  void analyze(art::Event const& e) override;
  // Prints the summary; throws "RoundTripMismatch" when anything differed.
  void endJob() override;

 private:
  // The original fragments of event n: the simulation is run up to n.
  Fragments originals(uint32_t n);
  // Adds the code bits of the compressed product of the event.
  void countCodeBits(art::Event const& e);

  std::string const decompressed_label_;
  std::string const inst_name_;
  std::string const compressed_label_;
  DetectorSim sim_;
  uint64_t next_event_;  // the event the simulation makes next

  uint64_t events_ = 0;
  uint64_t fragments_ = 0;
  uint64_t different_ = 0;
  uint64_t samples_ = 0;
  uint64_t code_bits_ = 0;
};

TarnRoundTripCheck::TarnRoundTripCheck(fhicl::ParameterSet const& ps)
    : decompressed_label_(ps.get<std::string>("decompressed_label")),
      inst_name_(ps.get<std::string>("instance_name", "V1720")),
      compressed_label_(ps.get<std::string>("compressed_label", "")),
      sim_(detectorSimConfig(ps.get<fhicl::ParameterSet>("simulation"))),
      next_event_(sim_.config().firstEvent) {
  if (inst_name_ != "V1720" && inst_name_ != "V1724")
    throw cet::exception("Configuration")
        << "TarnRoundTripCheck: instance_name \"" << inst_name_ << "\" is neither V1720 nor V1724";
}

Fragments TarnRoundTripCheck::originals(uint32_t n) {
  if (n < next_event_)
    throw cet::exception("RoundTripCheck")
        << "TarnRoundTripCheck: event " << n << " comes after event " << next_event_ - 1
        << "; the simulation can only be replayed forwards";
  while (next_event_ < n) sim_.next(static_cast<uint32_t>(next_event_++));
  SimEvent ev = sim_.next(n);
  next_event_ = uint64_t{n} + 1;
  return inst_name_ == "V1720" ? std::move(ev.v1720) : std::move(ev.v1724);
}

void TarnRoundTripCheck::analyze(art::Event const& e) {
  Fragments const orig = originals(e.event());
  auto const rebuilt = e.getValidHandle<Fragments>(art::InputTag(decompressed_label_, inst_name_));
  ++events_;
  if (rebuilt->size() != orig.size()) {
    std::cout << "*** round trip: event " << e.event() << " has " << rebuilt->size() << " "
              << inst_name_ << " fragments instead of " << orig.size() << std::endl;
    different_ += std::max(rebuilt->size(), orig.size());
    fragments_ += std::max(rebuilt->size(), orig.size());
    return;
  }
  for (std::size_t i = 0; i < orig.size(); ++i) {
    ++fragments_;
    samples_ += V172xFragment(orig[i]).total_adc_values();
    std::string const why = difference(orig[i], (*rebuilt)[i]);
    if (why.empty()) continue;
    ++different_;
    std::cout << "*** round trip: event " << e.event() << ", " << inst_name_ << " fragment " << i
              << ": " << why << std::endl;
  }
  if (!compressed_label_.empty()) countCodeBits(e);
}

void TarnRoundTripCheck::countCodeBits(art::Event const& e) {
  auto const c = e.getValidHandle<CompressedV172x>(art::InputTag(compressed_label_, inst_name_));
  for (std::size_t i = 0; i < c->size(); ++i) code_bits_ += c->fragmentBitCount(i);
}

void TarnRoundTripCheck::endJob() {
  std::cout << "Round trip of " << inst_name_ << " data: " << events_ << " events, " << fragments_
            << " fragments compared with the simulation, " << fragments_ - different_
            << " identical, " << different_ << " different." << std::endl;
  if (!compressed_label_.empty()) {
    double const per_sample = samples_ ? static_cast<double>(code_bits_) / samples_ : 0.0;
    std::cout << "Compressed " << inst_name_ << " data: " << samples_ << " samples, "
              << 2 * samples_ << " bytes raw, " << code_bits_ << " code bits, "
              << (code_bits_ + 7) / 8 << " bytes compressed, " << per_sample << " bits per sample."
              << std::endl;
  }
  if (different_ != 0)
    throw cet::exception("RoundTripMismatch")
        << different_ << " of " << fragments_ << " rebuilt " << inst_name_
        << " fragments differ from the originals";
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::TarnRoundTripCheck)
