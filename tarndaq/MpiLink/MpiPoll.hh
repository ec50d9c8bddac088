// MpiPoll: the waiting primitives of the credit link. MPICH's blocking calls
// spin on the processor; the DAQ runs more ranks than there are cores, so
// every wait here polls (MPI_Test, MPI_Improbe) and sleeps between polls,
// starting at 20 microseconds and doubling up to 1 millisecond.
// Internal to libtarndaq_Transport.
#ifndef tarndaq_MpiLink_MpiPoll_hh
#define tarndaq_MpiLink_MpiPoll_hh

#include <mpi.h>

#include <chrono>
#include <cstddef>

namespace tarn {
namespace transport {
namespace detail {

using Clock = std::chrono::steady_clock;

// The growing sleep between two polls; reset() after progress.
class Backoff {
 public:
  void sleep();
  void reset() { delay_ = kFirst; }

 private:
  static constexpr std::chrono::microseconds kFirst{20};
  static constexpr std::chrono::microseconds kLast{1000};
  std::chrono::microseconds delay_ = kFirst;
};

// Throws cet::exception "TransportError" naming `what` when rc is not
// MPI_SUCCESS.
void check(int rc, char const* what);

// Throws cet::exception "TransportError" unless MPI is initialised with
// MPI_THREAD_MULTIPLE; `who` names the caller in the message.
void requireThreadMultiple(char const* who);

// The number of ranks of MPI_COMM_WORLD.
int worldSize();

// Matches the next message from `source` with `tag`, if there is one.
// Returns false when none has arrived. Throws "TransportError" on an MPI
// error.
bool improbe(int source, int tag, MPI_Message& msg, int& bytes);

// Receives the matched message of `bytes` bytes into buf, polling until the
// data has arrived. Throws "TransportError" on an MPI error.
void receiveMatched(MPI_Message& msg, void* buf, int bytes);

// Waits for the message from `source` with `tag`, for at most `limit`.
// Returns false when none came. Throws "TransportError" on an MPI error.
bool waitProbe(int source, int tag, MPI_Message& msg, int& bytes, Clock::duration limit);

// True when every request is complete (completed ones become
// MPI_REQUEST_NULL). Throws "TransportError" on an MPI error.
bool testAll(MPI_Request* requests, std::size_t n);

// True once MPI_Finalize has been called.
bool finalized();

}  // namespace detail
}  // namespace transport
}  // namespace tarn

#endif
