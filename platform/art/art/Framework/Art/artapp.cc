#include "art/Framework/Art/artapp.h"

#include "art/Framework/Art/CommandLine.h"
#include "art/Framework/EventProcessor/EventProcessor.h"
#include "art/Framework/EventProcessor/JobFiles.h"
#include "art/Utilities/ExceptionContext.h"

#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "messagefacility/MessageLogger/MessageLogger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>

namespace art {
namespace {

// The configuration file as given when it exists, else the name to look up
// on FHICL_FILE_PATH.
std::string configFileName(std::string const& name) {
  struct stat st;
  if (name.empty() || name[0] == '/' || stat(name.c_str(), &st) != 0) return name;
  std::string cwd(4096, '\0');
  if (getcwd(cwd.data(), cwd.size()) == nullptr) return name;
  return std::string(cwd.c_str()) + "/" + name;
}

void writeConfig(fhicl::ParameterSet const& job, std::string const& file, std::ostream& out) {
  std::string const text = job.to_indented_string();
  if (file == "-") {
    out << text;
    out.flush();
    return;
  }
  std::ofstream f(file);
  f << text;
  f.close();
  if (!f)
    throw cet::exception("FileOpenError")
        << "cannot write the configuration to '" << file << "' (--debug-config)";
}

int runJob(CommandLine const& cl, std::ostream& out, std::ostream& err) {
  fhicl::ParameterSet job = fhicl::ParameterSet::makeFromFile(configFileName(cl.config));
  cl.applyTo(job);
  if (cl.debugConfig) {
    if (*cl.debugConfig != "-")
      checkJobFiles(
          JobFiles{JobFiles::readInputs(job), {{*cl.debugConfig, "--debug-config", false}}});
    writeConfig(job, *cl.debugConfig, out);
    return 0;
  }
  EventProcessor ep(job, err);
  ep.run();
  return 0;
}

}  // namespace

int artapp(int argc, char const* const* argv, std::ostream& out, std::ostream& err) {
  mf::SetApplicationName("art");
  CommandLine cl;
  try {
    cl = CommandLine::parse(argc, argv);
  } catch (cet::exception const& e) {
    err << "art: " << e.explain_self() << "\n"
        << "Try 'art --help'.\n";
    return 2;
  }
  if (cl.help) {
    out << CommandLine::usage();
    return 0;
  }
  try {
    return runJob(cl, out, err);
  } catch (...) {
    err << "art: " << describeCurrentException() << "\n";
    err.flush();
    return 1;
  }
}

}  // namespace art
