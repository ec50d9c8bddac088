// The art program: runs the job described by a configuration file (see
// art/Framework/Art/artapp.h).
#include "art/Framework/Art/artapp.h"
#include "art/Framework/EventProcessor/StopRequest.h"
#include "cetlib/exception.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv) {
  // Under a file-size limit (ulimit -f) the write that crosses it would
  // otherwise kill the job with SIGXFSZ, unreported. Ignored, the write
  // fails with EFBIG like one on a full disk: the job reports the file and
  // ends with status 1, leaving the file's committed events intact.
  std::signal(SIGXFSZ, SIG_IGN);
  // Ctrl-C ends the job between events, closing its files; status 130.
  try {
    art::installStopHandler();
  } catch (cet::exception const& e) {
    std::cerr << "art: " << e.explain_self() << "\n";
    return 1;
  }
  return art::artapp(argc, argv, std::cout, std::cerr);
}
