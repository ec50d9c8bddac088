// CreditSender: the sending end of the credit link (see CreditLink.hh).
// send() takes the buffer over and posts it with MPI_Isend; the sender keeps
// it until MPI is done with it, so the caller may go on at once while the
// data moves.
#ifndef tarndaq_MpiLink_CreditSender_hh
#define tarndaq_MpiLink_CreditSender_hh

#include "tarndaq/MpiLink/CreditLink.hh"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace tarn {
namespace transport {

class CreditSender {
 public:
  // A sender to the given world ranks with `credits` messages in flight
  // allowed per destination. Throws cet::exception "TransportError" when
  // MPI is not initialised with MPI_THREAD_MULTIPLE, credits is below 1, or
  // a destination is not a world rank or is listed twice.
  // epoch: the run the link belongs to, carried in every head so that a
  // receiver of another run drops what this sender sends.
  CreditSender(std::vector<int> destinations, int credits, std::uint64_t epoch = 0);
  // Gives up on sends still in progress (after drain() they are none).
  ~CreditSender();
  CreditSender(CreditSender const&) = delete;
  CreditSender& operator=(CreditSender const&) = delete;

  // Sends the first `bytes` bytes of `words` to dest, waiting while dest has
  // no credit. Returns true when the message is posted (words has been moved
  // from), false when `wait` gave up first (words is untouched, so the
  // caller may try again). Throws cet::exception "TransportError" when dest
  // is not a destination, its end of data was sent, bytes is more than the
  // buffer or kMaxLinkBytes, or MPI fails.
  bool send(int dest, std::vector<std::uint64_t>&& words, std::size_t bytes, Wait const& wait);
  // The same for a byte buffer.
  bool send(int dest, std::vector<unsigned char>&& bytes, Wait const& wait);

  // Tells dest that this sender has sent everything of the run; `last` is
  // the last sequence ID sent (0 if none). Needs no credit and does not
  // wait. Throws cet::exception "TransportError" when dest is not a
  // destination, its end of data was already sent, or MPI fails.
  void sendEndOfData(int dest, std::uint64_t last);

  // Waits until every destination has handed back every credit and MPI is
  // done with every buffer. Returns false when `wait` gave up first. Throws
  // cet::exception "TransportError" when a destination hands back more
  // credits than are in use, or MPI fails.
  bool drain(Wait const& wait);

  // Messages sent to dest and not yet released (buffer occupancy, for
  // metrics); callable from any thread. Throws cet::exception
  // "TransportError" when dest is not a destination.
  int inUse(int dest) const;
  int credits() const { return credits_; }

 private:
  struct Outgoing;
  struct Link;

  Link& link(int dest) const;
  bool waitForCredit(Link& l, Wait const& wait);
  void post(Link& l, Outgoing&& o, std::size_t bytes);
  void progress();
  void takeCredits(Link& l);
  static void reap(Link& l);
  static void keepAlive(std::deque<Outgoing>&& pending);

  int credits_;
  std::uint64_t epoch_;
  std::vector<std::unique_ptr<Link>> links_;
};

}  // namespace transport
}  // namespace tarn

#endif
