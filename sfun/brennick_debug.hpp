// Debugger and coverage data of the nine Brennick charts: debugger object number, data count,
// script length of "eML_blk_kernel" and the character spans of its ifs and whiles.
// The spans of the charts Tolvaine and Quessark keep are the ones defined here.
#pragma once

#include "sfun/debug_registration.hpp"

namespace brennick_debug {

using sfun::IfSpan;
using sfun::WhileSpan;

inline constexpr IfSpan kC1Ifs[] = {{112, 120, -1, 132}, {525, 533, 560, 575}, {721, 729, 771, 793}};
inline constexpr IfSpan kC2Ifs[] = {{974, 994, 1024, 1048}, {1024, 1048, -1, 1048}};
inline constexpr WhileSpan kC2Whiles[] = {{437, 469, 1116}};
inline constexpr IfSpan kC3Ifs[] = {{287, 297, 323, 345}};
inline constexpr IfSpan kC4Ifs[] = {{80, 88, -1, 103}, {730, 752, 771, 797}, {771, 797, -1, 797}};
inline constexpr WhileSpan kC4Whiles[] = {{343, 376, 851}};
inline constexpr IfSpan kC7Ifs[] = {{143, 151, -1, 166},    {1235, 1255, 1285, 1309}, {1285, 1309, -1, 1309},
                                    {2269, 2289, 2319, 2343}, {2319, 2343, -1, 2343},   {2704, 2726, 2756, 2782},
                                    {2756, 2782, -1, 2782}};
inline constexpr WhileSpan kC7Whiles[] = {{570, 599, 2825}, {698, 730, 1377}, {1732, 1764, 2411}};

// The scripts of the charts, by block (the object number and the chart number are the model's).
struct Script {
  int dataCount, length;
  std::span<const IfSpan> ifs;
  std::span<const WhileSpan> whiles;
};
inline constexpr Script kCompressor{11, 880, kC1Ifs, {}};
inline constexpr Script kSpecificVolume{3, 1150, kC2Ifs, kC2Whiles};
inline constexpr Script kCondenser{9, 405, kC3Ifs, {}};
inline constexpr Script kSaturationTemperature{2, 895, kC4Ifs, kC4Whiles};
inline constexpr Script kEnthalpy{4, 760, {}, {}};
inline constexpr Script kEvaporator{6, 179, {}, {}};
inline constexpr Script kSuctionState{7, 2858, kC7Ifs, kC7Whiles};
inline constexpr Script kMotor{3, 320, {}, {}};
inline constexpr Script kSaturationPressure{2, 445, {}, {}};

constexpr sfun::ChartCoverage chart(int number, int eventObject, const Script& s) {
  return sfun::ChartCoverage{number, eventObject, s.dataCount, s.length, s.ifs, s.whiles};
}

}  // namespace brennick_debug

// Chart N is debugger object N - 1.
inline constexpr sfun::ChartCoverage Brennick_chart_coverage[] = {
    brennick_debug::chart(1, 0, brennick_debug::kCompressor),
    brennick_debug::chart(2, 1, brennick_debug::kSpecificVolume),
    brennick_debug::chart(3, 2, brennick_debug::kCondenser),
    brennick_debug::chart(4, 3, brennick_debug::kSaturationTemperature),
    brennick_debug::chart(5, 4, brennick_debug::kEnthalpy),
    brennick_debug::chart(6, 5, brennick_debug::kEvaporator),
    brennick_debug::chart(7, 6, brennick_debug::kSuctionState),
    brennick_debug::chart(8, 7, brennick_debug::kMotor),
    brennick_debug::chart(9, 8, brennick_debug::kSaturationPressure),
};
