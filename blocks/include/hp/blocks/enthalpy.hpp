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
      {6, &Vars::Tc, refrigerant::kR134a.Tc},
      {7, &Vars::Pc, refrigerant::kR134a.Pc},
      {9, &Vars::R, refrigerant::kR134a.R},
      {11, &Vars::d1, refrigerant::kR134a.d1},
      {12, &Vars::d2, refrigerant::kR134a.d2},
      {13, &Vars::d3, refrigerant::kR134a.d3},
      {15, &Vars::d5, refrigerant::kR134a.d5},
      {17, &Vars::e1, refrigerant::kR134a.e1},
      {18, &Vars::e2, refrigerant::kR134a.e2},
      {19, &Vars::e3, refrigerant::kR134a.e3},
      {20, &Vars::e4, refrigerant::kR134a.e4},
      {26, &Vars::g1, refrigerant::kR134a.g1},
      {27, &Vars::g2, refrigerant::kR134a.g2},
      {28, &Vars::g4, refrigerant::kR134a.g4},
      {30, &Vars::b, refrigerant::kR134a.b},
      {31, &Vars::k, refrigerant::kR134a.k},
      {33, &Vars::Ho, refrigerant::kR134a.Ho},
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
