// The seeded Gaussian noise source: known first values, pairing, moments.
#include "tarndaq/Simulation/GaussianNoise.hh"

#include <gtest/gtest.h>

#include <cmath>

namespace tarn {
namespace {

TEST(GaussianNoise, GivesTheKnownSequenceOfItsSeed) {
  // MT19937 seeded with 1234567, uniforms from output pairs, polar method
  double const expected[] = {-2.1767647147386566, -0.5517802065150906,  1.5956364171005322,
                             0.18168023604723274, -0.33795025028816655, -0.04600952293820727};
  GaussianNoise standard(0, 1);
  GaussianNoise scaled(10, 2);
  for (double e : expected) {
    EXPECT_DOUBLE_EQ(standard.next(), e);
    EXPECT_DOUBLE_EQ(scaled.next(), 10 + 2 * e);
  }
  GaussianNoise other(0, 1, 7);
  EXPECT_NE(other.next(), expected[0]);
}

TEST(GaussianNoise, HasTheRequestedMeanAndSpread) {
  GaussianNoise noise(3.0, 2.0);
  double sum = 0, sum2 = 0;
  int const n = 200000;
  for (int i = 0; i < n; ++i) {
    double const v = noise.next();
    sum += v;
    sum2 += v * v;
  }
  double const mean = sum / n;
  EXPECT_NEAR(mean, 3.0, 0.02);
  EXPECT_NEAR(std::sqrt(sum2 / n - mean * mean), 2.0, 0.02);
}

}  // namespace
}  // namespace tarn
