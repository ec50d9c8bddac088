// daq_file_check: checks the data files of a DAQ run against the simulated
// boards that made them (DaqFileCheck.hh).
#include "DaqFileCheck.hh"

#include <iostream>

int main(int argc, char** argv) {
  return tarndaqtest::runDaqFileCheck(argc, argv, std::cout, std::cerr);
}
