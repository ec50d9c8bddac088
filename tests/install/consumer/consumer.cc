// Codes four samples with a small table and decodes them again, and lays a
// digitizer overlay on a fragment: enough to show the installed headers and
// libraries work together.
#include "tarndaq/Compression/Decoder.hh"
#include "tarndaq/Compression/Encoder.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <iostream>

int main() {
  tarn::SymTable table{{0, 0, 1}, {1, 2, 2}, {2, 6, 3}, {3, 7, 3}};
  tarn::Encoder encode(table, false);
  tarn::ADCCountVec samples{1, 0, 3, 2};
  tarn::DataVec words(2);
  tarn::reg_type bits = encode(samples, words);
  tarn::Decoder decode(table);
  tarn::ADCCountVec back;
  decode(bits, words, back);
  artdaq::Fragment frag(2);
  tarn::V172xFragment overlay(frag);
  std::cout << bits << " bits, words[0]=" << words[0] << ", round trip "
            << (back == samples ? "ok" : "FAILED") << ", board " << int(overlay.board_id()) << "\n";
  return back == samples ? 0 : 1;
}
