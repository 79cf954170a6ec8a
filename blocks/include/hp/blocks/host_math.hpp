// The host's scalar math functions as a math policy for the silent frame:
//   hp::blocks::BasicSilentFrame<hp::blocks::HostMath>
// Needs the mwmathutil library (target `blocks_host_math`, or link mwmathutil yourself).
#pragma once

#include "hp/blocks/silent_frame.hpp"
#include "mwmathutil.h"

namespace hp::blocks {

struct HostMath {
  static double pow(double x, double y) { return muDoubleScalarPower(x, y); }
  static double exp(double x) { return muDoubleScalarExp(x); }
  static double log(double x) { return muDoubleScalarLog(x); }
};

using HostSilentFrame = BasicSilentFrame<HostMath>;

}  // namespace hp::blocks
