// Motor speed and power block (Brennick chart 8): speed N (rev/min) falling linearly with the
// load torque Tm (N m), and the power drawn P (kW) = mechanical power / polynomial(Tm) / 1000.
#pragma once

#include "hp/blocks/frame.hpp"

namespace hp::blocks {

// Coefficients of a motor law: N = n0 - slope Tm; the divisor polynomial
// c5 Tm^5 + c4 Tm^4 + c3 Tm^3 + c2 Tm^2 + c1 Tm + c0, summed left to right, integer powers by
// the host power function.
struct MotorLaw {
  double n0, slope;
  double c5, c4, c3, c2, c1, c0;
};

inline constexpr MotorLaw kBrennickMotorLaw{1496, 12.95, 0.004511, 0.0626, 0.3357, 0.905, 1.0198, 0.12};

inline double motor_speed(const MotorLaw& m, double Tm) {
  return m.n0 - m.slope * Tm;
}

template <class F>
inline double motor_divisor(F& f, const MotorLaw& m, double Tm) {
  return m.c5 * f.pow(Tm, 5) - m.c4 * f.pow(Tm, 4) + m.c3 * f.pow(Tm, 3) - m.c2 * f.pow(Tm, 2) + m.c1 * Tm + m.c0;
}

// Mechanical power in W: (((Tm N) / 60) 2) 3.14, with 3.14 for pi.
inline double motor_mechanical_power(double Tm, double N) { return (((Tm * N) / 60) * 2) * 3.14; }

struct Motor {
#define HP_MOTOR_SYMBOLS(X) X(nargin, rw) X(nargout, rw) X(Tm, ro) X(P, rw) X(N, rw)
  HP_BLOCK_SYMBOLS(HP_MOTOR_SYMBOLS)
#undef HP_MOTOR_SYMBOLS

  static constexpr double Vars::*inputs[] = {&Vars::Tm};
  static constexpr double Vars::*outputs[] = {&Vars::P, &Vars::N};
  HP_BODY_FRAME("motor speed and power", 4, 0, 0);

  template <class F>
  static void statements(F& f, Vars& v) {
    f.line(3);
    v.N = motor_speed(kBrennickMotorLaw, v.Tm);
    f.line(4);
    v.P = motor_mechanical_power(v.Tm, v.N) / motor_divisor(f, kBrennickMotorLaw, v.Tm) / 1000;
  }
};

}  // namespace hp::blocks
