/*
 * Serves events over TCP to a bounded number of clients from a single thread. offer(),
 * setProducts() and addRecords() put shared frames into the client queues under the mutex and wake
 * that thread through an eventfd; its poll loop accepts clients, writes their queues out and
 * removes them. Only the server thread uses a client's socket or removes a Client, so it can
 * follow Client pointers without the lock, while queues and totals need it. stop() sets a
 * deadline, and the thread ends once all queues are empty or the deadline has passed.
 */
#include "tarndaq/OnlineStream/EventStreamServer.hh"

#include "cetlib/exception.h"
#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/OnlineStream/ClientQueue.hh"
#include "tarndaq/OnlineStream/Sockets.hh"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace tarn {

namespace {

char const* const category = "EventStreamServer";

// Frames written to one client per wake-up before the others get their turn.
constexpr int kFramesPerTurn = 64;

using Clock = std::chrono::steady_clock;

std::string listenHost(EventStreamSettings const& s) {
  if (!s.host.empty()) return s.host;
  char const* env = std::getenv("TARNDAQ_STREAM_HOST");
  return (env != nullptr && *env != '\0') ? std::string(env) : std::string("127.0.0.1");
}

void checkSettings(EventStreamSettings const& s, std::string const& where) {
  // The first failing test gives the message. A prescale of 0 must not get through, as offer()
  // divides by it.
  char const* bad = s.prescale < 1      ? "the prescale must be at least 1"
                    : s.maxClients < 1  ? "at least one client must be allowed"
                    : s.queueEvents < 1 ? "a client queue must hold at least one event"
                    : s.queueBytes < 1  ? "a client queue must hold at least one byte"
                                        : nullptr;
  if (bad != nullptr)
    throw cet::exception("EventStreamServer") << "cannot serve on " << where << ": " << bad;
}

int millisUntil(Clock::time_point deadline) {
  auto const left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Never negative, which poll() would take as no timeout at all; the cap keeps a distant deadline
  // within an int.
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

struct Client {
  Client(stream::Fd f, std::string p, EventStreamSettings const& s)
      : fd(std::move(f)), peer(std::move(p)), queue(s.queueEvents, s.queueBytes) {}
  stream::Fd fd;
  std::string peer;
  stream::ClientQueue queue;
  // Set once a product list has been queued; until then offer() passes this client over.
  bool hasProducts = false;
  std::size_t sentOfFront = 0;  // bytes of the front frame written; the thread's own
};

}  // namespace

struct EventStreamServer::Impl {
  Impl(int port, EventStreamSettings s);
  void run();
  bool pollOnce();
  void acceptClients();
  void addClient(stream::Fd fd);
  // False when the client is to be closed, with the reason in why.
  bool service(Client& c, short revents, std::string& why);
  bool readAndDiscard(Client& c, std::string& why);
  bool writeSome(Client& c, std::string& why);
  void removeClient(Client* c, std::string const& why);
  void closeAll();
  void wake();

  EventStreamSettings settings;
  std::string where;
  int port = 0;
  stream::Fd listener;
  stream::Fd wakeFd;
  std::thread thread;
  // Held by stop() through the join, so two callers cannot join the thread at once.
  std::mutex stopMutex;

  mutable std::mutex mutex;  // guards everything below
  std::vector<std::unique_ptr<Client>> clients;
  std::vector<art::ProductDescription> productList;
  // Null until the first setProducts(); kept so that clients joining later get the current list.
  std::shared_ptr<stream::OutgoingFrame const> products;
  std::vector<std::shared_ptr<stream::Record const>> records;
  std::shared_ptr<stream::OutgoingFrame const> allRecords;  // null while there are none
  EventStreamCounters totals;  // served and dropped of the clients gone
  bool stopping = false;
  Clock::time_point drainDeadline;
};

EventStreamServer::Impl::Impl(int p, EventStreamSettings s) : settings(std::move(s)) {
  settings.host = listenHost(settings);
  where = stream::describe(settings.host, p);
  // where already holds the requested port here, so that a refusal can name it; it is rewritten
  // below with the port actually bound.
  checkSettings(settings, where);
  listener = stream::listenOn(settings.host, p);
  port = stream::boundPort(listener.get());
  where = stream::describe(settings.host, port);
  wakeFd = stream::Fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wakeFd.valid())
    throw cet::exception("EventStreamServer")
        << "cannot serve on " << where << ": eventfd() failed: " << std::strerror(errno);
}

void EventStreamServer::Impl::wake() {
  std::uint64_t const one = 1;
  // A full counter already wakes the thread, so a failed write loses nothing.
  [[maybe_unused]] ssize_t const n = ::write(wakeFd.get(), &one, sizeof one);
}

void EventStreamServer::Impl::run() {
  try {
    while (pollOnce()) {
    }
  } catch (std::exception const& e) {
    mf::LogError(category) << "on " << where << ": the server stops: " << e.what();
  }
  closeAll();
}

// One round: waits for the sockets, then accepts, reads and writes. False
// once a stop's draining is over.
bool EventStreamServer::Impl::pollOnce() {
  // The layout is the eventfd, then the listener while it is open, then the clients in the same
  // sequence as in `order`.
  std::vector<pollfd> fds{{wakeFd.get(), POLLIN, 0}};
  std::vector<Client*> order;
  int timeout = -1;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping) {
      listener.reset();
      bool const drained = std::all_of(clients.begin(), clients.end(),
                                       [](auto const& c) { return c->queue.empty(); });
      if (drained || Clock::now() >= drainDeadline) return false;
      timeout = millisUntil(drainDeadline);
    }
    if (listener.valid()) fds.push_back({listener.get(), POLLIN, 0});
    for (auto const& c : clients) {
      // POLLOUT is asked for only when there is something to send: an idle socket is nearly always
      // writable and would make poll() return at once, over and over.
      fds.push_back(
          {c->fd.get(), static_cast<short>(POLLIN | (c->queue.empty() ? 0 : POLLOUT)), 0});
      order.push_back(c.get());
    }
  }
  // After EINTR the revents are still 0, so this round does nothing and the next one polls again.
  if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
    throw cet::exception("EventStreamServer") << "poll() failed: " << std::strerror(errno);
  if (fds[0].revents != 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t const n = ::read(wakeFd.get(), &count, sizeof count);
  }
  // With three clients there are 5 entries while the listener is open, so first is 2; once it is
  // closed there are 4 and first is 1.
  std::size_t const first = fds.size() - order.size();
  if (first == 2 && fds[1].revents != 0) acceptClients();
  // The pointers in `order` stay good without the lock: accepting only adds clients, and each one
  // is removed here at most once per round.
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::string why;
    if (fds[first + i].revents != 0 && !service(*order[i], fds[first + i].revents, why))
      removeClient(order[i], why);
  }
  return true;
}

void EventStreamServer::Impl::acceptClients() {
  for (;;) {
    stream::Fd fd(::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.valid()) return;  // none left (or the client went away before we got to it)
    addClient(std::move(fd));
  }
}

void EventStreamServer::Impl::addClient(stream::Fd fd) {
  std::string const peer = stream::peerOf(fd.get());
  std::size_t connected = 0;
  bool refused = false;
  {
    // One lock covers the limit check, the first frames and the insertion. A setProducts() or
    // addRecords() from another thread therefore comes either before, and is in these frames, or
    // after, and finds the client in the list.
    std::lock_guard<std::mutex> lock(mutex);
    connected = clients.size();
    refused = connected >= settings.maxClients;
    if (refused) {
      ++totals.clientsRefused;
    } else {
      int const on = 1;
      ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      auto c = std::make_unique<Client>(std::move(fd), peer, settings);
      // Records go first and the product list second, ahead of any event.
      if (allRecords) c->queue.pushRecords(allRecords);
      if (products) {
        c->queue.pushProducts(products);
        c->hasProducts = true;
      }
      clients.push_back(std::move(c));
    }
  }
  if (refused)
    mf::LogWarning(category) << "on " << where << ": refused client " << peer << ": "
                             << settings.maxClients << " clients are connected, the most allowed";
  else
    mf::LogInfo(category) << "on " << where << ": client " << peer << " connected ("
                          << connected + 1 << " of at most " << settings.maxClients << ")";
}

bool EventStreamServer::Impl::service(Client& c, short revents, std::string& why) {
  // Reading comes first, so that a client that closed normally is reported as such, not as a
  // failed connection, when poll() raises POLLHUP as well.
  if ((revents & POLLIN) != 0 && !readAndDiscard(c, why)) return false;
  if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
    why = "the connection failed";
    return false;
  }
  return (revents & POLLOUT) == 0 || writeSome(c, why);
}

// Clients have nothing to say: whatever they send is read and dropped, and
// the end of their stream means they are gone.
bool EventStreamServer::Impl::readAndDiscard(Client& c, std::string& why) {
  unsigned char buf[4096];
  // At most 16 reads of 4096 bytes, 65536 in all, so a client that keeps sending cannot hold the
  // thread; poll() reports the rest next round.
  for (int i = 0; i < 16; ++i) {
    ssize_t const n = ::recv(c.fd.get(), buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n == 0) {
      why = "closed by the client";
      return false;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
    why = std::strerror(errno);
    return false;
  }
  return true;
}

// Sends frames until the socket takes no more, the queue is empty or the turn is used up. The lock
// is held only to look at the queue, not during sendmsg(), so a slow socket does not delay
// offer().
bool EventStreamServer::Impl::writeSome(Client& c, std::string& why) {
  for (int frames = 0; frames < kFramesPerTurn; ++frames) {
    std::shared_ptr<stream::OutgoingFrame const> f;
    {
      std::lock_guard<std::mutex> lock(mutex);
      f = c.queue.front();
    }
    if (!f) return true;
    iovec iov[2];
    int parts = 0;
    std::size_t const at = c.sentOfFront;
    // After a partial write the send resumes at byte `at`: with kHeaderBytes + 10 already sent,
    // the header part is left out and the payload starts at its byte 10.
    if (at < stream::kHeaderBytes)
      iov[parts++] = {const_cast<unsigned char*>(f->header.data()) + at, stream::kHeaderBytes - at};
    std::size_t const inPayload = at < stream::kHeaderBytes ? 0 : at - stream::kHeaderBytes;
    if (inPayload < f->payload->size())
      iov[parts++] = {const_cast<unsigned char*>(f->payload->data()) + inPayload,
                      f->payload->size() - inPayload};
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<std::size_t>(parts);
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error in place of a SIGPIPE,
    // which by default ends the process.
    ssize_t const n = ::sendmsg(c.fd.get(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
      why = std::strerror(errno);
      return false;
    }
    c.sentOfFront += static_cast<std::size_t>(n);
    if (c.sentOfFront < f->size()) return true;
    c.sentOfFront = 0;
    // front() marked the frame as started, so no other thread has replaced it and popFront()
    // removes the one just sent.
    std::lock_guard<std::mutex> lock(mutex);
    c.queue.popFront();
  }
  return true;
}

void EventStreamServer::Impl::removeClient(Client* c, std::string const& why) {
  // Declared outside the locked block, so the client is destroyed after the mutex is released.
  std::unique_ptr<Client> gone;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it =
        std::find_if(clients.begin(), clients.end(), [c](auto const& p) { return p.get() == c; });
    if (it == clients.end()) return;
    gone = std::move(*it);
    clients.erase(it);
    // What is still queued becomes missed before the counts are added up. Moving them into totals
    // under the same lock as the erase keeps counters() from losing or doubling them.
    gone->queue.dropAll();
    totals.eventsServed += gone->queue.served();
    totals.eventsDropped += gone->queue.missed();
  }
  mf::LogInfo(category) << "on " << where << ": client " << gone->peer << " left (" << why
                        << "): served " << gone->queue.served() << " events, missed "
                        << gone->queue.missed();
}

void EventStreamServer::Impl::closeAll() {
  std::vector<Client*> all;
  {
    std::lock_guard<std::mutex> lock(mutex);
    listener.reset();
    // removeClient() locks the mutex itself and erases from clients, so the pointers are copied
    // out first.
    for (auto const& c : clients) all.push_back(c.get());
  }
  for (Client* c : all) removeClient(c, "the server stops");
}

EventStreamServer::EventStreamServer(int port, EventStreamSettings settings)
    : impl_(std::make_unique<Impl>(port, std::move(settings))) {
  try {
    // The thread holds a plain pointer to Impl; the destructor's stop() joins it before impl_ goes
    // away.
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
  } catch (std::exception const& e) {
    throw cet::exception("EventStreamServer")
        << "cannot serve on " << impl_->where << ": cannot start its thread: " << e.what();
  }
  mf::LogInfo(category) << "serving events on " << impl_->where;
}

EventStreamServer::~EventStreamServer() {
  stop();
}

void EventStreamServer::offer(Message message) {
  if (!message) throw cet::exception("EventStreamServer") << "offer() was given no event";
  if (message->size() > transport::kMaxEventBytes)
    throw cet::exception("EventStreamServer")
        << "an event of " << message->size() << " bytes cannot be served, the most is "
        << transport::kMaxEventBytes;
  std::uint64_t n = 0;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->stopping) return;
    // The value before the increment is used, so with a prescale of 3 the events numbered 0, 3, 6
    // and so on are served; skipped ones still count as offered.
    n = impl_->totals.eventsOffered++;
  }
  if (n % impl_->settings.prescale != 0) return;
  auto const frame = stream::makeFrame(stream::FrameType::Event, std::move(message));
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (auto const& c : impl_->clients) {
      if (!c->hasProducts) continue;
      bool const wasEmpty = c->queue.empty();
      // A queue that already held frames needs no wake-up: its client is being polled for POLLOUT,
      // or the push that first filled it brings the wake-up.
      if (c->queue.pushEvent(frame) && wasEmpty) wake = true;
    }
  }
  if (wake) impl_->wake();
}

void EventStreamServer::setProducts(std::vector<art::ProductDescription> const& products) {
  auto const frame = stream::makeFrame(
      stream::FrameType::Products,
      std::make_shared<std::vector<unsigned char> const>(stream::encodeProducts(products)));
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // productList starts out empty, so testing products as well is what lets a first list that is
    // empty through.
    if (impl_->products && impl_->productList == products) return;
    impl_->productList = products;
    impl_->products = frame;
    for (auto const& c : impl_->clients) {
      c->queue.pushProducts(frame);
      c->hasProducts = true;
    }
  }
  impl_->wake();
}

namespace {

// The records of `add` that `known` does not hold. Throws "EventStreamServer"
// for a record of a known name with other bytes.
std::vector<std::shared_ptr<stream::Record const>> newRecords(
    std::vector<std::shared_ptr<stream::Record const>> const& known,
    std::vector<std::shared_ptr<stream::Record const>> const& add) {
  std::vector<std::shared_ptr<stream::Record const>> fresh;
  for (auto const& r : add) {
    if (!r) continue;
    auto const same = [&r](auto const& k) { return k->name == r->name; };
    auto const held = std::find_if(known.begin(), known.end(), same);
    // fresh is searched too, so a name given twice in one call is taken once: with A known, adding
    // A, B, B of unchanged bytes gives just B.
    auto const taken = std::find_if(fresh.begin(), fresh.end(), same);
    auto const& other = held != known.end() ? *held : taken != fresh.end() ? *taken : nullptr;
    if (!other) {
      fresh.push_back(r);
    } else if (other->bytes != r->bytes) {
      throw cet::exception("EventStreamServer")
          << "file record '" << r->name << "' of " << r->bytes.size()
          << " bytes differs from the one of that name already served (" << other->bytes.size()
          << " bytes); not served";
    }
  }
  return fresh;
}

}  // namespace

void EventStreamServer::addRecords(
    std::vector<std::shared_ptr<stream::Record const>> const& records) {
  {
    // Held throughout, so two callers cannot both extend the same old list and no client can join
    // between the update and its delivery.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto const fresh = newRecords(impl_->records, records);
    if (fresh.empty()) return;
    auto all = impl_->records;
    all.insert(all.end(), fresh.begin(), fresh.end());
    auto const framed = [](std::vector<std::shared_ptr<stream::Record const>> const& rs) {
      return stream::makeFrame(
          stream::FrameType::Records,
          std::make_shared<std::vector<unsigned char> const>(stream::encodeRecords(rs)));
    };
    auto allFrame = framed(all);  // checks the limits before anything changes
    // With two records served and one new, connected clients get a frame of one, while allRecords
    // gives later clients all three.
    auto const freshFrame = fresh.size() == all.size() ? allFrame : framed(fresh);
    impl_->records = std::move(all);
    impl_->allRecords = std::move(allFrame);
    for (auto const& c : impl_->clients) c->queue.pushRecords(freshFrame);
  }
  impl_->wake();
}

void EventStreamServer::stop(std::chrono::milliseconds drain) {
  std::lock_guard<std::mutex> once(impl_->stopMutex);
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The first call fixes the deadline; later ones just wait for the thread to end.
    if (!impl_->stopping) {
      impl_->stopping = true;
      impl_->drainDeadline = Clock::now() + drain;
    }
  }
  impl_->wake();
  // Joined without holding mutex, which the thread still needs to finish.
  if (impl_->thread.joinable()) impl_->thread.join();
}

// port and where do not change after construction, so both are read without the lock.
int EventStreamServer::port() const {
  return impl_->port;
}

std::string const& EventStreamServer::where() const {
  return impl_->where;
}

EventStreamCounters EventStreamServer::counters() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  EventStreamCounters c = impl_->totals;
  c.clientsConnected = impl_->clients.size();
  for (auto const& cl : impl_->clients) {
    c.eventsServed += cl->queue.served();
    c.eventsDropped += cl->queue.missed();
  }
  return c;
}

std::vector<EventStreamClient> EventStreamServer::clients() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<EventStreamClient> out;
  for (auto const& c : impl_->clients)
    out.push_back(
        {c->peer, c->queue.served(), c->queue.missed(), c->queue.events(), c->queue.bytes()});
  return out;
}

}  // namespace tarn
