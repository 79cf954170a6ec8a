// The nine charts of Brennick_sfun, stamped from the one chart glue over their tables.
#include "brennick_debug.hpp"
#include "brennick_sim_state.hpp"
#include "brennick_tables.hpp"
#include "hp/blocks/brennick.hpp"
#include "sfun/chart_glue.hpp"

// Ties each chart number to the Chart class of the same number, so the two numbers on a line must
// change together. Chart 6 alone is stamped with the frame-in-gateway macro and must keep it if
// these lines are rearranged.
SFUN_STAMP_CHART(Brennick, 1, hp::blocks::brennick::Chart<1>)
SFUN_STAMP_CHART(Brennick, 2, hp::blocks::brennick::Chart<2>)
SFUN_STAMP_CHART(Brennick, 3, hp::blocks::brennick::Chart<3>)
SFUN_STAMP_CHART(Brennick, 4, hp::blocks::brennick::Chart<4>)
SFUN_STAMP_CHART(Brennick, 5, hp::blocks::brennick::Chart<5>)
SFUN_STAMP_CHART_FRAME_IN_GATEWAY(Brennick, 6, hp::blocks::brennick::Chart<6>)
SFUN_STAMP_CHART(Brennick, 7, hp::blocks::brennick::Chart<7>)
SFUN_STAMP_CHART(Brennick, 8, hp::blocks::brennick::Chart<8>)
SFUN_STAMP_CHART(Brennick, 9, hp::blocks::brennick::Chart<9>)
