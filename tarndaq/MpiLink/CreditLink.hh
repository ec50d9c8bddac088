// CreditLink: credit-based point-to-point messaging between world ranks of
// the DAQ's MPI job (MPI_COMM_WORLD). A CreditSender may have at most
// `credits` data messages in flight to each destination: sent, but not yet
// released by the receiving CreditReceiver. When a destination has no credit
// left, send() waits: the backpressure travels from the aggregators back to
// the board readers, and nothing is ever dropped.
//
// Tags 101 to 1102 of MPI_COMM_WORLD belong to the link; other traffic on the
// communicator must use other tags:
//   101 (kHeadTag)   sender -> receiver: the head of a data message or an
//                    end-of-data message (four 64-bit words, see below);
//   102 (kCreditTag) receiver -> sender: one 64-bit word, credits handed back;
//   103 + epoch mod 1000 (chunkTag(epoch))
//                    sender -> receiver: a data message's bytes, in chunks of
//                    at most kChunkBytes, sent right after its head.
// Heads and ends of data share one tag, so MPI's ordering keeps an end of
// data behind every data message before it. A receiver only takes tag 101
// and its epoch's chunk tag, a sender only tag 102.
//
// Head words: [0] kHeadMagic | kind (1 data, 2 end of data); [1] data: the
// message's bytes, end of data: the last sequence ID sent; [2] data: the
// message's number on this link counting from 1, end of data: the number of
// data messages sent; [3] the link's epoch (the run it belongs to): a
// receiver drops, unread and uncredited, every message of another epoch, so
// that a sender still ending an earlier run cannot reach the next one.
//
// Runs: both ends are made per run. At the end of a run the sender sends an
// end of data to every destination and calls drain(); the receiver reads
// until it has an end of data from every source and releases every data
// message it received. Then no credit is left in flight to reach the next
// run's objects.
//
// MPI must be initialised with MPI_THREAD_MULTIPLE: a process's sender and
// receiver run on different threads. Each object is used by one thread;
// only the occupancy queries (inUse, unreleased) may be called from others.
#ifndef tarndaq_MpiLink_CreditLink_hh
#define tarndaq_MpiLink_CreditLink_hh

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tarn {
namespace transport {

constexpr int kHeadTag = 101;
constexpr int kCreditTag = 102;
constexpr int kChunkTag = 103;
// The tag of a link's chunks: one per epoch (modulo 1000), so that the
// chunks of a sender still ending an earlier run never match a receiver of
// the next one, which drops such a sender's heads without reading on.
constexpr int chunkTag(std::uint64_t epoch) {
  return kChunkTag + static_cast<int>(epoch % 1000);
}

constexpr std::uint64_t kHeadMagic = 0x544C4E4B00000000ull;  // "TLNK" in the high half
constexpr std::uint64_t kDataKind = 1;
constexpr std::uint64_t kEndKind = 2;
constexpr std::size_t kHeadWords = 4;

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
// The largest message the link carries at all.
constexpr std::size_t kMaxLinkBytes = std::size_t{1} << 31;
// The receivers' default bound on one message.
constexpr std::size_t kDefaultMaxMessageBytes = std::size_t{64} << 20;

// How long a sender waits before giving up: at most `timeout`, and not past
// the moment `abort` (when given) reads true. The flag is read between polls.
struct Wait {
  std::chrono::steady_clock::duration timeout;
  std::atomic<bool> const* abort = nullptr;
};

}  // namespace transport
}  // namespace tarn

#endif
