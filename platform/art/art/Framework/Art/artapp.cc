#include "art/Framework/Art/artapp.h"

#include "art/Framework/Art/BrowseFiles.h"
#include "art/Framework/Art/CommandLine.h"
#include "art/Framework/Art/InstalledDefaults.h"
#include "art/Framework/EventProcessor/EventProcessor.h"
#include "art/Framework/EventProcessor/JobFiles.h"
#include "art/Framework/EventProcessor/StopRequest.h"
#include "art/Utilities/ExceptionContext.h"

#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "messagefacility/MessageLogger/MessageLogger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace art {
namespace {

// The configuration file as given when it exists, else the name to look up
// on FHICL_FILE_PATH.
std::string configFileName(std::string const& name) {
  struct stat st;
  // A relative name that exists becomes absolute, job.fcl in /work giving /work/job.fcl; otherwise
  // the name is returned unchanged.
  if (name.empty() || name[0] == '/' || stat(name.c_str(), &st) != 0) return name;
  std::string cwd(4096, '\0');
  if (getcwd(cwd.data(), cwd.size()) == nullptr) return name;
  // Going through c_str drops the unused rest of the 4096-character buffer.
  return std::string(cwd.c_str()) + "/" + name;
}

cet::exception writeError(std::string const& file, std::string const& why) {
  return cet::exception("FileOpenError")
         << "cannot write the configuration to '" << file << "' (--debug-config): " << why;
}

// The file name written in place of file: file itself when it does not exist,
// else what it names after links are followed, which must be a regular file.
std::string writtenName(std::string const& file) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return file;
  if (!S_ISREG(st.st_mode))
    throw writeError(file, "not a regular file ('-' writes to the standard output)");
  std::error_code ec;
  std::string const real = std::filesystem::canonical(file, ec).string();
  return ec ? file : real;
}

// Writes text to file readable and writable by its owner only (mode 0600,
// whatever the umask), always: the configuration may hold secrets of included
// files that nobody else may read (a database password). The text goes to a
// new file of that mode in the same folder, which then replaces file, so that
// a reader who had the old file open never sees the new text.
void writePrivateFile(std::string const& file, std::string const& text) {
  std::filesystem::path const target = writtenName(file);
  std::string tmp =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int const fd = mkstemp(tmp.data());
  if (fd < 0) throw writeError(file, std::strerror(errno));
  std::string why;
  if (fchmod(fd, S_IRUSR | S_IWUSR) != 0) why = std::strerror(errno);
  for (std::size_t done = 0; why.empty() && done < text.size();) {
    ssize_t const n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno != EINTR) why = std::strerror(errno);
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0 && why.empty()) why = std::strerror(errno);
  if (why.empty() && rename(tmp.c_str(), target.c_str()) != 0) why = std::strerror(errno);
  if (!why.empty()) {
    unlink(tmp.c_str());
    throw writeError(file, why);
  }
}

void writeConfig(fhicl::ParameterSet const& job, std::string const& file, std::ostream& out) {
  std::string const text = job.to_indented_string();
  if (file == "-") {
    out << text;
    out.flush();
    return;
  }
  writePrivateFile(file, text);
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
  return ep.interrupted() ? kInterruptedStatus : 0;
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
  applyInstalledDefaults(cl.config);
  try {
    if (!cl.browse.empty()) return browseFiles(cl.browse, out, err);
    return runJob(cl, out, err);
  } catch (...) {
    err << "art: " << describeCurrentException() << "\n";
    err.flush();
    return 1;
  }
}

}  // namespace art
