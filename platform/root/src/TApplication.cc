/*
 * Starts and ends the interactive side of a program: it strips the options it knows from the
 * command line, takes hold of the shared Display unless in batch mode, and runs the event loop
 * through gSystem. Options are parsed first, because -b decides whether the display is started at
 * all. Run and Terminate share fIsRunning and fReturnFromRun to choose between leaving the loop
 * and ending the process.
 */
#include "TApplication.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Display.hh"
#include "Messages.hh"
#include "TROOT.h"
#include "TSystem.h"

TApplication* gApplication = nullptr;

TApplication::TApplication(const char* appClassName, Int_t* argc, char** argv, void*, Int_t)
    : fAppName(appClassName ? appClassName : "") {
  ParseOptions(argc, argv);
  // A second instance reports an error but is still built; gApplication stays with the first.
  if (gApplication != nullptr) {
    tarn::rootlayer::printError("TApplication::TApplication",
                                "only one instance of TApplication allowed");
  } else {
    gApplication = this;
  }
  if (gROOT->IsBatch()) return;
  tarn::rootlayer::Display& display = tarn::rootlayer::Display::instance();
  fHoldsDisplay = display.acquire();
  if (!fHoldsDisplay) fDisplayError = display.startError();
}

TApplication::~TApplication() {
  if (fHoldsDisplay) tarn::rootlayer::Display::instance().release();
  // Only the registered instance clears the pointer, so destroying a second one leaves the first
  // in place.
  if (gApplication == this) gApplication = nullptr;
}

void TApplication::SetDisplayStatus(std::map<std::string, std::string> const& fields) {
  tarn::rootlayer::Display& display = tarn::rootlayer::Display::instance();
  if (display.active()) display.setStatus(fields);
}

void TApplication::ParseOptions(Int_t* argc, char** argv) {
  if (argc == nullptr || argv == nullptr || *argc <= 0) {
    fArgc = 0;
    fArgv = argv;
    return;
  }
  Int_t kept = 1;
  for (Int_t i = 1; i < *argc; ++i) {
    const char* arg = argv[i];
    if (arg != nullptr && std::strcmp(arg, "-b") == 0) {
      gROOT->SetBatch(kTRUE);
    } else if (arg != nullptr && (std::strcmp(arg, "-l") == 0 || std::strcmp(arg, "-n") == 0 ||
                                  std::strcmp(arg, "-q") == 0 || std::strcmp(arg, "-x") == 0)) {
      // accepted and ignored
    } else {
      // Kept arguments move down over removed ones: {prog, -b, file} becomes {prog, file} with
      // *argc 2 and a null in argv[2].
      argv[kept++] = argv[i];
    }
  }
  if (kept < *argc) argv[kept] = nullptr;
  *argc = kept;
  fArgc = kept;
  fArgv = argv;
}

void TApplication::Run(Bool_t retrn) {
  fReturnFromRun = retrn;
  fIsRunning = true;
  if (tarn::rootlayer::Display::instance().active()) {
    gSystem->Run();
  } else {
    tarn::rootlayer::printInfo("TApplication::Run",
                               "no display (batch mode): the event loop ends at once");
  }
  fIsRunning = false;
  // fIsRunning is already false here, so Terminate goes on to exit the process instead of asking a
  // finished loop to stop.
  if (!retrn) Terminate(0);
}

void TApplication::Terminate(Int_t status) {
  if (fIsRunning && fReturnFromRun) {
    gSystem->ExitLoop();
    return;
  }
  std::fflush(nullptr);
  std::exit(status);
}
