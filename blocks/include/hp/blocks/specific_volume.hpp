// Specific-volume block (Brennick chart 2): v of R-134a vapour at (T in degC, P in bar) by the
// specific-volume solve of the Martin-Hou equation.
#pragma once

#include <array>

#include "hp/blocks/frame.hpp"
#include "hp/refrigerant/bisection.hpp"
#include "hp/refrigerant/constants.hpp"

namespace hp::blocks {

struct SpecificVolume {
#define HP_SPECIFIC_VOLUME_SYMBOLS(X)                                                                         \
  X(Tc, ro) X(R, ro) X(e1, rw) X(e2, rw) X(e3, ro) X(e4, rw) X(f1, ro) X(f2, ro) X(f4, ro) X(g1, ro)          \
  X(g2, ro) X(g4, ro) X(b, rw) X(k, ro) X(Tr, rw) X(Zmax, rw) X(Zmin, rw) X(z, rw) X(Zmoy, rw) X(zer, rw)      \
  X(fzmoy, rw) X(fzmin, rw) X(nargin, rw) X(nargout, rw) X(T, ro) X(P, ro) X(v, rw)
  HP_BLOCK_SYMBOLS(HP_SPECIFIC_VOLUME_SYMBOLS)
#undef HP_SPECIFIC_VOLUME_SYMBOLS

  static constexpr double Vars::*inputs[] = {&Vars::T, &Vars::P};
  static constexpr double Vars::*outputs[] = {&Vars::v};
  HP_BODY_FRAME("specific volume", 46, 2, 1);

  static constexpr refrigerant::SearchLines volume_lines{25, 0, 0};

  static constexpr std::array<ConstantStatement<Vars>, 14> constants{{
      {7, &Vars::Tc, refrigerant::kR134a.Tc},
      {9, &Vars::R, refrigerant::kR134a.R},
      {10, &Vars::e1, refrigerant::kR134a.e1},
      {11, &Vars::e2, refrigerant::kR134a.e2},
      {12, &Vars::e3, refrigerant::kR134a.e3},
      {13, &Vars::e4, refrigerant::kR134a.e4},
      {14, &Vars::f1, refrigerant::kR134a.f1},
      {15, &Vars::f2, refrigerant::kR134a.f2},
      {16, &Vars::f4, refrigerant::kR134a.f4},
      {17, &Vars::g1, refrigerant::kR134a.g1},
      {18, &Vars::g2, refrigerant::kR134a.g2},
      {19, &Vars::g4, refrigerant::kR134a.g4},
      {21, &Vars::b, refrigerant::kR134a.b},
      {22, &Vars::k, refrigerant::kR134a.k},
  }};

  template <class F>
  static void statements(F& f, Vars& v) {
    f.line(3);
    v.T = v.T + 273.15;
    assign_constants(f, v, constants);
    f.line(24);
    v.Tr = v.T / v.Tc;
    refrigerant::solve_specific_volume(f, v, v.P, v.T, v.Tr, volume_lines);
    f.line(46);
    v.v = v.z + v.b;
  }
};

}  // namespace hp::blocks
