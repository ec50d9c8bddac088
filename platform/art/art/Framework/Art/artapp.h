// The art program: reads a job configuration, applies the command-line
// settings to it and runs the job (art::EventProcessor).
//
//   art -c job.fcl [-s file]... [-o file] [-n N] [--nskip N] [-T file]
//       [--process-name NAME] [--debug-config file]
//   art --browse file.root [--browse file.root]...
//
// Options and what they change in the configuration:
//   -c, --config FILE      the configuration file: used as given when it
//                          exists, else looked up on FHICL_FILE_PATH
//   -s, --source FILE      (repeatable) source.fileNames; adds a source of
//                          type RootInput when the configuration has none
//   -o, --output FILE      fileName of the one output module; adds an output
//                          module "out" of type RootOutput when there is none
//   -n, --nevts N          source.maxEvents (-1: all)
//       --nskip N          source.skipEvents
//   -T, --TFileName FILE   services.TFileService.fileName
//       --process-name P   process_name
//       --debug-config F   writes the processed configuration (includes,
//                          prolog references and the settings above
//                          resolved) to F as FHiCL and exits; "-" writes to
//                          the standard output. F is always written with
//                          mode 0600 (owner only; it may hold passwords of
//                          included files), replacing a file of that name
// No file the job writes (-o, -T, --debug-config, any output's fileName) may
// be one of its inputs (-s): such a job is refused, status 1, before
// anything is opened for writing (art/Framework/EventProcessor/JobFiles.h).
//       --browse FILE      (repeatable; no -c) runs no job: starts the live
//                          display, serves FILE in its file browser (JSROOT's
//                          hierarchy browser, page /browse; the address is
//                          printed as "browse: URL") and waits for the page's
//                          Quit (status 0) or Ctrl-C (130). A missing or
//                          unreadable file, batch mode or a display that
//                          cannot start: status 1
//   -h, --help             the usage text, exit status 0
//
// Exit status: 0 on success; 1 when the configuration or the job fails (one
// message on the error stream: "art: <category>: <what and where>"); 2 on a
// bad command line; 130 when an interrupt (SIGINT, Ctrl-C; handled by the
// program, see art/Framework/EventProcessor/StopRequest.h) stopped the job,
// which still closed its files as at a normal end.
#ifndef art_Framework_Art_artapp_h
#define art_Framework_Art_artapp_h

#include <iosfwd>

namespace art {

// Runs the program; out gets the help text and "--debug-config -", err the
// summary and error messages.
int artapp(int argc, char const* const* argv, std::ostream& out, std::ostream& err);

}  // namespace art

#endif
