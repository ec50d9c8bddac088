/*
 * Builds frames and keeps those waiting for one client in sending order. Only event frames count
 * towards events_ and bytes_; product lists and records are outside the limits. The sender calls
 * front(), writes the frame and then calls popFront(), and in between the front frame must stay
 * the same one.
 */
#include "tarndaq/OnlineStream/ClientQueue.hh"

#include "cetlib/exception.h"

namespace tarn {
namespace stream {

std::shared_ptr<OutgoingFrame const> makeFrame(
    FrameType type, std::shared_ptr<std::vector<unsigned char> const> payload) {
  if (!payload) throw cet::exception("StreamFormat") << "no payload given for a frame";
  std::uint64_t const limit = frameLimit(type);
  if (payload->size() > limit)
    throw cet::exception("StreamFormat")
        << "a frame of type " << static_cast<std::uint32_t>(type) << " of " << payload->size()
        << " bytes, more than " << limit;
  auto f = std::make_shared<OutgoingFrame>();
  f->type = type;
  f->header = encodeHeader(type, payload->size());
  f->payload = std::move(payload);
  return f;
}

ClientQueue::ClientQueue(std::size_t maxEvents, std::size_t maxBytes)
    : maxEvents_(maxEvents), maxBytes_(maxBytes) {}

bool ClientQueue::pushEvent(std::shared_ptr<OutgoingFrame const> f) {
  // An oversized first event can leave bytes_ above maxBytes_. With a limit of 100 and 150 queued,
  // the middle test refuses the next event, where 100 - 150 would otherwise wrap to a huge
  // unsigned number.
  bool const fits = events_ == 0 || (events_ < maxEvents_ && bytes_ <= maxBytes_ &&
                                     f->size() <= maxBytes_ - bytes_);
  if (!fits) {
    ++missed_;
    return false;
  }
  ++events_;
  bytes_ += f->size();
  frames_.push_back(std::move(f));
  return true;
}

void ClientQueue::pushProducts(std::shared_ptr<OutgoingFrame const> f) {
  // A list still waiting at the back, with no event after it, is replaced;
  // one before an event stays, since that event's client needs it first.
  bool const backWaits = !frames_.empty() && frames_.back()->type == FrameType::Products &&
                         !(frontStarted_ && frames_.size() == 1);
  if (backWaits)
    frames_.back() = std::move(f);
  else
    frames_.push_back(std::move(f));
}

void ClientQueue::pushRecords(std::shared_ptr<OutgoingFrame const> f) {
  frames_.push_back(std::move(f));
}

std::shared_ptr<OutgoingFrame const> ClientQueue::front() {
  if (frames_.empty()) return nullptr;
  // From here on pushProducts() may not replace this frame, as part of it may already have been
  // sent.
  frontStarted_ = true;
  return frames_.front();
}

void ClientQueue::popFront() {
  if (frames_.empty()) return;
  if (frames_.front()->type == FrameType::Event) {
    --events_;
    bytes_ -= frames_.front()->size();
    ++served_;
  }
  frames_.pop_front();
  frontStarted_ = false;
}

void ClientQueue::dropAll() {
  // An event at the front that was only partly sent counts as missed too.
  missed_ += events_;
  frames_.clear();
  events_ = 0;
  bytes_ = 0;
  frontStarted_ = false;
}

}  // namespace stream
}  // namespace tarn
