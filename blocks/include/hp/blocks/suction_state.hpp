// Suction-state block (chart 7): the temperature T1 (degC) between T3 and T1max (degC) at which
// vapour at P (bar; below 1 searched at 1) has the enthalpy h (kJ/kg), and the specific volume
// v1 there. When the search does not run because T1max - T3 < 0.001 K, T1 is -273.15 and v1
// the input v; with a NaN bound the search has no value and T1 and v1 are NaN.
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
      HP_R134A(10, R), HP_R134A(11, Tc), HP_R134A(12, Pc), HP_R134A(13, d1), HP_R134A(14, d2),
      HP_R134A(15, d3), HP_R134A(17, d5), HP_R134A(19, e1), HP_R134A(20, e2), HP_R134A(21, e3),
      HP_R134A(22, e4), HP_R134A(24, f1), HP_R134A(25, f2), HP_R134A(26, f4), HP_R134A(28, g1),
      HP_R134A(29, g2), HP_R134A(30, g4), HP_R134A(32, b), HP_R134A(33, k), HP_R134A(35, Ho),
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
