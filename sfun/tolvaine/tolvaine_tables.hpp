// The nine charts of the Tolvaine model (heat pump without storage tank) as constant tables.
//
// Chart file numbers 1 to 7, 9 and 10: there is no chart 8, and the motor block is chart 10.
// The debugger object number of a chart is its position among the nine in chart-number order
// (chart 9 reports 7, chart 10 reports 8). Ports and data are Brennick's throughout; charts 1,
// 3 and 5, whose blocks differ from Brennick's, carry build identities of their own, the
// others those of their Brennick twin (chart 10 those of Brennick chart 8).
#pragma once

#include "brennick_tables.hpp"
#include "sfun/machine_glue.hpp"
#include "sfun/tables.hpp"

SFUN_DECLARE_MODEL(Tolvaine)

namespace tolvaine {

// The Brennick chart that a Tolvaine chart is (same ports, data and block or its variant).
constexpr int brennick_twin(int chart) { return chart == 10 ? 8 : chart; }

constexpr const sfun::ChartTable& twin(int chart) {
  return sfun::chart_of(Brennick_chart_tables, brennick_twin(chart));
}

}  // namespace tolvaine

inline constexpr sfun::ChartTables<9> Tolvaine_chart_tables{{
    sfun::with_identity(tolvaine::twin(1), "quBhrOWrEh4lJP0UR9UEJq", 8960989u, 2560694702u, 1191564017u, 1796703946u),
    tolvaine::twin(2),
    sfun::with_identity(tolvaine::twin(3), "ZFrNpXJiMyAw3wesvK8rct", 2567826127u, 1653215393u, 3325508834u, 1650451466u),
    tolvaine::twin(4),
    sfun::with_identity(tolvaine::twin(5), "1nKjfYobEzpM4H33NsGXh5", 1556026905u, 2262106824u, 891450996u, 2653137858u),
    tolvaine::twin(6),
    tolvaine::twin(7),
    sfun::renumbered(tolvaine::twin(9), 9, 7),
    sfun::renumbered(tolvaine::twin(10), 10, 8),
}};
