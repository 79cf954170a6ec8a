// Debugger and coverage data of the nine Quessark charts (chart N is debugger object N - 1).
// Charts 1, 3, 5 and 8 have scripts of their own, charts 3 and 8 changed data counts (7 and 5);
// charts 2, 4, 6, 7 and 9 keep Brennick's.
#pragma once

#include "brennick_debug.hpp"

namespace quessark_debug {

using brennick_debug::Script;
using sfun::IfSpan;

inline constexpr IfSpan kC1Ifs[] = {{112, 120, -1, 132}, {591, 599, 626, 641}, {786, 794, 836, 858}};
inline constexpr IfSpan kC3Ifs[] = {{243, 253, 279, 301}};
inline constexpr IfSpan kC5Ifs[] = {{750, 760, -1, 777}};
inline constexpr IfSpan kC8Ifs[] = {{46, 61, 197, 219}};

inline constexpr Script kCompressor{11, 945, kC1Ifs, {}};
inline constexpr Script kCondenser{7, 310, kC3Ifs, {}};
inline constexpr Script kEnthalpy{4, 851, kC5Ifs, {}};
inline constexpr Script kMotor{5, 223, kC8Ifs, {}};

}  // namespace quessark_debug

inline constexpr sfun::ChartCoverage Quessark_chart_coverage[] = {
    brennick_debug::chart(1, 0, quessark_debug::kCompressor),
    brennick_debug::chart(2, 1, brennick_debug::kSpecificVolume),
    brennick_debug::chart(3, 2, quessark_debug::kCondenser),
    brennick_debug::chart(4, 3, brennick_debug::kSaturationTemperature),
    brennick_debug::chart(5, 4, quessark_debug::kEnthalpy),
    brennick_debug::chart(6, 5, brennick_debug::kEvaporator),
    brennick_debug::chart(7, 6, brennick_debug::kSuctionState),
    brennick_debug::chart(8, 7, quessark_debug::kMotor),
    brennick_debug::chart(9, 8, brennick_debug::kSaturationPressure),
};
