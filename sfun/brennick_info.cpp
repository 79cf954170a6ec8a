// What Brennick_sfun answers to MATLAB's commands: its nine charts' rows and the machine.
#include "brennick_info.hpp"

#include "brennick_tables.hpp"

namespace {

using brennick::info::kChart;

constexpr sfun::ChartInfo Brennick_chart_info[] = {
    SFUN_CHART_INFO_ROW(Brennick, 1, kChart[0]), SFUN_CHART_INFO_ROW(Brennick, 2, kChart[1]),
    SFUN_CHART_INFO_ROW(Brennick, 3, kChart[2]), SFUN_CHART_INFO_ROW(Brennick, 4, kChart[3]),
    SFUN_CHART_INFO_ROW(Brennick, 5, kChart[4]), SFUN_CHART_INFO_ROW(Brennick, 6, kChart[5]),
    SFUN_CHART_INFO_ROW(Brennick, 7, kChart[6]), SFUN_CHART_INFO_ROW(Brennick, 8, kChart[7]),
    SFUN_CHART_INFO_ROW(Brennick, 9, kChart[8]),
};

// One row for each chart of the model.
static_assert(sfun::agrees_with(Brennick_chart_info, Brennick_chart_tables));

}  // namespace

SFUN_STAMP_CHART_INFOS(Brennick, 1, 2, 3, 4, 5, 6, 7, 8, 9)

SFUN_DEFINE_MACHINE_INFO(Brennick, Brennick_chart_info, brennick::info::kDefaultChecksum,
                         brennick::info::kMachineChecksum, brennick::info::kMakefileChecksum,
                         brennick::info::kTargetChecksum)
