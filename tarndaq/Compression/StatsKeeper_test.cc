// StatsKeeper: bins, the overflow bin and the running moments.
#include "tarndaq/Compression/StatsKeeper.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace tarn {
namespace {

TEST(StatsKeeper, BinsRatiosAndKeepsWelfordMoments) {
  StatsKeeper st;
  st.put(100, 250);  // 2.5: beyond the last bin
  st.put(100, 37);
  EXPECT_EQ(st.bins()[199], 1u);
  EXPECT_EQ(st.bins()[37], 1u);
  EXPECT_EQ(st.count(), 2u);
  EXPECT_NEAR(st.mean(), 1.435, 1e-12);
  // m2 = 2.26845, so s = sqrt(2.26845 / 1).
  EXPECT_NEAR(st.s(), std::sqrt(2.26845), 1e-9);
  std::ostringstream os;
  st.print(os);
  EXPECT_EQ(os.str().substr(0, 16), "ratios 2 mean 1.");
  EXPECT_NE(os.str().find("bin 37 1\n"), std::string::npos);
  EXPECT_NE(os.str().find("bin 199 1\n"), std::string::npos);
}

TEST(StatsKeeper, RatioOfZeroAndEdgeOfBins) {
  StatsKeeper st;
  st.put(2, 0);      // a fragment without samples codes to nothing
  st.put(100, 199);  // 1.99: the last regular bin
  st.put(100, 200);  // exactly 2
  EXPECT_EQ(st.bins()[0], 1u);
  EXPECT_EQ(st.bins()[199], 2u);
  EXPECT_GT(st.s(), 0.0);
}

}  // namespace
}  // namespace tarn
