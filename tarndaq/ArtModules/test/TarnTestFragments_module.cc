// TarnTestFragments: a test producer that puts hand-made fragment vectors,
// described in FHiCL, into the events, so that tests can give modules exactly
// the bytes they need (consistent, corrupt or truncated fragments). Its module
// label is the label the products are found under (e.g. "daq").
//
// Configuration:
//   products: [ {                 one entry per product; for each event the
//                                 first entry of an instance whose "events"
//                                 match is put
//     instance: "V1720"           product instance name (required)
//     events: [1, 3]              events that get the product (default: all)
//     fragments: [ {              the fragments, in order (default: none)
//       sequence_id: 7            (default: the event number)
//       fragment_id: 3            (default 0)
//       type: 3                   artdaq fragment type (default 0)
//       words: [0x100003EB, ...]  32-bit payload words from the payload start
//       samples: [3600, 3601]     16-bit values appended after the words
//       repeat_samples: 1         how many times "samples" is appended
//       v172x_metadata: { serial_number roc_firmware amc_firmware (strings,
//                         at most 6 bytes) v17xx_model sample_bits
//                         sample_rate_MHz record_length post_trigger }
//       v1495_metadata: { tv_sec tv_usec serial firmware_version threshold }
//     } ]
//   } ]
// The payload is padded with zero bytes to whole 64-bit words. Missing
// metadata fields are 0.
#include "art/Framework/Core/EDProducer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "artdaq-core/Data/Fragment.hh"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "tarndaq/DAQ/V1495Fragment.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tarn {

namespace {

using Fragments = std::vector<artdaq::Fragment>;

// Copies text into a fixed field of n bytes, zero-filled.
template <std::size_t N>
void copyText(std::string const& text, char (&field)[N], std::string const& key) {
  if (text.size() > N)
    throw cet::exception("Configuration") << key << " holds more than " << N << " bytes";
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size());
}

V172xFragment::metadata digitizerMetadata(fhicl::ParameterSet const& p) {
  V172xFragment::metadata md{};
  md.serial_number = p.get<uint32_t>("serial_number", 0);
  copyText(p.get<std::string>("roc_firmware", ""), md.roc_firmware, "roc_firmware");
  copyText(p.get<std::string>("amc_firmware", ""), md.amc_firmware, "amc_firmware");
  md.v17xx_model = p.get<uint8_t>("v17xx_model", 0);
  md.sample_bits = p.get<uint8_t>("sample_bits", 0);
  md.sample_rate_MHz = p.get<uint16_t>("sample_rate_MHz", 0);
  md.record_length = p.get<uint32_t>("record_length", 0);
  md.post_trigger = p.get<uint16_t>("post_trigger", 0);
  return md;
}

V1495Fragment::metadata triggerMetadata(fhicl::ParameterSet const& p) {
  V1495Fragment::metadata md{};
  md.trigger_time.tv_sec = p.get<int64_t>("tv_sec", 0);
  md.trigger_time.tv_usec = p.get<int64_t>("tv_usec", 0);
  md.serial = p.get<uint16_t>("serial", 0);
  md.firmware_version = p.get<uint8_t>("firmware_version", 0);
  md.threshold = p.get<int8_t>("threshold", 0);
  return md;
}

// The payload bytes of one fragment description: the 32-bit words, then the
// samples, padded to whole 64-bit words.
std::vector<artdaq::Fragment::RawDataType> payload(fhicl::ParameterSet const& p) {
  auto const words = p.get<std::vector<uint32_t>>("words", {});
  auto const samples = p.get<std::vector<uint16_t>>("samples", {});
  auto const repeat = p.get<std::size_t>("repeat_samples", 1);
  std::vector<unsigned char> bytes(words.size() * 4);
  if (!words.empty()) std::memcpy(bytes.data(), words.data(), bytes.size());
  for (std::size_t r = 0; r < repeat; ++r) {
    std::size_t const at = bytes.size();
    bytes.resize(at + samples.size() * 2);
    if (!samples.empty()) std::memcpy(bytes.data() + at, samples.data(), samples.size() * 2);
  }
  std::vector<artdaq::Fragment::RawDataType> out((bytes.size() + 7) / 8, 0);
  if (!bytes.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

// One fragment as described, numbered with the event when no sequence ID is
// given.
artdaq::Fragment makeFragment(fhicl::ParameterSet const& p, uint32_t event) {
  auto const data = payload(p);
  artdaq::Fragment f(data.size(), p.get<uint64_t>("sequence_id", event),
                     p.get<uint16_t>("fragment_id", 0), p.get<uint8_t>("type", 0));
  fhicl::ParameterSet md;
  if (p.get_if_present("v172x_metadata", md)) f.setMetadata(digitizerMetadata(md));
  if (p.get_if_present("v1495_metadata", md)) f.setMetadata(triggerMetadata(md));
  if (!data.empty()) std::copy(data.begin(), data.end(), f.dataBegin());
  return f;
}

struct ProductSpec {
  std::string instance;
  std::set<uint32_t> events;  // empty: every event
  std::vector<fhicl::ParameterSet> fragments;

  bool wanted(uint32_t event) const { return events.empty() || events.count(event) != 0; }
};

}  // namespace

class TarnTestFragments : public art::EDProducer {
 public:
  // Reads "products" and declares one product per distinct instance.
  explicit TarnTestFragments(fhicl::ParameterSet const& ps) {
    std::set<std::string> declared;
    for (auto const& p : ps.get<std::vector<fhicl::ParameterSet>>("products", {})) {
      ProductSpec spec;
      spec.instance = p.get<std::string>("instance");
      for (auto e : p.get<std::vector<uint32_t>>("events", {})) spec.events.insert(e);
      spec.fragments = p.get<std::vector<fhicl::ParameterSet>>("fragments", {});
      if (declared.insert(spec.instance).second) produces<Fragments>(spec.instance);
      specs_.push_back(std::move(spec));
    }
  }

  // Puts, per instance, the first product whose events match this event.
  void produce(art::Event& e) override {
    std::set<std::string> done;
    for (auto const& spec : specs_) {
      if (!spec.wanted(e.event()) || done.count(spec.instance) != 0) continue;
      auto frags = std::make_unique<Fragments>();
      for (auto const& f : spec.fragments) frags->push_back(makeFragment(f, e.event()));
      e.put(std::move(frags), spec.instance);
      done.insert(spec.instance);
    }
  }

 private:
  std::vector<ProductSpec> specs_;
};

}  // namespace tarn

DEFINE_ART_MODULE(tarn::TarnTestFragments)
