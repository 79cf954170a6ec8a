// The nine charts of the Quessark model (thermodynamic water heater) as constant tables.
//
// Chart file numbers 1 to 9, chart N reporting debugger object number N - 1. Charts 2, 4, 6, 7
// and 9 are Brennick's charts unchanged, build identities included. Charts 1 and 5 keep
// Brennick's ports and data with identities of their own; charts 3 and 8 change their ports:
//   chart 3 (condenser)  inputs Tee, h2, qmff, eff; outputs HP, h3, Pcond (7 data)
//   chart 8 (motor)      inputs Tm, Teau, Tcons; outputs P, N (5 data)
#pragma once

#include "brennick_tables.hpp"
#include "sfun/machine_glue.hpp"
#include "sfun/tables.hpp"

SFUN_DECLARE_MODEL(Quessark)

namespace quessark {

using brennick::Datum;
using brennick::in;
using brennick::out;

// Data in debugger order: Brennick's order without qveau and Tse (chart 3), with Teau and
// Tcons after Tm, P, N (chart 8).
inline constexpr Datum kC3Data[] = {{"Tee", in, 0},  {"HP", out, 1},    {"h2", in, 1}, {"qmff", in, 2},
                                    {"h3", out, 2},  {"Pcond", out, 3}, {"eff", in, 3}};
inline constexpr Datum kC8Data[] = {{"Tm", in, 0}, {"P", out, 1}, {"N", out, 2}, {"Teau", in, 1}, {"Tcons", in, 2}};

constexpr const sfun::ChartTable& brennick(int chart) { return sfun::chart_of(Brennick_chart_tables, chart); }

}  // namespace quessark

inline constexpr sfun::ChartTables<9> Quessark_chart_tables{{
    sfun::with_identity(quessark::brennick(1), "ZE78J4RVnYwLAXypJ6gMH0", 3200014356u, 1270925821u, 1210629641u,
                        2730898323u),
    quessark::brennick(2),
    sfun::make_chart(3, 2, quessark::kC3Data, "Ehy4SbTjq65kn38m7tDdK7", 2173677730u, 2775752063u, 3048448958u,
                     3178531429u),
    quessark::brennick(4),
    sfun::with_identity(quessark::brennick(5), "AXOxmiPThyzHXhnWuuzOqf", 1790879441u, 570900198u, 3003651450u,
                        1997546701u),
    quessark::brennick(6),
    quessark::brennick(7),
    sfun::make_chart(8, 7, quessark::kC8Data, "Omqx8R4j3prztRZNIEAspR", 2026581226u, 2237724700u, 1276894135u,
                     799538210u),
    quessark::brennick(9),
}};
