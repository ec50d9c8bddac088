/*
 * Turns the daqctl command line into a checked DaqctlOptions. Boost.Program_options splits the
 * words into named options and positional words; the first positional word is the command and the
 * rest are its arguments. checkCommandArguments() then applies the rules that depend on the
 * command, with parseRun() and runNumber() checking the run number. Errors found by Boost and by
 * these checks leave as the same cet::exception category.
 */
#include "tarndaq/DaqControl/DaqctlOptions.hh"

#include "cetlib/exception.h"

#include <boost/program_options.hpp>

#include <climits>
#include <set>
#include <sstream>
#include <vector>

namespace po = boost::program_options;

namespace tarn {

namespace {

char const* const category = "DaqctlOptions";

std::set<std::string> const kCommands = {"init",     "start",  "pause",   "resume", "stop",
                                         "shutdown", "status", "metrics", "run"};

po::options_description visibleOptions() {
  po::options_description o(
      "daqctl -c system.fcl COMMAND\n"
      "commands: init | start RUN | pause | resume | stop | shutdown |\n"
      "          status | metrics | run -r RUN -t SECONDS [--shutdown]\n"
      "options");
  o.add_options()("config,c", po::value<std::string>(), "the system description (FHiCL)")(
      "run,r", po::value<long long>(), "run number, for run")("time,t", po::value<double>(),
                                                              "seconds the run lasts, for run")(
      "interval,i", po::value<double>()->default_value(1.0, "1"),
      "seconds between metrics samples")("shutdown", "run: shut the processes down afterwards")(
      "help,h", "produce help message");
  return o;
}

// Takes the wider type so that the range is checked before narrowing: 2147483648 arrives intact
// and is refused instead of wrapping to a negative int.
int runNumber(long long value) {
  if (value < 0 || value > INT_MAX)
    throw cet::exception(category)
        << "the run number " << value << " is not between 0 and 2147483647";
  return static_cast<int>(value);
}

long long parseRun(std::string const& text) {
  std::size_t used = 0;
  long long value = -1;
  try {
    value = std::stoll(text, &used);
  } catch (std::exception const&) {
    used = 0;
  }
  // stoll stops at the first character it cannot use, so "12x" gives a count of 2 against a size
  // of 3 and is refused. An empty text needs its own test, as 0 equals its size. A number too
  // large for long long also throws in stoll and ends up here.
  if (used != text.size() || text.empty())
    throw cet::exception(category) << "the run number \"" << text << "\" is not a number";
  return value;
}

void checkCommandArguments(DaqctlOptions& out, po::variables_map const& vm,
                           std::vector<std::string> const& extra) {
  bool const isStart = out.command == "start";
  bool const isRun = out.command == "run";
  // `extra` excludes the command itself, so start may have one word and the others none.
  if (extra.size() > (isStart ? 1u : 0u))
    throw cet::exception(category) << "too many arguments for " << out.command;
  if (isStart) {
    if (extra.empty()) throw cet::exception(category) << "start needs the run number: start RUN";
    out.run = runNumber(parseRun(extra[0]));
  }
  if (isRun) {
    if (!vm.count("run")) throw cet::exception(category) << "run needs -r RUN";
    if (!vm.count("time")) throw cet::exception(category) << "run needs -t SECONDS";
    out.run = runNumber(vm["run"].as<long long>());
    out.seconds = vm["time"].as<double>();
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(out.seconds > 0 && out.seconds <= 1e6))
      throw cet::exception(category) << "-t must be more than 0 and at most 1000000 seconds";
    out.shutdown = vm.count("shutdown") > 0;
  } else if (vm.count("run") || vm.count("time") || vm.count("shutdown")) {
    throw cet::exception(category) << "-r, -t and --shutdown are options of run only";
  }
  out.interval = vm["interval"].as<double>();
  if (!(out.interval >= 0.05 && out.interval <= 3600))
    throw cet::exception(category) << "-i must be between 0.05 and 3600 seconds";
}

}  // namespace

DaqctlOptions parseDaqctlOptions(int argc, char const* const argv[]) {
  po::options_description const visible = visibleOptions();
  po::options_description all;
  all.add(visible);
  // Positional words need an option to land in. This one is added to `all` alone, so the usage
  // text, printed from `visible`, does not show it.
  all.add_options()("words", po::value<std::vector<std::string>>());
  po::positional_options_description positional;
  // -1 lets the option take any number of words.
  positional.add("words", -1);
  DaqctlOptions out;
  std::ostringstream usage;
  usage << visible;
  out.usage = usage.str();
  po::variables_map vm;
  try {
    // A repeated -c or an unknown option throws here, even when --help is also given.
    po::store(po::command_line_parser(argc, argv).options(all).positional(positional).run(), vm);
    po::notify(vm);
  } catch (po::error const& e) {
    throw cet::exception(category) << e.what();
  }
  // Tested before the required parts, so that --help works without -c or a command.
  if (vm.count("help")) {
    out.help = true;
    return out;
  }
  if (!vm.count("config")) throw cet::exception(category) << "no system description: -c FILE";
  out.config = vm["config"].as<std::string>();
  auto words =
      vm.count("words") ? vm["words"].as<std::vector<std::string>>() : std::vector<std::string>{};
  if (words.empty()) throw cet::exception(category) << "no command given";
  out.command = words.front();
  if (!kCommands.count(out.command))
    throw cet::exception(category) << "unknown command \"" << out.command << "\"";
  words.erase(words.begin());
  checkCommandArguments(out, vm, words);
  return out;
}

}  // namespace tarn
