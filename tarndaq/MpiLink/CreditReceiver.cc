/*
 * Takes messages from a fixed set of MPI ranks and pays each data message back with a credit once
 * the caller releases it. receive() polls the sources in turn for a head, and take() checks it and
 * either drops it as stale, reads the chunks behind it, or marks the source as ended. Each
 * source's counters tie this together: a head must carry the next number and stay within the
 * credits. release() lowers the count and posts a credit that MPI sends in the background;
 * finished ones are cleared on later calls. A caller that does not release its data messages
 * leaves the source without credit.
 */
#include "tarndaq/MpiLink/CreditReceiver.hh"

#include "tarndaq/MpiLink/MpiPoll.hh"

#include "cetlib/exception.h"

#include <algorithm>
#include <deque>

namespace tarn {
namespace transport {

using detail::Backoff;
using detail::check;
using detail::Clock;

namespace {
// How long the chunks of a started message may take to come.
constexpr std::chrono::seconds kChunkPatience{10};
}  // namespace

struct CreditReceiver::Source {
  int rank = 0;
  // The next data head must carry this plus one, and the end of data exactly this. Were refused
  // messages left out, the next good one would seem to skip a number.
  std::uint64_t received = 0;  // data messages received, refused ones included
  // Atomic because unreleased() may be called from other threads; it stays between 0 and credits_.
  std::atomic<int> unreleased{0};
  bool ended = false;
};

namespace {
struct Credit {
  std::unique_ptr<std::uint64_t> count;  // stays put while MPI reads it
  MPI_Request request = MPI_REQUEST_NULL;
};
}  // namespace

struct CreditReceiver::MpiState {
  std::deque<Credit> credits;           // credit messages MPI is still sending
  // Once matched, a message is invisible to further probes and can only be received through this
  // handle, which take() does.
  MPI_Message head = MPI_MESSAGE_NULL;  // the head matched by receive()
};

CreditReceiver::CreditReceiver(std::vector<int> sources, int credits, std::size_t maxBytes,
                               std::uint64_t epoch)
    : credits_(credits), maxBytes_(maxBytes), epoch_(epoch), mpi_(std::make_unique<MpiState>()) {
  // Comes first, since asking for the world size needs an initialised MPI.
  detail::requireThreadMultiple("CreditReceiver");
  if (credits < 1)
    throw cet::exception("TransportError") << "CreditReceiver with " << credits << " credits";
  if (maxBytes > kMaxLinkBytes)
    throw cet::exception("TransportError")
        << "CreditReceiver bound of " << maxBytes << " bytes is above " << kMaxLinkBytes;
  int const world = detail::worldSize();
  for (int s : sources) {
    if (s < 0 || s >= world)
      throw cet::exception("TransportError")
          << "CreditReceiver source " << s << " is not a rank of the " << world << "-rank job";
    // A rank listed twice would have two sets of counters, and source() would find only the first.
    if (std::count(sources.begin(), sources.end(), s) > 1)
      throw cet::exception("TransportError") << "CreditReceiver source " << s << " listed twice";
    sources_.push_back(std::make_unique<Source>());
    sources_.back()->rank = s;
  }
}

CreditReceiver::~CreditReceiver() {
  // No MPI communication is allowed after MPI_Finalize, so the pending credits are not even
  // tested.
  if (detail::finalized()) {
    for (Credit& c : mpi_->credits) c.count.release();  // MPI may have read them: keep them alive
    return;
  }
  Clock::time_point const deadline = Clock::now() + std::chrono::seconds(1);
  Backoff backoff;
  // An exception leaving a destructor would end the program, so a failing test only stops the
  // waiting.
  try {
    while (reapCredits(), !mpi_->credits.empty() && Clock::now() < deadline) backoff.sleep();
  } catch (cet::exception const&) {
  }
  for (Credit& c : mpi_->credits) {
    // A freed request still completes, but nothing tells when. The word it sends from is therefore
    // given up on purpose rather than deleted under MPI.
    if (c.request != MPI_REQUEST_NULL) MPI_Request_free(&c.request);
    c.count.release();
  }
}

CreditReceiver::Source& CreditReceiver::source(int rank) const {
  for (auto const& s : sources_)
    if (s->rank == rank) return *s;
  throw cet::exception("TransportError") << "rank " << rank << " is not a source of this receiver";
}

int CreditReceiver::unreleased(int rank) const {
  return source(rank).unreleased.load();
}

bool CreditReceiver::allEnded() const {
  // With no sources this is true at once.
  return std::all_of(sources_.begin(), sources_.end(), [](auto const& s) { return s->ended; });
}

std::optional<LinkMessage> CreditReceiver::receive(Clock::duration timeout) {
  Clock::time_point const deadline = Clock::now() + timeout;
  Backoff backoff;
  std::size_t const n = sources_.size();
  while (true) {
    reapCredits();
    for (std::size_t i = 0; i < n; ++i) {
      // The source just served goes to the back. With n = 3 and next_ = 2 the order is 2, 0, 1; if
      // 0 answers, i is 1 and next_ becomes 1.
      Source& s = *sources_[(next_ + i) % n];
      int bytes = 0;
      if (s.ended || !detail::improbe(s.rank, kHeadTag, mpi_->head, bytes)) continue;
      next_ = (next_ + i + 1) % n;
      return take(s, bytes);
    }
    // Tested after a full round, so a zero timeout still polls every source that has not ended
    // once.
    if (Clock::now() >= deadline) return std::nullopt;
    backoff.sleep();
  }
}

LinkMessage CreditReceiver::take(Source& s, int bytes) {
  MPI_Message& msg = mpi_->head;
  if (bytes != static_cast<int>(kHeadWords * 8)) {
    if (bytes <= static_cast<int>(kChunkBytes)) {
      // The extra byte keeps the buffer pointer valid for an empty message.
      std::vector<unsigned char> scratch(static_cast<std::size_t>(bytes) + 1);
      detail::receiveMatched(msg, scratch.data(), bytes);
    }
    throw cet::exception("TransportError") << "message head of " << bytes << " bytes from rank "
                                           << s.rank << " (not " << kHeadWords * 8 << ")";
  }
  std::uint64_t head[kHeadWords];
  detail::receiveMatched(msg, head, bytes);
  // Only the low byte may differ from the magic, as it holds the kind; any other stray bit is
  // refused.
  if ((head[0] & ~std::uint64_t{0xFF}) != kHeadMagic)
    throw cet::exception("TransportError")
        << "message head from rank " << s.rank << " is not a link head (first word 0x" << std::hex
        << head[0] << ")";
  std::uint64_t const kind = head[0] & 0xFF;
  // Must precede the count checks: a sender of another run numbers its messages by that run, and
  // its end of data must not end this source.
  if (head[3] != epoch_) return dropStale(s, head);
  if (kind == kDataKind) return takeData(s, head);
  if (kind != kEndKind)
    throw cet::exception("TransportError")
        << "message head from rank " << s.rank << " of unknown kind " << kind;
  if (head[2] != s.received)
    throw cet::exception("TransportError")
        << "rank " << s.rank << " ended after sending " << head[2] << " data messages, but "
        << s.received << " arrived";
  s.ended = true;
  LinkMessage m;
  m.source = s.rank;
  m.kind = LinkMessage::Kind::EndOfData;
  m.last = head[1];
  return m;
}

// A message of another epoch (a sender still ending an earlier run): its
// head is dropped, nothing is counted or credited. Its chunks, if the
// sender has not cancelled them, carry that epoch's tag and are never read.
LinkMessage CreditReceiver::dropStale(Source& s, std::uint64_t const*) {
  // Returned to the caller rather than skipped, so receive() can come back before its timeout
  // without data. It must not be released.
  ++stale_;
  LinkMessage m;
  m.source = s.rank;
  m.kind = LinkMessage::Kind::Stale;
  return m;
}

LinkMessage CreditReceiver::takeData(Source& s, std::uint64_t const* head) {
  std::uint64_t const bytes = head[1];
  if (head[2] != s.received + 1)
    throw cet::exception("TransportError")
        << "rank " << s.rank << " sent data message " << head[2] << " after message " << s.received;
  // With 2 credits and 2 messages unreleased, a third head means the source sent without credit.
  if (s.unreleased.load() >= credits_)
    throw cet::exception("TransportError")
        << "rank " << s.rank << " sent a message beyond its " << credits_ << " credits";
  if (bytes > kMaxLinkBytes)
    throw cet::exception("TransportError")
        << "message head from rank " << s.rank << " announces " << bytes << " bytes";
  // Counted before the chunks are read, because release() below needs an unreleased message to
  // hand back.
  ++s.received;
  ++s.unreleased;
  auto const n = static_cast<std::size_t>(bytes);
  if (n > maxBytes_) {
    // One chunk of scratch is enough, as each chunk overwrites the last. The chunks must still be
    // read, or the next message would be given them as its own.
    std::vector<unsigned char> scratch(std::min(n, kChunkBytes));
    readChunks(s, scratch.data(), n, true);
    // The credit goes back here, so the caller must not release a message refused with this
    // exception.
    release(s.rank);
    throw cet::exception("TransportFormat")
        << "message of " << n << " bytes from rank " << s.rank << " is larger than the bound of "
        << maxBytes_ << " bytes; dropped";
  }
  LinkMessage m;
  m.source = s.rank;
  // Rounds up to whole words: 13 bytes take (13 + 7) / 8 = 2 words, the last 3 bytes staying zero.
  // An empty message has no words, and readChunks() then never touches the null pointer.
  m.words.assign((n + 7) / 8, 0);
  m.bytes = n;
  readChunks(s, m.words.empty() ? nullptr : reinterpret_cast<unsigned char*>(m.words.data()), n,
             false);
  return m;
}

void CreditReceiver::readChunks(Source& s, unsigned char* into, std::size_t bytes, bool discard) {
  for (std::size_t at = 0; at < bytes; at += kChunkBytes) {
    // All chunks are full but perhaps the last: 5 MiB + 3 bytes come as five of 1 MiB and one of 3
    // bytes. The patience applies to each chunk, not to the whole message.
    std::size_t const want = std::min(kChunkBytes, bytes - at);
    MPI_Message msg;
    int got = 0;
    if (!detail::waitProbe(s.rank, chunkTag(epoch_), msg, got, kChunkPatience))
      throw cet::exception("TransportError")
          << "rank " << s.rank << " stopped in the middle of a message of " << bytes << " bytes";
    if (got != static_cast<int>(want)) {
      if (got <= static_cast<int>(kChunkBytes)) {
        std::vector<unsigned char> scratch(static_cast<std::size_t>(got) + 1);
        detail::receiveMatched(msg, scratch.data(), got);
      }
      throw cet::exception("TransportError") << "chunk of " << got << " bytes from rank " << s.rank
                                             << " where " << want << " were due";
    }
    detail::receiveMatched(msg, discard ? into : into + at, got);
  }
}

void CreditReceiver::release(int rank) {
  Source& s = source(rank);
  if (s.unreleased.load() == 0)
    throw cet::exception("TransportError")
        << "release of rank " << rank << " with no message unreleased";
  // Stored before sending, so that the word and the request live in the queue until MPI is done
  // with them.
  mpi_->credits.push_back(Credit{std::make_unique<std::uint64_t>(1), MPI_REQUEST_NULL});
  Credit& c = mpi_->credits.back();
  check(MPI_Isend(c.count.get(), 8, MPI_BYTE, rank, kCreditTag, MPI_COMM_WORLD, &c.request),
        "MPI_Isend of a credit");
  // Lowered only after the send was posted; if check() throws, the message still counts as
  // unreleased.
  --s.unreleased;
  reapCredits();
}

void CreditReceiver::reapCredits() {
  // Goes oldest first and stops at the first unfinished send, so a finished one behind it waits
  // for a later call.
  while (!mpi_->credits.empty() && detail::testAll(&mpi_->credits.front().request, 1))
    mpi_->credits.pop_front();
}

}  // namespace transport
}  // namespace tarn
