/*
 * Each call reads into a private buffer and then swaps it with the caller's vector, so the two
 * storages trade places and no sample is copied.
 */
#include "tarndaq/Compression/BlockReader.hh"

namespace tarn {

BlockReader::BlockReader(std::istream& ist) : ist_(ist), buffer_(chunk_size_counts) {}

reg_type BlockReader::next(ADCCountVec& out) {
  // After a swap the buffer is the caller's former vector, which may be shorter than a block.
  if (buffer_.size() < chunk_size_counts) buffer_.resize(chunk_size_counts);
  if (!ist_.good()) return 0;
  ist_.read(reinterpret_cast<char*>(buffer_.data()), chunk_size_bytes);
  reg_type const n = static_cast<reg_type>(ist_.gcount()) / 2;
  if (n == 0) return 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  for (reg_type i = 0; i < n; ++i)
    buffer_[i] = static_cast<adc_type>((buffer_[i] >> 8) | (buffer_[i] << 8));
#endif
  out.swap(buffer_);
  out.resize(n);
  return n;
}

}  // namespace tarn
