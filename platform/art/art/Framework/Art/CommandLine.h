// art::CommandLine: the art program's options, parsed, and their effect on
// the job configuration (see artapp.h for the list).
#ifndef art_Framework_Art_CommandLine_h
#define art_Framework_Art_CommandLine_h

#include "fhiclcpp/ParameterSet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace art {

// Source and output types added by -s and -o when the configuration has none.
constexpr char const kDefaultInputType[] = "RootInput";
constexpr char const kDefaultOutputType[] = "RootOutput";

struct CommandLine {
  bool help = false;
  std::string config;
  std::vector<std::string> sources;
  std::optional<std::string> output;
  std::optional<std::int64_t> nevts;
  std::optional<std::int64_t> nskip;
  std::optional<std::string> tfileName;
  std::optional<std::string> processName;
  std::optional<std::string> debugConfig;
  bool strictConfig = false;        // --strict-config: services.scheduler.strictConfig
  std::vector<std::string> browse;  // --browse FILE...: show files in the display, run no job

  // Parses the arguments; throws cet::exception "CommandLine" on unknown
  // options, missing or malformed values, a missing -c (unless -h or
  // --browse), or --browse given with -c.
  static CommandLine parse(int argc, char const* const* argv);
  // The usage text.
  static std::string usage();

  // Applies the options to the job configuration. Throws cet::exception
  // "Configuration" when -o is given and several output modules exist.
  void applyTo(fhicl::ParameterSet& job) const;
};

}  // namespace art

#endif
