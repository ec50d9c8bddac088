// The art program: runs the job described by a configuration file (see
// art/Framework/Art/artapp.h).
#include "art/Framework/Art/artapp.h"

#include <iostream>

int main(int argc, char** argv) {
  return art::artapp(argc, argv, std::cout, std::cerr);
}
