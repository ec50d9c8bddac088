// TarnDaqMonitorInput: the source of a monitoring job that watches a running
// DAQ. It connects to an aggregator's EventStreamServer, declares the
// products of the product list the server sends first, and turns every
// event frame into an event whose products are lazy: the dictionaries
// rebuild a product from its bytes only when a module asks for it.
//
// Configuration:
//   host               ("127.0.0.1") the aggregator's address or name
//   port               (required, 1 to 65535)
//   connect_timeout_s  (30) how long to keep trying to connect
//   frame_timeout_s    (30) the longest pause inside a frame
// and the maxEvents of every source. The job ends when the server closes the
// connection or maxEvents is reached.
//
// File records the server sends (the code tables of compressed products)
// are added to this process's art::FileRecords as they come, before the
// products are declared and before the events that follow them, so that
// TarnDecompression finds its table without a table_file. A record whose
// name this process already holds with other bytes ends the job, as do more
// than stream::kMaxRecords records or datafile::kMaxRecordBytes of them in
// all over the stream.
//
// Products are declared once, from the first product list. A product of a
// later event that is not among them is skipped, with one log line per
// product. Everything the server sends is checked (StreamClient,
// StreamFrame.hh, the event decoding): a bad frame ends the job with a
// cet::exception "TarnDaqMonitorInput" naming host:port and what was wrong.
#include "art/Framework/Core/InputSource.h"
#include "art/Framework/Core/InputSourceMacros.h"
#include "art/Framework/IO/Root/FileRecords.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/OnlineStream/StreamClient.hh"
#include "tarndaq/Transport/EventMessage.hh"

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tarn {

namespace {

char const* const category = "TarnDaqMonitorInput";

std::chrono::milliseconds seconds(fhicl::ParameterSet const& ps, std::string const& key) {
  double const s = ps.get<double>(key, 30.0);
  if (!(s > 0 && s <= 86400))
    throw cet::exception("Configuration")
        << "TarnDaqMonitorInput: " << key << " must be above 0 and at most 86400 s, not " << s;
  return std::chrono::milliseconds(static_cast<long long>(s * 1000));
}

int portOf(fhicl::ParameterSet const& ps) {
  long long const port = ps.get<long long>("port");
  if (port < 1 || port > 65535)
    throw cet::exception("Configuration")
        << "TarnDaqMonitorInput: port must be between 1 and 65535, not " << port;
  return static_cast<int>(port);
}

}  // namespace

class TarnDaqMonitorInput : public art::InputSource {
 public:
  TarnDaqMonitorInput(fhicl::ParameterSet const& ps, art::InputSourceDescription const& d)
      : InputSource(d),
        client_(ps.get<std::string>("host", "127.0.0.1"), portOf(ps),
                seconds(ps, "connect_timeout_s"), seconds(ps, "frame_timeout_s")) {
    stream::Frame f;
    do {
      if (!client_.next(f))
        throw fail() << "the server closed the connection before the product list";
      if (f.type == stream::FrameType::Event)
        throw fail() << "the first frame is an event, not the product list";
      if (f.type == stream::FrameType::Records) takeRecords(f);
    } while (f.type != stream::FrameType::Products);
    declareAll(productList(f));
    mf::LogInfo(category) << "connected to " << client_.where() << ", " << declared_.size()
                          << " products declared, " << records_ << " file records";
  }

  std::vector<std::string> processHistory() const override { return history_; }

  ItemType nextItem() override {
    stream::Frame f;
    while (client_.next(f)) {
      if (f.type == stream::FrameType::Event) {
        current_ = eventOf(f);
        return IsEvent;
      }
      if (f.type == stream::FrameType::Records) {
        takeRecords(f);
        continue;
      }
      mf::LogInfo(category) << client_.where() << " sent a new list of " << productList(f).size()
                            << " products; products not declared at the start are skipped";
    }
    mf::LogInfo(category) << client_.where() << " closed the stream after " << events_ << " events";
    return IsStop;
  }

  std::unique_ptr<art::EventPrincipal> readEvent() override {
    auto ep = makeEventPrincipal(current_.id);
    for (auto& p : current_.products) {
      if (!declared_.count(p.description)) {
        skip(p.description);
        continue;
      }
      try {
        ep->putLazy(p.description, provider(p, current_.id));
      } catch (cet::exception const& e) {
        throw fail() << "event " << current_.id << ": " << e.explain_self();
      }
    }
    ++events_;
    current_ = {};
    return ep;
  }

 private:
  cet::exception fail() const {
    cet::exception e(category);
    e << "event stream " << client_.where() << ": ";
    return e;
  }

  std::vector<art::ProductDescription> productList(stream::Frame const& f) const {
    try {
      return stream::decodeProducts(f.payload.data(), f.payload.size());
    } catch (cet::exception const& e) {
      throw fail() << e.explain_self();
    }
  }

  // Adds the frame's records to this process's records, within the bounds of
  // the whole stream.
  void takeRecords(stream::Frame const& f) {
    std::vector<stream::Record> records;
    try {
      records = stream::decodeRecords(f.payload.data(), f.payload.size());
    } catch (cet::exception const& e) {
      throw fail() << e.explain_self();
    }
    for (auto& r : records) {
      if (records_ >= stream::kMaxRecords ||
          r.bytes.size() > art::datafile::kMaxRecordBytes - recordBytes_)
        throw fail() << "file record '" << r.name << "' takes the stream's records past "
                     << stream::kMaxRecords << " records or " << art::datafile::kMaxRecordBytes
                     << " bytes";
      ++records_;
      recordBytes_ += r.bytes.size();
      std::size_t const size = r.bytes.size();
      if (!art::FileRecords::instance().add(r.name, std::move(r.bytes)))
        throw fail() << "file record '" << r.name << "' (" << size
                     << " bytes) differs from the one of that name this job already holds; "
                        "refused, the job keeps its own";
    }
  }

  void declareAll(std::vector<art::ProductDescription> const& products) {
    for (auto const& p : products) {
      if (p.typeName.empty() || p.moduleLabel.empty() || p.processName.empty())
        throw fail() << "the product list holds " << p << ", without a type, label or process";
      try {
        declareProduct(p);
      } catch (cet::exception const& e) {
        throw fail() << "the product list cannot be declared: " << e.explain_self();
      }
      declared_.insert(p);
      if (std::find(history_.begin(), history_.end(), p.processName) == history_.end())
        history_.push_back(p.processName);
    }
  }

  transport::EventMessage eventOf(stream::Frame const& f) const {
    transport::EventMessage m;
    try {
      m = transport::decode(f.payload.data(), f.payload.size());
    } catch (cet::exception const& e) {
      throw fail() << e.explain_self();
    }
    if (!m.id.isValid()) throw fail() << "an event with the invalid ID " << m.id;
    return m;
  }

  // Rebuilds the product through its dictionary when a module asks, naming
  // the stream and the event if the bytes do not form the product.
  art::Principal::Provider provider(transport::ProductBytes& p, art::EventID const& id) const {
    auto bytes = std::make_shared<std::vector<unsigned char>>(std::move(p.bytes));
    return [bytes, d = p.description, id, where = client_.where()] {
      try {
        return art::DictionaryRegistry::instance().read(d.typeName, bytes->data(), bytes->size());
      } catch (cet::exception const& e) {
        throw cet::exception(category) << "event stream " << where << ": event " << id << ": " << d
                                       << ": " << e.explain_self();
      }
    };
  }

  void skip(art::ProductDescription const& d) {
    if (skipped_.insert(d).second)
      mf::LogWarning(category) << client_.where() << " sent " << d
                               << ", which is not among the products declared at the start: "
                                  "skipped in this and every later event";
  }

  stream::StreamClient client_;
  std::set<art::ProductDescription> declared_;
  std::set<art::ProductDescription> skipped_;
  std::vector<std::string> history_;
  transport::EventMessage current_;
  std::uint64_t events_ = 0;
  std::size_t records_ = 0;      // file records received
  std::size_t recordBytes_ = 0;  // their bytes
};

}  // namespace tarn

DEFINE_ART_INPUT_SOURCE(tarn::TarnDaqMonitorInput)
