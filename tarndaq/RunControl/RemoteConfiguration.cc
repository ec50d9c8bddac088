#include "tarndaq/RunControl/RemoteConfiguration.hh"

#include "cetlib/exception.h"

#include <cstddef>

namespace tarn {

namespace {

// True when the line starting at `begin` holds an #include directive: the
// word "#include" after nothing but blanks.
bool isIncludeLine(std::string const& text, std::size_t begin) {
  std::size_t const first = text.find_first_not_of(" \t\r\f\v", begin);
  return first != std::string::npos && text.compare(first, 8, "#include") == 0;
}

}  // namespace

fhicl::ParameterSet parseRemoteConfiguration(std::string const& text) {
  std::size_t line = 1;
  for (std::size_t begin = 0; begin < text.size(); ++line) {
    if (isIncludeLine(text, begin)) {
      throw cet::exception("RemoteConfiguration")
          << "line " << line
          << " of the configuration: #include is not allowed in a configuration sent over run"
             " control; send the complete document";
    }
    std::size_t const end = text.find('\n', begin);
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return fhicl::ParameterSet::make(text);
}

}  // namespace tarn
