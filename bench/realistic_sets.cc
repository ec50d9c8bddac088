/*
 * Makes the benchmark's input, four synthetic digitizer recordings and one taken from the detector
 * simulation. For the synthetic ones a function sets the noise and pulse parameters, and records()
 * fills one record after another with noise and lets addPulses subtract pulses from it. Rates are
 * per sample and times in samples, so physical figures have to be converted with the board's
 * sampling rate. The random seeds are fixed numbers, and a set is cut at exactly the requested
 * length.
 */
#include "realistic_sets.hh"

#include "tarndaq/DAQ/V172xFragment.hh"
#include "tarndaq/Simulation/DetectorSim.hh"
#include "tarndaq/Simulation/NoiseSource.hh"
#include "tarndaq/Simulation/Xoshiro256.hh"

#include <algorithm>
#include <cmath>

namespace benchsets {

namespace {

using tarn::NoiseSource;

// Photomultiplier pulses laid on a record: single photoelectrons at a rate
// per sample, and large pulses of a uniform height range.
struct Pulses {
  // The zero rates make a default Pulses pulse-free, while the decay times start above zero
  // because subtractPulse divides by them.
  double spe_rate = 0.0, spe_amplitude = 0.0, spe_sd = 0.0, spe_tau = 1.0;
  double large_rate = 0.0, large_min = 0.0, large_max = 0.0, large_tau = 6.0;
};

// Subtracts the pulse h (t / tau) exp(1 - t / tau) starting at `start`.
void subtractPulse(std::vector<double>& signal, double start, double h, double tau) {
  // The first whole sample at or after the start, so x is never negative. With start 10.3 and tau
  // 2, sample 11 has x = 0.35 and loses 0.67 h.
  auto const first = static_cast<std::size_t>(std::ceil(start));
  // The shape peaks at h for x = 1 and is down to about 0.7 % of h at x = 8, where it is cut off.
  // A pulse near the end of the record is cut there too and does not run on into the next.
  for (std::size_t i = first; i < signal.size() && i < start + 8.0 * tau; ++i) {
    double const x = (static_cast<double>(i) - start) / tau;
    signal[i] -= h * x * std::exp(1.0 - x);
  }
}

void addPulses(Pulses const& p, unsigned adc_bits, tarn::Xoshiro256& rng, tarn::adc_type* rec,
               std::size_t n) {
  // Pulses are summed as doubles first, so overlapping ones add up and the record is rounded and
  // clamped just once.
  std::vector<double> signal(n, 0.0);
  double const length = static_cast<double>(n);
  // The number of pulses is drawn once per record, with mean rate times length: 2e-3 over 4096
  // samples gives about 8.
  for (uint64_t k = rng.poisson(p.spe_rate * length); k > 0; --k)
    subtractPulse(signal, rng.uniform() * length,
                  std::max(0.0, p.spe_amplitude + p.spe_sd * rng.gauss()), p.spe_tau);
  for (uint64_t k = rng.poisson(p.large_rate * length); k > 0; --k)
    subtractPulse(signal, rng.uniform() * length,
                  p.large_min + (p.large_max - p.large_min) * rng.uniform(), p.large_tau);
  // Highest code of the board, 4095 for 12 bits and 16383 for 14. The sum below is formed as long
  // so that it can go below zero before the clamp.
  long const top = (1L << adc_bits) - 1;
  for (std::size_t i = 0; i < n; ++i)
    rec[i] = static_cast<tarn::adc_type>(
        std::clamp(static_cast<long>(rec[i]) + std::lround(signal[i]), 0L, top));
}

// Records of `record` samples, each its own noise and pulses.
tarn::ADCCountVec records(NoiseSource::Config const& noise, Pulses const& pulses,
                          std::size_t record, std::size_t samples, uint64_t seed) {
  NoiseSource const source(noise);
  tarn::Xoshiro256 rng(seed);
  tarn::ADCCountVec out(samples);
  // The loop advances by record, which must therefore be above zero.
  for (std::size_t at = 0; at < samples; at += record) {
    std::size_t const n = std::min(record, samples - at);
    // The same generator supplies the noise seed of a record and then its pulses, so an additional
    // draw anywhere changes all records after it.
    source.fill(out.data() + at, n, rng());
    addPulses(pulses, noise.adc_bits, rng, out.data() + at, n);
  }
  return out;
}

// Lines in cycles per sample at the given sampling rate.
std::vector<NoiseSource::Line> lines(double rate_MHz,
                                     std::vector<std::pair<double, double>> const& mhz_amp) {
  std::vector<NoiseSource::Line> out;
  // MHz over MHz leaves cycles per sample: 31.25 at 250 MHz is 0.125, a period of 8 samples.
  for (auto const& [mhz, amplitude] : mhz_amp) out.push_back({mhz / rate_MHz, amplitude});
  return out;
}

RealisticSet pmt12Baseline(std::size_t samples) {
  NoiseSource::Config n;  // V1720 at 250 MHz: the detector simulation's defaults
  n.adc_bits = 12;
  n.baseline = 3600.0;
  n.white_sd = 1.2;
  n.smoothing = 0.5;
  n.walk_sd = 1.0;
  n.walk_tau = 4000.0;
  n.pickup = lines(250.0, {{0.4, 0.8}, {2.7, 0.5}, {31.25, 0.3}});
  Pulses p;  // dark counts at 5 kHz
  // 2e-5 per sample times 250e6 samples per second is 5 kHz, or about one pulse in 20 records of
  // 2500 samples.
  p.spe_rate = 2e-5;
  p.spe_amplitude = 15.0;
  p.spe_sd = 2.5;
  return {"pmt12 base", "12-bit PMT baseline: white noise, walk, 3 pickup lines, dark pulses", 12,
          records(n, p, 2500, samples, 1)};
}

RealisticSet pmt14Pulses(std::size_t samples) {
  NoiseSource::Config n;  // V1724 at 100 MHz
  n.adc_bits = 14;
  n.baseline = 15000.0;
  n.white_sd = 2.0;
  n.smoothing = 0.6;
  n.walk_sd = 1.5;
  n.walk_tau = 2000.0;
  n.pickup = lines(100.0, {{0.15, 1.2}, {1.1, 0.8}, {12.5, 0.4}});
  Pulses p;
  p.spe_rate = 2e-3;
  p.spe_amplitude = 40.0;
  p.spe_sd = 12.0;
  p.spe_tau = 2.0;
  // About one large pulse in five records of 4096 samples. A single one of at most 8000 counts
  // stays well above zero from the baseline of 15000.
  p.large_rate = 5e-5;
  p.large_min = 200.0;
  p.large_max = 8000.0;
  p.large_tau = 6.0;
  return {"pmt14 pulses", "14-bit PMT pulses: photoelectrons at 2e-3 per sample, large pulses", 14,
          records(n, p, 4096, samples, 2)};
}

RealisticSet base14(std::size_t samples) {
  NoiseSource::Config n;
  n.adc_bits = 14;
  n.baseline = 8200.0;
  n.white_sd = 1.8;
  n.smoothing = 0.6;
  n.walk_sd = 2.0;
  n.walk_tau = 3000.0;
  n.pickup = lines(100.0, {{0.05, 1.5}, {0.8, 1.0}, {6.25, 0.6}});
  // The default Pulses adds nothing, so this set shows the noise alone.
  return {"base14", "14-bit pulse-free baseline: white noise, walk, 3 pickup lines", 14,
          records(n, Pulses{}, 8192, samples, 3)};
}

RealisticSet germanium14(std::size_t samples) {
  NoiseSource::Config n;  // a germanium detector's preamplifier on a 14-bit board
  n.adc_bits = 14;
  n.baseline = 2500.0;
  n.white_sd = 0.9;
  n.smoothing = 0.3;
  n.walk_sd = 1.5;
  n.walk_tau = 2000.0;
  n.pickup = lines(100.0, {{0.05, 1.5}, {1.0, 0.6}});
  // 5000 samples at 100 MHz. At 5e-5 per sample the steps lie 20000 samples apart on average, four
  // decay times and more than one record of 16384.
  n.preamp_tau = 5000.0;  // 50 us decays
  n.preamp_rise = 8.0;
  n.preamp_rate = 5e-5;  // 5 kHz of steps
  n.preamp_amplitude = 1200.0;
  n.preamp_amplitude_sd = 500.0;
  return {"ge14 preamp", "14-bit germanium preamplifier: 5 kHz of steps decaying over 50 us", 14,
          records(n, Pulses{}, 16384, samples, 4)};
}

// The main job's data: the V1720 channels of the detector simulation's
// default events (laser, random and tpc triggers), channel after channel.
RealisticSet simEvents(std::size_t samples) {
  tarn::DetectorSimConfig c;
  c.seed = 20140101;
  tarn::DetectorSim sim(c);
  tarn::ADCCountVec out;
  out.reserve(samples);
  // Simulates as many events as it takes to fill the set, so events must keep yielding samples for
  // the loop to end.
  for (uint32_t e = 1; out.size() < samples; ++e)
    for (artdaq::Fragment const& f : sim.next(e).v1720) {
      tarn::V172xFragment const v(f);
      // The size test ends the copying in the middle of an event, and min cuts the last channel:
      // with 1000 samples still wanted, a channel of 2500 gives its first 1000.
      for (int ch = 0; ch < 8 && out.size() < samples; ++ch)
        out.insert(out.end(), v.chDataBegin(ch),
                   v.chDataBegin(ch) + std::min<std::size_t>(v.chDataEnd(ch) - v.chDataBegin(ch),
                                                             samples - out.size()));
    }
  return {"sim events", "the main job's simulated V1720 events (default detector simulation)", 12,
          out};
}

}  // namespace

std::vector<RealisticSet> realisticSets(std::size_t samples) {
  // The order here is the order of the printed rows. The braced list is copied into the vector, so
  // for a moment the samples are held twice.
  return {pmt12Baseline(samples), pmt14Pulses(samples), base14(samples), germanium14(samples),
          simEvents(samples)};
}

}  // namespace benchsets
