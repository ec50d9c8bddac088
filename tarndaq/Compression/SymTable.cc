/*
 * Writes and reads code tables as text, one row of symbol, code and length per line, and converts
 * codes between table form and wire form by reversing their bits. Reading splits the text at any
 * white space and groups the numbers in threes, so line ends serve only the error messages. The
 * codes themselves are not checked here.
 */
#include "tarndaq/Compression/SymTable.hh"

#include "cetlib/exception.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

namespace tarn {
namespace {

// Parses an unsigned decimal without sign; false on anything else or overflow.
bool parseUnsigned(std::string const& tok, SymCode::data_type& v) {
  if (tok.empty()) return false;
  SymCode::data_type r = 0;
  for (char c : tok) {
    if (c < '0' || c > '9') return false;
    SymCode::data_type d = static_cast<SymCode::data_type>(c - '0');
    // Tests before multiplying that r * 10 + d still fits 64 bits. With r = 1844674407370955161 a
    // digit 5 gives the largest value and passes; a digit 6 is refused.
    if (r > (~SymCode::data_type{0} - d) / 10) return false;
    r = r * 10 + d;
  }
  v = r;
  return true;
}

}  // namespace

void writeTable(char const* fname, SymTable const& in) {
  std::ofstream ofs(fname, std::ios::out | std::ios::trunc);
  if (!ofs) throw cet::exception("FileOpenError") << "Unable to open file " << fname;
  for (auto const& row : in) {
    row.print(ofs);
    ofs << '\n';
  }
  // Closing flushes what is still buffered, so a failure of the last write shows in the check that
  // follows.
  ofs.close();
  if (!ofs) throw cet::exception("FileWriteError") << "Unable to write file " << fname;
}

void readTable(char const* fname, SymTable& out, std::size_t countmax) {
  std::ifstream ifs(fname, std::ios::in | std::ios::binary);
  if (!ifs) throw cet::exception("FileOpenError") << "Unable to open file " << fname;
  std::string const text((std::istreambuf_iterator<char>(ifs)), std::istreambuf_iterator<char>());
  if (ifs.bad()) throw cet::exception("FileReadError") << "Unable to read file " << fname;

  SymTable rows;
  // countmax is a size hint, not a limit: a longer table is read in full.
  rows.reserve(countmax);
  SymCode::data_type fields[3];
  int nfield = 0;
  std::size_t line = 1, row_line = 1, i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isspace(c)) {
      if (c == '\n') ++line;
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    std::string const tok = text.substr(i, j - i);
    if (nfield == 0) row_line = line;
    if (!parseUnsigned(tok, fields[nfield]))
      throw cet::exception("TableFormatError")
          << fname << ":" << line << ": expected an unsigned decimal number, found \""
          << tok.substr(0, 40) << "\"";
    if (++nfield == 3) {
      rows.emplace_back(fields[0], fields[1], fields[2]);
      nfield = 0;
    }
    i = j;
  }
  if (nfield != 0)
    throw cet::exception("TableFormatError")
        << fname << ":" << row_line << ": incomplete row of " << nfield
        << " number(s) at the end of the file";
  std::stable_sort(rows.begin(), rows.end(),
                   [](SymCode const& a, SymCode const& b) { return a.sym_ < b.sym_; });
  // Swapped in last, so out keeps its old rows when an exception is thrown above.
  out.swap(rows);
}

// Moves bit i to position n - 1 - i: code 6 of length 3, binary 110, becomes 011, which is 3. Bits
// of code at position n and above are lost.
SymCode::data_type reverseBits(SymCode::data_type code, SymCode::data_type n) {
  SymCode::data_type r = 0;
  for (SymCode::data_type i = 0; i < n && i < 64; ++i) {
    SymCode::data_type const pos = n - 1 - i;  // bits that land above bit 63 are dropped
    if (pos < 64) r |= ((code >> i) & 1u) << pos;
  }
  return r;
}

void reverseCodes(SymTable& t) {
  for (auto& row : t) row.code_ = reverseBits(row.code_, row.bit_count_);
}

}  // namespace tarn
