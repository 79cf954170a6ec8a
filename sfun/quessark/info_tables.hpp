// The build identities of Quessark_sfun's charts and machine. Charts 1, 3, 5 and 8 (changed blocks; 3
// and 8 with changed ports) have identities of their own; charts 2, 4, 6, 7 and 9 carry
// Brennick's.
#pragma once

#include "brennick_info.hpp"

namespace quessark::info {

using brennick::info::identity;

// Chart 3 lists its library functions in the order of Brennick chart 8's list.
inline constexpr sfun::ChartIdentity kChart1 =
    identity(424033209u, 465744849u, 846828342u, 54164551u, "DBn78YDFANdaMAV6MxHYJe", brennick::info::kRows1);
inline constexpr sfun::ChartIdentity kChart3 =
    identity(3535072344u, 3885084106u, 3870284381u, 2754612477u, "p9ZqPSZqI2owTTRPbVOhnZ", brennick::info::kRows8);
inline constexpr sfun::ChartIdentity kChart5 =
    identity(1066568370u, 3180950534u, 2687478982u, 1346314918u, "ckCQ5t0ApgSM9Vcw4J3XMO", brennick::info::kRows5);
inline constexpr sfun::ChartIdentity kChart8 =
    identity(1995259193u, 3346347464u, 187482887u, 3046103006u, "GlSB4rAOFrK36oxQBoNmLM", brennick::info::kRows8);

inline constexpr sfun::Checksum kDefaultChecksum = {1062110429u, 2720774228u, 3212581184u, 1853718761u};
inline constexpr sfun::Checksum kMachineChecksum = {2589081743u, 749590324u, 3917340007u, 3099249948u};

}  // namespace quessark::info

// The charts' entries (cN_<Model>_get_check_sum gives the sim state its chartChecksum).
SFUN_DECLARE_CHART_INFOS(Quessark, 1, 2, 3, 4, 5, 6, 7, 8, 9)
