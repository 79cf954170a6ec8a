// The nine charts of Tolvaine_sfun, stamped from the one chart glue over their tables.
#include "debug_tables.hpp"
#include "hp/blocks/variants/tolvaine.hpp"
#include "sfun/chart_glue.hpp"
#include "sim_state_tables.hpp"
#include "tolvaine_tables.hpp"

// Pairs each chart file number of the model with the block body of the same number, skipping 8;
// the numbers must stay the set that SFUN_DEFINE_MACHINE_CHARTS lists for Tolvaine, and chart 6
// alone takes the frame-in-gateway stamp.
SFUN_STAMP_CHART(Tolvaine, 1, hp::blocks::tolvaine::Chart<1>)
SFUN_STAMP_CHART(Tolvaine, 2, hp::blocks::tolvaine::Chart<2>)
SFUN_STAMP_CHART(Tolvaine, 3, hp::blocks::tolvaine::Chart<3>)
SFUN_STAMP_CHART(Tolvaine, 4, hp::blocks::tolvaine::Chart<4>)
SFUN_STAMP_CHART(Tolvaine, 5, hp::blocks::tolvaine::Chart<5>)
SFUN_STAMP_CHART_FRAME_IN_GATEWAY(Tolvaine, 6, hp::blocks::tolvaine::Chart<6>)
SFUN_STAMP_CHART(Tolvaine, 7, hp::blocks::tolvaine::Chart<7>)
SFUN_STAMP_CHART(Tolvaine, 9, hp::blocks::tolvaine::Chart<9>)
SFUN_STAMP_CHART(Tolvaine, 10, hp::blocks::tolvaine::Chart<10>)
