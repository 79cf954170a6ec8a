// The nine charts of the Brennick model as constant tables: ports, data in debugger order and
// the build's identities of each chart.
#pragma once

#include <array>

#include "sfun/machine_glue.hpp"
#include "sfun/tables.hpp"

// Describes the charts purely as compile-time data, which the shared chart glue reads in place of
// code written per chart. Each data list gives a chart's ports by name, direction and port number,
// and a small helper packs it with the port counts, the specialization text and four identity
// words. The glue picks an entry by chart number, fetches that many ports for a step and stops the
// build when the counts disagree with the block body.
SFUN_DECLARE_MODEL(Brennick)

namespace brennick {

using sfun::Datum;
// Input ports count from 0, as the glue's port fetch does.
inline constexpr uint8_t in = sfun::kInputDatum;
// Output ports count from 1, so a chart's first output is port 1, not 0.
inline constexpr uint8_t out = sfun::kOutputDatum;

// Inputs and outputs are mixed because the position is the debugger's order; the port number is
// counted separately for each direction. Here inputs run 0 to 6 and outputs 1 to 4, eleven data in
// all.
inline constexpr Datum kC1Data[] = {{"N", in, 0},  {"P", out, 1},  {"Tee", in, 1},  {"BP", in, 2},
                                    {"h1", in, 3}, {"v1", in, 4},  {"Tm", out, 2},  {"h2", out, 3},
                                    {"qmff", out, 4}, {"cyl", in, 5}, {"Vpmh", in, 6}};
inline constexpr Datum kC2Data[] = {{"T", in, 0}, {"v", out, 1}, {"P", in, 1}};
inline constexpr Datum kC3Data[] = {{"Tee", in, 0},  {"HP", out, 1},  {"h2", in, 1},
                                    {"qmff", in, 2}, {"qveau", in, 3}, {"h3", out, 2},
                                    {"Tse", out, 3}, {"Pcond", out, 4}, {"eff", in, 4}};
inline constexpr Datum kC4Data[] = {{"T", out, 1}, {"P", in, 0}};
inline constexpr Datum kC5Data[] = {{"T", in, 0}, {"P", in, 1}, {"v", in, 2}, {"H", out, 1}};
inline constexpr Datum kC6Data[] = {{"qmff", in, 0}, {"Pevapo", out, 1}, {"hmax", in, 1},
                                    {"h3", in, 2},   {"eff", in, 3},     {"h1", out, 2}};
inline constexpr Datum kC7Data[] = {{"P", in, 0},     {"h", in, 1},  {"T1", out, 1}, {"v", in, 2},
                                    {"T1max", in, 3}, {"T3", in, 4}, {"v1", out, 2}};
inline constexpr Datum kC8Data[] = {{"Tm", in, 0}, {"P", out, 1}, {"N", out, 2}};
inline constexpr Datum kC9Data[] = {{"T", in, 0}, {"BP", out, 1}};

// The list's length is deduced from the array, while the port counts are typed by hand; the glue's
// static assertion that data equal inputs plus outputs catches a mismatch, as with chart 3, where
// 5 + 4 = 9.
template <std::size_t D>
constexpr sfun::ChartTable chart(int number, int inputs, int outputs, const Datum (&data)[D], const char* spec,
                                 uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
  // The fourth field, the event object, is the chart number less one, so chart 3 gets 2. Stamping
  // a chart asserts that it equals the number in the block's own entry.
  return sfun::ChartTable{number, inputs, outputs, number - 1, static_cast<int>(D), data, spec, {w1, w2, w3, w4}};
}

}  // namespace brennick

// Chart N at index N - 1.
inline constexpr std::array<sfun::ChartTable, 9> Brennick_chart_tables{{
    brennick::chart(1, 7, 4, brennick::kC1Data, "dReRCJeo8piVd7mqPQGHX", 933822593u, 2645009509u, 460519924u, 640341426u),
    brennick::chart(2, 2, 1, brennick::kC2Data, "GBbO4zGrlQ2elBlQLA9HQj", 2266533324u, 2978302615u, 977362636u, 2472363209u),
    brennick::chart(3, 5, 4, brennick::kC3Data, "UoaKctQTkePoZZuZUOjMQ", 3463828739u, 4260062528u, 1273001181u, 620262057u),
    brennick::chart(4, 1, 1, brennick::kC4Data, "gf5F5C1VqZxrO0slT0NVt3", 3001091697u, 1660117499u, 3799637082u, 1795364167u),
    brennick::chart(5, 3, 1, brennick::kC5Data, "IKEMZlR3lByJOJgdeQPAre", 3382635751u, 2559358592u, 2308391606u, 3831883618u),
    brennick::chart(6, 4, 2, brennick::kC6Data, "OeJKCUnUBijUcqeSS53o2d", 3155860822u, 2054636145u, 1029304230u, 1335214171u),
    brennick::chart(7, 5, 2, brennick::kC7Data, "Qxr6hGOYla2YL2HTO3lhqM", 2522148710u, 2463523011u, 3593035317u, 2878761679u),
    brennick::chart(8, 1, 2, brennick::kC8Data, "hV2kmdfBygeKewndiK6OmQ", 1165511409u, 896148567u, 3565912340u, 846920298u),
    brennick::chart(9, 1, 1, brennick::kC9Data, "yBPZGxUapHnyGGC7Xx02Yr", 3982598967u, 3659923191u, 1844513722u, 3799600433u),
}};
