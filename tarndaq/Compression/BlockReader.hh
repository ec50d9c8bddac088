// BlockReader reads a raw sample file (16-bit little-endian samples, no
// header) block by block, at most 32768 samples per block. The stream must
// outlive the reader and be read by nobody else meanwhile.
#ifndef tarndaq_Compression_BlockReader_hh
#define tarndaq_Compression_BlockReader_hh

#include "tarndaq/Compression/Properties.hh"

#include <istream>

namespace tarn {

class BlockReader {
 public:
  // A reader over ist (binary mode for files).
  explicit BlockReader(std::istream& ist);

  // Delivers the next block in out and returns its number of samples: the
  // next 65536 bytes of the stream, or what is left, halved (an odd last byte
  // is dropped). Returns 0, leaving out untouched, when the stream is at its
  // end or in error, or delivers less than one sample.
  reg_type next(ADCCountVec& out);

 private:
  std::istream& ist_;
  ADCCountVec buffer_;
};

}  // namespace tarn

#endif
