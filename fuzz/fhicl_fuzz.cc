// Fuzz target: the FHiCL parser, fhicl::ParameterSet::make on the input text.
// Holds: only fhicl::exception (categories "fhicl::...") escapes, and a set
// that was made prints (to_indented_string and to_string) as text that makes
// an equal set. #include lines are searched in an empty directory, so they
// fail to resolve; inputs that name a path with a slash in an #include line
// are passed over, so that the fuzzer cannot make the parser read the
// machine's files (/dev/zero would never end).
#include "fuzz/FuzzSupport.hh"

#include "fhiclcpp/ParameterSet.h"
#include "fhiclcpp/exception.h"

#include <cstdlib>

namespace {

bool includesAPath(std::string const& text) {
  for (std::size_t at = text.find("#include"); at != std::string::npos;
       at = text.find("#include", at + 1)) {
    std::size_t const end = text.find('\n', at);
    std::string const line = text.substr(at, end == std::string::npos ? end : end - at);
    if (line.find_first_of("/\\") != std::string::npos) return true;
  }
  return false;
}

void requireFhicl(cet::exception const& e) {
  if (e.category().rfind("fhicl::", 0) != 0)
    tarn::fuzz::fail("undocumented exception escaped: " + e.explain_self());
}

void requireReparses(fhicl::ParameterSet const& ps, std::string const& text, char const* form) {
  try {
    fhicl::ParameterSet const again = fhicl::ParameterSet::make(text);
    tarn::fuzz::require(again == ps,
                        std::string("the ") + form + " text makes another set:\n" + text);
  } catch (cet::exception const& e) {
    tarn::fuzz::fail(std::string("the ") + form + " text does not parse: " + e.explain_self() +
                     "\n" + text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("FHICL_FILE_PATH", tarn::fuzz::scratchDir().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string const text(reinterpret_cast<char const*>(data), size);
  if (includesAPath(text)) return 0;
  fhicl::ParameterSet ps;
  try {
    ps = fhicl::ParameterSet::make(text);
  } catch (cet::exception const& e) {
    requireFhicl(e);
    return 0;
  }
  requireReparses(ps, ps.to_indented_string(), "indented");
  requireReparses(ps, ps.to_string(), "one-line");
  return 0;
}
