// Debugger and coverage data of the nine Tolvaine charts. The debugger object number is the
// chart's position among the nine in chart-number order (chart 9 is 7, chart 10 is 8). Charts
// 1, 3 and 5 have scripts of their own; the others keep their Brennick twin's (chart 10 that of
// Brennick chart 8).
#pragma once

#include "brennick_debug.hpp"

namespace tolvaine_debug {

using brennick_debug::Script;
using sfun::IfSpan;

inline constexpr IfSpan kC1Ifs[] = {{112, 120, -1, 132}, {582, 590, 617, 632}, {803, 811, 853, 875}};
inline constexpr IfSpan kC3Ifs[] = {{253, 263, 289, 311}};
inline constexpr IfSpan kC5Ifs[] = {{750, 760, -1, 777}};

inline constexpr Script kCompressor{11, 962, kC1Ifs, {}};
inline constexpr Script kCondenser{9, 371, kC3Ifs, {}};
inline constexpr Script kEnthalpy{4, 851, kC5Ifs, {}};

}  // namespace tolvaine_debug

inline constexpr sfun::ChartCoverage Tolvaine_chart_coverage[] = {
    brennick_debug::chart(1, 0, tolvaine_debug::kCompressor),
    brennick_debug::chart(2, 1, brennick_debug::kSpecificVolume),
    brennick_debug::chart(3, 2, tolvaine_debug::kCondenser),
    brennick_debug::chart(4, 3, brennick_debug::kSaturationTemperature),
    brennick_debug::chart(5, 4, tolvaine_debug::kEnthalpy),
    brennick_debug::chart(6, 5, brennick_debug::kEvaporator),
    brennick_debug::chart(7, 6, brennick_debug::kSuctionState),
    brennick_debug::chart(9, 7, brennick_debug::kSaturationPressure),
    brennick_debug::chart(10, 8, brennick_debug::kMotor),
};
