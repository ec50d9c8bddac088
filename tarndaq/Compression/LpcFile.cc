// Fitted linear prediction: the predictor file, written beside the code
// tables, and read back as hostile input.
#include "tarndaq/Compression/Lpc.hh"

#include "cetlib/exception.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tarn {

namespace {

// Checked twice: readLpcFile stops reading soon after passing it, and parseLpcText tests it again
// for text that came from elsewhere.
constexpr std::size_t max_file_bytes = 64 * 1024;
constexpr std::size_t max_line_bytes = 1024;

// Line numbers count from 1, so 0 stands for a problem with the file as a whole and leaves the
// line out of the message.
[[noreturn]] void fail(std::string const& where, std::size_t line, std::string const& what) {
  throw cet::exception("LpcFileError")
      << "predictor file '" << where << "'" << (line ? ", line " + std::to_string(line) : "")
      << ": " << what;
}

// Sets out and gives true when word is a decimal integer in [lo, hi] (an
// optional minus, digits only); false for anything else.
bool parseInteger(std::string const& word, long long lo, long long hi, long long& out) {
  // Twenty characters hold every 64-bit integer with its sign. A longer word is refused unread,
  // even if it is only padded with zeros.
  if (word.empty() || word.size() > 20) return false;
  char* end = nullptr;
  // strtoll reports overflow through errno but does not clear it on success, so a stale value
  // would make a good number look out of range.
  errno = 0;
  long long const v = std::strtoll(word.c_str(), &end, 10);
  // The end check refuses a number with a tail: "0x10" in base 10 stops at the x, having read only
  // 0.
  if (errno != 0 || end != word.c_str() + word.size() || v < lo || v > hi) return false;
  // strtoll itself accepts a leading plus, so "+1" gets this far and is refused here.
  if (word[0] != '-' && (word[0] < '0' || word[0] > '9')) return false;
  out = v;
  return true;
}

// -1 marks a key not seen yet. No accepted order or shift is negative, so the mark cannot be
// confused with a value.
struct Parsed {
  long long order = -1;
  long long shift = -1;
  std::vector<std::int32_t> coefficients;
  bool have_coefficients = false;
};

void parseLine(std::istringstream& words, std::string const& key, Parsed& p,
               std::string const& where, std::size_t line) {
  std::string word;
  auto single = [&](long long& into, long long lo, long long hi) {
    if (into != -1) fail(where, line, "'" + key + "' given twice");
    if (!(words >> word) || !parseInteger(word, lo, hi, into))
      fail(where, line,
           "'" + key + "' needs an integer " + std::to_string(lo) + " .. " + std::to_string(hi));
    if (words >> word) fail(where, line, "text after the value of '" + key + "'");
  };
  if (key == "order") return single(p.order, 1, max_lpc_order);
  if (key == "shift") return single(p.shift, 0, max_lpc_shift);
  if (key != "coefficients") fail(where, line, "unknown key '" + key + "'");
  if (p.have_coefficients) fail(where, line, "'coefficients' given twice");
  // Set before any value is read, so a line with the key alone counts as given. parseLpcText then
  // refuses it, as the order is at least 1.
  p.have_coefficients = true;
  while (words >> word) {
    long long q = 0;
    if (!parseInteger(word, -max_lpc_coefficient, max_lpc_coefficient, q))
      fail(where, line, "coefficient '" + word + "' is not an integer within +-2^20");
    if (p.coefficients.size() == max_lpc_order)
      fail(where, line, "more than " + std::to_string(max_lpc_order) + " coefficients");
    p.coefficients.push_back(static_cast<std::int32_t>(q));
  }
}

}  // namespace

void writeLpcFile(std::string const& path, LpcPredictor const& p) {
  // Checked before the file is opened, since opening truncates: an invalid predictor leaves an
  // existing file as it was.
  std::string const problem = lpcProblem(p);
  if (!problem.empty()) fail(path, 0, problem);
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  if (!out) fail(path, 0, "cannot be created");
  out << "# fitted linear predictor: prediction = floor(sum of q_i s[n-i] / 2^shift)\n"
      << "order " << p.order() << "\nshift " << p.shift << "\ncoefficients";
  for (std::int32_t q : p.coefficients) out << " " << q;
  out << "\n";
  // Buffered text may reach the disk only on closing, so the stream is tested after it.
  out.close();
  if (!out) fail(path, 0, "write failed");
}

LpcPredictor parseLpcText(std::string const& text, std::string const& where) {
  if (text.size() > max_file_bytes) fail(where, 0, "longer than 64 KiB");
  Parsed p;
  std::istringstream lines(text);
  std::string line;
  std::size_t number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (line.size() > max_line_bytes) fail(where, number, "line longer than 1024 bytes");
    std::istringstream words(line);
    std::string key;
    // Only a '#' that begins the first word makes a comment; one after a value is refused as extra
    // text.
    if (!(words >> key) || key[0] == '#') continue;
    parseLine(words, key, p, where, number);
  }
  if (p.order < 0 || p.shift < 0 || !p.have_coefficients)
    fail(where, number, "needs the keys order, shift and coefficients");
  // The keys may come in any order, so the count is compared after the last line, and that line's
  // number is reported.
  if (p.coefficients.size() != static_cast<std::size_t>(p.order))
    fail(where, number,
         "order " + std::to_string(p.order) + " but " + std::to_string(p.coefficients.size()) +
             " coefficients");
  LpcPredictor out;
  out.shift = static_cast<unsigned>(p.shift);
  out.coefficients = std::move(p.coefficients);
  return out;
}

LpcPredictor readLpcFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path, 0, "cannot be opened");
  std::string text;
  char buf[4096];
  // The last block is usually short, which makes read fail with gcount above 0; without the second
  // test the end of the file would be lost.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (text.size() > max_file_bytes) fail(path, 0, "longer than 64 KiB");
  }
  if (in.bad()) fail(path, 0, "read failed");
  return parseLpcText(text, path);
}

}  // namespace tarn
