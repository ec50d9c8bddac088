#include "tarndaq/RunControl/ProcessOptions.hh"

#include <boost/any.hpp>
#include <boost/program_options.hpp>

#include <sstream>
#include <vector>

namespace po = boost::program_options;

namespace tarn {

namespace {

// The value type of --port. Its validator accepts decimal digits only: the
// stock unsigned conversion would take "-1" as 65535.
struct PortNumber {
  std::uint16_t value;
};

// Found by argument-dependent lookup from program_options' value parser.
void validate(boost::any& v, std::vector<std::string> const& values, PortNumber*, int) {
  po::validators::check_first_occurrence(v);
  std::string const& s = po::validators::get_single_string(values);
  if (s.empty()) throw po::invalid_option_value(s);
  unsigned long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') throw po::invalid_option_value(s);
    n = n * 10 + static_cast<unsigned long>(c - '0');
    if (n > 65535) throw po::invalid_option_value(s);
  }
  v = boost::any(PortNumber{static_cast<std::uint16_t>(n)});
}

po::options_description makeDescription(char const* program) {
  po::options_description desc(std::string(program) + " -p port_number <other-options>");
  desc.add_options()("port,p", po::value<PortNumber>(), "Port number")("help,h",
                                                                       "produce help message");
  return desc;
}

}  // namespace

ProcessOptions parseProcessOptions(int argc, char* argv[]) {
  po::options_description const desc = makeDescription(argc > 0 ? argv[0] : "");
  po::variables_map vm;
  // No positional arguments are declared, so the parser refuses any.
  po::positional_options_description const none;
  po::store(po::command_line_parser(argc, argv).options(desc).positional(none).run(), vm);
  po::notify(vm);

  ProcessOptions out;
  out.help = vm.count("help") != 0;
  if (vm.count("port")) out.port = vm["port"].as<PortNumber>().value;
  std::ostringstream os;
  os << desc;
  out.usage = os.str();
  return out;
}

}  // namespace tarn
