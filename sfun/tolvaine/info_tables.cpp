// What Tolvaine_sfun answers to MATLAB's commands. Charts 1, 3 and 5 (changed blocks) have
// identities of their own; charts 2, 4, 6, 7 and 9 carry Brennick's, and chart 10 (the motor
// block under another number) Brennick chart 8's. There is no chart 8.
#include "info_tables.hpp"
#include "tolvaine_tables.hpp"

namespace {

using brennick::info::kChart;

constexpr sfun::ChartInfo Tolvaine_chart_info[] = {
    SFUN_CHART_INFO_ROW(Tolvaine, 1, 7, 4, tolvaine::info::kChart1), SFUN_CHART_INFO_ROW(Tolvaine, 2, 2, 1, kChart[1]),
    SFUN_CHART_INFO_ROW(Tolvaine, 3, 5, 4, tolvaine::info::kChart3), SFUN_CHART_INFO_ROW(Tolvaine, 4, 1, 1, kChart[3]),
    SFUN_CHART_INFO_ROW(Tolvaine, 5, 3, 1, tolvaine::info::kChart5), SFUN_CHART_INFO_ROW(Tolvaine, 6, 4, 2, kChart[5]),
    SFUN_CHART_INFO_ROW(Tolvaine, 7, 5, 2, kChart[6]),               SFUN_CHART_INFO_ROW(Tolvaine, 9, 1, 1, kChart[8]),
    SFUN_CHART_INFO_ROW(Tolvaine, 10, 1, 2, kChart[7]),
};

// The port counts told to MATLAB are those the charts are built for.
static_assert(sfun::agrees_with(Tolvaine_chart_info, Tolvaine_chart_tables));

}  // namespace

SFUN_STAMP_CHART_INFO(Tolvaine, 1, Tolvaine_chart_info)
SFUN_STAMP_CHART_INFO(Tolvaine, 2, Tolvaine_chart_info)
SFUN_STAMP_CHART_INFO(Tolvaine, 3, Tolvaine_chart_info)
SFUN_STAMP_CHART_INFO(Tolvaine, 4, Tolvaine_chart_info)
SFUN_STAMP_CHART_INFO(Tolvaine, 5, Tolvaine_chart_info)
SFUN_STAMP_CHART_INFO(Tolvaine, 6, Tolvaine_chart_info)
SFUN_STAMP_CHART_INFO(Tolvaine, 7, Tolvaine_chart_info)
SFUN_STAMP_CHART_INFO(Tolvaine, 9, Tolvaine_chart_info)
SFUN_STAMP_CHART_INFO(Tolvaine, 10, Tolvaine_chart_info)

SFUN_DEFINE_MACHINE_INFO(Tolvaine, Tolvaine_chart_info, tolvaine::info::kDefaultChecksum,
                         tolvaine::info::kMachineChecksum, tolvaine::info::kMakefileChecksum,
                         brennick::info::kTargetChecksum)
