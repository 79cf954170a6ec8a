// The nine charts of Quessark_sfun, stamped from the one chart glue over their tables.
#include "debug_tables.hpp"
#include "hp/blocks/variants/quessark.hpp"
#include "quessark_tables.hpp"
#include "sfun/chart_glue.hpp"
#include "sim_state_tables.hpp"

// Instantiates the glue once for each chart number from 1 to 9, with chart 6 using the
// frame-in-gateway form. The number and the template argument are written separately on each line,
// so they must be changed together.
SFUN_STAMP_CHART(Quessark, 1, hp::blocks::quessark::Chart<1>)
SFUN_STAMP_CHART(Quessark, 2, hp::blocks::quessark::Chart<2>)
SFUN_STAMP_CHART(Quessark, 3, hp::blocks::quessark::Chart<3>)
SFUN_STAMP_CHART(Quessark, 4, hp::blocks::quessark::Chart<4>)
SFUN_STAMP_CHART(Quessark, 5, hp::blocks::quessark::Chart<5>)
SFUN_STAMP_CHART_FRAME_IN_GATEWAY(Quessark, 6, hp::blocks::quessark::Chart<6>)
SFUN_STAMP_CHART(Quessark, 7, hp::blocks::quessark::Chart<7>)
SFUN_STAMP_CHART(Quessark, 8, hp::blocks::quessark::Chart<8>)
SFUN_STAMP_CHART(Quessark, 9, hp::blocks::quessark::Chart<9>)
