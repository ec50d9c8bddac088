// TarnEventCheck: a filter that checks that the V1720 digitizer fragments and
// the V1495 trigger fragment of an event agree with the event number, and that
// every V1720 fragment holds the configured number of ADC values. It prints
// one line to standard output per disagreement and rejects the event when it
// found any. V1724 and V1190 fragments play no part. No state survives from
// one event to the next.
//
// Keys (all required): "raw_data_label", "uncompressed_V1720_label" (tried for
// V1720 fragments when the raw label has none), "expected_adc_values_V1720".
#include "art/Framework/Core/EDFilter.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "fhiclcpp/ParameterSet.h"
#include "tarndaq/DAQ/FragmentCheck.hh"
#include "tarndaq/DAQ/V1495Fragment.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace tarn {

namespace {

using Fragments = std::vector<artdaq::Fragment>;

constexpr uint32_t low24 = 0xFFFFFF;
constexpr uint32_t low12 = 0xFFF;

// Lower-case hexadecimal digits of v without a base prefix, whatever flags
// other modules have left on standard output.
std::string hex(uint64_t v) {
  std::ostringstream os;
  os << std::hex << v;
  return os.str();
}

// Writes one finished line; the line is built in a stream of its own, so the
// numbers in it are decimal whatever the state of standard output.
void printLine(std::ostringstream const& line) {
  std::cout << line.str() << std::endl;
}

}  // namespace

class TarnEventCheck : public art::EDFilter {
 public:
  // Reads the three keys; a missing key throws the FHiCL exception.
  explicit TarnEventCheck(fhicl::ParameterSet const& ps)
      : raw_data_label_(ps.get<std::string>("raw_data_label")),
        uncompressed_V1720_label_(ps.get<std::string>("uncompressed_V1720_label")),
        V1720_expected_adc_values_(ps.get<uint64_t>("expected_adc_values_V1720")) {}

  // True when every check of the event passed; prints a line for each failure.
  bool filter(art::Event& e) override;

 private:
  // The three checks of one V1720 fragment; false when any failed. A
  // fragment too short to hold the digitizer header fails with a line of its
  // own instead of the two checks that read the header.
  bool checkV1720(artdaq::Fragment const& f, uint32_t n) const;
  // The trigger-counter check of one V1495 fragment; false when it failed. A
  // fragment too short to hold the trigger record fails with a line of its own.
  bool checkV1495(artdaq::Fragment const& f, uint32_t n) const;

  std::string const raw_data_label_;
  std::string const uncompressed_V1720_label_;
  uint64_t const V1720_expected_adc_values_;
};

bool TarnEventCheck::filter(art::Event& e) {
  uint32_t const n = e.event();
  bool goodEvent = true;
  art::Handle<Fragments> h;
  if (!e.getByLabel(raw_data_label_, "V1720", h))
    e.getByLabel(uncompressed_V1720_label_, "V1720", h);
  if (!h.isValid()) {
    std::ostringstream line;
    line << "*** ERROR in event " << n << ": failed to find raw or uncompressed V1720 data.";
    printLine(line);
    goodEvent = false;
  } else {
    for (artdaq::Fragment const& f : *h)
      if (!checkV1720(f, n)) goodEvent = false;
  }

  if (!e.getByLabel(raw_data_label_, "V1495", h)) {
    std::ostringstream line;
    line << "*** ERROR in event " << n << ": failed to find V1495 data.";
    printLine(line);
    return false;
  }
  for (artdaq::Fragment const& f : *h)
    if (!checkV1495(f, n)) goodEvent = false;
  return goodEvent;
}

bool TarnEventCheck::checkV1720(artdaq::Fragment const& f, uint32_t n) const {
  bool good = true;
  if (f.sequenceID() != uint64_t{n}) {
    std::ostringstream line;
    line << "*** ERROR: the fragment sequence number (" << f.sequenceID() << ") in fragment "
         << f.fragmentID() << " does not match event number (" << n << ").";
    printLine(line);
    good = false;
  }
  std::size_t const payload_bytes = f.dataSize() * sizeof(artdaq::Fragment::RawDataType);
  if (payload_bytes < sizeof(V172xFragment::Header)) {
    std::ostringstream line;
    line << "*** ERROR in event " << n << ": fragment " << f.fragmentID() << " holds "
         << payload_bytes << " bytes of payload, too few for the " << sizeof(V172xFragment::Header)
         << "-byte V1720 header.";
    printLine(line);
    return false;
  }
  V172xFragment const overlay(f);
  if ((overlay.event_counter() & low24) != (n & low24)) {
    std::ostringstream line;
    line << "*** ERROR in event " << n << ": the least significant 24 bits of the V1720 "
         << "event counter in fragment " << f.fragmentID() << " (0x" << hex(overlay.event_counter())
         << ") do not match the "
         << "least significant 24 bits of the event number "
         << "(0x" << hex(n) << ").";
    printLine(line);
    good = false;
  }
  if (overlay.total_adc_values() != V1720_expected_adc_values_) {
    std::ostringstream line;
    line << "*** ERROR in event " << n << ": the total number of ADC values ("
         << overlay.total_adc_values() << ") in fragment " << f.fragmentID()
         << " does not match the "
         << "expected number (" << V1720_expected_adc_values_ << ").";
    printLine(line);
    good = false;
  }
  return good;
}

bool TarnEventCheck::checkV1495(artdaq::Fragment const& f, uint32_t n) const {
  std::string const problem = v1495FragmentProblem(f);
  if (!problem.empty()) {
    std::ostringstream line;
    line << "*** ERROR in event " << n << ": V1495 fragment " << f.fragmentID()
         << " cannot be checked: " << problem << ".";
    printLine(line);
    return false;
  }
  V1495Fragment const overlay(f);
  if ((overlay.trigger_counter() & low12) == (n & low12)) return true;
  std::ostringstream line;
  line << "*** ERROR in event " << n << ": the least significant 12 bits of the V1495 "
       << "trigger counter (0x" << hex(overlay.trigger_counter()) << ") do not match the "
       << "least significant 12 bits of the event number "
       << "(0x" << hex(n) << ").";
  printLine(line);
  return false;
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::TarnEventCheck)
