// The Quessark model's blocks: five Brennick blocks unchanged (charts 2, 4, 6, 7, 9) and four
// variants:
//   compressor  Vpmb = (cyl + Vpmh) / 1e6; work with one power of HP/BP; neff led by 0.8
//   condenser   inputs Tee, h2, qmff, eff; outputs HP = 0.232 Tee + 5.497, h3, Pcond
//   enthalpy    H above 500 is limited to 500
//   motor       inputs Tm, Teau, Tcons; runs only while Tcons > Teau, with its own law
// Charts 1 to 9; chart N's debugger object number is N - 1.
#pragma once

#include <array>

#include "hp/blocks/brennick.hpp"
#include "hp/blocks/variants/tolvaine.hpp"

namespace hp::blocks {

// Compressor: Vpmb = (cyl + Vpmh) / 1e6 and the work
//   ((Vpmb gam)/(gam - 1)) (HP (HP/BP)^(-1/gam) - BP) - Vpmh (HP - BP)
// with gam, gam - 1 and -1/gam as literals and one domain-checked power of HP/BP.
struct QuessarkCompressorLaw {
  static constexpr const char* block = "compressor";
  static constexpr double neff0 = 0.8;

  template <class F, class V>
  static void intake_volume(F&, V& v) {
    v.Vpmb = (v.cyl + v.Vpmh) / 1000000;
  }

  template <class F, class V>
  static double work(F& f, V& v) {
    const double a = (v.Vpmb * refrigerant::kCompressorGamma) / refrigerant::kCompressorGammaM1;
    const double x = v.HP / v.BP;
    const double p = checked_pow(f, x, -refrigerant::kCompressorInvGamma);
    return a * (v.HP * p - v.BP) - v.Vpmh * (v.HP - v.BP);
  }
};

// Condenser without a water circuit: no qveau input, no Tse output, last line 15.
struct QuessarkCondenser : LinearHighPressure {
#define HP_QUESSARK_CONDENSER_SYMBOLS(X)                                                                      \
  X(Tc, ro) X(Tr, rw) X(h3max, rw) X(nargin, rw) X(nargout, rw) X(Tee, ro) X(h2, ro) X(qmff, ro) X(eff, ro) \
  X(HP, rw) X(h3, rw) X(Pcond, rw)
  HP_BLOCK_SYMBOLS(HP_QUESSARK_CONDENSER_SYMBOLS)
#undef HP_QUESSARK_CONDENSER_SYMBOLS

  static constexpr double Vars::*inputs[] = {&Vars::Tee, &Vars::h2, &Vars::qmff, &Vars::eff};
  static constexpr double Vars::*outputs[] = {&Vars::HP, &Vars::h3, &Vars::Pcond};
  static constexpr bool water_outlet = false;
  HP_BODY_FRAME("condenser", 15, 1, 0);
};

inline constexpr MotorLaw kQuessarkMotorLaw{1496, 12.96, 0.003, 0.045, 0.228, 0.553, 0.779, 0.02};

// Motor with a running condition: while Tcons > Teau, N and P by the Quessark law with the
// factor 0.55 on the quotient; otherwise N = 0 and P = 0.
struct QuessarkMotor {
#define HP_QUESSARK_MOTOR_SYMBOLS(X) X(nargin, rw) X(nargout, rw) X(Tm, ro) X(Teau, ro) X(Tcons, ro) X(P, rw) X(N, rw)
  HP_BLOCK_SYMBOLS(HP_QUESSARK_MOTOR_SYMBOLS)
#undef HP_QUESSARK_MOTOR_SYMBOLS

  static constexpr double Vars::*inputs[] = {&Vars::Tm, &Vars::Teau, &Vars::Tcons};
  static constexpr double Vars::*outputs[] = {&Vars::P, &Vars::N};
  HP_BODY_FRAME("motor speed and power", 8, 1, 0);

  template <class F>
  static void statements(F& f, Vars& v) {
    f.line(3);
    if (cov_if(f, 0, v.Tcons > v.Teau)) {
      f.line(4);
      v.N = motor_speed(kQuessarkMotorLaw, v.Tm);
      f.line(5);
      v.P = (0.55 * (motor_mechanical_power(v.Tm, v.N) / motor_divisor(f, kQuessarkMotorLaw, v.Tm))) / 1000;
    } else {
      f.line(7);
      v.N = 0;
      f.line(8);
      v.P = 0;
    }
  }
};

using QuessarkCompressor = CompressorBody<QuessarkCompressorLaw>;
using QuessarkCondenserBody = CondenserBody<QuessarkCondenser>;

namespace quessark {

// Charts 2, 4, 6, 7 and 9 are Brennick's, with the same object numbers.
template <int N>
struct Chart : brennick::Chart<N> {};
template <> struct Chart<1> : ChartEntry<QuessarkCompressor, 1, 0> {};
template <> struct Chart<3> : ChartEntry<QuessarkCondenserBody, 3, 2> {};
template <> struct Chart<5> : ChartEntry<ClampedEnthalpy, 5, 4> {};
template <> struct Chart<8> : ChartEntry<QuessarkMotor, 8, 7> {};

using Charts = ChartSet<Chart, 1, 2, 3, 4, 5, 6, 7, 8, 9>;
inline constexpr const auto& kCharts = Charts::charts;

template <class Fn>
constexpr bool visit(int chart, Fn&& fn) {
  return Charts::visit(chart, fn);
}

}  // namespace quessark
}  // namespace hp::blocks
