// runspan FILE: prints the first and the last event of an art data file (see
// tarndaq/Inspection/RunSpan.hh).
#include "tarndaq/Inspection/RunSpan.hh"

#include <iostream>

int main(int argc, char** argv) {
  return tarn::runspan(std::vector<std::string>(argv + 1, argv + argc), std::cout);
}
