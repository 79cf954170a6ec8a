/*
 * Evaluates the block at one point within a plausible range, and requires a recorded step to give
 * exactly the same output.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "hp/blocks/recording_frame.hpp"
#include "hp/blocks/silent_frame.hpp"
#include "hp/blocks/specific_volume.hpp"

using namespace hp::blocks;

TEST(SpecificVolume, Smoke) {
  const auto out = evaluate<SpecificVolume>({10.0, 3.0});
  EXPECT_GT(out[0], 0.05);
  EXPECT_LT(out[0], 0.09);
  RecordingFrame f({10.0, 3.0});
  run_step<SpecificVolume>(f, 1);
  EXPECT_EQ(f.output_value(1), out[0]);
  EXPECT_EQ(f.final_values.at("Tc"), 374.21);
}
