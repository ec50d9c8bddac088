/*
 * Checks all named files first, so that a bad name throws before a TApplication exists, then hands
 * them to the display's file browser and prints its address. After that the calling thread
 * alternates ROOT's event processing with short sleeps until a quit or a stop request ends the
 * loop.
 */
#include "art/Framework/Art/BrowseFiles.h"

#include "art/Framework/EventProcessor/StopRequest.h"

#include "DisplayFiles.h"
#include "TApplication.h"
#include "TROOT.h"
#include "TSystem.h"
#include "cetlib/exception.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>

namespace art {
namespace {

// How often the wait looks for the page's Quit and for an interrupt.
constexpr unsigned kWaitStepMs = 50;

// Refuses a file that cannot be served; true when it starts as a ROOT file.
bool checkFile(std::string const& file) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0)
    throw cet::exception("FileOpenError")
        << "--browse: cannot open '" << file << "': " << std::strerror(errno);
  // Tested before the open, because opening a FIFO for reading would block until some process
  // opened it for writing.
  if (!S_ISREG(st.st_mode))
    throw cet::exception("FileOpenError") << "--browse: '" << file << "' is not a regular file";
  std::ifstream in(file, std::ios::binary);
  if (!in) throw cet::exception("FileOpenError") << "--browse: cannot read '" << file << "'";
  char magic[4] = {};
  in.read(magic, sizeof magic);
  // A file shorter than four bytes leaves gcount below 4 and counts as another format, not as an
  // error.
  return in.gcount() == 4 && std::memcmp(magic, "root", 4) == 0;
}

}  // namespace

int browseFiles(std::vector<std::string> const& files, std::ostream& out, std::ostream& err) {
  for (auto const& file : files) {
    if (!checkFile(file))
      err << "art: warning: '" << file
          << "' is not in ROOT's file format; the file browser lists it but cannot open it\n";
  }
  if (gROOT->IsBatch())
    throw cet::exception("Display")
        << "--browse needs the display, but batch mode is set (TARNDAQ_BATCH)";
  TApplication app("art", nullptr, nullptr);
  if (*app.DisplayError() != '\0')
    throw cet::exception("Display") << "--browse cannot start the display: " << app.DisplayError();
  for (auto const& file : files) tarn::rootlayer::browseFile(file);
  // endl flushes, so a program reading this through a pipe gets the address before the wait
  // begins.
  out << "browse: " << tarn::rootlayer::fileBrowserAddress() << std::endl;
  while (!gSystem->ProcessEvents()) {
    if (stopRequested()) return kInterruptedStatus;
    gSystem->Sleep(kWaitStepMs);
  }
  return 0;
}

}  // namespace art
