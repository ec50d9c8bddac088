// Whether a monitor can use a fragment, and why not: the checks every monitor
// runs before it lays an overlay on a digitizer (V1720/V1724) or trigger
// (V1495) fragment or reads its metadata, and SkipLog, which writes one log
// line per run and kind of fault for the fragments a monitor skips. A damaged
// fragment never ends a monitoring job; the monitor skips it and goes on.
// Header-only so that every monitor plug-in shares one copy.
#ifndef tarndaq_online_ArtModules_FragmentUse_hh
#define tarndaq_online_ArtModules_FragmentUse_hh

#include "artdaq-core/Data/Fragment.hh"
#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/DAQ/FragmentCheck.hh"
#include "tarndaq/DAQ/V1495Fragment.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace tarn {

// The kinds of fault that make a monitor skip a fragment.
enum class FragmentFault {
  none,
  header,            // the digitizer header does not fit the payload
  no_channels,       // no channel is enabled in the channel mask
  no_samples,        // fewer samples than enabled channels
  sample_count,      // another sample count than the event's first board
  no_metadata,       // the monitor needs the digitizer record and there is none
  short_metadata,    // metadata shorter than the digitizer record
  trigger_payload,   // the payload is shorter than the trigger record
  trigger_metadata,  // trigger metadata missing where needed, or shorter than its record
};

// The verdict on one fragment: usable, or the fault and what exactly is wrong.
struct FragmentUse {
  FragmentFault fault = FragmentFault::none;
  std::string why;

  bool usable() const { return fault == FragmentFault::none; }
};

// What a monitor reads of a digitizer fragment besides its header.
struct DigitizerNeeds {
  bool channels;  // per-channel sample blocks
  bool metadata;  // the digitizer record (record length, trigger position, rate)
};

// Whether f can be read as a digitizer fragment with what `needs` says. Any
// metadata it carries must be a whole digitizer record, since a fragment
// whose record is cut short is not what a board reader writes. When this
// says usable, V172xFragment(f) stays inside f and, if f has metadata,
// f.metadata<V172xFragment::metadata>() does not throw. Throws nothing.
inline FragmentUse digitizerUse(artdaq::Fragment const& f, DigitizerNeeds needs) {
  std::string header = v172xFragmentProblem(f, false);
  if (!header.empty()) return {FragmentFault::header, std::move(header)};
  std::ostringstream why;
  if (f.hasMetadata() && f.sizeBytesMetadata() < sizeof(V172xFragment::metadata)) {
    why << "metadata of " << f.sizeBytesMetadata() << " bytes is shorter than the "
        << sizeof(V172xFragment::metadata) << "-byte digitizer record";
    return {FragmentFault::short_metadata, why.str()};
  }
  if (needs.metadata && !f.hasMetadata())
    return {FragmentFault::no_metadata,
            "no metadata (record length, trigger position, sampling rate)"};
  if (!needs.channels) return {};
  V172xFragment const overlay(f);
  if (overlay.channel_mask() == 0) return {FragmentFault::no_channels, "channel_mask is empty"};
  if (overlay.adc_values_for_channel() == 0) {
    why << overlay.total_adc_values() << " samples for " << overlay.enabled_channels()
        << " enabled channels";
    return {FragmentFault::no_samples, why.str()};
  }
  return {};
}

// Whether f can be read as a V1495 trigger fragment; with need_metadata its
// readout record must be there too. Metadata it carries must be a whole
// record. When usable, V1495Fragment(f) stays inside f and, if f has
// metadata, f.metadata<V1495Fragment::metadata>() does not throw. Throws nothing.
inline FragmentUse triggerUse(artdaq::Fragment const& f, bool need_metadata) {
  std::string payload = v1495FragmentProblem(f);
  if (!payload.empty()) return {FragmentFault::trigger_payload, std::move(payload)};
  if (f.hasMetadata() && f.sizeBytesMetadata() < sizeof(V1495Fragment::metadata)) {
    std::ostringstream why;
    why << "metadata of " << f.sizeBytesMetadata() << " bytes is shorter than the "
        << sizeof(V1495Fragment::metadata) << "-byte trigger record";
    return {FragmentFault::trigger_metadata, why.str()};
  }
  if (need_metadata && !f.hasMetadata())
    return {FragmentFault::trigger_metadata, "no metadata (readout time)"};
  return {};
}

// The log of the fragments a monitor skipped: the first fragment of each kind
// of fault in a run gets an error line under the monitor's category, later
// ones of that kind are skipped silently until the next run.
class SkipLog {
 public:
  explicit SkipLog(std::string category) : category_(std::move(category)) {}

  // Forgets what was logged, so that the new run reports its faults again.
  void newRun() { reported_.clear(); }

  // Records that f (of product instance `instance`) was skipped for u's
  // fault, logging it when it is the run's first of that kind. Throws nothing
  // of its own.
  void skipped(artdaq::Fragment const& f, std::string const& instance, FragmentUse const& u) {
    if (!reported_.insert(u.fault).second) return;
    mf::LogError(category_)
        << instance << " fragment " << f.fragmentID() << " (sequence ID " << f.sequenceID()
        << ") skipped: " << u.why
        << "; further fragments with this fault are skipped without a line until the run ends";
  }

 private:
  std::string category_;
  std::set<FragmentFault> reported_;
};

}  // namespace tarn

#endif
