// TarnEventDump: prints, for every event, a readable summary of the raw
// fragments of the four board kinds (V1720, V1724, V1190, V1495) to standard
// output, one block per kind in that order, each followed by an empty line.
// The digitizer kinds fall back to the decompressed product of a second label
// when the raw one is absent. The module changes nothing in the event.
//
// Keys: "raw_data_label", "uncompressed_V1720_label",
// "uncompressed_V1724_label" (all required), and "compressed_label" (""): the
// module label of the CompressedV172x products. When it is given, each
// digitizer section that finds such a product of its kind names, after its
// header line, the code table the product was coded with:
//   "  Compressed product L:K coded with code table 'NAME' (sha256 HASH)."
// NAME is the table's file name as recorded in the job's input or by its
// compressor; a table the job holds no record of reads "an unrecorded code
// table". A product written before tables were recorded gives
//   "  Compressed product L:K carries no code-table hash (written before
//   tables were recorded)." (one line).
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "tarndaq/ArtModules/RecordedTables.hh"
#include "tarndaq/DAQ/CompressedV172x.hh"
#include "tarndaq/DAQ/FragmentCheck.hh"
#include "tarndaq/DAQ/V1190Fragment.hh"
#include "tarndaq/DAQ/V1495Fragment.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tarn {

namespace {

using Fragments = std::vector<artdaq::Fragment>;

constexpr uint64_t gps_ticks_per_second = 50000000;  // 20 ns ticks
constexpr uint64_t gps_ticks_per_microsecond = 50;

// The seconds since 1970-01-01 UTC of the first and last second of Boost's
// calendar (years 1400 to 9999).
constexpr long long first_calendar_second = -17987443200LL;
constexpr long long last_calendar_second = 253402300799LL;

// "YYYY-Mmm-DD HH:MM:SS" of a count of seconds since 1970-01-01 UTC within
// Boost's calendar.
std::string simpleTime(std::time_t seconds) {
  return boost::posix_time::to_simple_string(boost::posix_time::from_time_t(seconds));
}

// value printed with "%06ld".
std::string sixDigits(long value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%06ld", value);
  return buf;
}

// The time of day of the GPS time: "HH:MM:SS.uuuuuu". The fine count may hold
// whole seconds, which carry into the seconds; the microseconds come from the
// part within the second only.
std::string gpsTimeOfDay(uint32_t coarse, uint32_t fine) {
  double const t = coarse + static_cast<double>(fine) / gps_ticks_per_second;
  auto const seconds = static_cast<uint64_t>(t);
  long const micro = static_cast<long>((fine % gps_ticks_per_second) / gps_ticks_per_microsecond);
  std::string s = simpleTime(static_cast<std::time_t>(seconds)) + "." + sixDigits(micro);
  std::string::size_type const blank = s.find(' ');
  if (blank != std::string::npos && blank + 1 < s.size()) s = s.substr(blank + 1);
  return s;
}

// The host readout time with its date: "YYYY-Mmm-DD HH:MM:SS.uuuuuu UTC".
// A time outside Boost's calendar throws cet::exception "BadFragment" (Boost
// itself rejects most such times, and overflows on the largest).
std::string readoutTime(artdaq::Fragment const& f, timeval const& tv) {
  long long const sec = tv.tv_sec;
  if (sec < first_calendar_second || sec > last_calendar_second)
    throw cet::exception("BadFragment")
        << "V1495 fragment (sequence ID " << f.sequenceID() << ", fragment ID " << f.fragmentID()
        << "): readout time of " << sec
        << " s since 1970 lies outside the calendar years 1400 to 9999";
  return simpleTime(static_cast<std::time_t>(tv.tv_sec)) + "." +
         sixDigits(static_cast<long>(tv.tv_usec)) + " UTC";
}

// Each line is built in its own stream, so that formatting flags that other
// modules leave on standard output cannot change the numbers.
void printLine(std::ostringstream const& line) {
  std::cout << line.str() << std::endl;
}

// Throws cet::exception "BadFragment" when the payload cannot hold the
// 16-byte digitizer header that the dump reads.
void requireDigitizerHeader(artdaq::Fragment const& f) {
  std::size_t const bytes = f.dataSize() * sizeof(artdaq::Fragment::RawDataType);
  if (bytes >= sizeof(V172xFragment::Header)) return;
  throw cet::exception("BadFragment")
      << "digitizer fragment (sequence ID " << f.sequenceID() << ", fragment ID " << f.fragmentID()
      << "): payload of " << bytes << " bytes is shorter than the " << sizeof(V172xFragment::Header)
      << "-byte digitizer header";
}

void printDigitizer(artdaq::Fragment const& f) {
  requireDigitizerHeader(f);
  V172xFragment const overlay(f);
  std::ostringstream line;
  line << "    board ID " << static_cast<unsigned>(overlay.board_id())
       << ", data size = " << overlay.event_size()
       << ", total ADC values = " << overlay.total_adc_values()
       << ", event counter = " << overlay.event_counter() << ".";
  printLine(line);
  if (!f.hasMetadata()) return;
  V172xFragment::metadata const& md = *f.metadata<V172xFragment::metadata>();
  std::cout << std::showbase;
  std::ostringstream mdline;
  mdline << "    model number = " << static_cast<unsigned>(md.v17xx_model)
         << ", sample bits = " << static_cast<unsigned>(md.sample_bits)
         << ", sample rate = " << static_cast<unsigned>(md.sample_rate_MHz) << " MHz";
  printLine(mdline);
}

void printTdc(artdaq::Fragment const& f) {
  V1190Fragment const overlay(f);
  V1190Fragment::Word::event_count_t count = 0;
  for (V1190Fragment::Word const* w = overlay.dataBegin(); w != overlay.dataEnd(); ++w)
    if (w->type() == V1190Fragment::Word::global_header) count = w->event_count();
  std::cout << std::showbase;
  std::ostringstream line;
  line << "    event count = " << count;
  printLine(line);
}

void printTrigger(artdaq::Fragment const& f) {
  checkV1495Fragment(f);
  V1495Fragment const overlay(f);
  std::string const gps = gpsTimeOfDay(overlay.gps_coarse(), overlay.gps_fine());
  std::cout << std::showbase;
  std::ostringstream values;
  values << "    trigger type = " << static_cast<unsigned>(overlay.trigger_type())
         << ", trigger counter = " << overlay.trigger_counter()
         << ", run number = " << overlay.run_number();
  printLine(values);
  std::ostringstream time;
  time << "    trigger GPS time in run = " << gps << " (coarse,fine = " << overlay.gps_coarse()
       << "," << overlay.gps_fine() << ")";
  printLine(time);
  if (!f.hasMetadata()) return;
  V1495Fragment::metadata const& md = *f.metadata<V1495Fragment::metadata>();
  std::string const readout = readoutTime(f, md.trigger_time);
  std::cout << std::showbase;
  std::ostringstream mdline;
  mdline << "    firmware version = " << static_cast<unsigned>(md.firmware_version)
         << ", trigger readout time on Linux = " << readout;
  printLine(mdline);
}

}  // namespace

class TarnEventDump : public art::EDAnalyzer {
 public:
  // Reads the labels; a missing required key throws the FHiCL exception.
  explicit TarnEventDump(fhicl::ParameterSet const& ps)
      : raw_data_label_(ps.get<std::string>("raw_data_label")),
        uncompressed_V1720_label_(ps.get<std::string>("uncompressed_V1720_label")),
        uncompressed_V1724_label_(ps.get<std::string>("uncompressed_V1724_label")),
        compressed_label_(ps.get<std::string>("compressed_label", "")) {}

  // Prints the V1720, V1724, V1190 and V1495 sections of the event.
  void analyze(art::Event const& e) override;

 private:
  using Printer = void (*)(artdaq::Fragment const&);

  // Prints one section: the header line, then each fragment's lines, then an
  // empty line. fallback is tried when the raw lookup finds nothing ("" for
  // none).
  void section(art::Event const& e, art::Handle<Fragments>& h, std::string const& kind,
               std::string const& fallback, Printer print) const;

  std::string const raw_data_label_;
  std::string const uncompressed_V1720_label_;
  std::string const uncompressed_V1724_label_;
  std::string const compressed_label_;
  // Names of the recorded tables looked up so far, by hash. Only tables the
  // job holds are kept, so the map grows with the job's table records, not
  // with the hashes its input names.
  mutable std::map<std::string, std::string> table_names_;

  // Prints the code-table line of the compressed product of this kind, if any.
  void printCodeTable(art::Event const& e, std::string const& kind) const;
  // The recorded name of the table with this hash; "" when the job holds no
  // record of it. Throws jobTable's "CodeTableCorrupt".
  std::string const& tableName(std::string const& hash) const;
};

void TarnEventDump::analyze(art::Event const& e) {
  art::Handle<Fragments> h;
  section(e, h, "V1720", uncompressed_V1720_label_, &printDigitizer);
  section(e, h, "V1724", uncompressed_V1724_label_, &printDigitizer);
  section(e, h, "V1190", "", &printTdc);
  section(e, h, "V1495", "", &printTrigger);
}

void TarnEventDump::section(art::Event const& e, art::Handle<Fragments>& h, std::string const& kind,
                            std::string const& fallback, Printer print) const {
  bool found = e.getByLabel(raw_data_label_, kind, h);
  if (!found && !fallback.empty()) found = e.getByLabel(fallback, kind, h);
  std::ostringstream head;
  head << "Run " << e.run() << ", subrun " << e.subRun() << ", event " << e.event();
  if (!found) {
    head << " has zero " << kind << " fragments.";
    printLine(head);
    if (print == &printDigitizer) printCodeTable(e, kind);
    std::cout << std::endl;
    return;
  }
  head << " has " << h->size() << " " << kind << " fragment(s).";
  printLine(head);
  if (print == &printDigitizer) printCodeTable(e, kind);
  for (artdaq::Fragment const& f : *h) {
    std::ostringstream line;
    line << "  Fragment " << f.fragmentID() << " has size " << f.size() << " words.";
    printLine(line);
    print(f);
  }
  std::cout << std::endl;
}

void TarnEventDump::printCodeTable(art::Event const& e, std::string const& kind) const {
  if (compressed_label_.empty()) return;
  art::Handle<CompressedV172x> h;
  if (!e.getByLabel(compressed_label_, kind, h)) return;
  std::ostringstream line;
  line << "  Compressed product " << compressed_label_ << ":" << kind;
  std::string const& hash = h->tableHash();
  if (hash.empty()) {
    line << " carries no code-table hash (written before tables were recorded).";
  } else {
    std::string const& name = tableName(hash);
    line << " coded with "
         << (name.empty() ? "an unrecorded code table" : "code table '" + name + "'") << " (sha256 "
         << hash << ").";
  }
  printLine(line);
}

std::string const& TarnEventDump::tableName(std::string const& hash) const {
  static std::string const unrecorded;
  auto it = table_names_.find(hash);
  if (it != table_names_.end()) return it->second;
  std::optional<CodeTable> const t = jobTable(hash);
  if (!t) return unrecorded;
  return table_names_.emplace(hash, t->name).first->second;
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::TarnEventDump)
