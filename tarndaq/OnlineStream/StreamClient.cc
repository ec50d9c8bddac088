/*
 * Connects to an event stream and cuts the bytes received into frames. The constructor retries
 * until it has a connection or its time is up; next() then reads a header of fixed size and the
 * payload length it announces, both through readExactly. Only an end of the connection before a
 * header's first byte is a normal end. Every other failure is thrown, with the stream's address in
 * the message, and leaves the reading position inside a frame, so the client cannot go on after
 * it.
 */
#include "tarndaq/OnlineStream/StreamClient.hh"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace tarn {
namespace stream {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kRetryEvery{100};
// A payload's buffer grows by at most this much beyond the bytes received.
constexpr std::size_t kGrowBytes = std::size_t{1} << 20;

}  // namespace

StreamClient::StreamClient(std::string const& host, int port,
                           std::chrono::milliseconds connectTimeout,
                           std::chrono::milliseconds frameTimeout)
    : where_(describe(host, port)), frameTimeout_(frameTimeout) {
  if (port < 1 || port > 65535) throw fail() << "the port must be between 1 and 65535";
  auto const deadline = Clock::now() + connectTimeout;
  std::string why;
  // Tries at least once, even with a timeout of 0. It gives up when the next pause would pass the
  // deadline: with 5 s, an attempt failing at 4.95 s is the last.
  for (;;) {
    fd_ = connectTo(host, port, deadline, why);
    if (fd_.valid()) return;
    if (Clock::now() + kRetryEvery > deadline) break;
    std::this_thread::sleep_for(kRetryEvery);
  }
  throw fail() << "no connection within " << connectTimeout.count() / 1000.0
               << " s (last attempt: " << why << ")";
}

cet::exception StreamClient::fail() const {
  cet::exception e("TarnDaqMonitorInput");
  e << "event stream " << where_ << ": ";
  return e;
}

bool StreamClient::next(Frame& f) {
  std::array<unsigned char, kHeaderBytes> header{};
  if (!readExactly(header.data(), header.size(), true, "a frame header")) return false;
  FrameHeader h{};
  // Rethrown so that the message names the stream and the category is the same as for the other
  // errors.
  try {
    h = decodeHeader(header);
  } catch (cet::exception const& e) {
    throw fail() << e.explain_self();
  }
  f.type = h.type;
  f.payload.clear();
  std::size_t const length = static_cast<std::size_t>(h.length);
  // The buffer grows as data arrives, so a header announcing a huge length does not reserve it all
  // at once. For 5 MiB the sizes are 1, 2, 4 and 5 MiB. A length of 0 skips the loop.
  while (f.payload.size() < length) {
    std::size_t const have = f.payload.size();
    f.payload.resize(std::min(length, have + std::max(have, kGrowBytes)));
    readExactly(f.payload.data() + have, f.payload.size() - have, false,
                "a frame's payload of " + std::to_string(length) + " bytes, after " +
                    std::to_string(have) + " bytes");
  }
  return true;
}

void StreamClient::waitReadable(std::string const& what) {
  pollfd p{fd_.get(), POLLIN, 0};
  for (;;) {
    // The timeout bounds each silence, not the whole frame, and starts again after a signal.
    int const n = ::poll(&p, 1, static_cast<int>(frameTimeout_.count()));
    if (n > 0) return;
    if (n == 0)
      throw fail() << "no data for " << frameTimeout_.count() / 1000.0 << " s in the middle of "
                   << what;
    if (errno != EINTR) throw fail() << "poll() failed: " << std::strerror(errno);
  }
}

bool StreamClient::readExactly(unsigned char* p, std::size_t n, bool endOk,
                               std::string const& what) {
  std::size_t got = 0;
  while (got < n) {
    // Between frames the wait has no bound; inside one, data must keep coming.
    if (!(endOk && got == 0)) waitReadable(what);
    ssize_t const r = ::recv(fd_.get(), p + got, n - got, 0);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
      continue;
    }
    // recv() gives 0 when the peer has closed.
    if (r == 0) {
      if (endOk && got == 0) return false;
      throw fail() << "the connection ended in the middle of " << what << " (" << got
                   << " more bytes came)";
    }
    if (errno != EINTR) throw fail() << "reading " << what << ": " << std::strerror(errno);
  }
  return true;
}

}  // namespace stream
}  // namespace tarn
