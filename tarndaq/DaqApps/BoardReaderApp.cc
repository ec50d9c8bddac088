/*
 * Runs a board reader's side of a run: commands arrive through the do_ methods, while a thread
 * owned by Run generates fragments and sends them to the builders. do_initialize prepares the
 * settings and the generator, do_start wraps them in a Run and starts its thread, and do_stop asks
 * that thread to end, joins it and destroys the Run. The two sides meet only in a few atomic flags
 * and the counters; an error in the thread is kept and thrown again by the stop. Initialization
 * must come before a start, because Run holds references to the settings and the generator.
 */
#include "tarndaq/DaqApps/BoardReaderApp.hh"
#include "tarndaq/DaqApps/DocumentCheck.hh"

#include "cetlib/exception.h"
#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/DaqApps/StopAgreement.hh"
#include "tarndaq/Generators/FragmentGenerator.hh"
#include "tarndaq/MpiLink/CreditSender.hh"
#include "tarndaq/RunControl/JobLayout.hh"
#include "tarndaq/Transport/FragmentWire.hh"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <sstream>
#include <thread>

namespace tarn {

namespace {
char const* const category = "BoardReaderApp";
using Clock = std::chrono::steady_clock;
// An event builder that takes nothing for this long is stuck, not slow.
constexpr Clock::duration kSendTimeout = std::chrono::seconds(120);
}  // namespace

struct BoardReaderApp::Settings {
  fhicl::ParameterSet generatorTable;
  double rateHz = 0;
  int credits = 32;
  double stopTimeoutSeconds = 5;

  // Reads the reader's own keys and keeps the generator's table whole for makeFragmentGenerator. A
  // missing fragment_generator table throws; the other keys have defaults.
  explicit Settings(fhicl::ParameterSet const& p)
      : generatorTable(p.get<fhicl::ParameterSet>("fragment_generator")),
        rateHz(p.get<double>("trigger_rate_hz", 0)),
        credits(p.get<int>("credits", 32)),
        stopTimeoutSeconds(p.get<double>("stop_timeout_s", 5)) {
    // The negated comparisons also refuse a NaN, which would pass tests written as rateHz < 0 or
    // stopTimeoutSeconds <= 0.
    if (!(rateHz >= 0) || credits < 1 || !(stopTimeoutSeconds > 0))
      throw cet::exception("Configuration")
          << "trigger_rate_hz must be 0 or more, credits at least 1, stop_timeout_s positive";
  }
};

// One run: the generator's thread and the link to the builders.
struct BoardReaderApp::Run {
  // The members are built in the order of their declaration, so builders is filled before sender
  // takes it. The run number goes to both the agreement and the sender, which ties their messages
  // to this run.
  Run(int rank, Settings const& s, FragmentGenerator& gen, art::RunID id, DaqCounters& counters)
      : rank(rank),
        settings(s),
        generator(gen),
        id(id),
        counters(counters),
        builders(ranksOfTask(Config::AssemblerTask)),
        agreement(peersOf(rank), id.run()),
        sender(builders, s.credits, id.run()) {
    // sendFragment takes a remainder by builders.size(), so an empty list has to be refused before
    // anything is generated.
    if (builders.empty())
      throw cet::exception("Configuration") << "the job has no event builder to send to";
    generator.startRun(id.run());
  }
  // Covers a Run dropped without finish(): destroying a thread that is still joinable would end
  // the process. givingUp is raised so that a send waiting for credit does not hold up the join. A
  // Run that was never started has nothing to join.
  ~Run() {
    stopRequested = true;
    givingUp = true;
    if (thread.joinable()) thread.join();
  }

  static std::vector<int> peersOf(int rank) {
    std::vector<int> peers = ranksOfTask(Config::BoardReaderTask);
    peers.erase(std::remove(peers.begin(), peers.end(), rank), peers.end());
    return peers;
  }

  void start() {
    // An exception leaving a thread function would terminate the process, so it is logged and
    // stored here for finish() to throw again. done is set on both paths, since finish() polls it.
    thread = std::thread([this] {
      try {
        generate();
      } catch (std::exception const& e) {
        failure = std::current_exception();
        mf::LogError(category) << "rank " << rank << ": generating stopped: " << e.what();
      }
      done = true;
    });
  }

  // Generates and sends until the run's agreed last sequence ID.
  void generate() {
    std::optional<std::uint64_t> end;
    Clock::time_point const t0 = Clock::now();
    Clock::duration pausedFor{};
    bool exhausted = false;
    // Without an agreed end the loop goes on; with one it runs until this reader has caught up. A
    // reader at 40 when the end is agreed as 43 goes on until last reaches 43.
    while (!end || last < *end) {
      // Tested before the pause, so that a paused or exhausted reader still answers a stop.
      // heard() brings in a stop that reached another reader first. Once end is set the agreement
      // is not entered again.
      if (!end && (stopRequested || agreement.heard())) {
        end = agreement.agree(
            last, std::chrono::milliseconds(static_cast<long>(settings.stopTimeoutSeconds * 1000)));
        mf::LogInfo(category) << "rank " << rank << ": run " << id.run() << " ends at sequence ID "
                              << *end << " (this reader at " << last << ")";
        continue;
      }
      // An agreed end overrides a pause, because the missing fragments must still be sent. An
      // exhausted generator cannot catch up: its reader idles here until the end is agreed and
      // then leaves the loop.
      if ((paused && !end) || exhausted) {
        auto const p0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Idle time moves the pacing schedule along; otherwise the reader would send a burst after
        // a resume to make up for the pause.
        pausedFor += Clock::now() - p0;
        if (exhausted && end) break;
        continue;
      }
      pace(t0 + pausedFor);
      std::optional<artdaq::Fragment> f = generator.next();
      if (!f) {
        exhausted = true;
        mf::LogInfo(category) << "rank " << rank << ": the generator has no more fragments after "
                              << "sequence ID " << last;
        continue;
      }
      // Before the end is agreed, a builder that takes nothing is an error and throws. Afterwards
      // it may simply have finished the run, so the loop only records the shortfall: with end 43
      // and last 41, undelivered is 2.
      if (!sendFragment(*f, end ? stopSendTimeout() : kSendTimeout)) {
        if (!end)
          throw cet::exception("DAQ")
              << "event builder took no fragment for "
              << std::chrono::duration_cast<std::chrono::seconds>(kSendTimeout).count()
              << " s: sending given up";
        undelivered = *end - last;
        break;
      }
    }
    // Each builder is told, including those that got no fragment, and also after a send was given
    // up. drain() then waits for what is still in flight.
    for (int b : builders) sender.sendEndOfData(b, last);
    if (!sender.drain(transport::Wait{stopSendTimeout(), &givingUp}) || undelivered > 0)
      mf::LogError(category) << "rank " << rank << ": run " << id.run() << " ends with "
                             << undelivered << " fragments not sent and some not taken: the "
                             << "event builders had ended the run without this reader (it did "
                             << "not answer the stop in time)";
  }

  // Once the run's end is agreed, how long a fragment may wait for a
  // builder: builders that have ended the run without this reader take
  // nothing more, and the stop must not hang on them.
  Clock::duration stopSendTimeout() const {
    // At least 10 s, or twice the stop timeout if that is longer: 5 s gives 10 s, 8 s gives 16 s.
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::max(10.0, 2 * settings.stopTimeoutSeconds)));
  }

  // With a trigger rate, waits until the next fragment is due.
  void pace(Clock::time_point start) {
    // The due time is counted from the start of the schedule and not from the previous fragment,
    // so delays do not add up. At 10 Hz with 5 fragments sent, the next is due 0.5 s after start.
    if (settings.rateHz <= 0) return;
    auto const due = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(sent / settings.rateHz));
    // Sleeps in slices of at most 5 ms so that a stop request is noticed quickly; after one,
    // fragments are no longer paced.
    while (Clock::now() < due && !stopRequested) {
      auto const left = due - Clock::now();
      std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(5)));
    }
  }

  // Sends f to the builder that owns its sequence ID; false when the
  // builder took nothing for `timeout` (or the run is given up).
  bool sendFragment(artdaq::Fragment const& f, Clock::duration timeout) {
    std::uint64_t const seq = f.sequenceID();
    // Sequence IDs count from 1. With three builders, ID 1 goes to index 0, ID 3 to index 2 and ID
    // 4 to index 0 again.
    int const to = builders[(seq - 1) % builders.size()];
    std::vector<std::uint64_t> words = transport::encodeFragment(f);
    // Taken before the send, which moves words away.
    std::size_t const bytes = words.size() * sizeof(words[0]);
    if (!sender.send(to, std::move(words), bytes, transport::Wait{timeout, &givingUp}))
      return false;
    // Updated only after a successful send, because last is what this reader reports to the
    // agreement and to the builders.
    last = std::max(last, seq);
    ++sent;
    ++counters.events;
    counters.bytesOut += static_cast<std::int64_t>(bytes);
    std::int64_t used = 0;
    for (int b : builders) used += sender.inUse(b);
    counters.bufferUsed = used;
    return true;
  }

  // Waits for done with a time limit, since join() has none. After the limit givingUp cuts short a
  // waiting send. failure is read only after the join, when the thread can no longer write it.
  void finish() {
    stopRequested = true;
    auto const limit = Clock::now() + kSendTimeout;
    while (!done && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    givingUp = true;
    if (thread.joinable()) thread.join();
    if (failure) std::rethrow_exception(failure);
  }

  int rank;
  Settings const& settings;
  FragmentGenerator& generator;
  art::RunID id;
  DaqCounters& counters;
  std::vector<int> builders;
  StopAgreement agreement;
  transport::CreditSender sender;
  // These flags cross threads: done is set by the generating thread, the others by the commands.
  // The plain counts below belong to the generating thread.
  std::atomic<bool> stopRequested{false}, paused{false}, done{false}, givingUp{false};
  std::uint64_t last = 0;
  std::uint64_t sent = 0;
  std::uint64_t undelivered = 0;
  std::exception_ptr failure;
  std::thread thread;
};

BoardReaderApp::BoardReaderApp(int rank, int local_group_comm)
    : rank_(rank), local_group_comm_(local_group_comm) {
  mf::LogDebug(category) << "board reader of world rank " << rank_;
}

// Defined here because the header only declares Settings, Run and FragmentGenerator, and
// unique_ptr needs the complete types to delete them.
BoardReaderApp::~BoardReaderApp() = default;

std::string BoardReaderApp::report() const {
  std::ostringstream os;
  os << "BoardReaderApp rank " << rank_;
  if (generator_) os << ", " << generator_->kind() << " fragment ID " << generator_->fragmentID();
  os << ": state " << status();
  if (run()) os << ", run " << run()->run();
  return os.str();
}

std::vector<Metric> BoardReaderApp::metrics() const {
  std::vector<Metric> m = Commandable::metrics();
  m.push_back({"events", counters_.events.load()});
  m.push_back({"bytes_out", counters_.bytesOut.load()});
  m.push_back({"buffer_used", counters_.bufferUsed.load()});
  m.push_back({"buffer_capacity", counters_.bufferCapacity.load()});
  return m;
}

bool BoardReaderApp::do_initialize(fhicl::ParameterSet const& pset) {
  auto settings = std::make_unique<Settings>(pset);
  auto generator = makeFragmentGenerator(settings->generatorTable);
  // Must follow the two lines above: keys count as read only once the settings and the generator
  // have fetched them.
  checkDocumentRead(pset, "boardreader rank " + std::to_string(rank_));
  if (!Commandable::do_initialize(pset)) return false;
  // The members are replaced only after everything that can throw or refuse, so a failed init
  // leaves the earlier ones in place.
  settings_ = std::move(settings);
  generator_ = std::move(generator);
  mf::LogInfo(category) << "rank " << rank_ << " initialized: " << generator_->kind()
                        << " fragment ID " << generator_->fragmentID();
  return true;
}

bool BoardReaderApp::do_start(art::RunID id) {
  if (!generator_) {
    setFailure("no fragment generator: init first");
    return false;
  }
  counters_.reset();
  // Built before the state changes, so a job without builders throws while no run is under way.
  // The thread starts only after the base class has accepted the start.
  auto r = std::make_unique<Run>(rank_, *settings_, *generator_, id, counters_);
  // Credits are per builder: 32 credits and 3 builders give a capacity of 96.
  counters_.bufferCapacity = static_cast<std::int64_t>(settings_->credits * r->builders.size());
  if (!Commandable::do_start(id)) return false;
  run_ = std::move(r);
  run_->start();
  return true;
}

bool BoardReaderApp::do_pause() {
  // The thread sees the flag on its next pass, so a fragment already being generated or sent still
  // goes out.
  if (run_) run_->paused = true;
  return Commandable::do_pause();
}

bool BoardReaderApp::do_resume() {
  if (run_) run_->paused = false;
  return Commandable::do_resume();
}

bool BoardReaderApp::do_stop() {
  if (run_) {
    // Moved out first so that run_ is empty even when finish() throws the thread's error; the base
    // class's stop is then not reached.
    std::unique_ptr<Run> r = std::move(run_);
    r->finish();
  }
  if (!Commandable::do_stop()) return false;
  mf::LogInfo(category) << "rank " << rank_ << " stopped: " << counters_.events
                        << " fragments sent";
  return true;
}

bool BoardReaderApp::do_shutdown() {
  return Commandable::do_shutdown();
}

}  // namespace tarn
