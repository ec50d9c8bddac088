/*
 * Codes synthetic residuals with tables built from counts and checks that decoding gives them
 * back, through both the default and the scalar path. The helpers form a chain: residuals makes
 * samples, countsOf turns them into the counts a table is built from, and encode and decode carry
 * them through a stream. Other tests hold the coded size against the table's own estimate and the
 * entropy, damage streams and table files to see them refused, and pass tables through rows and
 * files. The last one runs both kinds of table through TableDecoder.
 */
#include "tarndaq/Compression/Ans.hh"

#include "tarndaq/Compression/HuffmanTable.hh"
#include "tarndaq/Compression/TableDecoder.hh"
#include "tarndaq/Compression/TestScratch.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using tarn::adc_type;
using tarn::AnsDecoder;
using tarn::AnsEncoder;
using tarn::AnsFrequencies;
using tarn::DataVec;
using tarn::reg_type;
using Symbols = std::vector<adc_type>;
using Counts = std::vector<std::uint64_t>;

// Residual-like symbols: rounded Gaussians of width sigma around 0 (modulo
// 2^16), with a share of large outliers that the statistics rarely see.
Symbols residuals(std::size_t n, double sigma, double outlier_share, unsigned seed) {
  // A fixed seed makes a failing case repeatable.
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0, sigma);
  std::uniform_real_distribution<double> u(0, 1);
  std::uniform_int_distribution<int> wide(0, 65535);
  Symbols out(n);
  // The mask wraps negative values to the top of the range: -1 becomes 65535. Outliers are drawn
  // evenly from all 65536 symbols.
  for (auto& s : out)
    s = u(rng) < outlier_share ? static_cast<adc_type>(wide(rng))
                               : static_cast<adc_type>(std::lround(g(rng)) & 0xFFFF);
  return out;
}

Counts countsOf(Symbols const& s) {
  Counts c(65536, 0);
  for (adc_type x : s) ++c[x];
  return c;
}

// The entropy of the whole sample, not per symbol: counts {1, 1} give 2 bits. Zero counts are
// skipped because log2(0) is not finite.
double entropyBits(Counts const& c) {
  double n = 0, h = 0;
  for (auto k : c) n += static_cast<double>(k);
  for (auto k : c)
    if (k) h -= static_cast<double>(k) * std::log2(static_cast<double>(k) / n);
  return h;
}

// The bit count travels with the words because the stream may end inside the last 64-bit word.
struct Coded {
  DataVec words;
  reg_type bits = 0;
};

Coded encode(AnsFrequencies const& f, Symbols const& s) {
  Coded c;
  c.bits = AnsEncoder(f)(s.data(), s.data() + s.size(), c.words);
  return c;
}

// Damage shows as an exception from the decoder, so callers only compare the symbols.
Symbols decode(AnsFrequencies const& f, Coded const& c, std::size_t n) {
  Symbols out(n);
  AnsDecoder const d(f);
  d(c.bits, c.words.cbegin(), out.data(), out.data() + n);
  return out;
}

// Only the escape: every symbol is coded as its 16 bits.
AnsFrequencies escapeOnly() {
  // The default table has to be valid by itself, with the escape holding all 4096 slots, since the
  // decoder checks it.
  return AnsFrequencies{};
}

TEST(Ans, RoundTripsEveryKindOfTableAndLength) {
  Symbols const train = residuals(200000, 1.3, 1e-4, 1);
  struct Case {
    char const* name;
    AnsFrequencies table;
  } const tables[] = {
      {"trained", tarn::buildAnsFrequencies(countsOf(train), 0.001)},
      {"escape only", escapeOnly()},
      {"one symbol", AnsFrequencies{{0}, {4095}, 1}},
      {"4095 symbols",
       [] {
         AnsFrequencies f;
         // The fullest table allowed: 4095 symbols and the escape with one slot each. Only
         // multiples of 16 are listed, so residual 0 has a slot while 1 goes through the escape.
         for (unsigned s = 0; s < 4095; ++s) f.symbols.push_back(static_cast<adc_type>(s * 16));
         f.freqs.assign(4095, 1);
         f.escape = 1;
         return f;
       }()},
  };
  for (auto const& t : tables)
    for (std::size_t n : {0, 1, 3, 4, 5, 17, 1000, 33333}) {
      Symbols const s = residuals(n, 1.3, 0.01, static_cast<unsigned>(n));
      Coded const c = encode(t.table, s);
      // No symbols must give no stream at all, not even the states.
      EXPECT_EQ(c.bits == 0, n == 0) << t.name << " n=" << n;
      EXPECT_GE(c.words.size() * 64, c.bits);
      EXPECT_EQ(decode(t.table, c, n), s) << t.name << " n=" << n;
      // The scalar path, the plain statement of decoding, agrees.
      Symbols plain(n);
      AnsDecoder(t.table).scalar(c.bits, c.words.cbegin(), plain.data(), plain.data() + n);
      EXPECT_EQ(plain, s) << t.name << " n=" << n;
    }
}

TEST(Ans, CodesWithinAThousandthOfItsTablesSize) {
  // Tables from one half, coding the other, as the statistics are used.
  for (double sigma : {0.6, 1.3, 4.0, 40.0}) {
    // Different seeds draw separate samples from one distribution. About 26 of the 262144 are
    // outliers, and those that the training half did not list have to escape.
    Symbols const train = residuals(1 << 18, sigma, 1e-4, 3);
    Symbols const test = residuals(1 << 18, sigma, 1e-4, 4);
    AnsFrequencies const f = tarn::buildAnsFrequencies(countsOf(train), 0.001);
    Coded const c = encode(f, test);
    double const expected = static_cast<double>(tarn::ansCodedBits(f, countsOf(test)));
    EXPECT_NEAR(static_cast<double>(c.bits), expected + 128, 64 + expected * 1e-3) << sigma;
    // Within 1 % of the entropy of what it codes: a prefix code loses far
    // more on the narrow ones.
    EXPECT_LT(static_cast<double>(c.bits), 1.01 * entropyBits(countsOf(test)) + 200) << sigma;
    EXPECT_EQ(decode(f, c, test.size()), test);
  }
}

TEST(Ans, RefusesDamagedStreams) {
  AnsFrequencies const f = tarn::buildAnsFrequencies(countsOf(residuals(50000, 1.3, 0, 5)), 0.001);
  // No escapes: an escaped symbol's 16 bits are stored as they are, so a
  // flip there gives another value, as it would in raw samples.
  Symbols const s = residuals(300, 1.3, 0, 6);
  Coded const c = encode(f, s);
  // Only a DecodeError counts as a refusal; a normal return or another category of cet::exception
  // gives false.
  auto refused = [&](reg_type bits, DataVec const& words, std::size_t n) {
    Symbols out(n);
    try {
      AnsDecoder const d(f);
      d(bits, words.cbegin(), out.data(), out.data() + n);
    } catch (cet::exception const& e) {
      return e.category() == "DecodeError";
    }
    return false;
  };
  // The decoder asks for the missing word and finds none left.
  EXPECT_TRUE(refused(c.bits - 16, c.words, s.size())) << "a word short";
  DataVec longer = c.words;
  // Backs the 16 extra bits with real memory even when the stream fills its last word. The decoder
  // then ends with a word unread.
  longer.push_back(0);
  EXPECT_TRUE(refused(c.bits + 16, longer, s.size())) << "a word too many";
  EXPECT_TRUE(refused(c.bits - 8, c.words, s.size())) << "not 128 + 16 k bits";
  // Zero bits are accepted only together with zero symbols.
  EXPECT_TRUE(refused(0, c.words, s.size())) << "no bits for symbols";
  EXPECT_TRUE(refused(c.bits, c.words, s.size() - 1)) << "a symbol fewer";
  // After the last symbol every state is back at 2^16, which is slot 0. One more step gives 16
  // times a frequency of at most 4095, below 2^16, and the refill finds no word.
  EXPECT_TRUE(refused(c.bits, c.words, s.size() + 1)) << "a symbol more";
  // Covers the states at the head as well as the words. A flip may decode to plausible symbols,
  // and then only the checks at the end reveal it: words left over, or a state that misses its
  // start value.
  for (reg_type bit = 0; bit < c.bits; ++bit) {
    DataVec flipped = c.words;
    flipped[bit / 64] ^= reg_type{1} << (bit % 64);
    EXPECT_TRUE(refused(c.bits, flipped, s.size())) << "bit " << bit << " flipped";
  }
}

TEST(Ans, BuildsTablesFromCounts) {
  // Nothing seen: everything escapes. Seen symbols get slots by weight; the
  // rare ones, and all unseen, go to the escape.
  AnsFrequencies const none = tarn::buildAnsFrequencies(Counts{}, 0.001);
  EXPECT_TRUE(none.symbols.empty());
  EXPECT_EQ(none.escape, tarn::ans_total);
  Counts c(65536, 0);
  c[0] = 1000000, c[1] = 500000, c[65535] = 500000, c[7] = 1;
  AnsFrequencies const f = tarn::buildAnsFrequencies(c, 0.001);
  EXPECT_EQ(tarn::ansProblem(f), "");
  // Symbol 7, seen once in 2000001 samples, expects about 0.002 slots, under the 0.15 needed to be
  // listed.
  ASSERT_EQ(f.symbols, (std::vector<std::uint16_t>{0, 1, 65535}));
  // Half the samples would earn 2048 slots; the escape's share takes a little off.
  EXPECT_NEAR(f.freqs[0], 2047, 2);
  EXPECT_EQ(f.freqs[1], f.freqs[2]);
  EXPECT_LE(f.escape, 8u);
  // The unweighted share weighs each unseen symbol as one sample.
  EXPECT_GT(tarn::buildAnsFrequencies(c, 1.0).escape, 100u);
  EXPECT_THROW(tarn::buildAnsFrequencies(c, 0.0), cet::exception);
  EXPECT_THROW(tarn::buildAnsFrequencies(Counts(65537, 1), 0.001), cet::exception);
}

TEST(Ans, RowsAndFilesKeepTheTable) {
  tarn::testing::ScratchDir dir;
  AnsFrequencies const f =
      tarn::buildAnsFrequencies(countsOf(residuals(100000, 2.0, 1e-4, 7)), 0.001);
  tarn::SymTable const rows = tarn::ansRows(f);
  EXPECT_TRUE(tarn::isAnsRows(rows));
  // Equality covers symbols, frequencies and escape, so nothing may be lost on the way through the
  // rows.
  EXPECT_EQ(tarn::ansFromRows(rows, "test"), f);
  std::string const path = dir.file("freqs.txt");
  tarn::writeAnsFile(f, path);
  EXPECT_TRUE(tarn::isAnsFile(path));
  EXPECT_EQ(tarn::readAnsFile(path), f);
  // A prefix code is not a frequency table.
  tarn::SymTable const prefix{{0, 0, 1}, {1, 1, 1}};
  EXPECT_FALSE(tarn::isAnsRows(prefix));
  // These rows lack the escape's symbol 65536, so the conversion throws.
  EXPECT_THROW(tarn::ansFromRows(prefix, "test"), cet::exception);
}

TEST(Ans, RefusesBadFiles) {
  tarn::testing::ScratchDir dir;
  std::string const head = "ans_frequencies scale_bits 12\n";
  struct Case {
    char const* why;
    std::string text;
  } const cases[] = {
      {"empty", ""},
      {"other header", "ans_frequencies scale_bits 11\nescape 4096\n"},
      {"no escape", head + "0 4096\n"},
      {"sum short", head + "escape 1\n0 4094\n"},
      {"sum over", head + "escape 2\n0 4095\n"},
      {"order", head + "escape 2\n5 2047\n3 2047\n"},
      {"zero frequency", head + "escape 4096\n3 0\n"},
      {"symbol too big", head + "escape 1\n65536 4095\n"},
      {"negative", head + "escape 1\n-1 4095\n"},
      {"junk", head + "escape 1\n0 4095 x\n"},
      {"two escapes", head + "escape 1\nescape 1\n0 4094\n"},
      {"long line", head + "escape 1\n0 4095 " + std::string(300, ' ') + "\n"},
  };
  for (auto const& c : cases) {
    std::string const path = dir.file("bad.txt");
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // it is read.
    std::ofstream(path) << c.text;
    try {
      tarn::readAnsFile(path);
      ADD_FAILURE() << c.why << " was read";
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "AnsFileError") << c.why;
    }
  }
  // A file that cannot be opened throws FileOpenError, not AnsFileError, so it stands outside the
  // table of cases.
  EXPECT_THROW(tarn::readAnsFile(dir.file("missing.txt")), cet::exception);
}

TEST(TableDecoder, DecodesEitherKind) {
  Symbols const s = residuals(5000, 1.3, 0.001, 8);
  AnsFrequencies const f = tarn::buildAnsFrequencies(countsOf(s), 0.001);
  Coded const c = encode(f, s);
  tarn::TableDecoder const ans(tarn::ansRows(f));
  EXPECT_TRUE(ans.frequencies());
  Symbols out(s.size());
  EXPECT_EQ(ans(c.bits, c.words.cbegin(), out.data(), out.data() + out.size(), false), s.size());
  EXPECT_EQ(out, s);
  // The same call with true as its last argument must throw for a frequency table.
  EXPECT_THROW(ans(c.bits, c.words.cbegin(), out.data(), out.data() + out.size(), true),
               cet::exception);
  tarn::TableDecoder const prefix(tarn::SymTable{{0, 0, 1}, {1, 1, 1}});
  EXPECT_FALSE(prefix.frequencies());
  // Bits are taken from the low end: the lowest is 0, the code of symbol 0, and the next is 1, the
  // code of symbol 1.
  DataVec const one{0b10};  // symbols 0, 1
  Symbols two(2);
  EXPECT_EQ(prefix(2, one.cbegin(), two.data(), two.data() + 2, false), 2u);
  EXPECT_EQ(two, (Symbols{0, 1}));
}

}  // namespace
