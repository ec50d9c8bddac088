// TarnTriggerTypeFilter: passes the events whose trigger type, from the
// V1495 trigger fragment ("daq", "V1495"), is one of a configured list, so
// that a monitor put behind it (SelectEvents of its path) sees only those
// triggers: for example the power spectrum only random triggers, which carry
// no pulses.
//
// Keys:
//   trigger_types  (strings, required)  names among laser, external, pulser,
//                                       random, tpc, veto_ls, veto_cw; not empty
// An event without the trigger product, with other than one trigger fragment,
// or whose fragment is shorter than the trigger record is rejected (a
// malformed fragment with one log line per run). A name that is not a trigger
// type, or an empty list, is refused at construction with cet::exception
// "Configuration".
#include "art/Framework/Core/EDFilter.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "art/Framework/Principal/Run.h"
#include "artdaq-core/Data/Fragment.hh"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "tarndaq/DAQ/V1495Fragment.hh"
#include "tarndaq/online/ArtModules/FragmentUse.hh"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarn {

namespace {

using TriggerType = V1495Fragment::trigger_types;

std::pair<char const*, TriggerType> const kNames[] = {
    {"laser", V1495Fragment::laser},    {"external", V1495Fragment::external},
    {"pulser", V1495Fragment::pulser},  {"random", V1495Fragment::random},
    {"tpc", V1495Fragment::tpc},        {"veto_ls", V1495Fragment::veto_ls},
    {"veto_cw", V1495Fragment::veto_cw}};

// The trigger types named in the configuration; refuses unknown names and an empty list.
std::set<TriggerType> readTypes(fhicl::ParameterSet const& ps) {
  auto const names = ps.get<std::vector<std::string>>("trigger_types");
  std::string const label = ps.get<std::string>("module_label", "");
  if (names.empty())
    throw cet::exception("Configuration") << "TarnTriggerTypeFilter " << label
                                          << ": \"trigger_types\" is empty, so no event could pass";
  std::set<TriggerType> types;
  for (std::string const& name : names) {
    bool known = false;
    for (auto const& [n, type] : kNames)
      if (name == n) types.insert(type), known = true;
    if (!known)
      throw cet::exception("Configuration")
          << "TarnTriggerTypeFilter " << label << ": \"trigger_types\" names \"" << name
          << "\", which is not one of laser, external, pulser, random, tpc, veto_ls, veto_cw";
  }
  return types;
}

}  // namespace

class TarnTriggerTypeFilter : public art::EDFilter {
 public:
  // Reads "trigger_types"; throws cet::exception "Configuration" for an empty
  // list or an unknown name (and the parameter set's error without the key).
  explicit TarnTriggerTypeFilter(fhicl::ParameterSet const& ps) : types_(readTypes(ps)) {}

  // Forgets the faults logged in the last run.
  void beginRun(art::Run&) override { skips_.newRun(); }

  // True when the event's single, whole trigger fragment has one of the types.
  bool filter(art::Event& e) override {
    art::Handle<std::vector<artdaq::Fragment>> trigger;
    if (!e.getByLabel("daq", "V1495", trigger) || !trigger.isValid() || trigger->size() != 1)
      return false;
    artdaq::Fragment const& f = trigger->front();
    FragmentUse const use = triggerUse(f, false);
    if (!use.usable()) {
      skips_.skipped(f, "V1495", use);
      return false;
    }
    return types_.count(V1495Fragment(f).trigger_type()) != 0;
  }

 private:
  std::set<TriggerType> types_;
  SkipLog skips_{"TarnTriggerTypeFilter"};
};

}  // namespace tarn

DEFINE_ART_MODULE(tarn::TarnTriggerTypeFilter)
