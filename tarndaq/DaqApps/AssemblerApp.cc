/*
 * Builds events out of board readers' fragments, passes them through an in-process art job and
 * sends the result to the aggregators. A Run holds everything that lives for one run and uses two
 * threads: the receiving thread takes fragments, assembles events and fills the feed's queue,
 * while the art job's thread empties it and calls send through the registered sink. Credits go
 * back to the readers once their fragments are queued or dropped, which ties the readers' pace to
 * the job's. The run-control methods create the Run at start, and at stop finish it before the
 * state changes.
 */
#include "tarndaq/DaqApps/AssemblerApp.hh"
#include "tarndaq/DaqApps/DocumentCheck.hh"

#include "cetlib/exception.h"
#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/DAQ/FragmentTypes.hh"
#include "tarndaq/DaqApps/ArtFeed.hh"
#include "tarndaq/DaqApps/ArtJob.hh"
#include "tarndaq/DaqApps/EventAssembler.hh"
#include "tarndaq/DaqApps/LinkControl.hh"
#include "tarndaq/MpiLink/CreditReceiver.hh"
#include "tarndaq/MpiLink/CreditSender.hh"
#include "tarndaq/RunControl/JobLayout.hh"
#include "tarndaq/Transport/FragmentWire.hh"

#include <chrono>
#include <exception>
#include <map>
#include <set>
#include <sstream>

namespace tarn {

namespace {
char const* const category = "AssemblerApp";
using Clock = std::chrono::steady_clock;
using FragmentID = artdaq::Fragment::fragment_id_t;

// The product instance of a fragment: its board kind, from its type.
std::string kindOf(artdaq::Fragment const& f) {
  switch (f.type()) {
    case Config::V1720_FRAGMENT_TYPE:
      return "V1720";
    case Config::V1724_FRAGMENT_TYPE:
      return "V1724";
    case Config::V1495_FRAGMENT_TYPE:
      return "V1495";
    case Config::V1190_FRAGMENT_TYPE:
      return "V1190";
    default:
      return "Unknown";
  }
}

// The source declares exactly these instances, so a name that kindOf can return has to be listed
// here too. "Missing" does not come from kindOf; toFeed fills it.
std::vector<std::string> const kInstances{"V1720", "V1724", "V1495", "V1190", "Unknown", "Missing"};

// Log lines about refused fragments: the first few of a run, then one in a
// thousand, so that a flood does not drown the log.
bool worthLogging(std::int64_t n) {
  // Of 2500 refused fragments, numbers 1 to 20, 1000 and 2000 are logged, 22 lines in all. The
  // count in each line shows how many were passed over. Incomplete events are thinned out the same
  // way.
  return n <= 20 || n % 1000 == 0;
}

}  // namespace

// The document's values, read and checked in the constructor. A Run keeps a reference to its
// Settings, so they must outlive it.
struct AssemblerApp::Settings {
  std::vector<FragmentID> expected;
  double timeoutSeconds = 5;
  double endOfRunSeconds = 10;
  double sendTimeoutSeconds = 60;
  std::size_t queueEvents = 8;
  int credits = 16;
  int readerCredits = 32;
  std::vector<std::string> sendCommands{"keep *"};
  std::vector<std::string> sendSelectEvents;
  fhicl::ParameterSet art;
  bool hasArt = false;

  explicit Settings(fhicl::ParameterSet const& p) {
    for (auto id : p.get<std::vector<unsigned>>("expected_fragment_ids", {}))
      expected.push_back(static_cast<FragmentID>(id));
    timeoutSeconds = p.get<double>("incomplete_event_timeout_s", 5);
    endOfRunSeconds = p.get<double>("end_of_run_timeout_s", 10);
    sendTimeoutSeconds = p.get<double>("send_timeout_s", 60);
    queueEvents = p.get<std::size_t>("queue_events", 8);
    credits = p.get<int>("credits", 16);
    readerCredits = p.get<int>("reader_credits", 32);
    sendCommands = p.get<std::vector<std::string>>("send_commands", sendCommands);
    sendSelectEvents = p.get<std::vector<std::string>>("send_select_events", {});
    hasArt = p.get_if_present("art", art);
    // Written as !(x > 0) and not as x <= 0 so that a NaN, for which every comparison is false, is
    // refused as well.
    if (!(timeoutSeconds > 0) || !(endOfRunSeconds > 0) || !(sendTimeoutSeconds > 0) ||
        credits < 1 || readerCredits < 1 || queueEvents < 1)
      throw cet::exception("Configuration")
          << "incomplete_event_timeout_s, end_of_run_timeout_s and send_timeout_s must be "
             "positive, credits, reader_credits and queue_events at least 1";
    // A process_name in the document wins. Without an art table this leaves a table with the
    // process name alone, which is enough for configuration to build on.
    if (!art.has_key("process_name")) art.put("process_name", std::string("DAQ"));
  }
};

// One run: the threads and links of the data flow.
struct AssemblerApp::Run {
  // The feed and the sink are registered before the ArtJob is made, because its modules look both
  // up in their constructors. Rank and run number make up the name, for instance
  // "assembler-2-run-17", so that successive runs in one process use different names.
  Run(int rank, Settings const& s, art::RunID id, DaqCounters& counters)
      : rank(rank),
        settings(s),
        id(id),
        counters(counters),
        readers(ranksOfTask(Config::BoardReaderTask)),
        aggregators(ranksOfTask(Config::AggregatorTask)),
        assembler(s.expected, std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(s.timeoutSeconds))),
        feed(kInstances, {}, s.queueEvents),
        name("assembler-" + std::to_string(rank) + "-run-" + std::to_string(id.run())),
        receiver(readers, s.readerCredits, transport::kDefaultMaxMessageBytes, id.run()) {
    // Without aggregators there is no sender, and the output module that would call send is left
    // out below for the same reason.
    if (!aggregators.empty())
      sender = std::make_unique<transport::CreditSender>(aggregators, s.credits, id.run());
    registerFeed(name, &feed);
    registerSink(name, [this](transport::EventMessage const& m) { send(m); });
    fhicl::ParameterSet source;
    source.put("module_type", std::string("TarnDaqInput"));
    source.put("feed", name);
    ArtJob::Outputs outputs;
    if (sender) {
      fhicl::ParameterSet out;
      out.put("module_type", std::string("TarnDaqEventSender"));
      out.put("sink", name);
      out.put("outputCommands", s.sendCommands);
      if (!s.sendSelectEvents.empty()) out.put("SelectEvents", s.sendSelectEvents);
      outputs.emplace_back("tarnDaqSend", out);
    }
    job = std::make_unique<ArtJob>(ArtJob::configuration(s.art, source, outputs));
  }
  // The order matters. The flags start the receiving loop's final deadline and release a send that
  // waits for credit, and the closed queue lets the job's source come to its end. Both threads are
  // joined before the names are unregistered and the members they use are destroyed. After a
  // finish that went through, the joins find nothing left to wait for.
  ~Run() {
    stopping = true;
    givingUp = true;
    feed.queue().close();
    if (receiving.joinable()) receiving.join();
    job.reset();
    unregisterSink(name);
    unregisterFeed(name);
  }

  void start() {
    job->start();
    receiving = std::thread([this] { receiveLoop(); });
  }

  // The art job's events, to the aggregator that owns their sequence ID;
  // the product list to every aggregator.
  void send(transport::EventMessage const& m) {
    std::vector<unsigned char> bytes = transport::encode(m);
    if (m.id.event() == 0) {
      // post consumes its buffer, so each aggregator gets a copy of its own.
      for (int a : aggregators) post(a, std::vector<unsigned char>(bytes));
      return;
    }
    // The event number alone decides: with aggregators at ranks 5, 6 and 7, event 1 goes to 5,
    // event 3 to 7 and event 4 to 5 again. Assemblers with the same aggregator list therefore
    // agree without talking to each other.
    int const to = aggregators[(m.id.event() - 1) % aggregators.size()];
    // Counted before the move below, after which bytes no longer has a dependable size.
    counters.bytesOut += static_cast<std::int64_t>(bytes.size());
    post(to, std::move(bytes));
    // The highest number and not the latest, since an event that timed out can go on after events
    // with higher numbers.
    lastSent = std::max<std::uint64_t>(lastSent, m.id.event());
  }

  // Sends to an aggregator, waiting for its credit as long as it takes
  // (backpressure) unless the run is given up.
  void post(int to, std::vector<unsigned char>&& bytes) {
    auto const wait = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(settings.sendTimeoutSeconds));
    // The wait ends with the credit, the timeout or givingUp, whichever comes first. The exception
    // leaves through the sink into the art job, on whose thread this runs.
    if (!sender->send(to, std::move(bytes), transport::Wait{wait, &givingUp}))
      throw cet::exception("DAQ") << "aggregator rank " << to << " took no event for "
                                  << settings.sendTimeoutSeconds << " s: sending given up";
  }

  void receiveLoop() {
    try {
      receiveUntilEnd();
    } catch (std::exception const& e) {
      // Kept for finish, which throws it on the run-control thread; here it would end the process.
      failure = std::current_exception();
      mf::LogError(category) << "rank " << rank << ": event building stopped: " << e.what();
    }
    // Done after a failure too: the source stops only when the queue is closed and empty, so
    // otherwise joining the job would wait forever. receiveDone is set last, so whoever sees it
    // true knows that the queue is closed.
    feed.queue().close();
    receiveDone = true;
  }

  // Receives until every reader has ended the run; after a stop, or once
  // the first reader has ended it, the others get end_of_run_timeout_s.
  void receiveUntilEnd() {
    // max() stands for "no deadline yet". It is replaced once, at the first sign of the end, and
    // readers that end later do not extend it: with 10 s, a stop noticed at second 3 gives second
    // 13.
    Clock::time_point deadline = Clock::time_point::max();
    while (true) {
      if ((stopping || !ended.empty()) && deadline == Clock::time_point::max())
        deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(settings.endOfRunSeconds));
      if (ended.size() == readers.size() || Clock::now() > deadline) break;
      // The short wait keeps the loop turning when no fragment comes, so that overdue events still
      // expire and a stop is noticed.
      if (auto m = receiver.receive(std::chrono::milliseconds(20))) take(*m);
      std::vector<BuiltEvent> out;
      assembler.expire(Clock::now(), out);
      hand(out);
    }
    if (ended.size() != readers.size())
      mf::LogWarning(category) << "rank " << rank << ": " << readers.size() - ended.size()
                               << " board readers did not end the run within "
                               << settings.endOfRunSeconds << " s of the stop";
    std::vector<BuiltEvent> out;
    // No more fragments are awaited, so events still open go on now and not after their own
    // timeout.
    assembler.flush(out);
    hand(out);
  }

  void take(transport::LinkMessage& m) {
    // Control messages end here. This call is also the one place where ended can grow, and the
    // receiving loop counts on that to see that all readers are through.
    if (takeLinkControl(m, receiver, ended, category, rank, "fragments")) return;
    counters.bytesIn += static_cast<std::int64_t>(m.bytes);
    artdaq::Fragment f = decode(m);
    // Both IDs are read before f is moved into the assembler, since the log line below still needs
    // them.
    std::uint64_t const seq = f.sequenceID();
    FragmentID const fid = f.fragmentID();
    std::vector<BuiltEvent> out;
    auto const outcome = assembler.add(std::move(f), m.source, Clock::now(), out);
    if (outcome != EventAssembler::Outcome::Added) {
      // A refused fragment will not show up among the sources of a built event, so hand would not
      // return its credit. If it were kept here, a reader with 32 credits would come to a halt
      // after 32 refused fragments.
      receiver.release(m.source);
      std::int64_t const n = ++counters.duplicates;
      if (worthLogging(n))
        mf::LogWarning(category) << "rank " << rank << ": fragment " << fid << " of sequence ID "
                                 << seq << " from rank " << m.source
                                 << " dropped: " << describe(outcome) << " (" << n
                                 << " dropped in this run)";
    }
    // The fragment just added may have completed an event, which add then leaves in out.
    hand(out);
    counters.bufferUsed = static_cast<std::int64_t>(feed.queue().size());
    openEvents = static_cast<std::int64_t>(assembler.openEvents());
  }

  // The fragment of a message; a message that is no fragment is dropped
  // (its credit handed back) and ends the run's building.
  artdaq::Fragment decode(transport::LinkMessage& m) {
    try {
      return transport::decodeFragment(std::move(m.words), m.bytes);
    } catch (...) {
      receiver.release(m.source);
      throw;
    }
  }

  static char const* describe(EventAssembler::Outcome o) {
    switch (o) {
      case EventAssembler::Outcome::Duplicate:
        return "a duplicate";
      case EventAssembler::Outcome::Late:
        return "late, its event went on incomplete";
      case EventAssembler::Outcome::Unexpected:
        return "not an expected fragment ID";
      default:
        return "added";
    }
  }

  // Hands built events to the art job and the credits of their fragments
  // back to the readers.
  void hand(std::vector<BuiltEvent>& events) {
    for (auto& e : events) {
      // Copied because e is moved into the queue before the credits are returned.
      std::vector<int> const sources = e.sources;
      if (!e.complete()) {
        std::int64_t const n = ++counters.incomplete;
        if (worthLogging(n)) {
          std::ostringstream ids;
          for (auto id : e.missing) ids << ' ' << id;
          mf::LogWarning(category) << "rank " << rank << ": event " << e.sequenceID
                                   << " goes on incomplete, missing fragment IDs" << ids.str();
        }
      }
      // The push comes before the release: a reader gets its credit back only when the event has
      // its place in the bounded queue, so a slow art job slows the readers down and fragments do
      // not pile up here.
      feed.queue().push(toFeed(std::move(e)));
      ++counters.events;
      for (int s : sources) receiver.release(s);
    }
  }

  FeedEvent toFeed(BuiltEvent&& e) const {
    FeedEvent fe;
    // The sequence ID becomes the event number, which send uses to choose the aggregator; the
    // subrun is always 1.
    fe.id = art::EventID(id.run(), 1, static_cast<art::EventNumber_t>(e.sequenceID));
    std::map<std::string, std::vector<artdaq::Fragment>> byKind;
    // Groups by board kind, keeping the order of the fragments within a kind. Two V1720 fragments,
    // one V1495 and a missing ID 16 give three entries: "Missing" with 1, "V1495" with 1 and
    // "V1720" with 2. A kind without fragments gets no entry.
    for (auto& f : e.fragments) byKind[kindOf(f)].push_back(std::move(f));
    for (auto missing : e.missing) {
      // No payload, but the sequence ID and the fragment ID are set, so a reader of the product
      // can tell which fragment is absent.
      artdaq::Fragment m(0, e.sequenceID, missing, Config::MISSED_FRAGMENT_TYPE);
      byKind["Missing"].push_back(std::move(m));
    }
    for (auto& [kind, frags] : byKind) fe.fragments.emplace_back(kind, std::move(frags));
    return fe;
  }

  // Ends the run: waits for the readers' last fragments, the art job, and
  // the aggregators' credits. Throws cet::exception on a failure of the run.
  void finish() {
    // Makes the receiving loop set its deadline, if a reader that ended earlier has not done so
    // already.
    stopping = true;
    // The readers' last fragments come within end_of_run_timeout_s; then
    // the events take their way through the art job to the aggregators,
    // which may be slow. A flow that has not ended well after that is stuck
    // (an aggregator that takes nothing): it is given up, and the stop says
    // so.
    auto const limit =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                           settings.endOfRunSeconds + settings.sendTimeoutSeconds));
    // A std::thread cannot be joined with a time limit, so the flag is polled until the limit, 70
    // s with the default settings.
    while (!receiveDone && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!receiveDone) {
      // Frees whatever could keep the two joins below from returning: a send waiting for credit,
      // and a source waiting for events.
      givingUp = true;
      feed.queue().close();
    }
    if (receiving.joinable()) receiving.join();
    // Throws if the job failed. Once it returns, no further write can happen, so lastSent is final
    // when it goes out with the end of data below.
    job->join();
    mf::LogInfo(category) << "rank " << rank << ": run " << id.run() << " art job:\n"
                          << job->summary();
    if (sender) {
      for (int a : aggregators) sender->sendEndOfData(a, lastSent);
      if (!sender->drain(transport::Wait{std::chrono::seconds(30), &givingUp}))
        throw cet::exception("DAQ")
            << "the aggregators did not take every event of run " << id.run() << " within 30 s";
    }
    // The receiving thread has been joined above, so failure can be read without a lock.
    if (failure) std::rethrow_exception(failure);
  }

  int rank;
  Settings const& settings;
  art::RunID id;
  DaqCounters& counters;
  // Members are initialized in the order of their declaration, so these must stay ahead of
  // receiver, whose initializer uses readers.
  std::vector<int> readers, aggregators;
  EventAssembler assembler;
  ArtFeed feed;
  std::string name;
  transport::CreditReceiver receiver;
  std::unique_ptr<transport::CreditSender> sender;
  std::unique_ptr<ArtJob> job;
  // Used by the receiving thread alone, hence without a lock.
  std::set<int> ended;
  // Signals between threads: the run-control thread sets the first two to end waits in the other
  // threads, and the receiving thread sets receiveDone for finish.
  std::atomic<bool> stopping{false}, givingUp{false}, receiveDone{false};
  // Written on the art job's thread, read by finish.
  std::atomic<std::uint64_t> lastSent{0};
  std::atomic<std::int64_t> openEvents{0};
  std::exception_ptr failure;
  std::thread receiving;
};

AssemblerApp::AssemblerApp(int rank, int local_group_comm)
    : rank_(rank), local_group_comm_(local_group_comm) {
  mf::LogDebug(category) << "assembler of world rank " << rank_ << ", local communicator 0x"
                         << std::hex << static_cast<unsigned>(local_group_comm_);
}

AssemblerApp::~AssemblerApp() = default;

std::string AssemblerApp::report() const {
  std::ostringstream os;
  os << "AssemblerApp rank " << rank_ << ", local communicator 0x" << std::hex
     << static_cast<unsigned>(local_group_comm_) << std::dec << ": state " << status();
  if (run()) os << ", run " << run()->run();
  return os.str();
}

std::vector<Metric> AssemblerApp::metrics() const {
  // The counters are loaded one by one while a run may be going on, so the values of one list can
  // stem from slightly different moments.
  std::vector<Metric> m = Commandable::metrics();
  m.push_back({"events", counters_.events.load()});
  m.push_back({"bytes_in", counters_.bytesIn.load()});
  m.push_back({"bytes_out", counters_.bytesOut.load()});
  m.push_back({"buffer_used", counters_.bufferUsed.load()});
  m.push_back({"buffer_capacity", counters_.bufferCapacity.load()});
  m.push_back({"incomplete", counters_.incomplete.load()});
  m.push_back({"duplicates", counters_.duplicates.load()});
  return m;
}

bool AssemblerApp::do_initialize(fhicl::ParameterSet const& pset) {
  // Held in a local until every check and the base class have accepted the document, so a refused
  // one leaves the previous settings in place.
  auto settings = std::make_unique<Settings>(pset);
  if (!ranksOfTask(Config::BoardReaderTask).empty()) {
    if (settings->expected.empty())
      throw cet::exception("Configuration")
          << "expected_fragment_ids: the job has board readers, so the fragments of an event "
             "must be listed";
    // Made only for its constructor, so that a list of IDs it refuses fails at initialization and
    // not at the start of a run.
    EventAssembler check(settings->expected, std::chrono::seconds(1));
  }
  checkDocumentRead(pset, "assembler rank " + std::to_string(rank_));
  if (!Commandable::do_initialize(pset)) return false;
  settings_ = std::move(settings);
  mf::LogInfo(category) << "rank " << rank_ << " initialized";
  return true;
}

bool AssemblerApp::do_start(art::RunID id) {
  if (!Commandable::do_start(id)) return false;
  return startBuilding(id);
}

bool AssemblerApp::startBuilding(art::RunID id) {
  // Reset before the Run is made, since its threads count into the same object.
  counters_.reset();
  // Without board readers no Run is made, yet the start succeeds; do_stop then finds run_ empty
  // and skips finish.
  if (!ranksOfTask(Config::BoardReaderTask).empty()) {
    run_ = std::make_unique<Run>(rank_, *settings_, id, counters_);
    counters_.bufferCapacity = static_cast<std::int64_t>(settings_->queueEvents);
    run_->start();
  }
  mf::LogInfo(category) << "rank " << rank_ << " building events of run " << id.run();
  return true;
}

bool AssemblerApp::do_stop() {
  if (run_) {
    // Moved into a local so that run_ is empty even if finish throws; the local's destructor then
    // tears the run down. The base class is not reached in that case.
    std::unique_ptr<Run> r = std::move(run_);
    r->finish();
  }
  if (!Commandable::do_stop()) return false;
  mf::LogInfo(category) << "rank " << rank_ << " stopped building events: " << counters_.events
                        << " events, " << counters_.incomplete << " incomplete, "
                        << counters_.duplicates << " fragments dropped";
  return true;
}

bool AssemblerApp::do_shutdown() {
  if (!Commandable::do_shutdown()) return false;
  mf::LogInfo(category) << "rank " << rank_ << " shutting down";
  return true;
}

}  // namespace tarn
