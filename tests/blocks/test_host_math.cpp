// The blocks on the host's scalar math functions give the same doubles as on the C library's.
#include <gtest/gtest.h>

#include "hp/blocks/brennick.hpp"
#include "hp/blocks/host_math.hpp"
#include "support.hpp"

using namespace hp::blocks;
using namespace hp::blocks::test;

TEST(HostMath, SameResultsAsStandardLibrary) {
  const auto same = [](const auto& a, const auto& b) {
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_TRUE(same_double(a[k], b[k])) << k;
  };
  same(evaluate<SuctionState, HostMath>({3, 400, 0.07, 40, 0}), evaluate<SuctionState>({3, 400, 0.07, 40, 0}));
  same(evaluate<Compressor, HostMath>({1450, 20, 3, 400, 0.07, 30, 2}),
       evaluate<Compressor>({1450, 20, 3, 400, 0.07, 30, 2}));
  same(evaluate<SaturationTemperature, HostMath>({7}), evaluate<SaturationTemperature>({7}));
  same(evaluate<SaturationPressure, HostMath>({150}), evaluate<SaturationPressure>({150}));
}
