/*
 * Collects the input and output names from the configuration and refuses a job in which an output
 * would land on an input or on another output. JobFiles::read gathers the names with their keys,
 * and checkJobFiles turns each input into an Identity once and compares the outputs with them. An
 * output whose pattern has fields goes to checkPattern, which looks through its directory; other
 * outputs go to checkFixed and are then compared with each other. The files are only looked up,
 * not opened.
 */
#include "art/Framework/EventProcessor/JobFiles.h"

#include "art/Framework/Core/ScheduleConfig.h"
#include "art/Utilities/FileNamePattern.h"

#include "cetlib/exception.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace art {
namespace {

namespace fs = std::filesystem;

// What makes a name a file: its device and inode when it exists, else the
// path it resolves to.
struct Identity {
  // device and inode mean something only when this is true; resolved is filled in either case.
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  fs::path resolved;
};

Identity identify(fs::path const& name) {
  Identity id;
  struct stat st;
  // stat follows symbolic links, so a link gets the identity of its target.
  if (::stat(name.c_str(), &st) == 0) {
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
  }
  std::error_code ec;
  fs::path const absolute = fs::absolute(name, ec);
  // weakly_canonical resolves the part of the path that exists and tidies the rest, so a file not
  // yet written can be compared too: "data/../a.root" and "a.root" resolve alike when data is a
  // plain directory.
  id.resolved = ec ? name.lexically_normal() : fs::weakly_canonical(absolute, ec);
  if (ec) id.resolved = absolute.lexically_normal();
  return id;
}

// With only one of the two existing, there is no inode pair to compare and the resolved paths
// decide.
bool same(Identity const& a, Identity const& b) {
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return a.resolved == b.resolved;
}

// An input with its identity, worked out once and reused for every output.
struct Input {
  JobFile file;
  Identity id;
};

// output is the start of the sentence and has to read on into "is the input file"; this is why
// checkPattern passes a text ending in "which".
[[noreturn]] void refuse(std::string const& output, Input const& in) {
  throw cet::exception("Configuration")
      << output << " is the input file '" << in.file.name << "' (" << in.file.key
      << "): the job would write over its own input and lose it; give the output another name";
}

std::string describe(JobFile const& f) {
  return "the output file '" + f.name + "' (" + f.key + ")";
}

// An output name without fields: one file.
void checkFixed(JobFile const& out, std::vector<Input> const& inputs) {
  Identity const id = identify(out.name);
  for (Input const& in : inputs)
    if (same(id, in.id)) refuse(describe(out), in);
}

// An output name with fields: every file of its directory whose name fits
// the pattern, and every input that would be such a file.
void checkPattern(JobFile const& out, FileNamePattern const& pattern,
                  std::vector<Input> const& inputs) {
  // A pattern without a directory writes to the current one, and an empty path could not be listed
  // below.
  fs::path const dir = pattern.directory().empty() ? fs::path(".") : fs::path(pattern.directory());
  Identity const dirId = identify(dir);
  auto refuseName = [&](std::string const& name, Input const& in) {
    refuse("the output file name pattern '" + out.name + "' (" + out.key + ") gives the name '" +
               (fs::path(pattern.directory()) / name).string() + "', which",
           in);
  };
  // Inputs that do not exist cannot turn up in the directory listing, so they are compared by
  // directory and name. Those that exist are left to the loop below.
  for (Input const& in : inputs)
    if (!in.id.exists && in.id.resolved.parent_path() == dirId.resolved &&
        pattern.couldName(in.id.resolved.filename().string()))
      refuseName(in.id.resolved.filename().string(), in);
  std::error_code ec;
  // A directory that does not exist yet sets ec and yields no entries, so the loop is simply not
  // entered.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string const name = it->path().filename().string();
    if (!pattern.couldName(name)) continue;
    // Compared by identity and not by name, to catch links: if b.root here fits the pattern and is
    // a hard link to the input in/a.root, the job is refused although "a.root" may not fit.
    Identity const id = identify(it->path());
    for (Input const& in : inputs)
      if (in.id.exists && same(id, in.id)) refuseName(name, in);
  }
}

// Gives nothing for a name that is to be taken literally: one that may not be a pattern, or one
// that FileNamePattern rejects.
std::optional<FileNamePattern> patternOf(JobFile const& f) {
  if (!f.mayBePattern) return std::nullopt;
  try {
    return FileNamePattern(f.name, f.key);
  } catch (cet::exception const&) {
    // Not a valid pattern: the module that reads it reports that; here it
    // is the name of one file.
  }
  return std::nullopt;
}

// Takes names without fields only. Each pair is compared once, and the message names the later
// output first, as the one that collides.
void checkOutputsDiffer(std::vector<JobFile> const& fixed) {
  std::vector<Identity> ids;
  for (JobFile const& f : fixed) ids.push_back(identify(f.name));
  for (std::size_t i = 0; i < fixed.size(); ++i)
    for (std::size_t j = i + 1; j < fixed.size(); ++j)
      if (same(ids[i], ids[j]))
        throw cet::exception("Configuration")
            << describe(fixed[j]) << " is " << describe(fixed[i])
            << ": two outputs of the job would write one file; give them different names";
}

}  // namespace

// Gives an empty list when there is no source table or no fileNames in it. The index in the key
// counts from 0, so the second file is "source.fileNames[1]".
std::vector<JobFile> JobFiles::readInputs(fhicl::ParameterSet const& job) {
  std::vector<JobFile> inputs;
  fhicl::ParameterSet source;
  if (job.get_if_present("source", source) && source.has_key("fileNames")) {
    auto const names = source.get<std::vector<std::string>>("fileNames");
    for (std::size_t i = 0; i < names.size(); ++i)
      inputs.push_back(JobFile{names[i], "source.fileNames[" + std::to_string(i) + "]", false});
  }
  return inputs;
}

// An output module without a fileName adds nothing. TFileService's name is marked as no pattern,
// so a "%" in it is taken literally.
JobFiles JobFiles::read(fhicl::ParameterSet const& job, ScheduleConfig const& schedule) {
  JobFiles files;
  files.inputs = readInputs(job);
  for (ModuleConfig const& m : schedule.modules)
    if (m.table == "outputs" && m.pset.has_key("fileName"))
      files.outputs.push_back(
          JobFile{m.pset.get<std::string>("fileName"), "outputs." + m.label + ".fileName", true});
  fhicl::ParameterSet services;
  if (job.get_if_present("services", services) && services.has_key("TFileService.fileName"))
    files.outputs.push_back(JobFile{services.get<std::string>("TFileService.fileName"),
                                    "services.TFileService.fileName", false});
  return files;
}

void checkJobFiles(JobFiles const& files) {
  std::vector<Input> inputs;
  for (JobFile const& f : files.inputs) inputs.push_back(Input{f, identify(f.name)});
  std::vector<JobFile> fixed;
  for (JobFile const& out : files.outputs) {
    std::optional<FileNamePattern> const pattern = patternOf(out);
    // Fields mean many possible names, so such an output is checked against the inputs only and
    // left out of the comparison between outputs.
    if (pattern && !pattern->fixed()) {
      checkPattern(out, *pattern, inputs);
      continue;
    }
    checkFixed(out, inputs);
    fixed.push_back(out);
    // A name with "%%" is written with "%" by the modules that read patterns.
    if (pattern && pattern->name({}) != out.name) {
      // Both spellings are checked and kept: "a%%b.root" is checked as written above and as
      // "a%b.root" here.
      JobFile const named{pattern->name({}), out.key, false};
      checkFixed(named, inputs);
      fixed.push_back(named);
    }
  }
  // Runs after the loop, when every fixed name is known; a clash with an input is therefore
  // reported before one between two outputs.
  checkOutputsDiffer(fixed);
}

}  // namespace art
