// ChannelPools: what the simulated digitizer channels of one board model
// (V1720: 12 bits, V1724: 14 bits) copy their samples from, made once when a
// generator is built: a noise pool (baseline and Gaussian noise, as the
// detector simulation makes it with PmtWaveform; noise_model "pool" only, else
// the detector simulation's NoiseSource makes each record's own noise from
// the channel key) and pools of the light a
// channel can get from a trigger (laser photoelectrons, tpc scintillation
// pulses) and of dark pulses, each entry made by the detector simulation's
// ChannelWaveforms on a flat record and kept as the few samples it changed.
//
// What one channel of one trigger gets is a pure function of the channel's
// key (SequenceTrigger.hh): the noise offset and the pool entries are
// counter-based draws from it. Filling a channel is its noise (made, or a
// copy from the noise pool) and the few changes of its entries, and a V1495
// generator decides
// which channels saw light from the same draws without filling any.
//
// The pools repeat: with the default 4096 entries per pool, a channel's light
// is one of 4096 shapes (and, with noise_model "pool", its noise a window of
// the noise pool).
// Thread-safe after construction (nothing changes).
#ifndef tarndaq_Generators_ChannelPools_hh
#define tarndaq_Generators_ChannelPools_hh

#include "tarndaq/DAQ/AdcTypes.hh"
#include "tarndaq/DAQ/V1495Fragment.hh"
#include "tarndaq/Simulation/ChannelWaveforms.hh"
#include "tarndaq/Simulation/DetectorSimConfig.hh"
#include "tarndaq/Simulation/NoiseSource.hh"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarn {

// The light a trigger type puts on the channels (as in the detector simulation).
ChannelWaveforms::Light lightOf(V1495Fragment::trigger_types type);

class ChannelPools {
 public:
  // One change of a record: the sample and what is added to it.
  struct Change {
    uint32_t at;
    int32_t delta;
  };
  // One pool entry: its changes, and whether the light changed a sample of
  // the channel (what the V1495 trigger pattern records).
  struct Entry {
    std::vector<Change> changes;
    bool lit = false;
  };
  // What one channel of one trigger gets: the seed of its noise, or where
  // its noise starts in the pool, its light (null: none) and its dark pulses
  // (null: none).
  struct Draw {
    uint64_t noise_key = 0;
    std::size_t noise_offset = 0;
    Entry const* light = nullptr;
    Entry const* dark = nullptr;
  };

  // Most changes all pools of one model may hold (64 MiB).
  static constexpr std::size_t max_changes = std::size_t{1} << 23;

  // Makes the pools of the model with adc_bits (12 or 14) from a validated
  // cfg: pool_size entries per light pool (at least 1), and the noise source
  // or pool only when with_noise (a V1495 generator needs the light only). Throws
  // cet::exception "Configuration" naming pulse_pool_size and dark_rate when
  // the pools would hold more than max_changes changes.
  ChannelPools(DetectorSimConfig const& cfg, unsigned adc_bits, std::size_t pool_size,
               bool with_noise);

  // The draws of the channel with this key for a trigger of this light.
  Draw draw(uint64_t channel_key, ChannelWaveforms::Light light) const;

  // Whether the trigger's light changes a sample of that channel.
  bool lit(uint64_t channel_key, ChannelWaveforms::Light light) const;

  // Writes the channel's record_length samples to out: the noise, then the
  // dark pulses and the light, clamped to the ADC range. Throws
  // cet::exception "LogicError" when the pools were made without noise.
  void fill(adc_type* out, Draw const& d) const;

  unsigned adcBits() const { return adc_bits_; }

 private:
  Entry const* pick(std::vector<Entry> const& pool, uint64_t channel_key, uint64_t k) const;
  void apply(adc_type* out, Entry const& e) const;

  uint32_t record_length_;
  unsigned adc_bits_;
  ADCCountVec noise_;                      // noise_model "pool"
  std::optional<NoiseSource> source_;      // noise_model "correlated"
  std::vector<Entry> laser_, tpc_, dark_;  // dark_ empty without dark pulses
};

}  // namespace tarn

#endif
