// ANS frequency tables: checking, building from counts, their size on
// counts, the row form that travels in data files and the file form.
#include "tarndaq/Compression/Ans.hh"

#include "cetlib/exception.h"
#include "tarndaq/Compression/SymProb.hh"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <numeric>
#include <sstream>

namespace tarn {

namespace {

// One count per 16-bit symbol. The escape's row uses 65536, the first value past this range.
constexpr std::size_t alphabet = 65536;

// Symbols expected to take fewer slots than this go to the escape: below it
// the slot a symbol takes from the others costs more than escaping it does
// (an escape costs 16 bits more than a slot of frequency 1 saves at most).
constexpr double min_expected_slots = 0.15;
// At most this many symbols are listed, so that the frequent ones keep
// their precision.
constexpr std::size_t max_listed = ans_total / 2;

// The frequencies of weights w (the escape's last), each at least 1,
// rounded so that they sum to ans_total, moving one slot at a time where it
// costs least.
std::vector<std::uint32_t> roundWeights(std::vector<double> const& w) {
  // Needs at most ans_total weights: with more, every frequency could be down at 1 with the sum
  // still too high, and no slot left to take. The caller passes at most max_listed + 1 = 2049.
  double total = 0;
  for (double x : w) total += x;
  std::vector<std::uint32_t> f(w.size());
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    // The nearest whole share, raised to 1 where it rounds to 0. Weights {1, 1, 1} have shares of
    // 1365.33, so each gets 1365 and the sum of 4095 leaves one slot to place.
    double const share = total > 0 ? ans_total * w[i] / total : 0;
    f[i] = static_cast<std::uint32_t>(std::max(1.0, std::floor(share + 0.5)));
    sum += f[i];
  }
  while (sum != ans_total) {
    bool const down = sum > ans_total;
    std::size_t best = w.size();
    double best_cost = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
      // A frequency of 1 cannot give up its slot: the symbol would lose its code, and the cost
      // below would divide by zero.
      if (down && f[i] == 1) continue;
      // The cost is the change in coded bits, as weight w[i] takes w[i] * log2(4096 / f[i]) of
      // them. Taking a slot adds bits; giving one saves them and counts negative. The smallest
      // cost wins either way, the lowest index on a tie, so in the example above the first weight
      // goes to 1366.
      double const cost = down ? w[i] * std::log2(double(f[i]) / (f[i] - 1))
                               : -w[i] * std::log2(double(f[i] + 1) / f[i]);
      if (best == w.size() || cost < best_cost) best = i, best_cost = cost;
    }
    f[best] += down ? -1 : 1;
    sum += down ? -1 : 1;
  }
  return f;
}

[[noreturn]] void fileFail(std::string const& path, std::size_t line, std::string const& what) {
  throw cet::exception("AnsFileError")
      << "frequency file '" << path << "'" << (line ? ", line " + std::to_string(line) : "") << ": "
      << what;
}

// A decimal number without sign in [0, hi], else false.
bool parseCount(std::string const& word, std::uint32_t hi, std::uint32_t& out) {
  // Six digits reach 999999 at most, so v cannot overflow. On failure out keeps its value.
  if (word.empty() || word.size() > 6) return false;
  std::uint32_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (v > hi) return false;
  out = v;
  return true;
}

}  // namespace

// Returns the first broken rule in words, or an empty string for a valid table. The sizes are
// compared first because the loop indexes both vectors with one index.
std::string ansProblem(AnsFrequencies const& f) {
  if (f.symbols.size() != f.freqs.size())
    return std::to_string(f.symbols.size()) + " symbols but " + std::to_string(f.freqs.size()) +
           " frequencies";
  // Each listed symbol and the escape need at least one slot, which leaves room for 4095 symbols.
  if (f.symbols.size() >= ans_total)
    return std::to_string(f.symbols.size()) + " listed symbols, more than " +
           std::to_string(ans_total - 1);
  if (f.escape < 1) return "an escape frequency of 0";
  std::uint64_t sum = f.escape;
  for (std::size_t i = 0; i < f.symbols.size(); ++i) {
    // Strict order rules out duplicates too, which would give one symbol two slot ranges in the
    // decoder.
    if (i > 0 && f.symbols[i] <= f.symbols[i - 1])
      return "symbol " + std::to_string(f.symbols[i]) + " does not follow " +
             std::to_string(f.symbols[i - 1]) + " in increasing order";
    if (f.freqs[i] < 1) return "symbol " + std::to_string(f.symbols[i]) + " has frequency 0";
    sum += f.freqs[i];
  }
  if (sum != ans_total)
    return "frequencies summing to " + std::to_string(sum) + ", not " + std::to_string(ans_total);
  return {};
}

// The decoder's constructor calls this before it fills its tables of ans_total entries: a larger
// sum would write past their end.
void checkAnsFrequencies(AnsFrequencies const& f, std::string const& where) {
  std::string const problem = ansProblem(f);
  if (!problem.empty())
    throw cet::exception("AnsTable") << where << ": not a frequency table: " << problem;
}

// Weights are in units of one unseen symbol: each symbol of count 0 adds 1 to the escape, each
// sample adds scale to its symbol. The escape also takes the seen symbols that are not listed, so
// every 16-bit symbol can still be coded.
AnsFrequencies buildAnsFrequencies(std::vector<std::uint64_t> const& counts, double unseen_share) {
  if (counts.size() > alphabet)
    throw cet::exception("AnsTable")
        << "counts of " << counts.size() << " symbols, more than the 65536 of 16 bits";
  std::vector<std::uint64_t> all = counts;
  all.resize(alphabet, 0);  // missing symbols count 0
  SymsVec const syms = countedSyms(all);
  std::uint64_t const observed = std::accumulate(all.begin(), all.end(), std::uint64_t{0});
  double const scale = static_cast<double>(countScale(syms, unseen_share));
  double escape = 0;
  for (SymProb const& p : syms) escape += p.count == 0 ? 1.0 : 0.0;
  // Moving a symbol to the escape below shifts its weight but keeps this total, so it is fixed
  // before the loop.
  double const total = escape + scale * static_cast<double>(observed);
  std::vector<SymProb> seen;
  for (SymProb const& p : syms)
    if (p.count > 0) seen.push_back(p);
  std::stable_sort(seen.begin(), seen.end());  // most frequent first
  std::vector<SymProb> listed;
  for (SymProb const& p : seen) {
    // One sample among 2000001 expects at most 4096 / 2000001, about 0.002 slots, and escapes. As
    // the most frequent come first, the max_listed limit drops the rarest.
    double const slots = ans_total * scale * static_cast<double>(p.count) / total;
    if (listed.size() < max_listed && slots >= min_expected_slots)
      listed.push_back(p);
    else
      escape += scale * static_cast<double>(p.count);
  }
  // Back to the increasing symbols that ansProblem demands. The weights and f follow this order,
  // with the escape last.
  std::sort(listed.begin(), listed.end(),
            [](SymProb const& a, SymProb const& b) { return a.sym < b.sym; });
  std::vector<double> weights;
  for (SymProb const& p : listed) weights.push_back(scale * static_cast<double>(p.count));
  weights.push_back(escape);
  std::vector<std::uint32_t> const f = roundWeights(weights);
  AnsFrequencies out;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    out.symbols.push_back(static_cast<std::uint16_t>(listed[i].sym));
    out.freqs.push_back(static_cast<std::uint16_t>(f[i]));
  }
  out.escape = f.back();
  return out;
}

// The ideal size, without the states that head a stream. The table should have passed ansProblem:
// a frequency of 0 makes a cost infinite.
std::uint64_t ansCodedBits(AnsFrequencies const& f, std::vector<std::uint64_t> const& counts) {
  // Every symbol starts at the escape's cost, its code plus 16 raw bits, and the listed ones are
  // then overwritten. Escape frequency 1 costs 12 + 16 = 28 bits, a listed frequency of 2048 costs
  // 1.
  std::vector<double> cost(alphabet, std::log2(double(ans_total) / f.escape) + 16);
  for (std::size_t i = 0; i < f.symbols.size(); ++i)
    cost[f.symbols[i]] = std::log2(double(ans_total) / f.freqs[i]);
  double bits = 0;
  for (std::size_t s = 0; s < std::min(counts.size(), alphabet); ++s)
    bits += static_cast<double>(counts[s]) * cost[s];
  return static_cast<std::uint64_t>(std::ceil(bits));
}

// The bit count of 0 is the mark by which isAnsRows tells these rows from a prefix code. Symbol 0
// with 4095 and escape 1 give (0, 4095, 0) and (65536, 1, 0).
SymTable ansRows(AnsFrequencies const& f) {
  SymTable rows;
  for (std::size_t i = 0; i < f.symbols.size(); ++i) rows.emplace_back(f.symbols[i], f.freqs[i], 0);
  rows.emplace_back(ans_escape_symbol, f.escape, 0);
  return rows;
}

// all_of holds for no rows at all, so the empty table is excluded separately.
bool isAnsRows(SymTable const& rows) {
  return !rows.empty() &&
         std::all_of(rows.begin(), rows.end(), [](SymCode const& r) { return r.bit_count_ == 0; });
}

// Takes the rows in any order: sorting a copy puts the symbols in increasing order and the escape,
// the highest symbol allowed, at the end.
AnsFrequencies ansFromRows(SymTable const& rows, std::string const& where) {
  SymTable sorted = rows;
  std::sort(sorted.begin(), sorted.end(),
            [](SymCode const& a, SymCode const& b) { return a.sym_ < b.sym_; });
  if (sorted.empty() || sorted.back().sym_ != ans_escape_symbol)
    throw cet::exception("AnsTable") << where << ": no escape row (symbol 65536)";
  AnsFrequencies f;
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    SymCode const& r = sorted[i];
    // Checked before the casts to 16 bits, which would turn a second escape row into symbol 0 and
    // a frequency of 65537 into 1.
    if (r.bit_count_ != 0 || r.sym_ >= alphabet || r.code_ > ans_total)
      throw cet::exception("AnsTable") << where << ": row (" << r.sym_ << ", " << r.code_ << ", "
                                       << r.bit_count_ << ") is no frequency row";
    f.symbols.push_back(static_cast<std::uint16_t>(r.sym_));
    f.freqs.push_back(static_cast<std::uint16_t>(r.code_));
  }
  if (sorted.back().bit_count_ != 0 || sorted.back().code_ > ans_total ||
      (sorted.size() > 1 && sorted[sorted.size() - 2].sym_ == ans_escape_symbol))
    throw cet::exception("AnsTable") << where << ": the escape row is repeated or malformed";
  f.escape = static_cast<std::uint32_t>(sorted.back().code_);
  // Zero frequencies, repeated symbols and a wrong sum are left to this check.
  checkAnsFrequencies(f, where);
  return f;
}

// The width stops the read after 32 characters, so a large file without spaces is not pulled into
// memory. A file that cannot be opened gives false.
bool isAnsFile(std::string const& path) {
  std::ifstream in(path);
  std::string word;
  return in && (in >> std::setw(32) >> word) && word == "ans_frequencies";
}

// Writes f as it stands, replacing an existing file; the rules are checked on reading.
void writeAnsFile(AnsFrequencies const& f, std::string const& path) {
  std::ofstream out(path);
  if (!out) throw cet::exception("FileOpenError") << "cannot write frequency file '" << path << "'";
  out << "ans_frequencies scale_bits " << ans_scale_bits << "\nescape " << f.escape << "\n";
  for (std::size_t i = 0; i < f.symbols.size(); ++i)
    out << f.symbols[i] << " " << f.freqs[i] << "\n";
  // Buffered output may fail only when it reaches the disk, so the state is tested after the
  // flush.
  if (!out.flush())
    throw cet::exception("FileOpenError") << "writing frequency file '" << path << "' failed";
}

AnsFrequencies readAnsFile(std::string const& path) {
  constexpr std::size_t max_bytes = 1 << 20;
  constexpr std::size_t max_line = 256;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw cet::exception("FileOpenError") << "cannot open frequency file '" << path << "'";
  in.seekg(0, std::ios::end);
  // Refuses a large file before reading it. Where the size cannot be told, tellg gives -1 and the
  // running byte count below sets the limit.
  if (in.tellg() > std::streamoff(max_bytes)) fileFail(path, 0, "longer than 1 MiB");
  in.seekg(0, std::ios::beg);
  AnsFrequencies f;
  f.escape = 0;
  std::string line;
  std::size_t number = 0, bytes = 0;
  bool have_escape = false;
  while (std::getline(in, line)) {
    ++number;
    bytes += line.size() + 1;
    if (bytes > max_bytes) fileFail(path, number, "longer than 1 MiB");
    if (line.size() > max_line) fileFail(path, number, "a line longer than 256 bytes");
    std::istringstream words(line);
    std::string a, b, c, extra;
    // Missing fields stay empty, and extra shows a fourth one. A carriage return counts as white
    // space, so files with CRLF line ends read the same.
    words >> a >> b >> c >> extra;
    if (number == 1) {
      if (a != "ans_frequencies" || b != "scale_bits" || c != std::to_string(ans_scale_bits) ||
          !extra.empty())
        fileFail(path, number, "the first line is not 'ans_frequencies scale_bits 12'");
      continue;
    }
    if (a.empty()) continue;
    std::uint32_t sym = 0, freq = 0;
    if (!c.empty()) fileFail(path, number, "more than two fields");
    if (a == "escape") {
      if (have_escape) fileFail(path, number, "'escape' given twice");
      // An escape of 0 passes here and is refused by ansProblem at the end.
      if (!parseCount(b, ans_total, f.escape)) fileFail(path, number, "a bad escape frequency");
      have_escape = true;
      continue;
    }
    if (!parseCount(a, alphabet - 1, sym) || !parseCount(b, ans_total, freq))
      fileFail(path, number, "not '<symbol 0..65535> <frequency 0..4096>'");
    if (f.symbols.size() >= ans_total) fileFail(path, number, "more than 4095 symbols");
    f.symbols.push_back(static_cast<std::uint16_t>(sym));
    f.freqs.push_back(static_cast<std::uint16_t>(freq));
  }
  // getline ends the loop on a read error as well as at the end of the file, so a partly read
  // table must be caught here.
  if (in.bad()) fileFail(path, 0, "read error");
  if (number == 0) fileFail(path, 0, "empty");
  if (!have_escape) fileFail(path, 0, "no 'escape' line");
  // Order, zero frequencies and the sum are judged on the whole table, so these failures name no
  // line.
  std::string const problem = ansProblem(f);
  if (!problem.empty()) fileFail(path, 0, problem);
  return f;
}

}  // namespace tarn
