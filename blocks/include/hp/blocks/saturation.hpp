// Saturation-temperature block (chart 4) and saturation-pressure block (chart 9) of R-134a,
// both on the vapour-pressure equation.
#pragma once

#include <array>

#include "hp/blocks/frame.hpp"
#include "hp/refrigerant/bisection.hpp"
#include "hp/refrigerant/constants.hpp"
#include "hp/refrigerant/equations.hpp"

namespace hp::blocks {

// a1g .. a6g, b1 .. b4, Tc, Pc on twelve consecutive lines from `first`.
template <class V>
constexpr std::array<ConstantStatement<V>, 12> vapour_pressure_constants(int first) {
  constexpr const auto& c = refrigerant::kVapourPressure;
  return {{
      {first + 0, &V::a1g, c.a1g},
      {first + 1, &V::a2g, c.a2g},
      {first + 2, &V::a3g, c.a3g},
      {first + 3, &V::a4g, c.a4g},
      {first + 4, &V::a5g, c.a5g},
      {first + 5, &V::a6g, c.a6g},
      {first + 6, &V::b1, c.b1},
      {first + 7, &V::b2, c.b2},
      {first + 8, &V::b3, c.b3},
      {first + 9, &V::b4, c.b4},
      {first + 10, &V::Tc, c.Tc},
      {first + 11, &V::Pc, c.Pc},
  }};
}

// Chart 4: T (degC) at which the saturation pressure is P (bar; P below 1 is searched at 1).
struct SaturationTemperature {
#define HP_SATURATION_TEMPERATURE_SYMBOLS(X)                                                              \
  X(a1g, ro) X(a2g, ro) X(a3g, ro) X(a4g, ro) X(a5g, ro) X(a6g, rw) X(b1, ro) X(b2, ro) X(b3, ro) X(b4, ro) \
  X(Tc, ro) X(Pc, ro) X(Pr, rw) X(Tmax, rw) X(Tmin, rw) X(Tmoy, rw) X(Tr, rw) X(zer, rw) X(zermax, rw)      \
  X(zermin, rw) X(nargin, rw) X(nargout, rw) X(P, ro) X(T, rw)
  HP_BLOCK_SYMBOLS(HP_SATURATION_TEMPERATURE_SYMBOLS)
#undef HP_SATURATION_TEMPERATURE_SYMBOLS

  static constexpr double Vars::*inputs[] = {&Vars::P};
  static constexpr double Vars::*outputs[] = {&Vars::T};
  HP_BODY_FRAME("saturation temperature", 42, 3, 1);

  static constexpr auto constants = vapour_pressure_constants<Vars>(6);
  static constexpr refrigerant::SearchLines search_lines{20, 0, 1};

  template <class F>
  static void statements(F& f, Vars& v) {
    f.line(3);
    if (cov_if(f, 0, v.P < 1.0)) {
      f.line(4);
      v.P = 1;
    }
    assign_constants(f, v, constants);
    f.line(18);
    v.Pr = v.P / v.Pc;
    refrigerant::solve_saturation_temperature(f, v, search_lines);
    f.line(42);
    v.T = v.Tmoy - 273.15;
  }
};

// Chart 9: saturation pressure BP (bar) at T (degC). Above Tc (101.06 degC) the first power of
// 1 - Tr raises the power domain error.
struct SaturationPressure {
#define HP_SATURATION_PRESSURE_SYMBOLS(X)                                                                 \
  X(a1g, ro) X(a2g, ro) X(a3g, ro) X(a4g, ro) X(a5g, ro) X(a6g, rw) X(b1, ro) X(b2, ro) X(b3, ro) X(b4, ro) \
  X(Tc, ro) X(Pc, ro) X(Tr, rw) X(Pr, rw) X(nargin, rw) X(nargout, rw) X(T, ro) X(BP, rw)
  HP_BLOCK_SYMBOLS(HP_SATURATION_PRESSURE_SYMBOLS)
#undef HP_SATURATION_PRESSURE_SYMBOLS

  static constexpr double Vars::*inputs[] = {&Vars::T};
  static constexpr double Vars::*outputs[] = {&Vars::BP};
  HP_BODY_FRAME("saturation pressure", 18, 0, 0);

  static constexpr auto constants = vapour_pressure_constants<Vars>(4);

  template <class F>
  static void statements(F& f, Vars& v) {
    f.line(3);
    v.T = v.T + 273.15;
    assign_constants(f, v, constants);
    f.line(16);
    v.Tr = v.T / v.Tc;
    f.line(17);
    v.Pr = refrigerant::saturation_pressure_ratio(f, v, v.Tr);
    f.line(18);
    v.BP = v.Pr * v.Pc;
  }
};

}  // namespace hp::blocks
