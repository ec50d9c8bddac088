// takeLinkControl: what the event builders and the aggregators do alike
// with the control messages of a run's credit link: an end of data marks
// its sender as done with the run; a message of an earlier run is dropped
// (one log line per run). Returns true when m was one of them.
#ifndef tarndaq_DaqApps_LinkControl_hh
#define tarndaq_DaqApps_LinkControl_hh

#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/MpiLink/CreditReceiver.hh"

#include <set>

namespace tarn {

inline bool takeLinkControl(transport::LinkMessage const& m, transport::CreditReceiver const& r,
                            std::set<int>& ended, char const* category, int rank,
                            char const* what) {
  if (m.kind == transport::LinkMessage::Kind::EndOfData) {
    ended.insert(m.source);
    return true;
  }
  if (m.kind != transport::LinkMessage::Kind::Stale) return false;
  if (r.stale() == 1)
    mf::LogWarning(category) << "rank " << rank << ": dropping " << what
                             << " of an earlier run from rank " << m.source;
  return true;
}

}  // namespace tarn

#endif
