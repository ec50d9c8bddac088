/*
 * Collects events from the assembler ranks, restores their order and feeds them to an art job,
 * optionally offering copies to a monitoring server. do_initialize prepares the settings and the
 * server, do_start creates a Run, and do_stop waits for that Run to drain. Within a Run one thread
 * receives messages, keeps early events in a sorted map and pushes them in order into the feed's
 * queue, which the art job reads. The Run borrows the settings, counters and monitor from the
 * application object, so they must stay in place while it exists.
 */
#include "tarndaq/DaqApps/AggregatorApp.hh"
#include "tarndaq/DaqApps/DocumentCheck.hh"
#include "tarndaq/DaqApps/LinkedFileRecords.hh"

#include "art/Framework/IO/Root/FileRecords.h"
#include "cetlib/exception.h"
#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/DaqApps/ArtFeed.hh"
#include "tarndaq/DaqApps/ArtJob.hh"
#include "tarndaq/DaqApps/LinkControl.hh"
#include "tarndaq/MpiLink/CreditReceiver.hh"
#include "tarndaq/OnlineStream/EventStreamServer.hh"
#include "tarndaq/RunControl/JobLayout.hh"

#include <atomic>
#include <chrono>
#include <exception>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace tarn {

namespace {
char const* const category = "AggregatorApp";
using Clock = std::chrono::steady_clock;
}  // namespace

// Values taken from the init document, with defaults for absent keys. The constructor throws on
// unusable values, so a Run can rely on them.
struct AggregatorApp::Settings {
  std::size_t reorderWindow = 64;
  std::size_t queueEvents = 16;
  double endOfRunSeconds = 30;
  int builderCredits = 16;
  fhicl::ParameterSet art;
  fhicl::ParameterSet monitor;
  bool hasMonitor = false;

  explicit Settings(fhicl::ParameterSet const& p)
      : reorderWindow(p.get<std::size_t>("reorder_window", 64)),
        queueEvents(p.get<std::size_t>("queue_events", 16)),
        endOfRunSeconds(p.get<double>("end_of_run_timeout_s", 30)),
        builderCredits(p.get<int>("builder_credits", 16)),
        art(p.get<fhicl::ParameterSet>("art", {})) {
    hasMonitor = p.get_if_present("monitor", monitor);
    // Written as !(x > 0) so that a NaN timeout is rejected as well.
    if (queueEvents < 1 || builderCredits < 1 || !(endOfRunSeconds > 0))
      throw cet::exception("Configuration") << "queue_events and builder_credits must be at "
                                               "least 1, end_of_run_timeout_s positive";
    if (!art.has_key("process_name")) art.put("process_name", std::string("DAQAggregator"));
  }
};

// One run: the receiving thread, the order of the events, the art job.
struct AggregatorApp::Run {
  // Members are initialized in declaration order, so builders must stay declared before receiver,
  // which is constructed from it.
  Run(int rank, Settings const& s, art::RunID id, DaqCounters& counters, EventStreamServer* monitor)
      : rank(rank),
        settings(s),
        id(id),
        counters(counters),
        monitor(monitor),
        builders(ranksOfTask(Config::AssemblerTask)),
        name("aggregator-" + std::to_string(rank) + "-run-" + std::to_string(id.run())),
        receiver(builders, s.builderCredits, transport::kDefaultMaxMessageBytes, id.run()) {}
  // After finish() the thread is already joined and this only frees things. Otherwise the queue is
  // closed before the join, as the thread may be pushing into it. The job goes before its feed is
  // unregistered, since it was configured to find the feed by name.
  ~Run() {
    stopping = true;
    if (feed) feed->queue().close();
    if (receiving.joinable()) receiving.join();
    job.reset();
    if (feed) unregisterFeed(name);
  }

  void start() {
    receiving = std::thread([this] {
      try {
        receiveUntilEnd();
      } catch (std::exception const& e) {
        // An exception leaving a thread function would terminate the process, so it is kept here
        // and finish() rethrows it to the caller of do_stop.
        failure = std::current_exception();
        mf::LogError(category) << "rank " << rank << ": aggregation stopped: " << e.what();
      }
      // Reached after a normal end and after a caught failure alike, so the art job sees the end
      // of its input and finish() can join it.
      if (feed) feed->queue().close();
    });
  }

  // Runs until every builder has ended or the deadline passes, then emits whatever is still held,
  // in order, even across gaps.
  void receiveUntilEnd() {
    Clock::time_point deadline = Clock::time_point::max();
    while (ended.size() < builders.size() && Clock::now() <= deadline) {
      // The deadline is armed once, by the stop or by the first builder to end, and later ends
      // don't extend it. With 30 s, a builder ending at t = 10 fixes it at t = 40.
      if ((stopping || !ended.empty()) && deadline == Clock::time_point::max())
        deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(settings.endOfRunSeconds));
      // The short timeout lets the loop notice a stop or the deadline while no message arrives.
      if (auto m = receiver.receive(std::chrono::milliseconds(20))) take(*m);
    }
    if (ended.size() < builders.size())
      mf::LogWarning(category) << "rank " << rank << ": " << builders.size() - ended.size()
                               << " event builders did not end the run within "
                               << settings.endOfRunSeconds << " s of the stop";
    while (!held.empty()) emitFirst();
  }

  // Handles one message. Link control is dealt with first; event number 0 marks a product list,
  // and the rest are events to be ordered. A message is released to its source only once its bytes
  // have been decoded and, if wanted, copied for monitoring.
  void take(transport::LinkMessage& m) {
    if (takeLinkControl(m, receiver, ended, category, rank, "events")) return;
    unsigned char const* bytes = m.data();
    counters.bytesIn += static_cast<std::int64_t>(m.bytes);
    transport::EventMessage e;
    try {
      e = transport::decode(bytes, m.bytes);
    } catch (...) {
      receiver.release(m.source);
      throw;
    }
    if (e.id.event() == 0) {
      takeProductList(std::move(e));
      receiver.release(m.source);
      return;
    }
    // Without a feed there is no queue for emitFirst() to push into.
    if (!feed)
      throw cet::exception("DAQ") << "event " << e.id << " from rank " << m.source
                                  << " came before any list of products";
    // The copy for monitoring is made only while a monitoring job listens.
    if (monitor && monitor->counters().clientsConnected > 0)
      monitor->offer(std::make_shared<std::vector<unsigned char> const>(bytes, bytes + m.bytes));
    std::uint64_t const seq = e.id.event();
    // If an event with this number is already held, emplace keeps the first one.
    held.emplace(seq, std::move(e));
    receiver.release(m.source);
    // With a window of 64 and event 5 missing, events 6 to 69 wait. Event 70 makes 65 held, so 6
    // goes out with a warning, next becomes 7, and 7 to 70 follow at once.
    while (!held.empty() && (held.begin()->first == next || held.size() > settings.reorderWindow))
      emitFirst();
    counters.bufferUsed = static_cast<std::int64_t>(held.size() + feed->queue().size());
  }

  // The first list of products makes the art job; the others must agree.
  void takeProductList(transport::EventMessage list) {
    takeFileRecords(list);  // before the job exists, so its first file holds them
    serveRecords();         // before the product list, so monitoring jobs decode the events
    std::vector<art::ProductDescription> products;
    for (auto& p : list.products) products.push_back(p.description);
    if (feed) {
      // Compared element by element, so the same products in another order also count as
      // different.
      if (products != feed->passedOn())
        mf::LogWarning(category) << "rank " << rank << ": an event builder sends other products "
                                 << "than the first; only the first list is written";
      return;
    }
    feed = std::make_unique<ArtFeed>(std::vector<std::string>{}, products, settings.queueEvents);
    // The job's source is given only the feed's name, so the feed must be registered before the
    // job starts.
    registerFeed(name, feed.get());
    fhicl::ParameterSet source;
    source.put("module_type", std::string("TarnDaqInput"));
    source.put("feed", name);
    job = std::make_unique<ArtJob>(ArtJob::configuration(settings.art, source, {}));
    job->start();
    if (monitor) monitor->setProducts(products);
  }

  // Hands every file record of this process to the monitoring stream. A
  // failure there costs the monitoring jobs their tables, never the run.
  void serveRecords() {
    if (!monitor) return;
    try {
      monitor->addRecords(art::FileRecords::instance().since(0));
    } catch (cet::exception const& e) {
      mf::LogError(category) << "rank " << rank << ": the file records cannot be served to "
                             << "monitoring jobs, which cannot decode compressed products: "
                             << e.explain_self();
    }
  }

  // Requires a non-empty held and an existing feed. Used for the expected event and also to step
  // over a gap.
  void emitFirst() {
    auto it = held.begin();
    if (it->first != next && next != 0)
      mf::LogWarning(category) << "rank " << rank << ": sequence IDs " << next << " to "
                               << it->first - 1 << " did not come within the reorder window";
    FeedEvent fe;
    fe.id = it->second.id;
    fe.passedOn = std::move(it->second.products);
    // The key is read and the products are moved out before erase invalidates the iterator.
    next = it->first + 1;
    held.erase(it);
    feed->queue().push(std::move(fe));
    ++counters.events;
  }

  // The order matters: the receiving thread closes the queue as its last step, which lets the job
  // finish. A stored failure is rethrown last, so the job's summary is logged even then.
  void finish() {
    stopping = true;
    if (receiving.joinable()) receiving.join();
    if (job) {
      job->join();
      mf::LogInfo(category) << "rank " << rank << ": run " << id.run() << " art job:\n"
                            << job->summary();
    }
    if (failure) std::rethrow_exception(failure);
  }

  int rank;
  Settings const& settings;
  art::RunID id;
  DaqCounters& counters;
  EventStreamServer* monitor;
  std::vector<int> builders;
  std::string name;
  transport::CreditReceiver receiver;
  // Declared before job, so that the job is destroyed first.
  std::unique_ptr<ArtFeed> feed;
  std::unique_ptr<ArtJob> job;
  std::map<std::uint64_t, transport::EventMessage> held;
  // Events count from 1, because 0 is taken by the product list.
  std::uint64_t next = 1;
  // Ranks that have ended the run; being a set, it counts a repeated end once.
  std::set<int> ended;
  // Atomic because the stopping thread writes it while the receiving thread polls it.
  std::atomic<bool> stopping{false};
  // Needs no lock: it is written by the receiving thread and read only after the join.
  std::exception_ptr failure;
  std::thread receiving;
};

AggregatorApp::AggregatorApp(int rank, int local_group_comm)
    : rank_(rank), local_group_comm_(local_group_comm) {
  mf::LogDebug(category) << "aggregator of world rank " << rank_;
}

// Defined here because unique_ptr needs the complete Settings, Run and EventStreamServer, which
// the header only declares.
AggregatorApp::~AggregatorApp() = default;

std::string AggregatorApp::report() const {
  std::ostringstream os;
  os << "AggregatorApp rank " << rank_ << ": state " << status();
  if (run()) os << ", run " << run()->run();
  return os.str();
}

std::vector<Metric> AggregatorApp::metrics() const {
  std::vector<Metric> m = Commandable::metrics();
  m.push_back({"events", counters_.events.load()});
  m.push_back({"bytes_in", counters_.bytesIn.load()});
  m.push_back({"buffer_used", counters_.bufferUsed.load()});
  m.push_back({"buffer_capacity", counters_.bufferCapacity.load()});
  if (monitor_) {
    EventStreamCounters const c = monitor_->counters();
    m.push_back({"monitor_clients", static_cast<std::int64_t>(c.clientsConnected)});
    m.push_back({"monitor_served", static_cast<std::int64_t>(c.eventsServed)});
    m.push_back({"monitor_dropped", static_cast<std::int64_t>(c.eventsDropped)});
  }
  return m;
}

bool AggregatorApp::do_initialize(fhicl::ParameterSet const& pset) {
  auto settings = std::make_unique<Settings>(pset);
  std::unique_ptr<EventStreamServer> monitor;
  if (settings->hasMonitor) {
    monitor_.reset();  // frees the port for the new server
    EventStreamSettings stream;
    stream.prescale = settings->monitor.get<unsigned>("prescale", 1);
    stream.queueEvents = settings->monitor.get<std::size_t>("queue_events", 32);
    stream.host = settings->monitor.get<std::string>("host", "");
    monitor = std::make_unique<EventStreamServer>(settings->monitor.get<int>("port"), stream);
  }
  checkDocumentRead(pset, "aggregator rank " + std::to_string(rank_));
  if (!Commandable::do_initialize(pset)) return false;
  // Replaced only after the base class has accepted the document, so a rejected one leaves the
  // earlier settings in force.
  settings_ = std::move(settings);
  // Without a monitor table this is null, which also drops a server from an earlier
  // initialization.
  monitor_ = std::move(monitor);
  mf::LogInfo(category) << "rank " << rank_ << " initialized";
  return true;
}

bool AggregatorApp::do_start(art::RunID id) {
  if (!Commandable::do_start(id)) return false;
  // Must precede the Run, whose thread starts counting immediately.
  counters_.reset();
  // With no assembler ranks there is nothing to receive: the start succeeds without a Run, and
  // do_stop skips the wait.
  if (!ranksOfTask(Config::AssemblerTask).empty()) {
    run_ = std::make_unique<Run>(rank_, *settings_, id, counters_, monitor_.get());
    // Matches bufferUsed, which adds held and queued events; the defaults give 64 + 16 = 80.
    counters_.bufferCapacity =
        static_cast<std::int64_t>(settings_->reorderWindow + settings_->queueEvents);
    run_->start();
  }
  return true;
}

bool AggregatorApp::do_stop() {
  if (run_) {
    // Moved to a local so that run_ is empty and the Run is destroyed even when finish() rethrows.
    std::unique_ptr<Run> r = std::move(run_);
    r->finish();
  }
  if (!Commandable::do_stop()) return false;
  mf::LogInfo(category) << "rank " << rank_ << " stopped: " << counters_.events
                        << " events written";
  return true;
}

bool AggregatorApp::do_shutdown() {
  // Expects the run to have been stopped, since a Run keeps a raw pointer to this server.
  monitor_.reset();
  return Commandable::do_shutdown();
}

}  // namespace tarn
