// Helpers of the stream tests: synthetic events of fragment vectors encoded
// as the aggregator encodes them, waiting for a condition with a bound, and
// a one-shot raw server that sends given bytes to the first client.
#ifndef tarndaq_OnlineStream_StreamTest_hh
#define tarndaq_OnlineStream_StreamTest_hh

#include "art/Persistency/Common/Wrapper.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "artdaq-core/Data/Fragment.hh"
#include "tarndaq/OnlineStream/Sockets.hh"
#include "tarndaq/OnlineStream/StreamFrame.hh"
#include "tarndaq/Transport/EventMessage.hh"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace streamtest {

using Fragments = std::vector<artdaq::Fragment>;
using Bytes = std::vector<unsigned char>;

inline art::ProductDescription fragmentProduct(std::string const& instance) {
  return {"std::vector<artdaq::Fragment>", "daq", instance, "DAQ"};
}

// `count` fragments of `words` payload words whose contents depend on the
// event, the instance's seed and the fragment's index.
inline Fragments makeFragments(std::uint32_t event, std::uint64_t seed, std::size_t count,
                               std::size_t words) {
  Fragments frags;
  for (std::size_t i = 0; i < count; ++i) {
    artdaq::Fragment f(words, event, static_cast<std::uint16_t>(i), 1);
    for (std::size_t w = 0; w < words; ++w)
      f.dataBegin()[w] = seed * 1000003 + event * 131 + i * 7 + w;
    frags.push_back(std::move(f));
  }
  return frags;
}

// The FNV-1a hash of every raw word, as the test analyzer prints it.
inline std::uint64_t hashOf(Fragments const& frags) {
  std::uint64_t hash = 14695981039346656037ull;
  for (auto const& f : frags)
    for (auto w : f.rawWords()) hash = (hash ^ w) * 1099511628211ull;
  return hash;
}

inline Bytes productBytes(Fragments const& frags) {
  art::Wrapper<Fragments> w(std::make_unique<Fragments>(frags));
  return art::DictionaryRegistry::instance().write("std::vector<artdaq::Fragment>", w);
}

// The encoded event (run 1, subrun 1) with one fragment vector per instance.
inline Bytes encodeEvent(std::uint32_t event, std::vector<std::string> const& instances,
                         std::size_t words = 16) {
  tarn::transport::EventMessage m;
  m.id = art::EventID(1, 1, event);
  for (std::size_t k = 0; k < instances.size(); ++k)
    m.products.push_back(
        {fragmentProduct(instances[k]), productBytes(makeFragments(event, k, 2, words))});
  return tarn::transport::encode(m);
}

inline std::shared_ptr<Bytes const> shared(Bytes b) {
  return std::make_shared<Bytes const>(std::move(b));
}

// Waits up to `limit` for cond(); its last value.
inline bool waitFor(std::function<bool()> const& cond,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto const deadline = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline Bytes frame(std::uint32_t type, Bytes const& payload) {
  auto const h =
      tarn::stream::encodeHeader(static_cast<tarn::stream::FrameType>(type), payload.size());
  Bytes out(h.begin(), h.end());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

inline Bytes productsFrame(std::vector<art::ProductDescription> const& products) {
  return frame(1, tarn::stream::encodeProducts(products));
}

inline std::shared_ptr<tarn::stream::Record const> record(std::string name, Bytes bytes) {
  return std::make_shared<tarn::stream::Record const>(
      tarn::stream::Record{std::move(name), std::move(bytes)});
}

inline Bytes recordsFrame(std::vector<std::shared_ptr<tarn::stream::Record const>> const& rs) {
  return frame(3, tarn::stream::encodeRecords(rs));
}

// A server on 127.0.0.1 that sends `bytes` to the first client to connect
// (within 20 s), then keeps the connection open for `hold` (or until the
// client closes it) and closes it.
class RawServer {
 public:
  explicit RawServer(Bytes bytes, std::chrono::milliseconds hold = std::chrono::milliseconds(0))
      : listener_(tarn::stream::listenOn("127.0.0.1", 0)), hold_(hold) {
    port_ = tarn::stream::boundPort(listener_.get());
    thread_ = std::thread([this, b = std::move(bytes)] { serve(b); });
  }
  ~RawServer() { thread_.join(); }
  int port() const { return port_; }

 private:
  void serve(Bytes const& b) {
    pollfd p{listener_.get(), POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) return;
    tarn::stream::Fd c(::accept(listener_.get(), nullptr, nullptr));
    std::size_t at = 0;
    while (c.valid() && at < b.size()) {
      ssize_t const n = ::send(c.get(), b.data() + at, b.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    pollfd closed{c.get(), POLLIN, 0};
    if (c.valid() && hold_.count() > 0) ::poll(&closed, 1, static_cast<int>(hold_.count()));
  }
  tarn::stream::Fd listener_;
  std::chrono::milliseconds hold_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace streamtest

#endif
