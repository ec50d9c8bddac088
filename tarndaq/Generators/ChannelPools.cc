/*
 * Builds the noise, light and dark-pulse pools of one board model once, then composes channel
 * records from them. The constructor runs one PoolBuilder, which simulates records on a flat
 * baseline and keeps just the samples that differ. draw() turns a channel key into a noise seed or
 * offset and pointers to pool entries; fill() lays down the noise and adds the changes of those
 * entries. lit() goes through the same draw(), so it reports on the very entry that fill() would
 * apply for that key.
 */
#include "tarndaq/Generators/ChannelPools.hh"

#include "tarndaq/Generators/SequenceTrigger.hh"
#include "tarndaq/Simulation/PmtWaveform.hh"
#include "tarndaq/Simulation/SeedSplit.hh"

#include "cetlib/exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarn {

namespace {

// Domain of the pool seeds, apart from the per-trigger seeds.
constexpr uint64_t pool_domain = 0xB0A7D;
// Draws of a channel key.
constexpr uint64_t draw_noise = 0, draw_light = 1, draw_dark = 2;

// The nested split gives each bit depth and each `what` its own seed: 0 is the noise pool, 1
// laser, 2 tpc, 3 dark. Two pools sharing a number would draw from the same seed.
uint64_t poolSeed(uint64_t seed, unsigned adc_bits, uint64_t what) {
  return splitSeed(splitSeed(seed, pool_domain + adc_bits), what);
}

// Baseline and noise as the detector simulation's noise pool holds them.
ADCCountVec noisePool(DetectorSimConfig const& c, unsigned adc_bits) {
  // The configured values are in 12-bit counts, so 14 bits scale them by 4: a baseline of 3000
  // becomes 12000.
  double const scale = std::ldexp(1.0, static_cast<int>(adc_bits) - 12);
  PmtWaveform::Config p;
  p.adc_bits = adc_bits;
  p.baseline = c.baseline * scale;
  p.noise_sd = c.noise_sd * scale;
  p.dark_rate = 0.0;
  p.trigger_pe_mean = 0.0;
  p.large_pulse_rate = 0.0;
  // At least one whole record, so that fill() can copy a full window.
  p.samples = std::max<std::size_t>(c.noise_pool_samples, c.record_length);
  p.seed = poolSeed(c.seed, adc_bits, 0);
  ADCCountVec pool;
  PmtWaveform(p).next(pool);
  return pool;
}

// The detector simulation's channel on a flat record (no noise) with only
// the given dark rate: what it adds to a record is then all there is.
DetectorSimConfig flatConfig(DetectorSimConfig c, double dark_rate) {
  c.noise_model = "pool";
  c.noise_sd = 0.0;
  c.dark_rate = dark_rate;
  c.noise_pool_samples = c.record_length;
  return c;
}

// Holds cfg by reference, so it must not outlive it. changes_ runs on over successive build()
// calls, which makes max_changes a limit on the pools together, not on each one.
class PoolBuilder {
 public:
  PoolBuilder(DetectorSimConfig const& cfg, unsigned adc_bits) : cfg_(cfg), adc_bits_(adc_bits) {}

  // n entries of what a channel gets from `light` (with the dark rate given).
  std::vector<ChannelPools::Entry> build(ChannelWaveforms::Light light, double dark_rate,
                                         uint64_t what, std::size_t n) {
    ChannelWaveforms waves(flatConfig(cfg_, dark_rate), adc_bits_,
                           poolSeed(cfg_.seed, adc_bits_, what));
    ADCCountVec flat(cfg_.record_length), record(cfg_.record_length);
    ChannelWaveforms(flatConfig(cfg_, 0.0), adc_bits_, 0)
        .fill(flat.data(), ChannelWaveforms::Light::none);
    std::vector<ChannelPools::Entry> pool(n);
    for (ChannelPools::Entry& e : pool) {
      e.lit = waves.fill(record.data(), light);
      // Deltas are signed: a pulse that pulls a flat 3000 down to 2950 is kept as -50.
      for (uint32_t j = 0; j < cfg_.record_length; ++j)
        if (record[j] != flat[j])
          e.changes.push_back({j, static_cast<int32_t>(record[j]) - static_cast<int32_t>(flat[j])});
      // Checked after each entry, so an excessive setting stops the build early instead of filling
      // memory first.
      changes_ += e.changes.size();
      if (changes_ > ChannelPools::max_changes)
        throw cet::exception("Configuration")
            << "simulated board: the pulse pools of " << n << " entries (\"pulse_pool_size\") at "
            << "\"dark_rate\" = " << cfg_.dark_rate << " would hold more than "
            << ChannelPools::max_changes << " changed samples; lower either";
    }
    return pool;
  }

 private:
  DetectorSimConfig const& cfg_;
  unsigned adc_bits_;
  std::size_t changes_ = 0;
};

}  // namespace

ChannelWaveforms::Light lightOf(V1495Fragment::trigger_types type) {
  if (type == V1495Fragment::laser) return ChannelWaveforms::Light::laser;
  if (type == V1495Fragment::tpc) return ChannelWaveforms::Light::tpc;
  return ChannelWaveforms::Light::none;
}

ChannelPools::ChannelPools(DetectorSimConfig const& cfg, unsigned adc_bits, std::size_t pool_size,
                           bool with_noise)
    : record_length_(cfg.record_length), adc_bits_(adc_bits) {
  PoolBuilder b(cfg, adc_bits);
  // Light entries are made at dark rate 0 because fill() adds dark pulses separately. The seeds do
  // not depend on with_noise, so with equal cfg, adc_bits and pool_size a generator without noise
  // draws from the same light pools as one with it.
  laser_ = b.build(ChannelWaveforms::Light::laser, 0.0, 1, pool_size);
  tpc_ = b.build(ChannelWaveforms::Light::tpc, 0.0, 2, pool_size);
  if (cfg.dark_rate > 0.0)
    dark_ = b.build(ChannelWaveforms::Light::none, cfg.dark_rate, 3, pool_size);
  if (!with_noise) return;
  if (cfg.pooledNoise())
    noise_ = noisePool(cfg, adc_bits);
  else
    source_.emplace(cfg.noiseConfig(adc_bits));
}

ChannelPools::Entry const* ChannelPools::pick(std::vector<Entry> const& pool, uint64_t channel_key,
                                              uint64_t k) const {
  if (pool.empty()) return nullptr;
  // With 4096 entries a draw of 0.25 gives index 1024; the min below keeps a product that rounds
  // up to the pool size on the last entry.
  auto const i =
      static_cast<std::size_t>(keyedUniform(channel_key, k) * static_cast<double>(pool.size()));
  return &pool[std::min(i, pool.size() - 1)];
}

ChannelPools::Draw ChannelPools::draw(uint64_t channel_key, ChannelWaveforms::Light light) const {
  Draw d;
  // Number of window starts that fit: 1000 pool samples and records of 200 give 801, offsets 0 to
  // 800. Without a noise pool the span is 1 and the offset 0.
  std::size_t const span = noise_.size() >= record_length_ ? noise_.size() - record_length_ + 1 : 1;
  auto const offset =
      static_cast<std::size_t>(keyedUniform(channel_key, draw_noise) * static_cast<double>(span));
  d.noise_offset = std::min(offset, span - 1);
  d.noise_key = splitSeed(channel_key, draw_noise);
  if (light == ChannelWaveforms::Light::laser) d.light = pick(laser_, channel_key, draw_light);
  if (light == ChannelWaveforms::Light::tpc) d.light = pick(tpc_, channel_key, draw_light);
  d.dark = pick(dark_, channel_key, draw_dark);
  return d;
}

bool ChannelPools::lit(uint64_t channel_key, ChannelWaveforms::Light light) const {
  Entry const* e = draw(channel_key, light).light;
  return e != nullptr && e->lit;
}

// Sums in 32 bits, so a negative result is clamped instead of wrapping: at 12 bits the range is 0
// to 4095, and 30 with a delta of -50 becomes 0.
void ChannelPools::apply(adc_type* out, Entry const& e) const {
  int32_t const top = (int32_t{1} << adc_bits_) - 1;
  for (Change const& c : e.changes)
    out[c.at] =
        static_cast<adc_type>(std::clamp(static_cast<int32_t>(out[c.at]) + c.delta, 0, top));
}

void ChannelPools::fill(adc_type* out, Draw const& d) const {
  if (source_) {
    source_->fill(out, record_length_, d.noise_key);
  } else {
    if (noise_.size() < record_length_)
      throw cet::exception("LogicError") << "ChannelPools::fill: the pools were made without noise";
    std::memcpy(out, noise_.data() + d.noise_offset, record_length_ * sizeof(adc_type));
  }
  // The noise must be in place first, since apply() adds to what out already holds.
  if (d.dark) apply(out, *d.dark);
  if (d.light) apply(out, *d.light);
}

}  // namespace tarn
