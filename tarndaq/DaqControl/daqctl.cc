// daqctl: run control of the whole DAQ from one system description.
#include "tarndaq/DaqControl/DaqctlCommands.hh"

#include <iostream>

int main(int argc, char* argv[]) {
  return tarn::runDaqctl(argc, argv, std::cout, std::cerr);
}
