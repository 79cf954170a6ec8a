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

  // Both index bases are 0 because no decision comes before the solve; the saturation-temperature
  // block, which tests P first, has to pass 1.
  static constexpr refrigerant::SearchLines volume_lines{25, 0, 0};

  // The line numbers skip 8 and 20, so each entry carries its own instead of counting up from a
  // first line.
  static constexpr std::array<ConstantStatement<Vars>, 14> constants{{
      HP_R134A(7, Tc), HP_R134A(9, R), HP_R134A(10, e1), HP_R134A(11, e2), HP_R134A(12, e3), HP_R134A(13, e4),
      HP_R134A(14, f1), HP_R134A(15, f2), HP_R134A(16, f4), HP_R134A(17, g1), HP_R134A(18, g2),
      HP_R134A(19, g4), HP_R134A(21, b), HP_R134A(22, k),
  }};

  template <class F>
  static void statements(F& f, Vars& v) {
    f.line(3);
    // Converted in place, so everything after this reads T in kelvin: 20 becomes 293.15.
    v.T = v.T + 273.15;
    assign_constants(f, v, constants);
    f.line(24);
    // Needs Tc from the constants and T already in kelvin; at 20 degC, 293.15 / 374.21 gives about
    // 0.783.
    v.Tr = v.T / v.Tc;
    refrigerant::solve_specific_volume(f, v, v.P, v.T, v.Tr, volume_lines);
    f.line(46);
    // The solve leaves its result in z, the volume less b, so b is added back here.
    v.v = v.z + v.b;
  }
};

}  // namespace hp::blocks
