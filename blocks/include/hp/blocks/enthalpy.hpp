// Enthalpy block (Brennick chart 5; Tolvaine and Quessark chart 5 with the upper clamp):
// specific enthalpy H (kJ/kg) of R-134a vapour at T (degC), P (bar) and v (m3/kg) by the
// real-gas enthalpy. T below -273.15 degC raises the log domain error.
//
// A clamp C supplies what follows line 39:
//   C::block, C::last_line, C::if_count, C::apply(f, v)
#pragma once

#include <array>

#include "hp/blocks/frame.hpp"
#include "hp/refrigerant/constants.hpp"
#include "hp/refrigerant/equations.hpp"

namespace hp::blocks {

struct EnthalpySymbols {
#define HP_ENTHALPY_SYMBOLS(X)                                                                               \
  X(Tc, ro) X(Pc, rw) X(R, ro) X(d1, ro) X(d2, ro) X(d3, ro) X(d5, ro) X(e1, ro) X(e2, ro) X(e3, ro) X(e4, ro) \
  X(g1, ro) X(g2, ro) X(g4, ro) X(b, rw) X(k, ro) X(Ho, rw) X(z, rw) X(Tr, rw) X(nargin, rw) X(nargout, rw)  \
  X(T, ro) X(P, ro) X(v, ro) X(H, rw)
  HP_BLOCK_SYMBOLS(HP_ENTHALPY_SYMBOLS)
#undef HP_ENTHALPY_SYMBOLS

  static constexpr double Vars::*inputs[] = {&Vars::T, &Vars::P, &Vars::v};
  static constexpr double Vars::*outputs[] = {&Vars::H};

  static constexpr std::array<ConstantStatement<Vars>, 17> constants{{
      HP_R134A(6, Tc), HP_R134A(7, Pc), HP_R134A(9, R), HP_R134A(11, d1), HP_R134A(12, d2), HP_R134A(13, d3),
      HP_R134A(15, d5), HP_R134A(17, e1), HP_R134A(18, e2), HP_R134A(19, e3), HP_R134A(20, e4),
      HP_R134A(26, g1), HP_R134A(27, g2), HP_R134A(28, g4), HP_R134A(30, b), HP_R134A(31, k),
      HP_R134A(33, Ho),
  }};
};

template <class Clamp>
struct EnthalpyBody : EnthalpySymbols {
  HP_BODY_FRAME(Clamp::block, Clamp::last_line, Clamp::if_count, 0);

  template <class F>
  static void statements(F& f, Vars& v) {
    assign_constants(f, v, constants);
    f.line(35);
    v.z = v.v - v.b;
    f.line(36);
    v.T = v.T + 273.15;
    f.line(37);
    v.Tr = v.T / v.Tc;
    f.line(39);
    v.H = refrigerant::real_gas_enthalpy(f, v, v.T, v.Tr, v.P, v.v, v.z);
    Clamp::apply(f, v);
  }
};

// Brennick: the enthalpy as computed.
struct NoEnthalpyClamp {
  static constexpr const char* block = "enthalpy";
  static constexpr int last_line = 39;
  static constexpr int if_count = 0;
  template <class F, class V>
  static void apply(F&, V&) {}
};

using Enthalpy = EnthalpyBody<NoEnthalpyClamp>;

}  // namespace hp::blocks
