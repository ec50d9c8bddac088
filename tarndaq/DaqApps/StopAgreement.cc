/*
 * Trades end-of-run positions between processes in MPI messages of two 64-bit words, the run
 * number and then the position. poll() empties the queue of waiting messages into heard_, which is
 * keyed by the sender's rank. heard() polls once and looks whether that map has an entry, while
 * agree() sends first and then polls until the map is full enough or the deadline passes. What an
 * earlier heard() took in still counts in agree().
 */
#include "tarndaq/DaqApps/StopAgreement.hh"

#include "messagefacility/MessageLogger/MessageLogger.h"

#include <mpi.h>

#include <algorithm>
#include <thread>

namespace tarn {

StopAgreement::StopAgreement(std::vector<int> peers, std::uint32_t run)
    : peers_(std::move(peers)), run_(run) {}

StopAgreement::~StopAgreement() {
  // Sends not completed by now go to readers that are gone: let them go.
  for (int& r : requests_) {
    MPI_Request req = static_cast<MPI_Request>(r);
    int done = 0;
    MPI_Test(&req, &done, MPI_STATUS_IGNORE);
    if (!done) MPI_Request_free(&req);
  }
}

void StopAgreement::poll() {
  while (true) {
    int flag = 0;
    MPI_Status st;
    MPI_Iprobe(MPI_ANY_SOURCE, kStopTag, MPI_COMM_WORLD, &flag, &st);
    if (!flag) return;
    std::uint64_t msg[2] = {0, 0};
    int count = 0;
    MPI_Get_count(&st, MPI_UINT64_T, &count);
    // MPI_Get_count yields MPI_UNDEFINED for a size that is no multiple of 8 bytes, so this test
    // catches those messages too.
    if (count != 2) {
      // Not one of ours: take it off the line and drop it.
      std::vector<char> junk(64);
      MPI_Recv(junk.data(), static_cast<int>(junk.size()), MPI_BYTE, st.MPI_SOURCE, kStopTag,
               MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      continue;
    }
    MPI_Recv(msg, 2, MPI_UINT64_T, st.MPI_SOURCE, kStopTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    if (msg[0] != run_) continue;
    heard_[st.MPI_SOURCE] = msg[1];
  }
}

bool StopAgreement::heard() {
  poll();
  return !heard_.empty();
}

std::uint64_t StopAgreement::agree(std::uint64_t position, std::chrono::milliseconds timeout) {
  outgoing_ = {run_, position};
  for (int p : peers_) {
    MPI_Request req;
    MPI_Isend(outgoing_.data(), 2, MPI_UINT64_T, p, kStopTag, MPI_COMM_WORLD, &req);
    requests_.push_back(static_cast<int>(req));
  }
  auto const deadline = std::chrono::steady_clock::now() + timeout;
  auto pause = std::chrono::microseconds(50);
  while (true) {
    poll();
    if (heard_.size() >= peers_.size() || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(pause);
    // The wait doubles up to a cap: 50, 100, 200, 400, 800, 1600, then 2000 microseconds.
    pause = std::min(pause * 2, std::chrono::microseconds(2000));
  }
  if (heard_.size() < peers_.size())
    mf::LogWarning("BoardReaderApp") << "stop of run " << run_ << ": "
                                     << peers_.size() - heard_.size() << " of " << peers_.size()
                                     << " other board readers did not answer in time; ending "
                                        "without them";
  // With an own position of 90 and 100 and 95 heard, the result is 100; with nothing heard it
  // stays 90.
  std::uint64_t end = position;
  for (auto const& [rank, p] : heard_) end = std::max(end, p);
  return end;
}

}  // namespace tarn
