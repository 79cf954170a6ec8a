// What a chart tells the debugger and the coverage tool beyond its data (ChartTable): its
// debugger object number and data count (checked against the chart's tables when it is
// stamped) and the coverage points of its MATLAB function "eML_blk_kernel": the script length
// and the character spans of its ifs and whiles, by decision index in text order.
//
// A model lists its charts' coverage in <Model>_chart_coverage (a constant array, any order);
// the chart glue finds a chart's entry by its chart file number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sf_runtime.h"
#include "sfun/tables.hpp"

namespace sfun {

// The one function of every chart's script.
inline constexpr const char* kScriptFunctionName = "eML_blk_kernel";

// start, end of condition, start of else part (-1: none), end; an elseif starts where the
// else part of the if before it starts.
struct IfSpan {
  int start, conditionEnd, elseStart, end;
};

// start, end of header, end.
struct WhileSpan {
  int start, headerEnd, end;
};

struct ChartCoverage {
  int number;       // chart file number
  int eventObject;  // debugger object number of the chart's event hooks
  int dataCount;    // data registered with the debugger
  int scriptLength;
  std::span<const IfSpan> ifs;
  std::span<const WhileSpan> whiles;
};

// The entry of chart `number` of a model's coverage table (a chart without one cannot be stamped).
template <std::size_t N>
constexpr const ChartCoverage& coverage_of(const ChartCoverage (&table)[N], int number) {
  for (const ChartCoverage& c : table)
    if (c.number == number) return c;
  throw "chart without a coverage entry";  // not a constant expression: the stamp fails to compile
}

struct InstanceView;
struct ModelGlobals;

// The chart instance's registration with the debugger and coverage (full = 1 at start), or
// its animation reset (full = 0 at every initialisation, or when the host asks for it).
void debug_initialization(const InstanceView& v, const ChartTable& t, const ChartCoverage& cov, const ModelGlobals& g,
                          unsigned int full, void (*newChartHook)(uint32_t machine, uint32_t chart),
                          SfValueGetter getter, SfValueSetter setter);

}  // namespace sfun
