// ADC properties, the exponential code and its table, code reversal, SymCode text.
#include "tarndaq/Compression/Codes.hh"
#include "tarndaq/Compression/Properties.hh"
#include "tarndaq/Compression/SymTable.hh"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace tarn {
namespace {

TEST(Codes, PodValuesAndLengths) {
  struct Case {
    code_type n;
    uint32_t value, length;
  };
  // The last case is the largest n allowed: 16 digits shifted by 16 give 65535 * 65536 =
  // 4294901760, which still fits the 32-bit value.
  for (auto const& c : std::vector<Case>{{0, 1, 1},
                                         {1, 2, 2},
                                         {2, 8, 4},
                                         {3, 12, 4},
                                         {255, 65280, 16},
                                         {65535, 4294901760u, 32}}) {
    Code const code = pod(c.n);
    EXPECT_EQ(code.value_, c.value) << "n = " << c.n;
    EXPECT_EQ(code.length_, c.length) << "n = " << c.n;
  }
  EXPECT_EQ(unary_code(0), 0u);
  EXPECT_EQ(unary_code(3), 14u);
  EXPECT_EQ(b_mask(0), 0u);
  EXPECT_EQ(b_mask(12), 4095u);
}

TEST(Codes, GenerateTableGivesPodInWireForm) {
  // The row already in the table must disappear, since generateTable replaces the contents and
  // does not append.
  SymTable t{{77, 1, 1}};
  generateTable(pod, t, 10);
  // Symbol 6 traced: pod gives 110000 (48) with length 6, reversal makes it 000011 (3), and the
  // shift by 6 / 2 gives 24.
  SymTable const expected{{0, 1, 1},  {1, 2, 2},  {2, 4, 4},  {3, 12, 4}, {4, 8, 6},
                          {5, 40, 6}, {6, 24, 6}, {7, 56, 6}, {8, 16, 8}, {9, 144, 8}};
  EXPECT_EQ(t, expected);

  generateTable(pod, t, 0);
  EXPECT_TRUE(t.empty());
}

// In sending order (bit 0 upward) symbol n >= 1 is L zero bits and then the
// L binary digits of n, most significant first.
TEST(Codes, PodWireFormSendsZerosThenDigits) {
  SymTable t;
  generateTable(pod, t, 1000);
  // Symbol 0 is a single 1 bit: reversal over one bit keeps it, and the shift is 1 / 2 = 0.
  EXPECT_EQ(t[0].code_, 1u);
  for (std::size_t n = 1; n < t.size(); ++n) {
    std::string sent, expected;
    for (std::size_t b = 0; b < t[n].bit_count_; ++b) sent += ((t[n].code_ >> b) & 1) ? '1' : '0';
    std::string digits;
    // The lowest digit comes off first, so each one goes in at the front.
    for (std::size_t v = n; v != 0; v >>= 1) digits.insert(digits.begin(), (v & 1) ? '1' : '0');
    expected = std::string(digits.size(), '0') + digits;
    EXPECT_EQ(sent, expected) << "symbol " << n;
  }
}

TEST(Codes, ReverseCodes) {
  // Over 4 bits 1100 (12) becomes 0011 (3). The last row has a code wider than its length: of 13
  // (1101) only the low two bits 01 take part, giving 10 (2).
  SymTable t{{3, 12, 4}, {9, 1, 5}, {5, 0, 7}, {1, 13, 2}};
  reverseCodes(t);
  SymTable const expected{{3, 3, 4}, {9, 16, 5}, {5, 0, 7}, {1, 2, 2}};
  EXPECT_EQ(t, expected);
  reverseCodes(t);
  // A second reversal restores the codes that fit their length; 13 comes back as 1 because its
  // upper bits were dropped the first time.
  EXPECT_EQ(t, (SymTable{{3, 12, 4}, {9, 1, 5}, {5, 0, 7}, {1, 1, 2}}));
}

TEST(Properties, SignalToAdc12Bit) {
  typedef Properties_t<12> P;
  EXPECT_EQ(P::count_max(), 4096);
  EXPECT_EQ(Properties_t<14>::count_max(), 16384);
  EXPECT_DOUBLE_EQ(P::m(), 25.6);
  EXPECT_DOUBLE_EQ(P::b(), 512.0);
  struct Case {
    double sig;
    adc_type count;
  };
  // The count is 25.6 * signal + 512, cut off and not rounded: signal 1 gives 537.6 and so 537.
  // Results are held within 0 to 4096, so the upper limit is count_max() itself, one above the
  // largest 12-bit value.
  for (auto const& c : std::vector<Case>{{-1000, 0},
                                         {-20, 0},
                                         {-19.99, 0},
                                         {0, 512},
                                         {1, 537},
                                         {7, 691},
                                         {100, 3072},
                                         {139.99, 4095},
                                         {140, 4096},
                                         {1e9, 4096}})
    EXPECT_EQ(P::signalToADC(c.sig), c.count) << "signal " << c.sig;
}

TEST(SymCode, PrintAndReadBack) {
  std::ostringstream os;
  SymCode(3, 12, 4).print(os);
  // A code of 41 bits shows that printing and reading keep more than 32 bits.
  os << " " << SymCode(65535, 1ull << 40, 41);
  EXPECT_EQ(os.str(), "3 12 4 65535 1099511627776 41");

  std::istringstream is(os.str());
  // c starts with a value of its own, so that a change made by the failed third read would be
  // noticed.
  SymCode a, b, c(1, 1, 1);
  is >> a >> b >> c;
  EXPECT_EQ(a, SymCode(3, 12, 4));
  EXPECT_EQ(b, SymCode(65535, 1ull << 40, 41));
  EXPECT_EQ(c, SymCode(1, 1, 1));  // nothing left: the stream was at its end
}

}  // namespace
}  // namespace tarn
