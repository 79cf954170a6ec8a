// The nine charts of the Brennick model. Chart N's debugger object number is N - 1.
#pragma once

#include <array>

#include "hp/blocks/charts.hpp"
#include "hp/blocks/compressor.hpp"
#include "hp/blocks/condenser.hpp"
#include "hp/blocks/enthalpy.hpp"
#include "hp/blocks/evaporator.hpp"
#include "hp/blocks/motor.hpp"
#include "hp/blocks/saturation.hpp"
#include "hp/blocks/specific_volume.hpp"
#include "hp/blocks/suction_state.hpp"

namespace hp::blocks::brennick {

// Left undefined on purpose of lookup by number: naming a chart without a specialization below is
// a compile error, not an empty entry.
template <int N>
struct Chart;
template <> struct Chart<1> : ChartEntry<Compressor, 1, 0> {};
template <> struct Chart<2> : ChartEntry<SpecificVolume, 2, 1> {};
template <> struct Chart<3> : ChartEntry<Condenser, 3, 2> {};
template <> struct Chart<4> : ChartEntry<SaturationTemperature, 4, 3> {};
template <> struct Chart<5> : ChartEntry<Enthalpy, 5, 4> {};
template <> struct Chart<6> : ChartEntry<Evaporator, 6, 5> {};
template <> struct Chart<7> : ChartEntry<SuctionState, 7, 6> {};
template <> struct Chart<8> : ChartEntry<Motor, 8, 7> {};
template <> struct Chart<9> : ChartEntry<SaturationPressure, 9, 8> {};

using Charts = ChartSet<Chart, 1, 2, 3, 4, 5, 6, 7, 8, 9>;
// Entries follow the order of the list above, so chart n sits at index n - 1: kCharts[2] holds
// chart 3, event object 2 and the condenser's frame.
inline constexpr const auto& kCharts = Charts::charts;

// The callable is instantiated for all nine chart types, so its body must compile for each, though
// at most one call runs; chart 10 matches none, so nothing is called and the result is false.
template <class Fn>
constexpr bool visit(int chart, Fn&& fn) {
  return Charts::visit(chart, fn);
}

}  // namespace hp::blocks::brennick
