/*
 * Turns a command line into one pass over the data files and an exit status. parse fills the
 * Options, loadBoards builds the generators, and check feeds each event from FileStream to
 * StreamCheck before it prints the summary and judges it. Exceptions from the configuration or the
 * data files travel up to runDaqFileCheck, which turns them into a message and status 1.
 */
#include "DaqFileCheck.hh"

#include "FileStream.hh"
#include "StreamCheck.hh"

#include "tarndaq/Generators/SimSettings.hh"

#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "fhiclcpp/exception.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tarndaqtest {

namespace {

struct Options {
  std::string boards;
  std::optional<std::uint32_t> run;
  bool allowIncomplete = false;
  std::vector<std::string> files;
};

constexpr char const* usage =
    "usage: daq_file_check -c boards.fcl [--run R] [--allow-incomplete] file...";

// The options; false (with the reason in `why`) for a bad command line.
bool parse(int argc, char** argv, Options& o, std::string& why) {
  for (int i = 1; i < argc; ++i) {
    std::string const a = argv[i];
    // An option that needs a value but comes last on the line matches neither of its branches and
    // ends in the '-' branch below, which reports it.
    bool const hasValue = i + 1 < argc;
    if (a == "-c" && hasValue) {
      o.boards = argv[++i];
    } else if (a == "--run" && hasValue) {
      std::string const v = argv[++i];
      // The tests run left to right, so stoull sees only one to ten digits and cannot throw.
      // 4294967295 passes; 4294967296 is refused, as the cast below would wrap it to 0.
      if (v.empty() || v.size() > 10 || v.find_first_not_of("0123456789") != std::string::npos ||
          std::stoull(v) > 0xFFFFFFFFull) {
        why = "--run " + v + " is not a run number";
        return false;
      }
      o.run = static_cast<std::uint32_t>(std::stoull(v));
    } else if (a == "--allow-incomplete") {
      o.allowIncomplete = true;
    } else if (!a.empty() && a[0] == '-') {
      why = "unknown option or option without its value: " + a;
      return false;
    } else {
      o.files.push_back(a);
    }
  }
  if (o.boards.empty() || o.files.empty()) why = "-c and at least one file are required";
  return why.empty();
}

// The simulated boards of the `generators` list of the file.
std::vector<std::unique_ptr<tarn::SimGenerator>> loadBoards(std::string const& path) {
  fhicl::ParameterSet const doc = fhicl::ParameterSet::makeFromFile(path);
  std::vector<std::unique_ptr<tarn::SimGenerator>> boards;
  for (fhicl::ParameterSet const& g : doc.get<std::vector<fhicl::ParameterSet>>("generators")) {
    auto const type = g.get<std::string>("generator_type");
    // rfind from position 0 matches a prefix only. "SimV1720" passes, and substr(3) hands "V1720"
    // to simSettings.
    if (type.rfind("Sim", 0) != 0)
      throw cet::exception("Configuration")
          << path << ": generator_type \"" << type << "\" is not a simulated board";
    boards.push_back(tarn::makeSimGenerator(tarn::simSettings(g, type.substr(3))));
  }
  if (boards.empty()) throw cet::exception("Configuration") << path << ": no generators";
  return boards;
}

void report(CheckSummary const& s, std::size_t files, std::ostream& out) {
  for (std::string const& f : s.faultText) out << "fault: " << f << '\n';
  // The texts are capped but the count is not: 25 faults with 20 texts print "... and 5 more
  // faults".
  if (s.faults > s.faultText.size())
    out << "... and " << s.faults - s.faultText.size() << " more faults\n";
  out << "daq_file_check: files " << files << ", events " << s.events << " (" << s.firstEvent
      << " to " << s.lastEvent << "), incomplete " << s.incomplete << ", fragments compared "
      << s.compared << ", identical " << s.identical << ", faults " << s.faults << ", missing";
  if (s.missing.empty()) out << " none";
  for (auto const& [id, n] : s.missing) out << ' ' << id << ':' << n;
  out << std::endl;
}

int check(Options const& o, std::ostream& out) {
  // The boards are loaded before any data file is opened, so a bad configuration is reported
  // first.
  StreamCheck check(loadBoards(o.boards), o.run);
  FileStream stream(o.files);
  for (StreamEvent e; stream.next(e);) check.check(e);
  CheckSummary const& s = check.summary();
  report(s, stream.filesOpened(), out);
  // Incomplete events are not among the faults, so they need their own term here.
  bool const ok =
      s.faults == 0 && s.identical == s.compared && (o.allowIncomplete || s.incomplete == 0);
  return ok ? 0 : 1;
}

}  // namespace

int runDaqFileCheck(int argc, char** argv, std::ostream& out, std::ostream& err) {
  Options o;
  std::string why;
  if (!parse(argc, argv, o, why)) {
    err << "daq_file_check: " << why << '\n' << usage << '\n';
    return 2;
  }
  try {
    return check(o, out);
  } catch (cet::exception const& e) {
    err << "daq_file_check: " << e.category() << ": " << e.explain_self() << "\n";
  } catch (std::exception const& e) {
    err << "daq_file_check: " << e.what() << '\n';
  }
  return 1;
}

}  // namespace tarndaqtest
