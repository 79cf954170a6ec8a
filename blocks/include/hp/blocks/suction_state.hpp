// Suction-state block (chart 7): the temperature T1 (degC) between T3 and T1max (degC) at which
// vapour at P (bar; below 1 searched at 1) has the enthalpy h (kJ/kg), and the specific volume
// v1 there. When the search does not run (T1max - T3 < 0.001 K, or a NaN bound) T1 is
// -273.15 and v1 the input v.
#pragma once

#include <array>

#include "hp/blocks/frame.hpp"
#include "hp/refrigerant/bisection.hpp"
#include "hp/refrigerant/constants.hpp"

namespace hp::blocks {

struct SuctionState {
#define HP_SUCTION_STATE_SYMBOLS(X)                                                                          \
  X(R, ro) X(Tc, ro) X(Pc, rw) X(d1, ro) X(d2, ro) X(d3, ro) X(d5, ro) X(e1, ro) X(e2, ro) X(e3, ro) X(e4, ro) \
  X(f1, ro) X(f2, ro) X(f4, ro) X(g1, ro) X(g2, ro) X(g4, ro) X(b, rw) X(k, ro) X(Ho, rw) X(Tmax, rw)        \
  X(Tmin, rw) X(T, rw) X(Tmoy, rw) X(Tr, rw) X(Zmax, rw) X(Zmin, rw) X(z, rw) X(Zmoy, rw) X(zer, rw)         \
  X(fzmoy, rw) X(fzmin, rw) X(zerhmax, rw) X(zerhmin, rw) X(nargin, rw) X(nargout, rw) X(P, ro) X(h, ro)     \
  X(v, ro) X(T1max, ro) X(T3, ro) X(T1, rw) X(v1, rw)
  HP_BLOCK_SYMBOLS(HP_SUCTION_STATE_SYMBOLS)
#undef HP_SUCTION_STATE_SYMBOLS

  static constexpr double Vars::*inputs[] = {&Vars::P, &Vars::h, &Vars::v, &Vars::T1max, &Vars::T3};
  static constexpr double Vars::*outputs[] = {&Vars::T1, &Vars::v1};
  HP_BODY_FRAME("suction state", 110, 7, 3);

  static constexpr std::array<ConstantStatement<Vars>, 20> constants{{
      {10, &Vars::R, refrigerant::kR134a.R},
      {11, &Vars::Tc, refrigerant::kR134a.Tc},
      {12, &Vars::Pc, refrigerant::kR134a.Pc},
      {13, &Vars::d1, refrigerant::kR134a.d1},
      {14, &Vars::d2, refrigerant::kR134a.d2},
      {15, &Vars::d3, refrigerant::kR134a.d3},
      {17, &Vars::d5, refrigerant::kR134a.d5},
      {19, &Vars::e1, refrigerant::kR134a.e1},
      {20, &Vars::e2, refrigerant::kR134a.e2},
      {21, &Vars::e3, refrigerant::kR134a.e3},
      {22, &Vars::e4, refrigerant::kR134a.e4},
      {24, &Vars::f1, refrigerant::kR134a.f1},
      {25, &Vars::f2, refrigerant::kR134a.f2},
      {26, &Vars::f4, refrigerant::kR134a.f4},
      {28, &Vars::g1, refrigerant::kR134a.g1},
      {29, &Vars::g2, refrigerant::kR134a.g2},
      {30, &Vars::g4, refrigerant::kR134a.g4},
      {32, &Vars::b, refrigerant::kR134a.b},
      {33, &Vars::k, refrigerant::kR134a.k},
      {35, &Vars::Ho, refrigerant::kR134a.Ho},
  }};

  template <class F>
  static void statements(F& f, Vars& v) {
    f.line(4);
    v.T1max = v.T1max + 273.15;
    f.line(5);
    v.T3 = v.T3 + 273.15;
    f.line(6);
    if (cov_if(f, 0, v.P < 1.0)) {
      f.line(7);
      v.P = 1;
    }
    assign_constants(f, v, constants);
    refrigerant::suction_search(f, v);
    f.line(109);
    v.T1 = v.T - 273.15;
    f.line(110);
    v.v1 = v.v;
  }
};

}  // namespace hp::blocks
