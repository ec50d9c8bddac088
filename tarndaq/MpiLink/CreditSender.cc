/*
 * Sends messages to other ranks with MPI_Isend while limiting how many each destination may have
 * outstanding. A send waits for a credit, posts a head followed by the data in chunks, and counts
 * one credit as used. No thread works in the background: returned credits are taken in and
 * finished buffers freed from within these calls, mainly by progress() while send() and drain()
 * wait. Each destination has its own Link with its counts and the buffers MPI may still be
 * reading.
 */
#include "tarndaq/MpiLink/CreditSender.hh"

#include "tarndaq/MpiLink/MpiPoll.hh"

#include "cetlib/exception.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

namespace tarn {
namespace transport {

using detail::Backoff;
using detail::check;
using detail::Clock;

// One message on its way: its head, the buffer it owns (words or bytes) and
// the MPI requests of the head and the chunks.
struct CreditSender::Outgoing {
  std::vector<std::uint64_t> head;
  std::vector<std::uint64_t> words;
  std::vector<unsigned char> bytes;
  // requests[0] belongs to the head, requests[1] onwards to the chunks in order; an end of data
  // has just the first.
  std::vector<MPI_Request> requests;
};

struct CreditSender::Link {
  int rank = 0;
  // Atomic since inUse() may read it from another thread while the sending thread changes it.
  std::atomic<int> inUse{0};
  std::uint64_t sent = 0;
  bool ended = false;
  std::deque<Outgoing> pending;  // elements never move while MPI reads them
};

namespace {

// A wait that gives up at its deadline or when its flag is raised.
class GiveUp {
 public:
  explicit GiveUp(Wait const& w) : deadline_(Clock::now() + w.timeout), abort_(w.abort) {}
  bool now() const { return (abort_ != nullptr && abort_->load()) || Clock::now() >= deadline_; }

 private:
  Clock::time_point deadline_;
  std::atomic<bool> const* abort_;
};

}  // namespace

CreditSender::CreditSender(std::vector<int> destinations, int credits, std::uint64_t epoch)
    : credits_(credits), epoch_(epoch) {
  detail::requireThreadMultiple("CreditSender");
  if (credits < 1)
    throw cet::exception("TransportError") << "CreditSender with " << credits << " credits";
  int const world = detail::worldSize();
  for (int d : destinations) {
    if (d < 0 || d >= world)
      throw cet::exception("TransportError")
          << "CreditSender destination " << d << " is not a rank of the " << world << "-rank job";
    if (std::count(destinations.begin(), destinations.end(), d) > 1)
      throw cet::exception("TransportError") << "CreditSender destination " << d << " listed twice";
    links_.push_back(std::make_unique<Link>());
    links_.back()->rank = d;
  }
}

// Buffers MPI may still read after their sender is gone are kept, reachable,
// for the rest of the process instead of being freed under MPI.
void CreditSender::keepAlive(std::deque<Outgoing>&& pending) {
  static std::mutex mutex;
  // Allocated with new and never deleted, so no static destructor frees these buffers at process
  // exit.
  static auto* kept = new std::vector<std::deque<Outgoing>>;
  std::lock_guard<std::mutex> lock(mutex);
  kept->push_back(std::move(pending));
}

CreditSender::~CreditSender() {
  if (detail::finalized()) {
    // MPI may still have read from these buffers; keep them alive.
    for (auto& l : links_) keepAlive(std::move(l->pending));
    return;
  }
  // Cancelling only asks; a request still has to complete before its buffer can go, which the loop
  // below waits for.
  for (auto& l : links_) {
    for (Outgoing& o : l->pending)
      for (MPI_Request& r : o.requests)
        if (r != MPI_REQUEST_NULL) MPI_Cancel(&r);
  }
  // One deadline is shared by all links, so the wait is about a second in total, not a second per
  // destination.
  Clock::time_point const deadline = Clock::now() + std::chrono::seconds(1);
  Backoff backoff;
  for (auto& l : links_) {
    try {
      while (reap(*l), !l->pending.empty() && Clock::now() < deadline) backoff.sleep();
    } catch (cet::exception const&) {
    }
    // Requests that neither completed nor cancelled: MPI keeps them; their
    // buffers are left alive rather than freed under it.
    for (Outgoing& o : l->pending)
      for (MPI_Request& r : o.requests)
        if (r != MPI_REQUEST_NULL) MPI_Request_free(&r);
    if (!l->pending.empty()) keepAlive(std::move(l->pending));
  }
}

CreditSender::Link& CreditSender::link(int dest) const {
  for (auto const& l : links_)
    if (l->rank == dest) return *l;
  throw cet::exception("TransportError")
      << "rank " << dest << " is not a destination of this sender";
}

int CreditSender::inUse(int dest) const {
  return link(dest).inUse.load();
}

bool CreditSender::send(int dest, std::vector<std::uint64_t>&& words, std::size_t bytes,
                        Wait const& wait) {
  Link& l = link(dest);
  if (bytes > words.size() * sizeof(std::uint64_t))
    throw cet::exception("TransportError")
        << "send of " << bytes << " bytes from a buffer of " << words.size() << " words";
  if (!waitForCredit(l, wait)) return false;
  Outgoing o;
  o.words = std::move(words);
  post(l, std::move(o), bytes);
  return true;
}

bool CreditSender::send(int dest, std::vector<unsigned char>&& bytes, Wait const& wait) {
  Link& l = link(dest);
  if (!waitForCredit(l, wait)) return false;
  std::size_t const n = bytes.size();
  Outgoing o;
  o.bytes = std::move(bytes);
  post(l, std::move(o), n);
  return true;
}

void CreditSender::sendEndOfData(int dest, std::uint64_t last) {
  Link& l = link(dest);
  if (l.ended) throw cet::exception("TransportError") << "end of data sent twice to rank " << dest;
  Outgoing o;
  // l.sent is not raised here: after three data messages, numbered 1 to 3, the end of data carries
  // 3.
  o.head = {kHeadMagic | kEndKind, last, l.sent, epoch_};
  l.pending.push_back(std::move(o));
  Outgoing& p = l.pending.back();
  p.requests.resize(1);
  check(MPI_Isend(p.head.data(), static_cast<int>(kHeadWords * 8), MPI_BYTE, l.rank, kHeadTag,
                  MPI_COMM_WORLD, p.requests.data()),
        "MPI_Isend of an end of data");
  // Set only once the send is posted, so a failed MPI_Isend does not mark the link as ended.
  l.ended = true;
  reap(l);
}

bool CreditSender::drain(Wait const& wait) {
  GiveUp const giveUp(wait);
  Backoff backoff;
  while (true) {
    progress();
    // Both tests are needed: a credit can come back before MPI reports the send complete, and an
    // end of data sits in pending without using a credit.
    bool const idle = std::all_of(links_.begin(), links_.end(), [](auto const& l) {
      return l->inUse.load() == 0 && l->pending.empty();
    });
    if (idle) return true;
    if (giveUp.now()) return false;
    backoff.sleep();
  }
}

bool CreditSender::waitForCredit(Link& l, Wait const& wait) {
  if (l.ended)
    throw cet::exception("TransportError") << "send to rank " << l.rank << " after its end of data";
  GiveUp const giveUp(wait);
  Backoff backoff;
  while (true) {
    // Polling before looking at the deadline gives even a zero timeout one chance to find a
    // credit. All links are polled, so waiting on one destination also frees buffers of the
    // others.
    progress();
    if (l.inUse.load() < credits_) return true;
    if (giveUp.now()) return false;
    backoff.sleep();
  }
}

void CreditSender::post(Link& l, Outgoing&& o, std::size_t bytes) {
  if (bytes > kMaxLinkBytes)
    throw cet::exception("TransportError") << "message of " << bytes << " bytes to rank " << l.rank
                                           << " is larger than " << kMaxLinkBytes;
  o.head = {kHeadMagic | kDataKind, bytes, l.sent + 1, epoch_};
  // Queued before any MPI call, so the pointers handed to MPI refer to storage that stays in place
  // until reap() drops it.
  l.pending.push_back(std::move(o));
  Outgoing& p = l.pending.back();
  auto const* data =
      p.words.empty() ? p.bytes.data() : reinterpret_cast<unsigned char const*>(p.words.data());
  // One request for the head plus the chunk count rounded up: 0 bytes give 1 request, kChunkBytes
  // give 2 and kChunkBytes + 1 give 3. Starting from MPI_REQUEST_NULL lets testing and cancelling
  // pass over chunks not posted because an earlier call threw.
  p.requests.assign(1 + (bytes + kChunkBytes - 1) / kChunkBytes, MPI_REQUEST_NULL);
  check(MPI_Isend(p.head.data(), static_cast<int>(kHeadWords * 8), MPI_BYTE, l.rank, kHeadTag,
                  MPI_COMM_WORLD, &p.requests[0]),
        "MPI_Isend of a message head");
  for (std::size_t i = 1, at = 0; at < bytes; ++i, at += kChunkBytes) {
    int const n = static_cast<int>(std::min(kChunkBytes, bytes - at));
    check(
        MPI_Isend(data + at, n, MPI_BYTE, l.rank, chunkTag(epoch_), MPI_COMM_WORLD, &p.requests[i]),
        "MPI_Isend of a message chunk");
  }
  ++l.sent;
  ++l.inUse;
}

void CreditSender::progress() {
  for (auto& l : links_) {
    reap(*l);
    takeCredits(*l);
  }
}

// Frees from the oldest message on and stops at the first one still in progress, so a later one
// that is already complete waits behind it.
void CreditSender::reap(Link& l) {
  while (!l.pending.empty() &&
         detail::testAll(l.pending.front().requests.data(), l.pending.front().requests.size()))
    l.pending.pop_front();
}

void CreditSender::takeCredits(Link& l) {
  MPI_Message msg;
  int bytes = 0;
  while (detail::improbe(l.rank, kCreditTag, msg, bytes)) {
    if (bytes != 8) {
      if (bytes <= static_cast<int>(kChunkBytes)) {
        // The extra byte keeps data() pointing at real storage when the message is empty.
        std::vector<unsigned char> scratch(static_cast<std::size_t>(bytes) + 1);
        detail::receiveMatched(msg, scratch.data(), bytes);
      }
      throw cet::exception("TransportError")
          << "credit message of " << bytes << " bytes from rank " << l.rank << " (not 8)";
    }
    std::uint64_t n = 0;
    detail::receiveMatched(msg, &n, 8);
    // Checked before the subtraction so that inUse cannot go negative and n fits an int: with 3 in
    // use, 2 handed back leave 1, while 4 throw.
    if (n == 0 || n > static_cast<std::uint64_t>(l.inUse.load()))
      throw cet::exception("TransportError")
          << "rank " << l.rank << " handed back " << n << " credits with " << l.inUse.load()
          << " in use (a credit left over from an earlier run?)";
    l.inUse -= static_cast<int>(n);
  }
}

}  // namespace transport
}  // namespace tarn
