// The Tolvaine model's blocks: six Brennick blocks unchanged, and three variants:
//   compressor  Vpmb = cyl / 1e6 (swept volume (cyl - Vpmh) / 1e6), neff led by 0.8
//   condenser   line 5 is HP = 0.232 Tee + 5.497 (bar); no console display
//   enthalpy    H above 500 is limited to 500 (lines 40-41)
// Charts 1 to 7, 9 and 10 (no chart 8: the motor block is chart 10). The debugger object number
// is the chart's position among the nine in chart-number order: chart 9 uses 7, chart 10 uses 8.
#pragma once

#include <array>

#include "hp/blocks/brennick.hpp"

namespace hp::blocks {

// Compressor: intake volume cyl / 1e6 and efficiency constant 0.8; the work law is Brennick's.
struct TolvaineCompressorLaw : BrennickCompressorLaw {
  static constexpr double neff0 = 0.8;
  template <class F, class V>
  static void intake_volume(F&, V& v) {
    v.Vpmb = v.cyl / 1000000;
  }
};

// Condenser high pressure as a linear law of the water inlet temperature.
struct LinearHighPressure {
  template <class F, class V>
  static void high_pressure(F& f, V& v) {
    f.line(5);
    v.HP = 0.232 * v.Tee + 5.497;
  }
};

struct TolvaineCondenser : WaterCondenserSymbols, LinearHighPressure {
  HP_BODY_FRAME("condenser", 17, 1, 0);
};

// Enthalpy limited to 500 kJ/kg (strict test: 500 stays, NaN stays).
struct EnthalpyClamp500 {
  static constexpr const char* block = "enthalpy";
  static constexpr int last_line = 41;
  static constexpr int if_count = 1;
  template <class F, class V>
  static void apply(F& f, V& v) {
    f.line(40);
    if (cov_if(f, 0, v.H > 500.0)) {
      f.line(41);
      v.H = 500;
    }
  }
};

using TolvaineCompressor = CompressorBody<TolvaineCompressorLaw>;
using TolvaineCondenserBody = CondenserBody<TolvaineCondenser>;
using ClampedEnthalpy = EnthalpyBody<EnthalpyClamp500>;

namespace tolvaine {

template <int N>
struct Chart;
template <> struct Chart<1> : ChartEntry<TolvaineCompressor, 1, 0> {};
template <> struct Chart<2> : ChartEntry<SpecificVolume, 2, 1> {};
template <> struct Chart<3> : ChartEntry<TolvaineCondenserBody, 3, 2> {};
template <> struct Chart<4> : ChartEntry<SaturationTemperature, 4, 3> {};
template <> struct Chart<5> : ChartEntry<ClampedEnthalpy, 5, 4> {};
template <> struct Chart<6> : ChartEntry<Evaporator, 6, 5> {};
template <> struct Chart<7> : ChartEntry<SuctionState, 7, 6> {};
template <> struct Chart<9> : ChartEntry<SaturationPressure, 9, 7> {};
template <> struct Chart<10> : ChartEntry<Motor, 10, 8> {};

using Charts = ChartSet<Chart, 1, 2, 3, 4, 5, 6, 7, 9, 10>;
inline constexpr const auto& kCharts = Charts::charts;

template <class Fn>
constexpr bool visit(int chart, Fn&& fn) {
  return Charts::visit(chart, fn);
}

}  // namespace tolvaine
}  // namespace hp::blocks
