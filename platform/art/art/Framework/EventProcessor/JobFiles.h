// art::JobFiles: the files a job reads and writes, as its configuration
// names them, and the check that it writes none of them over another:
//   inputs:  source.fileNames (the art program's -s)
//   outputs: the fileName of each output module on a path in use (-o),
//            read as a file name pattern (FileNamePattern.h) when it is one,
//            and services.TFileService.fileName (-T)
// The framework checks them when it builds the job, before any service,
// source or module is made, so nothing has been opened for writing when a
// job is refused; the art program checks its --debug-config file the same
// way before writing it.
//
// Two names are the same file when both exist and have the same device and
// inode (one name, another spelling, a symbolic or a hard link), or, where
// one does not exist, when they resolve to the same path. For an output
// name with fields, every name the pattern can give is checked: the fields
// stand in the file's own name only, so those names are the files of one
// directory whose names fit the pattern; the existing ones are compared by
// device and inode with the inputs, and an input that does not exist is
// compared by directory and name. Files that appear or are linked after the
// job has started are not seen.
#ifndef art_Framework_EventProcessor_JobFiles_h
#define art_Framework_EventProcessor_JobFiles_h

#include "fhiclcpp/ParameterSet.h"

#include <string>
#include <vector>

namespace art {

struct ScheduleConfig;

struct JobFile {
  std::string name;   // as configured
  std::string key;    // where: "source.fileNames[0]", "outputs.out.fileName", ...
  bool mayBePattern;  // an output module's name, which may have fields
};

struct JobFiles {
  std::vector<JobFile> inputs;
  std::vector<JobFile> outputs;

  // Reads the names from the job's configuration; outputs only of the
  // modules in schedule (those that will be made). Throws fhicl::exception
  // when one of these keys holds a value of another type.
  static JobFiles read(fhicl::ParameterSet const& job, ScheduleConfig const& schedule);
  // The inputs alone (for a file the program itself writes, such as
  // --debug-config's). Throws fhicl::exception as read().
  static std::vector<JobFile> readInputs(fhicl::ParameterSet const& job);
};

// Throws cet::exception "Configuration", naming both files and their keys,
// when an output is an input, or a name pattern of an output can give the
// name of an input (the job would write over its own input and lose it), or
// when two outputs without fields name the same file.
void checkJobFiles(JobFiles const& files);

}  // namespace art

#endif
