// noise_source_bench: how fast NoiseSource makes channel records, in samples
// per second of one thread's CPU time, for the noise of the detector
// simulation's boards (V1720 defaults; a V1724 at 4 times the counts; white
// noise only; the preamplifier decays of a germanium-like set), next to the
// former way of making a record, a copy from a noise pool. Records of 2500
// samples, each with its own key, as the simulation makes them.
//
//   noise_source_bench [records]      (default 200000)
#include "BenchTiming.hh"
#include "tarndaq/Simulation/DetectorSimConfig.hh"
#include "tarndaq/Simulation/NoiseSource.hh"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t record = 2500;

using benchtiming::threadSeconds;

void report(char const* name, std::size_t records, double seconds, uint64_t sum) {
  double const samples = static_cast<double>(records * record);
  std::printf("%-44s %8.1f Msamples/s  %7.1f MB/s  %5.2f ns/sample  (check %llu)\n", name,
              samples / seconds / 1e6, 2.0 * samples / seconds / 1e6, seconds * 1e9 / samples,
              static_cast<unsigned long long>(sum));
}

void run(char const* name, tarn::NoiseSource::Config const& cfg, std::size_t records) {
  tarn::NoiseSource const source(cfg);
  std::vector<tarn::adc_type> out(record);
  uint64_t sum = 0;
  double const t0 = threadSeconds();
  for (std::size_t r = 0; r < records; ++r) {
    source.fill(out.data(), record, 0x9E3779B97F4A7C15ull * (r + 1));
    sum += out[r % record];
  }
  report(name, records, threadSeconds() - t0, sum);
}

// The former simulation: a window of a 1 Mi-sample pool per record.
void runPool(std::size_t records) {
  std::vector<tarn::adc_type> pool(std::size_t{1} << 20, 3600), out(record);
  uint64_t sum = 0, x = 1;
  double const t0 = threadSeconds();
  for (std::size_t r = 0; r < records; ++r) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    std::memcpy(out.data(), pool.data() + (x >> 44) % (pool.size() - record),
                record * sizeof(tarn::adc_type));
    sum += out[r % record];
  }
  report("pool copy (the former simulation)", records, threadSeconds() - t0, sum);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t const records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200000;
  tarn::DetectorSimConfig sim;
  run("V1720 defaults (white, walk, 3 pickup lines)", sim.noiseConfig(12), records);
  run("V1724 defaults (4 times the counts)", sim.noiseConfig(14), records);
  tarn::NoiseSource::Config white = sim.noiseConfig(12);
  white.walk_sd = 0.0;
  white.pickup.clear();
  run("white noise only", white, records);
  tarn::NoiseSource::Config preamp = sim.noiseConfig(14);
  preamp.baseline = 2000.0;
  preamp.preamp_tau = 5000.0;
  preamp.preamp_rate = 2e-4;
  preamp.preamp_amplitude = 800.0;
  preamp.preamp_amplitude_sd = 300.0;
  run("V1724 with preamplifier decays", preamp, records);
  runPool(records);
  return 0;
}
