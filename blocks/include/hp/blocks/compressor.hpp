// Compressor block (Brennick chart 1; Tolvaine and Quessark chart 1 through their laws): from
// the speed N (rev/min), the water inlet temperature Tee (degC, sets the high pressure), the
// suction state BP (bar), h1 (kJ/kg), v1 (m3/kg) and the cylinder (cyl, Vpmh in cm3), the
// power P (kW), torque Tm (N m), discharge enthalpy h2 (kJ/kg) and mass flow qmff (kg/s).
//
// The statements are the same in every model; a law supplies what differs:
//   Law::block                          name of the block
//   Law::intake_volume(f, v)            line 20: Vpmb from cyl and Vpmh (cm3 -> m3)
//   Law::work(f, v) -> double           line 26: Wtot, J per revolution (HP, BP in Pa)
//   Law::neff0                          leading constant of the mechanical efficiency (line 34)
#pragma once

#include <array>

#include "hp/blocks/frame.hpp"
#include "hp/refrigerant/constants.hpp"

namespace hp::blocks {

struct CompressorSymbols {
#define HP_COMPRESSOR_SYMBOLS(X)                                                                             \
  X(HP, rw) X(d1, ro) X(d2, ro) X(d3, ro) X(d4, ro) X(d5, ro) X(T, ro) X(cp, ro) X(R, ro) X(gam, ro)          \
  X(Vpmb, rw) X(Wtot, rw) X(neff, rw) X(nv, rw) X(nargin, rw) X(nargout, rw) X(N, ro) X(Tee, ro) X(BP, ro)   \
  X(h1, ro) X(v1, ro) X(cyl, ro) X(Vpmh, ro) X(P, rw) X(Tm, rw) X(h2, rw) X(qmff, rw)
  HP_BLOCK_SYMBOLS(HP_COMPRESSOR_SYMBOLS)
#undef HP_COMPRESSOR_SYMBOLS

  static constexpr double Vars::*inputs[] = {&Vars::N, &Vars::Tee, &Vars::BP, &Vars::h1,
                                             &Vars::v1, &Vars::cyl, &Vars::Vpmh};
  static constexpr double Vars::*outputs[] = {&Vars::P, &Vars::Tm, &Vars::h2, &Vars::qmff};

  // Lines 8 to 18: the heat-capacity coefficients and the values derived at 306 K.
  static constexpr std::array<ConstantStatement<Vars>, 9> constants{{
      HP_R134A(8, d1), HP_R134A(9, d2), HP_R134A(10, d3), HP_R134A(11, d4), HP_R134A(12, d5),
      {14, &Vars::T, refrigerant::kCompressorT},
      {15, &Vars::cp, refrigerant::kCompressorCp},
      {17, &Vars::R, refrigerant::kCompressorR},
      {18, &Vars::gam, refrigerant::kCompressorGamma},
  }};
};

template <class Law>
struct CompressorBody : CompressorSymbols {
  HP_BODY_FRAME(Law::block, 46, 3, 0);

  template <class F>
  static void statements(F& f, Vars& v) {
    f.line(4);
    v.HP = 0.255 * v.Tee + 3.667;
    f.line(5);
    if (cov_if(f, 0, v.BP < 0.0)) {
      f.line(6);
      v.BP = 1;
    }
    assign_constants(f, v, constants);
    f.line(20);
    Law::intake_volume(f, v);
    f.line(21);
    v.Vpmh = v.Vpmh / 1000000;
    f.line(23);
    v.HP = v.HP * 100000;
    f.line(24);
    v.BP = v.BP * 100000;
    f.line(26);
    v.Wtot = Law::work(f, v);
    f.line(28);
    if (cov_if(f, 1, v.N > 0.0)) {
      f.line(29);
      v.P = ((v.Wtot * v.N) / 60) / 1000;
    } else {
      f.line(31);
      v.P = 0;
    }
    f.line(34);
    v.neff = Law::neff0 - 0.004 * f.pow(v.HP / v.BP - 5, 2) - 0.5 / (v.HP / v.BP - 0.3);
    f.line(35);
    v.nv = 0.9 * (1 + (v.Vpmh / (v.Vpmb - v.Vpmh)) * (1 - checked_pow(f, v.HP / v.BP, 0.72)));
    f.line(37);
    if (cov_if(f, 2, v.N > 0.0)) {
      f.line(38);
      v.qmff = (((v.nv * (v.Vpmb - v.Vpmh)) / v.v1) * v.N) / 60;
    } else {
      f.line(40);
      v.qmff = 0;
    }
    f.line(43);
    v.h2 = v.h1 + (((v.Wtot / 1000) / v.nv) / (v.Vpmb - v.Vpmh)) * v.v1;
    f.line(46);
    v.Tm = ((v.Wtot / v.neff) / 2) / 3.14;
  }
};

// Brennick: Vpmb = (cyl - Vpmh) / 1e6; polytropic work with two powers of BP/HP.
struct BrennickCompressorLaw {
  static constexpr const char* block = "compressor";
  static constexpr double neff0 = 0.85;

  template <class F, class V>
  static void intake_volume(F&, V& v) {
    v.Vpmb = (v.cyl - v.Vpmh) / 1000000;
  }

  // ((HP p - BP) Vpmb)/(gam - 1) + HP (Vpmb p - Vpmh) - BP (Vpmb - Vpmh), p = (BP/HP)^(1/gam)
  // evaluated once where each of its two uses stands.
  template <class F, class V>
  static double work(F& f, V& v) {
    const double p1 = checked_pow(f, v.BP / v.HP, refrigerant::kCompressorInvGamma);
    const double p2 = checked_pow(f, v.BP / v.HP, refrigerant::kCompressorInvGamma);
    return ((v.HP * p1 - v.BP) * v.Vpmb) / refrigerant::kCompressorGammaM1 + v.HP * (v.Vpmb * p2 - v.Vpmh) -
           v.BP * (v.Vpmb - v.Vpmh);
  }
};

using Compressor = CompressorBody<BrennickCompressorLaw>;

}  // namespace hp::blocks
