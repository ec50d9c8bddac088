// Decoding of exponential-code run-length streams: exact streams, the output
// bound, refusals, and round trips through rleAndCompress.
#include "tarndaq/Compression/ExpDecode.hh"
#include "tarndaq/Compression/CodecFixtures_test.hh"
#include "tarndaq/Compression/Codes.hh"
#include "tarndaq/Compression/Encoder.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace tarn {
namespace {

using testing::Guarded;

template <class F>
cet::exception thrown(F f) {
  try {
    f();
  } catch (cet::exception const& e) {
    return e;
  }
  ADD_FAILURE() << "no cet::exception thrown";
  return cet::exception("none");
}

struct Decoded {
  ADCCountVec samples;
  std::string stdout_text;
};

// Decodes a stream of at most one word, given as exactly the words its bits
// need, into exactly `room` samples; both end at an inaccessible page.
Decoded decodeOne(std::size_t adc_bits, reg_type bits, reg_type word, std::size_t room) {
  Guarded<reg_type> in(bits ? 1 : 0, word);
  Guarded<adc_type> out(room, 0xABCD);
  ::testing::internal::CaptureStdout();
  decodePod(adc_bits, bits, in.data(), out.data(), out.end());
  return Decoded{out.vec(), ::testing::internal::GetCapturedStdout()};
}

TEST(DecodePod, RebuildsTheSampleBits) {
  struct Case {
    std::size_t adc_bits;
    reg_type bits;
    reg_type word;
    ADCCountVec samples;
    std::string out;
  };
  for (Case const& c : std::vector<Case>{
           {4, 8, 252, {7, 0}, ""},
           {4, 17, 97246, {1, 2, 4, 8}, ""},
           {4, 8, 249, {14, 0}, ""},
           {12, 54, 3448066600332799, {512, 513, 511, 0, 4095}, ""},
           {4, 8, 16, {15, 15, 0}, ""},               // a single run: its 0 bit starts a third word
           {4, 8, 16, {15, 15}, ""},                  // ... which is dropped when there is no room
           {4, 6, 4, {11}, "got final zeros = 2\n"},  // run 2, its 0, then one 1 bit
           {4, 0, 0, {0, 0}, ""},
           {4, 0, 0, {}, ""}}) {
    Decoded const d = decodeOne(c.adc_bits, c.bits, c.word, c.samples.size());
    EXPECT_EQ(d.samples, c.samples) << c.word;
    EXPECT_EQ(d.stdout_text, c.out);
  }
}

// Output words are rebuilt from zero whatever the caller left in them.
TEST(DecodePod, ArrayFormIsBoundedByTheOutputSize) {
  ADCCountVec out(3, 0xFFFF);
  EXPECT_EQ(decodePod(4, 8, DataVec{252}, out), 0u);
  EXPECT_EQ(out, (ADCCountVec{7, 0, 0}));
  ADCCountVec one(1);
  cet::exception const e = thrown([&] { decodePod(4, 8, DataVec{252}, one); });
  EXPECT_EQ(e.category(), "DecodeError");
  EXPECT_NE(e.explain_self().find("the 1 samples of 4 bits"), std::string::npos) << e.what();
  EXPECT_EQ(thrown([&] { decodePod(4, 65, DataVec{252}, out); }).category(), "DecodeError");
}

TEST(DecodePod, RefusesBadArgumentsAndBrokenCodes) {
  struct Case {
    std::size_t adc_bits;
    reg_type bits;
    reg_type word;
    std::string text;
  };
  for (Case const& c :
       std::vector<Case>{{0, 8, 252, "must be 1 to 16, not 0"},
                         {17, 8, 252, "must be 1 to 16, not 17"},
                         {4, 3, 4, "ends inside a code"},  // 0 0 1, its value bit missing
                         {16, 18, 1u << 17, "17 leading zero bits"},  // no run has 17 digits
                         // 12 runs of 0: the 9th 0 bit is dropped, the 10th cannot be.
                         {4, 12, 0xFFF, "more sample bits than the 2 samples"}}) {
    Guarded<reg_type> in(1, c.word);
    Guarded<adc_type> out(2);
    cet::exception const e =
        thrown([&] { decodePod(c.adc_bits, c.bits, in.data(), out.data(), out.end()); });
    EXPECT_EQ(e.category(), "DecodeError");
    EXPECT_NE(e.explain_self().find(c.text), std::string::npos) << e.what();
  }
}

// rleAndCompress with the exponential table, then decodePod into exactly as
// many samples as were coded, from exactly the words of the stream.
TEST(DecodePod, GivesBackWhatRleAndCompressCoded) {
  SymTable pods;
  generateTable(pod, pods, 65536);
  std::mt19937_64 rng(5);
  for (std::size_t adc_bits : {4, 12, 14}) {
    adc_type const mask = static_cast<adc_type>((1u << adc_bits) - 1);
    for (int round = 0; round < 200; ++round) {
      ADCCountVec samples(rng() % 300);
      int const kind = round % 5;
      for (auto& s : samples) {
        reg_type const r = rng();
        // Dense, sparse, saturated or all-zero bits, and mixtures of them.
        s = static_cast<adc_type>((kind == 0   ? r
                                   : kind == 1 ? (r | (r >> 20) | (r >> 40))
                                   : kind == 2 ? (r & (r >> 20))
                                   : kind == 3 ? (r % 4 ? mask : 0)
                                               : (r % 2 ? mask : r)) &
                                  mask);
      }
      DataVec stream(samples.size() + 2);
      reg_type const bits = rleAndCompress(adc_bits, samples, stream, pods);
      std::size_t const words = bits / 64 + (bits % 64 != 0);
      Guarded<reg_type> in = Guarded<reg_type>::copyOf(stream, words);
      Guarded<adc_type> out(samples.size(), 0);
      decodePod(adc_bits, bits, in.data(), out.data(), out.end());
      ASSERT_EQ(out.vec(), samples) << adc_bits << " bits, round " << round;
    }
  }
}

// What one decodePod call did: the error it threw, what it printed and the
// whole output buffer afterwards.
struct PodOutcome {
  std::string error;
  std::string printed;
  ADCCountVec buffer;
};

PodOutcome decodeGuarded(bool bitwise, std::size_t adc_bits, Guarded<reg_type>& in, reg_type bits,
                         Guarded<adc_type>& out) {
  std::fill(out.data(), out.end(), adc_type{0xBEEF});
  PodOutcome o;
  ::testing::internal::CaptureStdout();
  try {
    if (bitwise)
      decodePodBitwise(adc_bits, bits, in.data(), out.data(), out.end());
    else
      decodePod(adc_bits, bits, in.data(), out.data(), out.end());
  } catch (cet::exception const& e) {
    o.error = e.what();
  }
  o.printed = ::testing::internal::GetCapturedStdout();
  o.buffer = out.vec();
  return o;
}

// A stream for decodePod: random words, dense or sparse (sparse ones hold
// zero prefixes across words, too long for any run, and zeros left open at
// the end), or rleAndCompress's coding of random samples, as it is or with a
// few bits flipped. samples is the number coded (0 for random words).
DataVec randomPodStream(std::mt19937_64& rng, int kind, std::size_t adc_bits, reg_type& bits,
                        std::size_t& samples) {
  samples = 0;
  if (kind < 3) {
    DataVec in(rng() % 31);
    for (auto& w : in)
      w = kind == 0   ? rng()
          : kind == 1 ? rng() & rng() & rng()
                      : (rng() % 4 ? 0 : reg_type{1} << (rng() % 64));
    bits = 64 * in.size();
    return in;
  }
  SymTable pods;
  generateTable(pod, pods, 65536);
  ADCCountVec s(rng() % 160);
  reg_type const mask = (reg_type{1} << adc_bits) - 1;
  for (auto& x : s) x = static_cast<adc_type>((rng() % 3 ? rng() : rng() & rng()) & mask);
  samples = s.size();
  DataVec in(s.size() * 2 + 2);
  bits = rleAndCompress(adc_bits, s, in, pods);
  if (kind == 4)
    for (int flips = 1 + static_cast<int>(rng() % 3); flips > 0 && bits > 0; --flips) {
      reg_type const b = rng() % bits;
      in[b / 64] ^= reg_type{1} << (b % 64);
    }
  return in;
}

// decodePod against its bit-by-bit version: the same output buffer, the same
// error text and the same printed text, over random, sparse, coded and damaged
// streams, every bit count of a stream's last 70 bits, 1 to 16 bits per
// sample and outputs with the room needed, more and less.
TEST(DecodePodDifferential, MatchesTheBitwiseVersion) {
  std::mt19937_64 rng(77);
  for (int round = 0; round < 150; ++round) {
    std::size_t const adc_bits = round % 2 ? 1 + rng() % 16 : 12 + 2 * (rng() % 3);
    reg_type total = 0;
    std::size_t samples = 0;
    DataVec const stream = randomPodStream(rng, round % 5, adc_bits, total, samples);
    for (reg_type bits = total > 70 ? total - 70 : 0; bits <= total; ++bits) {
      std::size_t const words = bits / 64 + (bits % 64 != 0);
      Guarded<reg_type> in = Guarded<reg_type>::copyOf(stream, words);
      std::size_t const typical = samples ? samples : bits / adc_bits + 1;
      for (std::size_t room : {typical, typical + 30, rng() % (typical + 1)}) {
        Guarded<adc_type> out(room);
        PodOutcome const fast = decodeGuarded(false, adc_bits, in, bits, out);
        PodOutcome const bitwise = decodeGuarded(true, adc_bits, in, bits, out);
        std::string const where = "round " + std::to_string(round) + ", " +
                                  std::to_string(adc_bits) + " bits per sample, " +
                                  std::to_string(bits) + " bits, room " + std::to_string(room);
        ASSERT_EQ(fast.error, bitwise.error) << where;
        ASSERT_EQ(fast.printed, bitwise.printed) << where;
        ASSERT_EQ(fast.buffer, bitwise.buffer) << where;
      }
    }
  }
}

}  // namespace
}  // namespace tarn
