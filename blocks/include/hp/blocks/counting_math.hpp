// A math policy that counts the calls of each scalar function and passes them on to Math:
//   hp::blocks::BasicSilentFrame<hp::blocks::CountingMath<>>
// What a search takes instead of computing it again shows in these counts: the exp(-k Tr) of
// each residual and enthalpy, the logarithm of each enthalpy, the powers of each saturation
// residual. The counts belong to the policy (one set per Math), the host's thread only.
#pragma once

#include "hp/blocks/silent_frame.hpp"

namespace hp::blocks {

struct MathCalls {
  long pow = 0, exp = 0, log = 0;
  long total() const { return pow + exp + log; }
  bool operator==(const MathCalls&) const = default;
};

template <class Math = StdMath>
struct CountingMath {
  static inline MathCalls calls{};
  static double pow(double x, double y) {
    ++calls.pow;
    return Math::pow(x, y);
  }
  static double exp(double x) {
    ++calls.exp;
    return Math::exp(x);
  }
  static double log(double x) {
    ++calls.log;
    return Math::log(x);
  }
};

}  // namespace hp::blocks
