// codebook: writes the Huffman code table of a raw sample file.
#include "tarndaq/CompressionTools/CodebookTool.hh"

#include <iostream>

int main(int argc, char** argv) {
  return tarn::runCodebook(argc, argv, std::cerr);
}
