/*
 * Turns the argument vector into a CommandLine and later writes its values into the job's
 * parameter set. One option table serves both the parsing and the usage text. A job option that
 * was not given stays an empty optional, an empty list or false, and applyTo then leaves the
 * matching setting as the configuration has it. parse judges the arguments alone; a clash that
 * depends on the configuration, -o with several outputs, shows up only in applyTo.
 */
#include "art/Framework/Art/CommandLine.h"

#include "cetlib/exception.h"

#include <boost/program_options.hpp>

#include <sstream>

namespace po = boost::program_options;

namespace art {
namespace {

po::options_description describeOptions() {
  po::options_description d("Options");
  // clang-format off
  d.add_options()
    ("config,c", po::value<std::string>(), "job configuration file")
    ("source,s", po::value<std::vector<std::string>>(), "input file (repeatable): source.fileNames")
    ("output,o", po::value<std::string>(), "output file of the output module")
    ("nevts,n", po::value<std::int64_t>(), "events to process (-1: all): source.maxEvents")
    ("nskip", po::value<std::int64_t>(), "events to skip first: source.skipEvents")
    ("TFileName,T", po::value<std::string>(), "histogram file: services.TFileService.fileName")
    ("process-name", po::value<std::string>(), "process_name")
    ("debug-config", po::value<std::string>(),
     "write the processed configuration to this file (\"-\": standard output) and exit")
    ("strict-config",
     "stop the job when a module or service leaves a setting unread: services.scheduler.strictConfig")
    ("browse", po::value<std::vector<std::string>>(),
     "(repeatable) show this histogram file in the display's file browser and wait for Quit; runs no job")
    ("help,h", "print this text and exit");
  // clang-format on
  return d;
}

// T must be exactly the type declared for key in describeOptions, std::int64_t for nevts for
// example: as<T> does not convert, and a mismatch throws boost::bad_any_cast, not the
// cet::exception that parse promises.
template <class T>
std::optional<T> optional(po::variables_map const& vm, char const* key) {
  if (!vm.count(key)) return std::nullopt;
  return vm[key].as<T>();
}

}  // namespace

std::string CommandLine::usage() {
  std::ostringstream os;
  os << "Usage: art -c <config.fcl> [options]\n"
     << "       art --browse <file.root> [--browse <file.root>]...\n"
     << "Runs the job described by the configuration, or (--browse) shows histogram files\n"
     << "in the live display's file browser until its Quit.\n\n"
     << describeOptions();
  return os.str();
}

CommandLine CommandLine::parse(int argc, char const* const* argv) {
  po::variables_map vm;
  try {
    po::store(po::command_line_parser(argc, argv).options(describeOptions()).run(), vm);
    po::notify(vm);
  } catch (po::error const& e) {
    throw cet::exception("CommandLine") << e.what();
  }
  CommandLine c;
  c.help = vm.count("help") != 0;
  // Returns before the check for -c, so 'art -h' needs no configuration; an unknown option beside
  // it has already thrown above.
  if (c.help) return c;
  if (vm.count("browse")) {
    c.browse = vm["browse"].as<std::vector<std::string>>();
    if (vm.count("config"))
      throw cet::exception("CommandLine") << "--browse runs no job: give it without -c";
    return c;
  }
  if (!vm.count("config")) throw cet::exception("CommandLine") << "no configuration given (-c)";
  c.config = vm["config"].as<std::string>();
  if (vm.count("source")) c.sources = vm["source"].as<std::vector<std::string>>();
  c.output = optional<std::string>(vm, "output");
  c.nevts = optional<std::int64_t>(vm, "nevts");
  c.nskip = optional<std::int64_t>(vm, "nskip");
  c.tfileName = optional<std::string>(vm, "TFileName");
  c.processName = optional<std::string>(vm, "process-name");
  c.debugConfig = optional<std::string>(vm, "debug-config");
  c.strictConfig = vm.count("strict-config") != 0;
  // The optional is tested before it is read; -1 and 0 pass, -2 throws.
  if (c.nevts && *c.nevts < -1)
    throw cet::exception("CommandLine") << "--nevts must be -1 (all) or a count, not " << *c.nevts;
  if (c.nskip && *c.nskip < 0)
    throw cet::exception("CommandLine") << "--nskip must not be negative";
  return c;
}

void CommandLine::applyTo(fhicl::ParameterSet& job) const {
  if (processName) job.put_or_replace("process_name", *processName);
  if (!sources.empty()) {
    // Has to come before maxEvents and skipEvents are put: they create a source table too, and
    // has_key would then find it and add no module_type. Without a source in the job, '-s a.root'
    // gives module_type RootInput and fileNames [a.root]; an existing source keeps its type.
    if (!job.has_key("source")) job.put("source.module_type", std::string(kDefaultInputType));
    job.put_or_replace("source.fileNames", sources);
  }
  if (nevts) job.put_or_replace("source.maxEvents", *nevts);
  if (nskip) job.put_or_replace("source.skipEvents", *nskip);
  if (strictConfig) job.put_or_replace("services.scheduler.strictConfig", true);
  if (tfileName) job.put_or_replace("services.TFileService.fileName", *tfileName);
  if (output) {
    std::vector<std::string> outs;
    // The settings above are already in job when the check below throws, so a caller that catches
    // it holds a partly changed configuration.
    if (job.has_key("outputs")) outs = job.get<fhicl::ParameterSet>("outputs").get_pset_names();
    if (outs.size() > 1)
      throw cet::exception("Configuration") << "-o names one output file but the configuration has "
                                            << outs.size() << " output modules";
    if (outs.empty()) {
      job.put("outputs.out.module_type", std::string(kDefaultOutputType));
      // With the new name in the list, the last put serves both cases: '-o x.root' sets
      // outputs.out.fileName here, or outputs.a.fileName when the job's one output is called a.
      outs.push_back("out");
    }
    job.put_or_replace("outputs." + outs.front() + ".fileName", *output);
  }
}

}  // namespace art
