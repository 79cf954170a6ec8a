// What Quessark_sfun answers to MATLAB's commands. Charts 1, 3, 5 and 8 (changed blocks; 3
// and 8 with changed ports) have identities of their own; charts 2, 4, 6, 7 and 9 carry
// Brennick's.
#include "info_tables.hpp"
#include "quessark_tables.hpp"

namespace {

using brennick::info::kChart;

constexpr sfun::ChartInfo Quessark_chart_info[] = {
    SFUN_CHART_INFO_ROW(Quessark, 1, quessark::info::kChart1), SFUN_CHART_INFO_ROW(Quessark, 2, kChart[1]),
    SFUN_CHART_INFO_ROW(Quessark, 3, quessark::info::kChart3), SFUN_CHART_INFO_ROW(Quessark, 4, kChart[3]),
    SFUN_CHART_INFO_ROW(Quessark, 5, quessark::info::kChart5), SFUN_CHART_INFO_ROW(Quessark, 6, kChart[5]),
    SFUN_CHART_INFO_ROW(Quessark, 7, kChart[6]),               SFUN_CHART_INFO_ROW(Quessark, 8, quessark::info::kChart8),
    SFUN_CHART_INFO_ROW(Quessark, 9, kChart[8]),
};

// One row for each chart of the model.
static_assert(sfun::agrees_with(Quessark_chart_info, Quessark_chart_tables));

}  // namespace

SFUN_STAMP_CHART_INFOS(Quessark, 1, 2, 3, 4, 5, 6, 7, 8, 9)

SFUN_DEFINE_MACHINE_INFO(Quessark, Quessark_chart_info, quessark::info::kDefaultChecksum,
                         quessark::info::kMachineChecksum, brennick::info::kMakefileChecksum,
                         brennick::info::kTargetChecksum)
