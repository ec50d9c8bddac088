// The credit link between real MPI ranks, run as `mpiexec -n 3`: ranks 0
// and 1 send numbered messages of varied sizes (some of several chunks, one
// of rank 1's above the receiver's bound) to rank 2, which consumes them
// slowly with 2 credits per source. Checks that receive() times out when
// nothing comes, that a sender without credit waits and gives up on its
// timeout and its abort flag, that no source ever has more than its credits
// in flight, that every message arrives once, whole and in order per source,
// that the oversized one is refused without jamming the link, and that the
// end of data comes last with the right sequence ID. Exits non-zero, saying
// what failed, when anything does.
#include "tarndaq/MpiLink/CreditReceiver.hh"
#include "tarndaq/MpiLink/CreditSender.hh"

#include "cetlib/exception.h"

#include <mpi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace tarn::transport;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr int kReceiver = 2;
constexpr int kCredits = 2;
constexpr std::uint64_t kMessages = 14;
constexpr std::size_t kBound = std::size_t{4} << 20;
constexpr std::uint64_t kOversizedSeq = 7;  // of rank 1
constexpr std::size_t kOversizedBytes = (std::size_t{5} << 20) + 3;

int rank = -1;
int failures = 0;

void check(bool ok, std::string const& what) {
  if (ok) return;
  ++failures;
  std::fprintf(stderr, "rank %d: FAILED: %s\n", rank, what.c_str());
}

// A barrier that sleeps while it waits (MPI_Barrier would spin).
void barrier() {
  MPI_Request r;
  MPI_Ibarrier(MPI_COMM_WORLD, &r);
  int done = 0;
  while (MPI_Test(&r, &done, MPI_STATUS_IGNORE), !done)
    std::this_thread::sleep_for(milliseconds(1));
}

std::size_t sizeOf(int source, std::uint64_t seq) {
  if (source == 1 && seq == kOversizedSeq) return kOversizedBytes;
  static std::size_t const sizes[] = {
      0, 1, 8, 13, 4096, (std::size_t{3} << 19), 70001, (std::size_t{2} << 20) + 5, 7, 65537};
  return sizes[(seq + static_cast<std::uint64_t>(source) * 3) % (sizeof sizes / sizeof *sizes)];
}

unsigned char byteOf(int source, std::uint64_t seq, std::size_t i) {
  return static_cast<unsigned char>(source * 131 + seq * 31 + i * 7 + (i >> 9));
}

std::vector<unsigned char> message(int source, std::uint64_t seq) {
  std::vector<unsigned char> b(sizeOf(source, seq));
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = byteOf(source, seq, i);
  return b;
}

// Rank 0 sends its messages as words, rank 1 as bytes: both forms travel.
bool sendOne(CreditSender& s, std::uint64_t seq, Wait const& wait) {
  std::vector<unsigned char> b = message(rank, seq);
  if (rank == 1) return s.send(kReceiver, std::move(b), wait);
  std::vector<std::uint64_t> w((b.size() + 7) / 8 + 1, ~std::uint64_t{0});
  if (!b.empty()) std::memcpy(w.data(), b.data(), b.size());
  return s.send(kReceiver, std::move(w), b.size(), wait);
}

void sender() {
  barrier();  // the receiver's timeout first
  barrier();
  CreditSender s({kReceiver}, kCredits);
  Wait const patient{std::chrono::seconds(20)};
  check(sendOne(s, 1, patient) && sendOne(s, 2, patient), "the first two sends");
  // No credit left: the send gives up on its timeout, leaving the buffer.
  std::vector<unsigned char> kept = message(rank, 3);
  Clock::time_point const t0 = Clock::now();
  check(!s.send(kReceiver, std::move(kept), Wait{milliseconds(100)}), "send without credit");
  check(Clock::now() - t0 >= milliseconds(100), "send without credit gave up early");
  check(kept == message(rank, 3), "a send that gave up took the buffer");
  std::atomic<bool> abort{true};
  Clock::time_point const t1 = Clock::now();
  check(!sendOne(s, 3, Wait{std::chrono::seconds(10), &abort}), "send with the abort flag up");
  check(Clock::now() - t1 < std::chrono::seconds(1), "the abort flag was not heeded");
  check(s.inUse(kReceiver) == kCredits,
        "in use after two sends: " + std::to_string(s.inUse(kReceiver)));
  barrier();
  for (std::uint64_t seq = 3; seq <= kMessages; ++seq) {
    check(sendOne(s, seq, patient), "send of message " + std::to_string(seq));
    check(s.inUse(kReceiver) <= kCredits, "more in use than credits");
  }
  s.sendEndOfData(kReceiver, kMessages);
  try {
    sendOne(s, kMessages + 1, patient);
    check(false, "a send after the end of data was taken");
  } catch (cet::exception const& e) {
    check(e.category() == "TransportError", "send after end of data: " + e.explain_self());
  }
  check(s.drain(Wait{std::chrono::seconds(20)}), "drain");
  check(s.inUse(kReceiver) == 0, "credits left in use after drain");
}

struct Expect {
  std::uint64_t next[2] = {1, 1};
  int refused = 0;
  bool ended[2] = {false, false};
};

void checkData(LinkMessage const& m, Expect& x) {
  if (m.source != 0 && m.source != 1)
    return check(false, "message from rank " + std::to_string(m.source));
  std::uint64_t const seq = x.next[m.source]++;
  std::string const name =
      "message " + std::to_string(seq) + " of rank " + std::to_string(m.source);
  check(!x.ended[m.source], name + " after the end of data");
  if (m.bytes != sizeOf(m.source, seq))
    return check(false, name + " has " + std::to_string(m.bytes) + " bytes");
  check(m.words.size() == (m.bytes + 7) / 8, name + ": buffer of the wrong size");
  bool same = true;
  for (std::size_t i = 0; i < m.bytes && same; ++i) same = m.data()[i] == byteOf(m.source, seq, i);
  check(same, name + ": wrong bytes");
}

void checkEnd(LinkMessage const& m, Expect& x) {
  check(m.last == kMessages,
        "end of data of rank " + std::to_string(m.source) + " names " + std::to_string(m.last));
  check(x.next[m.source] == kMessages + 1, "end of data of rank " + std::to_string(m.source) +
                                               " before message " +
                                               std::to_string(x.next[m.source]));
  x.ended[m.source] = true;
}

// Consumes one message; false on timeout.
bool consume(CreditReceiver& r, Expect& x, bool releaseIt) {
  try {
    std::optional<LinkMessage> m = r.receive(std::chrono::seconds(5));
    if (!m) return false;
    if (m->kind == LinkMessage::Kind::EndOfData) {
      checkEnd(*m, x);
      return true;
    }
    checkData(*m, x);
    std::this_thread::sleep_for(milliseconds(1));  // a slow consumer
    if (releaseIt) r.release(m->source);
  } catch (cet::exception const& e) {
    std::string const what = e.explain_self();
    bool const named = what.find("rank 1") != std::string::npos &&
                       what.find(std::to_string(kOversizedBytes)) != std::string::npos;
    check(e.category() == "TransportFormat" && named,
          "unexpected refusal: " + std::string(e.what()));
    check(x.next[1] == kOversizedSeq, "refusal of rank 1 at message " + std::to_string(x.next[1]));
    ++x.next[1];
    ++x.refused;
  }
  return true;
}

void receiver() {
  CreditReceiver r({0, 1}, kCredits, kBound);
  barrier();
  Clock::time_point const t0 = Clock::now();
  check(!r.receive(milliseconds(100)), "a message before anything was sent");
  check(Clock::now() - t0 >= milliseconds(100), "receive gave up before its timeout");
  barrier();
  barrier();  // the senders have tried a third send
  // Holding every message: each source gets exactly its credits through.
  std::this_thread::sleep_for(milliseconds(50));
  Expect x;
  std::vector<int> held;
  std::optional<LinkMessage> m;
  while ((m = r.receive(milliseconds(300)))) {
    checkData(*m, x);
    held.push_back(m->source);
  }
  check(held.size() == 2 * kCredits,
        std::to_string(held.size()) + " messages got through unreleased");
  for (int s : held) r.release(s);
  try {
    r.release(0);
    check(false, "a release with nothing unreleased was taken");
  } catch (cet::exception const& e) {
    check(e.category() == "TransportError", "release: " + e.explain_self());
  }
  while (!r.allEnded())
    if (!consume(r, x, true))
      return check(false, "the senders went quiet before their end of data");
  check(x.refused == 1, std::to_string(x.refused) + " messages refused");
  check(r.unreleased(0) == 0 && r.unreleased(1) == 0, "messages left unreleased");
  check(!r.receive(milliseconds(50)), "a message after both ends of data");
}

}  // namespace

int main(int argc, char** argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_MULTIPLE, &provided);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  int size = 0;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  if (size != 3) {
    std::fprintf(stderr, "CreditLink_mpitest runs as 3 ranks, not %d\n", size);
    MPI_Abort(MPI_COMM_WORLD, 2);
  }
  try {
    if (rank == kReceiver)
      receiver();
    else
      sender();
  } catch (std::exception const& e) {
    std::fprintf(stderr, "rank %d: FAILED: %s\n", rank, e.what());
    std::fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  barrier();
  MPI_Finalize();
  if (failures == 0) std::printf("rank %d: ok\n", rank);
  return failures == 0 ? 0 : 1;
}
