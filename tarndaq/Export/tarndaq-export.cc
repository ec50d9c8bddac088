// tarndaq-export: the digitizer waveforms of a data file as an HDF5 file
// (ExportCommand.hh).
#include "tarndaq/Export/ExportCommand.hh"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  return tarn::exportCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
