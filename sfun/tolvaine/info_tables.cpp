// What Tolvaine_sfun answers to MATLAB's commands. Charts 1, 3 and 5 (changed blocks) have
// identities of their own; charts 2, 4, 6, 7 and 9 carry Brennick's, and chart 10 (the motor
// block under another number) Brennick chart 8's. There is no chart 8.
#include "info_tables.hpp"
#include "tolvaine_tables.hpp"

namespace {

using brennick::info::kChart;

constexpr sfun::ChartInfo Tolvaine_chart_info[] = {
    SFUN_CHART_INFO_ROW(Tolvaine, 1, tolvaine::info::kChart1), SFUN_CHART_INFO_ROW(Tolvaine, 2, kChart[1]),
    SFUN_CHART_INFO_ROW(Tolvaine, 3, tolvaine::info::kChart3), SFUN_CHART_INFO_ROW(Tolvaine, 4, kChart[3]),
    SFUN_CHART_INFO_ROW(Tolvaine, 5, tolvaine::info::kChart5), SFUN_CHART_INFO_ROW(Tolvaine, 6, kChart[5]),
    SFUN_CHART_INFO_ROW(Tolvaine, 7, kChart[6]),               SFUN_CHART_INFO_ROW(Tolvaine, 9, kChart[8]),
    SFUN_CHART_INFO_ROW(Tolvaine, 10, kChart[7]),
};

// One row for each chart of the model.
static_assert(sfun::agrees_with(Tolvaine_chart_info, Tolvaine_chart_tables));

}  // namespace

SFUN_STAMP_CHART_INFOS(Tolvaine, 1, 2, 3, 4, 5, 6, 7, 9, 10)

SFUN_DEFINE_MACHINE_INFO(Tolvaine, Tolvaine_chart_info, tolvaine::info::kDefaultChecksum,
                         tolvaine::info::kMachineChecksum, tolvaine::info::kMakefileChecksum,
                         brennick::info::kTargetChecksum)
