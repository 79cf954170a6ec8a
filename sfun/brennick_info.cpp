// What Brennick_sfun answers to MATLAB's commands: its nine charts' rows and the machine.
#include "brennick_info.hpp"

#include "brennick_tables.hpp"

namespace {

using brennick::info::kChart;

constexpr sfun::ChartInfo Brennick_chart_info[] = {
    SFUN_CHART_INFO_ROW(Brennick, 1, 7, 4, kChart[0]), SFUN_CHART_INFO_ROW(Brennick, 2, 2, 1, kChart[1]),
    SFUN_CHART_INFO_ROW(Brennick, 3, 5, 4, kChart[2]), SFUN_CHART_INFO_ROW(Brennick, 4, 1, 1, kChart[3]),
    SFUN_CHART_INFO_ROW(Brennick, 5, 3, 1, kChart[4]), SFUN_CHART_INFO_ROW(Brennick, 6, 4, 2, kChart[5]),
    SFUN_CHART_INFO_ROW(Brennick, 7, 5, 2, kChart[6]), SFUN_CHART_INFO_ROW(Brennick, 8, 1, 2, kChart[7]),
    SFUN_CHART_INFO_ROW(Brennick, 9, 1, 1, kChart[8]),
};

// The port counts told to MATLAB are those the charts are built for.
static_assert(sfun::agrees_with(Brennick_chart_info, Brennick_chart_tables));

}  // namespace

SFUN_STAMP_CHART_INFO(Brennick, 1, Brennick_chart_info)
SFUN_STAMP_CHART_INFO(Brennick, 2, Brennick_chart_info)
SFUN_STAMP_CHART_INFO(Brennick, 3, Brennick_chart_info)
SFUN_STAMP_CHART_INFO(Brennick, 4, Brennick_chart_info)
SFUN_STAMP_CHART_INFO(Brennick, 5, Brennick_chart_info)
SFUN_STAMP_CHART_INFO(Brennick, 6, Brennick_chart_info)
SFUN_STAMP_CHART_INFO(Brennick, 7, Brennick_chart_info)
SFUN_STAMP_CHART_INFO(Brennick, 8, Brennick_chart_info)
SFUN_STAMP_CHART_INFO(Brennick, 9, Brennick_chart_info)

SFUN_DEFINE_MACHINE_INFO(Brennick, Brennick_chart_info, brennick::info::kDefaultChecksum,
                         brennick::info::kMachineChecksum, brennick::info::kMakefileChecksum,
                         brennick::info::kTargetChecksum)
