// The check of a DAQ process's init document: settings that the process never
// read are most often misspelt keys ("reader_credit" for "reader_credits"),
// which would otherwise leave a default in force without a word.
#ifndef tarndaq_DaqApps_DocumentCheck_hh
#define tarndaq_DaqApps_DocumentCheck_hh

#include "fhiclcpp/ParameterSet.h"

#include <string>

namespace tarn {

// Reports every member of pset (nested ones by their dotted paths) that was
// not read by the time of the call, with the nearest key that was, as a
// warning (category "Configuration") naming owner ("boardreader rank 1").
// The table "art" is left out: the art job it configures checks its own
// settings when it is made. With `strict_config: true` in the document the
// unread keys are an error instead. Call it after the document's settings
// have all been read. Throws cet::exception "Configuration" listing the keys
// when strict; type_mismatch if strict_config is not a boolean.
void checkDocumentRead(fhicl::ParameterSet const& pset, std::string const& owner);

}  // namespace tarn

#endif
