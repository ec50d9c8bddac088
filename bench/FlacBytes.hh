// FLAC through its library, for the benchmark programs' comparisons: one mono
// 16-bit stream encoded at a given level, the compressed bytes counted, not
// kept.
#ifndef bench_FlacBytes_hh
#define bench_FlacBytes_hh

#include <FLAC/stream_encoder.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace flacbytes {

inline FLAC__StreamEncoderWriteStatus countBytes(FLAC__StreamEncoder const*, FLAC__byte const*,
                                                 size_t bytes, uint32_t, uint32_t, void* total) {
  *static_cast<std::size_t*>(total) += bytes;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// The bytes FLAC of `level` codes pcm in. Throws std::runtime_error when the
// encoder cannot be made or fails.
inline std::size_t encodedBytes(std::vector<FLAC__int32> const& pcm, unsigned level) {
  std::size_t bytes = 0;
  FLAC__StreamEncoder* enc = FLAC__stream_encoder_new();
  if (!enc) throw std::runtime_error("FLAC encoder not created");
  FLAC__stream_encoder_set_channels(enc, 1);
  FLAC__stream_encoder_set_bits_per_sample(enc, 16);
  FLAC__stream_encoder_set_sample_rate(enc, 250000);
  FLAC__stream_encoder_set_compression_level(enc, level);
  bool const ok = FLAC__stream_encoder_init_stream(enc, countBytes, nullptr, nullptr, nullptr,
                                                   &bytes) == FLAC__STREAM_ENCODER_INIT_STATUS_OK &&
                  FLAC__stream_encoder_process_interleaved(enc, pcm.data(),
                                                           static_cast<uint32_t>(pcm.size())) &&
                  FLAC__stream_encoder_finish(enc);
  FLAC__stream_encoder_delete(enc);
  if (!ok) throw std::runtime_error("FLAC encoding failed");
  return bytes;
}

}  // namespace flacbytes

#endif
