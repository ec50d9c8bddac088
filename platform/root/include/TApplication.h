// TApplication: the graphics application of a process. Unless the process is in
// batch mode (gROOT->IsBatch(): option "-b", environment TARNDAQ_BATCH=1, or
// gROOT->SetBatch()), constructing one starts the live display: a web page on
// http://127.0.0.1:PORT/ (TARNDAQ_DISPLAY_PORT, default 8877, 0 for a free
// port; TARNDAQ_DISPLAY_HOST to listen elsewhere) that shows every canvas and
// offers a Quit control. Its address is printed on standard output as
// "display: http://HOST:PORT/". The display lives while an application does.
// When the display cannot start (TARNDAQ_DISPLAY_PORT no port, or the port in
// use) the application reports it on standard error, runs headless and says
// why in DisplayError(), so that a program that needs the display can stop.
// The first application becomes gApplication; a second one reports an error (as
// ROOT does) but can still run the event loop.
#ifndef ROOT_TApplication
#define ROOT_TApplication

#include <map>
#include <string>
#include <vector>

#include "TObject.h"

class TApplication : public TObject {
 public:
  // argc/argv: the program's arguments (either may be null); the options the
  // application understands (-b batch; -l, -n, -q, -x accepted and ignored) are
  // removed from them. options/numOptions are unused.
  TApplication(const char* appClassName, Int_t* argc, char** argv, void* options = nullptr,
               Int_t numOptions = 0);
  TApplication(TApplication const&) = delete;
  TApplication& operator=(TApplication const&) = delete;
  // Stops the display when no other application is left.
  ~TApplication() override;

  const char* ClassName() const override { return "TApplication"; }
  const char* GetName() const override { return fAppName.c_str(); }
  // Runs the event loop until the display's Quit control (or Terminate) ends
  // it. With retrn true it then returns; otherwise the process exits with
  // status 0. Without a display there is nothing to wait for: the loop ends at
  // once.
  virtual void Run(Bool_t retrn = kFALSE);
  // Ends the running loop (which returns when Run was told to); outside a
  // returning loop it exits the process with `status`.
  virtual void Terminate(Int_t status = 0);
  // Why this application has no display although not in batch mode ("" when
  // it has one or is in batch mode). Never throws.
  const char* DisplayError() const { return fDisplayError.c_str(); }
  // Publishes a status record on the display page, above the canvases: the
  // page shows "state" (e.g. "running", "run ended", "job ended"), "run",
  // "subrun", "event" (the last one), "events" and "rate" (events per second)
  // and any other fields as "key: value" text. It replaces the record
  // published before; nothing happens without a display. Never throws.
  static void SetDisplayStatus(std::map<std::string, std::string> const& fields);
  Bool_t IsRunning() const { return fIsRunning; }
  Bool_t ReturnFromRun() const { return fReturnFromRun; }
  void SetReturnFromRun(Bool_t ret) { fReturnFromRun = ret; }
  Int_t Argc() const { return fArgc; }
  char** Argv() const { return fArgv; }
  char* Argv(Int_t index) const {
    return (fArgv && index >= 0 && index < fArgc) ? fArgv[index] : nullptr;
  }

 private:
  void ParseOptions(Int_t* argc, char** argv);

  std::string fAppName;
  Int_t fArgc = 0;
  char** fArgv = nullptr;
  Bool_t fIsRunning = false;
  Bool_t fReturnFromRun = false;
  Bool_t fHoldsDisplay = false;
  std::string fDisplayError;
};

extern TApplication* gApplication;

#endif
