// The host's scalar math functions as a math policy for the block frames:
//   hp::blocks::BasicSilentFrame<hp::blocks::HostMath>
// The plug-ins' frames, the Marovin circuit and the benchmarks all use it, with the same
// declarations. Needs the mwmathutil library (target `blocks_host_math`, or link mwmathutil
// yourself).
#pragma once

#include "hp/blocks/silent_frame.hpp"
#include "mwmathutil.h"

// The host's power, exponential and logarithm give a result that depends on their arguments
// alone and change nothing a caller reads. Said so to the compiler, the block variables may
// stay in registers across the calls; every value computed stays the same, to the bit.
extern "C" {
double muDoubleScalarPower(double x, double y) __attribute__((const));
double muDoubleScalarExp(double x) __attribute__((const));
double muDoubleScalarLog(double x) __attribute__((const));
}

namespace hp::blocks {

struct HostMath {
  static double pow(double x, double y) { return muDoubleScalarPower(x, y); }
  static double exp(double x) { return muDoubleScalarExp(x); }
  static double log(double x) { return muDoubleScalarLog(x); }
};

using HostSilentFrame = BasicSilentFrame<HostMath>;

}  // namespace hp::blocks
