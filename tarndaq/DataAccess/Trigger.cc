/*
 * Turns one raw trigger fragment into a TriggerData value by checking the payload, copying its
 * fields through a V1495Fragment view and adding the metadata when there is some.
 */
#include "tarndaq/DataAccess/Trigger.hh"

#include "cetlib/exception.h"
#include "tarndaq/DAQ/FragmentCheck.hh"
#include "tarndaq/DAQ/V1495Fragment.hh"

namespace tarn {
namespace data {
namespace {

TriggerMetadata copyMetadata(artdaq::Fragment const& f) {
  // The reference taken below reads the metadata bytes as a full record, so shorter metadata has
  // to be refused first. Longer metadata passes, and what follows the record is ignored.
  if (f.sizeBytesMetadata() < sizeof(V1495Fragment::metadata))
    throw cet::exception("BadFragment")
        << "V1495 fragment (sequence ID " << f.sequenceID() << ", fragment ID " << f.fragmentID()
        << "): metadata of " << f.sizeBytesMetadata() << " bytes is shorter than the "
        << sizeof(V1495Fragment::metadata) << "-byte record";
  V1495Fragment::metadata const& m = *f.metadata<V1495Fragment::metadata>();
  TriggerMetadata out;
  out.trigger_time_sec = m.trigger_time.tv_sec;
  out.trigger_time_usec = m.trigger_time.tv_usec;
  out.serial = m.serial;
  out.firmware_version = m.firmware_version;
  out.threshold = m.threshold;
  return out;
}

}  // namespace

TriggerData decodeTrigger(artdaq::Fragment const& f) {
  // Has to come before the view, whose accessors read the payload as a trigger record.
  checkV1495Fragment(f);
  V1495Fragment const v(f);
  TriggerData t;
  t.run_number = v.run_number();
  t.trigger_type = static_cast<uint32_t>(v.trigger_type());
  t.trigger_counter = v.trigger_counter();
  t.gps_coarse = v.gps_coarse();
  t.gps_fine = v.gps_fine();
  t.gps_pps = v.gps_pps();
  t.trigger_pattern = v.trigger_pattern();
  t.status_register = v.status_register();
  t.trigger_mask = v.trigger_mask();
  t.majority_setup = v.majority_setup();
  t.total_inhibit_time_us = v.total_inhibit_time_us();
  t.incremental_inhibit_time_20ns = v.incremental_inhibit_time_20ns();
  t.live_time_20ns = v.live_time_20ns();
  // Without metadata the optional stays empty, which tells it apart from a record of zeros.
  if (f.hasMetadata()) t.metadata = copyMetadata(f);
  return t;
}

}  // namespace data
}  // namespace tarn
