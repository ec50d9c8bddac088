/*
 * Wraps the MPI calls of the credit link so that error codes become exceptions and waits become
 * polls. improbe() and testAll() ask once and return; receiveMatched() and waitProbe() repeat them
 * with a Backoff sleep in between.
 */
#include "tarndaq/MpiLink/MpiPoll.hh"

#include "cetlib/exception.h"

#include <algorithm>
#include <thread>

namespace tarn {
namespace transport {
namespace detail {

// std::min() below takes kLast by reference, which before C++17 needs a definition outside the
// class.
constexpr std::chrono::microseconds Backoff::kFirst;
constexpr std::chrono::microseconds Backoff::kLast;

void Backoff::sleep() {
  std::this_thread::sleep_for(delay_);
  // The sleeps run 20, 40, 80, 160, 320, 640 and then 1000 microseconds, as 1280 is capped.
  delay_ = std::min(delay_ * 2, kLast);
}

void check(int rc, char const* what) {
  if (rc == MPI_SUCCESS) return;
  char text[MPI_MAX_ERROR_STRING];
  int len = 0;
  MPI_Error_string(rc, text, &len);
  throw cet::exception("TransportError")
      << what << " failed: " << std::string(text, static_cast<std::size_t>(len));
}

void requireThreadMultiple(char const* who) {
  int initialized = 0;
  // MPI_Initialized may be called before MPI is initialised, MPI_Query_thread may not, so this
  // test comes first.
  check(MPI_Initialized(&initialized), "MPI_Initialized");
  if (!initialized)
    throw cet::exception("TransportError") << who << " made before MPI was initialised";
  int level = MPI_THREAD_SINGLE;
  check(MPI_Query_thread(&level), "MPI_Query_thread");
  if (level != MPI_THREAD_MULTIPLE)
    throw cet::exception("TransportError")
        << who << " needs MPI initialised with MPI_THREAD_MULTIPLE, but the thread level is "
        << level;
}

int worldSize() {
  int n = 0;
  check(MPI_Comm_size(MPI_COMM_WORLD, &n), "MPI_Comm_size");
  return n;
}

bool improbe(int source, int tag, MPI_Message& msg, int& bytes) {
  int flag = 0;
  MPI_Status status;
  // A matched message can be received only through msg, so no other thread can take it between the
  // probe and the receive.
  check(MPI_Improbe(source, tag, MPI_COMM_WORLD, &flag, &msg, &status), "MPI_Improbe");
  if (!flag) return false;
  check(MPI_Get_count(&status, MPI_BYTE, &bytes), "MPI_Get_count");
  return true;
}

void receiveMatched(MPI_Message& msg, void* buf, int bytes) {
  MPI_Request request;
  check(MPI_Imrecv(buf, bytes, MPI_BYTE, &msg, &request), "MPI_Imrecv");
  Backoff backoff;
  while (!testAll(&request, 1)) backoff.sleep();
}

bool waitProbe(int source, int tag, MPI_Message& msg, int& bytes, Clock::duration limit) {
  Clock::time_point const deadline = Clock::now() + limit;
  Backoff backoff;
  while (!improbe(source, tag, msg, bytes)) {
    // The clock is read after a probe, so a limit of zero still probes once.
    if (Clock::now() >= deadline) return false;
    backoff.sleep();
  }
  return true;
}

bool testAll(MPI_Request* requests, std::size_t n) {
  int done = 0;
  // All or nothing: an empty set, or one of only MPI_REQUEST_NULL, counts as done.
  check(MPI_Testall(static_cast<int>(n), requests, &done, MPI_STATUSES_IGNORE), "MPI_Testall");
  return done != 0;
}

bool finalized() {
  int f = 0;
  MPI_Finalized(&f);
  return f != 0;
}

}  // namespace detail
}  // namespace transport
}  // namespace tarn
