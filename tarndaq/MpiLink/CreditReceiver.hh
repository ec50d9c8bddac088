// CreditReceiver: the receiving end of the credit link (see CreditLink.hh).
#ifndef tarndaq_MpiLink_CreditReceiver_hh
#define tarndaq_MpiLink_CreditReceiver_hh

#include "tarndaq/MpiLink/CreditLink.hh"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tarn {
namespace transport {

struct LinkMessage {
  // Stale: a message of another epoch, dropped (nothing to release).
  enum class Kind { Data, EndOfData, Stale };
  int source = -1;
  Kind kind = Kind::Data;
  // Data: the message in 64-bit words (the last one padded with zeros) and
  // its length in bytes.
  std::vector<std::uint64_t> words;
  std::size_t bytes = 0;
  // End of data: the last sequence ID the source sent (0 if none).
  std::uint64_t last = 0;

  unsigned char const* data() const { return reinterpret_cast<unsigned char const*>(words.data()); }
};

class CreditReceiver {
 public:
  // A receiver of the given world ranks, each allowed `credits` messages in
  // flight, refusing messages larger than maxBytes. Throws cet::exception
  // "TransportError" when MPI is not initialised with MPI_THREAD_MULTIPLE,
  // credits is below 1, maxBytes is more than kMaxLinkBytes, or a source is
  // not a world rank or is listed twice.
  // epoch: the run the link belongs to; messages of a sender of another
  // epoch are read, dropped and returned as Kind::Stale.
  CreditReceiver(std::vector<int> sources, int credits,
                 std::size_t maxBytes = kDefaultMaxMessageBytes, std::uint64_t epoch = 0);
  ~CreditReceiver();
  CreditReceiver(CreditReceiver const&) = delete;
  CreditReceiver& operator=(CreditReceiver const&) = delete;

  // The next data or end-of-data message of any source, taking the sources
  // in turn; nothing when none starts within `timeout`. Messages of one
  // source come in the order sent, its end of data after all its data; a
  // source is not listened to after its end of data. Once a message has
  // started to arrive its remaining chunks are awaited (the sender posted
  // them all together), which may take a little past `timeout`.
  // Throws cet::exception "TransportFormat", naming the source and the
  // size, for a data message larger than maxBytes: it is read and dropped,
  // its credit handed back, and the link goes on. Throws "TransportError"
  // when a source breaks the protocol (a bad head, a message missing,
  // chunks that do not match their head or do not come within 10 s) or MPI
  // fails.
  std::optional<LinkMessage> receive(std::chrono::steady_clock::duration timeout);

  // Hands one credit back to source: call it once for every data message
  // of source after it has been consumed. Throws cet::exception
  // "TransportError" when source is not a source, has no message
  // unreleased, or MPI fails.
  void release(int source);

  // Data messages of source received and not yet released; callable from
  // any thread. Throws cet::exception "TransportError" when source is not a
  // source.
  int unreleased(int source) const;
  // True once every source has sent its end of data.
  bool allEnded() const;
  // Messages of another epoch dropped so far.
  std::uint64_t stale() const { return stale_; }

 private:
  struct Source;
  struct MpiState;

  Source& source(int rank) const;
  LinkMessage take(Source& s, int bytes);
  LinkMessage takeData(Source& s, std::uint64_t const* head);
  LinkMessage dropStale(Source& s, std::uint64_t const* head);
  void readChunks(Source& s, unsigned char* into, std::size_t bytes, bool discard);
  void reapCredits();

  int credits_;
  std::size_t maxBytes_;
  std::uint64_t epoch_;
  std::uint64_t stale_ = 0;
  std::vector<std::unique_ptr<Source>> sources_;
  std::size_t next_ = 0;
  std::unique_ptr<MpiState> mpi_;  // credits being sent, the matched head
};

}  // namespace transport
}  // namespace tarn

#endif
