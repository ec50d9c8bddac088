// roundtrip <samples_file> <table_file> [--diffs]: codes a raw sample file with
// a code table, decodes it again and reports the size and the result.
#include "tarndaq/CompressionTools/RoundTrip.hh"

#include <iostream>

int main(int argc, char** argv) {
  return tarn::roundTripMain(argc, argv, std::cout, std::cerr);
}
