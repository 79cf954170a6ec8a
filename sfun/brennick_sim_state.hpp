// The sim-state cells of the nine Brennick charts: the outputs in the ASCII order of their
// names with their ports, the activity flag and the encoded varInfo the host decodes.
#pragma once

#include <array>

#include "sfun/sim_state.hpp"

namespace brennick {

using sfun::SimStateCell;

// Fixes the order in which each chart's outputs stand in its sim state and ties every output to
// the port that carries it. The cell lists hold name and port; the table below joins each list
// with the chart number, the name of the activity flag and a text that describes the same entries
// to the host. Names and their order match between list and text, so a change to one needs the
// same change in the other.
inline constexpr SimStateCell kC1Cells[] = {{"P", 1}, {"Tm", 2}, {"h2", 3}, {"qmff", 4}};
inline constexpr SimStateCell kC2Cells[] = {{"v", 1}};
// ASCII order puts capitals before lower case, so h3 comes last although it is port 2, and Pcond
// on port 4 comes second. Position in the list therefore says nothing about the port.
inline constexpr SimStateCell kC3Cells[] = {{"HP", 1}, {"Pcond", 4}, {"Tse", 3}, {"h3", 2}};
inline constexpr SimStateCell kC4Cells[] = {{"T", 1}};
inline constexpr SimStateCell kC5Cells[] = {{"H", 1}};
inline constexpr SimStateCell kC6Cells[] = {{"Pevapo", 1}, {"h1", 2}};
inline constexpr SimStateCell kC7Cells[] = {{"T1", 1}, {"v1", 2}};
// The order is the reverse of the ports here: N is port 2 but sorts before P, which is port 1.
inline constexpr SimStateCell kC8Cells[] = {{"N", 2}, {"P", 1}};
inline constexpr SimStateCell kC9Cells[] = {{"BP", 1}};

}  // namespace brennick

// Entries stand in chart order, 1 to 9. In each text the struct array's length is the number of
// cells plus one, because the activity flag follows the outputs as the last element: chart 1 has
// four cells and 1x5, chart 2 has one cell and 1x2.
inline constexpr std::array<sfun::SimStateTable, 9> Brennick_sim_state_tables{{
    sfun::sim_state(1, brennick::kC1Cells, "is_active_c1_Brennick",
                    "100 S1x5'type','srcId','name','auxInfo'{{M[1],M[5],T\"P\",},{M[1],M[11],T\"Tm\",},{M[1],M[12],T\"h2\",},{M[1],M[13],T\"qmff\",},{M[8],M[0],T\"is_active_c1_Brennick\",}}"),
    sfun::sim_state(2, brennick::kC2Cells, "is_active_c2_Brennick",
                    "100 S1x2'type','srcId','name','auxInfo'{{M[1],M[5],T\"v\",},{M[8],M[0],T\"is_active_c2_Brennick\",}}"),
    sfun::sim_state(3, brennick::kC3Cells, "is_active_c3_Brennick",
                    "100 S1x5'type','srcId','name','auxInfo'{{M[1],M[5],T\"HP\",},{M[1],M[14],T\"Pcond\",},{M[1],M[13],T\"Tse\",},{M[1],M[11],T\"h3\",},{M[8],M[0],T\"is_active_c3_Brennick\",}}"),
    sfun::sim_state(4, brennick::kC4Cells, "is_active_c4_Brennick",
                    "100 S1x2'type','srcId','name','auxInfo'{{M[1],M[6],T\"T\",},{M[8],M[0],T\"is_active_c4_Brennick\",}}"),
    sfun::sim_state(5, brennick::kC5Cells, "is_active_c5_Brennick",
                    "100 S1x2'type','srcId','name','auxInfo'{{M[1],M[7],T\"H\",},{M[8],M[0],T\"is_active_c5_Brennick\",}}"),
    sfun::sim_state(6, brennick::kC6Cells, "is_active_c6_Brennick",
                    "100 S1x3'type','srcId','name','auxInfo'{{M[1],M[5],T\"Pevapo\",},{M[1],M[9],T\"h1\",},{M[8],M[0],T\"is_active_c6_Brennick\",}}"),
    sfun::sim_state(7, brennick::kC7Cells, "is_active_c7_Brennick",
                    "100 S1x3'type','srcId','name','auxInfo'{{M[1],M[7],T\"T1\",},{M[1],M[11],T\"v1\",},{M[8],M[0],T\"is_active_c7_Brennick\",}}"),
    sfun::sim_state(8, brennick::kC8Cells, "is_active_c8_Brennick",
                    "100 S1x3'type','srcId','name','auxInfo'{{M[1],M[6],T\"N\",},{M[1],M[5],T\"P\",},{M[8],M[0],T\"is_active_c8_Brennick\",}}"),
    sfun::sim_state(9, brennick::kC9Cells, "is_active_c9_Brennick",
                    "100 S1x2'type','srcId','name','auxInfo'{{M[1],M[5],T\"BP\",},{M[8],M[0],T\"is_active_c9_Brennick\",}}"),
}};
