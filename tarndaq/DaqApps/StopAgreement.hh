// StopAgreement: how the board readers of a job agree at a stop on the last
// sequence ID of the run. The first reader that stops (told by run control,
// or told by another reader) sends every other reader how far it got; each
// reader that hears of the stop does the same; each takes the furthest
// position it hears of, within the timeout, as the run's last sequence ID.
// Messages carry the run number, so that one from an earlier run is dropped.
// Uses MPI point-to-point messages on MPI_COMM_WORLD with the tag kStopTag;
// one thread of the process uses it.
#ifndef tarndaq_DaqApps_StopAgreement_hh
#define tarndaq_DaqApps_StopAgreement_hh

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

namespace tarn {

class StopAgreement {
 public:
  static constexpr int kStopTag = 2001;

  // peers: the other board readers' world ranks.
  StopAgreement(std::vector<int> peers, std::uint32_t run);
  ~StopAgreement();

  // Whether another reader has announced a stop (takes its messages).
  bool heard();
  // Announces position (the last sequence ID sent) to every peer, then waits
  // up to timeout for every peer's position. Returns the furthest position,
  // this reader's included. Call once.
  std::uint64_t agree(std::uint64_t position, std::chrono::milliseconds timeout);

 private:
  void poll();

  std::vector<int> peers_;
  std::uint32_t run_;
  std::map<int, std::uint64_t> heard_;
  std::vector<std::uint64_t> outgoing_;
  std::vector<int> requests_;  // MPI_Request handles (ints in MPICH), kept until sent
};

}  // namespace tarn

#endif
