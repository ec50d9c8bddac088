// noisegen: writes a synthetic training set of digitised Gaussian noise.
#include "tarndaq/CompressionTools/NoisegenTool.hh"

#include <iostream>

int main(int argc, char** argv) {
  return tarn::runNoisegen(argc, argv, std::cerr);
}
