// detector_sim_bench: how long the detector simulation takes to make one event
// (five V1720 boards, 40 channels) for a few record lengths and trigger mixes,
// and how long making its noise pool takes. Prints one line per case; the
// figures are wall-clock times on this machine.
#include "tarndaq/Simulation/DetectorSim.hh"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

void run(std::string const& name, tarn::DetectorSimConfig cfg, unsigned events) {
  auto const t0 = Clock::now();
  tarn::DetectorSim sim(cfg);
  auto const t1 = Clock::now();
  std::size_t bytes = 0;
  for (unsigned e = 1; e <= events; ++e) {
    tarn::SimEvent ev = sim.next(e);
    for (auto const& f : ev.v1720) bytes += f.size() * sizeof(artdaq::Fragment::RawDataType);
  }
  auto const t2 = Clock::now();
  double const per_event = microseconds(t2 - t1) / events;
  std::printf("%-34s record %6u  setup %8.1f ms  %8.1f us/event  %7.1f MB/s of V1720 data\n",
              name.c_str(), cfg.record_length, microseconds(t1 - t0) / 1000.0, per_event,
              static_cast<double>(bytes) / microseconds(t2 - t1));
}

tarn::DetectorSimConfig withMix(uint32_t record_length, double laser, double random, double tpc) {
  tarn::DetectorSimConfig c;
  c.record_length = record_length;
  c.trigger_mix = {laser, random, tpc, 0.0, 0.0};
  return c;
}

}  // namespace

int main() {
  unsigned const events = 2000;
  run("default mix (laser, random, tpc)", withMix(2500, 1, 1, 1), events);
  run("default mix (laser, random, tpc)", withMix(4096, 1, 1, 1), events);
  run("random triggers only", withMix(4096, 0, 1, 0), events);
  run("laser triggers only", withMix(4096, 1, 0, 0), events);
  run("tpc triggers only", withMix(4096, 0, 0, 1), events);
  run("default mix (laser, random, tpc)", withMix(10000, 1, 1, 1), events / 4);
  return 0;
}
