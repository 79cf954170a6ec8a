// The sim-state cells of the nine Quessark charts: Brennick's cells with Quessark's activity
// flags and encoded varInfo texts, except chart 3, whose condenser has no Tse and gives Pcond
// at output 3.
#pragma once

#include <array>

#include "brennick_sim_state.hpp"

namespace quessark {

// Supplies the chart data from which the shared sim-state code builds its arrays: the output
// behind each cell, the activity flag's name and the encoded description of the cells. For chart 3
// the cells and the text list HP, Pcond and h3 in the same order, and that order must be kept,
// because values are stored by position. It follows character codes, capitals first, so Pcond at
// port 3 comes before h3 at port 2.
inline constexpr sfun::SimStateCell kC3Cells[] = {{"HP", 1}, {"Pcond", 3}, {"h3", 2}};

}  // namespace quessark

// Chart N is element N - 1. The size in each text counts the activity flag as well as the outputs:
// chart 3 has three output cells and says S1x4, with the flag described last, just as
// raw_sim_state stores it in the last cell. Adding an output means changing the cell list, the
// size and the text together.
inline constexpr std::array<sfun::SimStateTable, 9> Quessark_sim_state_tables{{
    sfun::sim_state(1, brennick::kC1Cells, "is_active_c1_Quessark",
                    "100 S1x5'type','srcId','name','auxInfo'{{M[1],M[5],T\"P\",},{M[1],M[11],T\"Tm\",},{M[1],M[12],T\"h2\",},{M[1],M[13],T\"qmff\",},{M[8],M[0],T\"is_active_c1_Quessark\",}}"),
    sfun::sim_state(2, brennick::kC2Cells, "is_active_c2_Quessark",
                    "100 S1x2'type','srcId','name','auxInfo'{{M[1],M[5],T\"v\",},{M[8],M[0],T\"is_active_c2_Quessark\",}}"),
    sfun::sim_state(3, quessark::kC3Cells, "is_active_c3_Quessark",
                    "100 S1x4'type','srcId','name','auxInfo'{{M[1],M[5],T\"HP\",},{M[1],M[14],T\"Pcond\",},{M[1],M[11],T\"h3\",},{M[8],M[0],T\"is_active_c3_Quessark\",}}"),
    sfun::sim_state(4, brennick::kC4Cells, "is_active_c4_Quessark",
                    "100 S1x2'type','srcId','name','auxInfo'{{M[1],M[6],T\"T\",},{M[8],M[0],T\"is_active_c4_Quessark\",}}"),
    sfun::sim_state(5, brennick::kC5Cells, "is_active_c5_Quessark",
                    "100 S1x2'type','srcId','name','auxInfo'{{M[1],M[7],T\"H\",},{M[8],M[0],T\"is_active_c5_Quessark\",}}"),
    sfun::sim_state(6, brennick::kC6Cells, "is_active_c6_Quessark",
                    "100 S1x3'type','srcId','name','auxInfo'{{M[1],M[5],T\"Pevapo\",},{M[1],M[9],T\"h1\",},{M[8],M[0],T\"is_active_c6_Quessark\",}}"),
    sfun::sim_state(7, brennick::kC7Cells, "is_active_c7_Quessark",
                    "100 S1x3'type','srcId','name','auxInfo'{{M[1],M[7],T\"T1\",},{M[1],M[11],T\"v1\",},{M[8],M[0],T\"is_active_c7_Quessark\",}}"),
    sfun::sim_state(8, brennick::kC8Cells, "is_active_c8_Quessark",
                    "100 S1x3'type','srcId','name','auxInfo'{{M[1],M[6],T\"N\",},{M[1],M[5],T\"P\",},{M[8],M[0],T\"is_active_c8_Quessark\",}}"),
    sfun::sim_state(9, brennick::kC9Cells, "is_active_c9_Quessark",
                    "100 S1x2'type','srcId','name','auxInfo'{{M[1],M[5],T\"BP\",},{M[8],M[0],T\"is_active_c9_Quessark\",}}"),
}};
