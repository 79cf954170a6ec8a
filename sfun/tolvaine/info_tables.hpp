// The build identities of Tolvaine_sfun's charts and machine. Charts 1, 3 and 5 (changed blocks) have
// identities of their own; charts 2, 4, 6, 7 and 9 carry Brennick's, and chart 10 (the motor
// block under another number) Brennick chart 8's. There is no chart 8.
#pragma once

#include "brennick_info.hpp"

namespace tolvaine::info {

using brennick::info::identity;

// Chart 3 lists its library functions in the order of Brennick chart 8's list.
inline constexpr sfun::ChartIdentity kChart1 =
    identity(741578533u, 2064241390u, 2174175517u, 3070881947u, "DMFcL9Z05PtEH7oVNpEvYc", brennick::info::kRows1);
inline constexpr sfun::ChartIdentity kChart3 =
    identity(140297917u, 1881248066u, 892144351u, 4157442178u, "oYJxDkkacZ5uEG6cRu4PLY", brennick::info::kRows8);
inline constexpr sfun::ChartIdentity kChart5 =
    identity(1184441973u, 976062599u, 4171751359u, 370358286u, "thn9ntnLCqbFjeXCKsD27c", brennick::info::kRows5);

inline constexpr sfun::Checksum kDefaultChecksum = {980525389u, 1925370734u, 2314363175u, 1266809238u};
inline constexpr sfun::Checksum kMachineChecksum = {4172356060u, 3203313602u, 602004054u, 2610472760u};
inline constexpr sfun::Checksum kMakefileChecksum = {3567159954u, 2462725464u, 95644132u, 2125963608u};

}  // namespace tolvaine::info

// The charts' entries (cN_<Model>_get_check_sum gives the sim state its chartChecksum).
SFUN_DECLARE_CHART_INFOS(Tolvaine, 1, 2, 3, 4, 5, 6, 7, 9, 10)
