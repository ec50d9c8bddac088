// parseRemoteConfiguration: reads a FHiCL document that arrived from outside
// the process (a run-control call). Such a document must be complete in
// itself: it may not use #include, so that a caller cannot make the process
// open files of its choosing.
#ifndef tarndaq_RunControl_RemoteConfiguration_hh
#define tarndaq_RunControl_RemoteConfiguration_hh

#include "fhiclcpp/ParameterSet.h"

#include <string>

namespace tarn {

// The parameter set defined by `text`. Throws cet::exception
// "RemoteConfiguration" naming the line when a line holds an #include
// directive, and fhicl::exception when the document is not valid FHiCL.
fhicl::ParameterSet parseRemoteConfiguration(std::string const& text);

}  // namespace tarn

#endif
