// The build identities of the nine Brennick charts and of the Brennick machine: chart check
// sums, autoinheritance check-sum texts, resolved-functions lists, and the default, machine,
// makefile and target check sums. The Tolvaine and Quessark builds carry some of them too.
#pragma once

#include <cstdint>

#include "sfun/chart_info.hpp"

namespace brennick::info {

// Resolved-functions lists, rows of sfun::kResolvedFunctionRows in answer order.
inline constexpr uint8_t kRows1[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
inline constexpr uint8_t kRows2[] = {2, 3, 4, 1, 12, 13};
inline constexpr uint8_t kRows3[] = {5, 6, 7, 8, 9, 10, 1, 2, 3, 4};
inline constexpr uint8_t kRows4[] = {2, 3, 4, 1, 5, 6, 7, 8, 9, 10, 11, 12, 13};
inline constexpr uint8_t kRows5[] = {2, 3, 4, 1, 14, 15, 16, 17, 18, 19, 20, 21, 12, 13};
inline constexpr uint8_t kRows6[] = {1};
inline constexpr uint8_t kRows7[] = {2, 3, 4, 1, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
inline constexpr uint8_t kRows8[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
inline constexpr uint8_t kRows9[] = {2, 3, 4, 1, 5, 6, 7, 8, 9, 10, 11, 12, 13};

template <std::size_t R>
constexpr sfun::ChartIdentity identity(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, const char* text,
                                       const uint8_t (&rows)[R]) {
  return sfun::ChartIdentity{{w1, w2, w3, w4}, text, rows, static_cast<int>(R)};
}

// Chart N at index N - 1.
inline constexpr sfun::ChartIdentity kChart[9] = {
    identity(3267752658u, 1372530513u, 3268057925u, 517797438u, "OCZxosIt5xJCBV3tabLy5q", kRows1),
    identity(3221614379u, 61495045u, 3170326555u, 816615696u, "dHWFHhQwZRx4y4Rgasp68Y", kRows2),
    identity(655492375u, 3355096754u, 754659826u, 3781924597u, "Q3yeCzarCkwMimRJ7u9Upw", kRows3),
    identity(4026593735u, 1601163022u, 1704198460u, 2443434181u, "AnEEISVQvnQcmy284x8vYd", kRows4),
    identity(3315108145u, 286782269u, 1990968349u, 1398260149u, "tfch5QAQcMLFZmN2DikyUT", kRows5),
    identity(3177032214u, 1987007805u, 3669357267u, 341487796u, "ZciZpBAr2OIRdfcDMr7OgB", kRows6),
    identity(793452388u, 3203142398u, 908397069u, 2723128179u, "Ivm7P4wAVBasunu2kkdFT8", kRows7),
    identity(2306270410u, 622717435u, 2185465763u, 1471479085u, "d6ilnbg7Jl5X1HJJgOmFYi", kRows8),
    identity(754248743u, 387718037u, 940442017u, 519557055u, "q028OqS5sc2j8mLZCPf0X", kRows9),
};

inline constexpr sfun::Checksum kDefaultChecksum = {974870038u, 1876196097u, 2067769677u, 3209896672u};
inline constexpr sfun::Checksum kMachineChecksum = {3808469040u, 1953725317u, 3243190387u, 561824248u};
inline constexpr sfun::Checksum kMakefileChecksum = {3127370046u, 2161917547u, 164790481u, 3116921441u};
inline constexpr sfun::Checksum kTargetChecksum = {1421972820u, 2436204660u, 2600587519u, 2680662743u};

}  // namespace brennick::info

// The charts' entries (cN_Brennick_get_check_sum gives the sim state its chartChecksum):
// cN_Brennick_get_check_sum(slot) writes chart N's words into the 1 x 4 double held in *slot.
SFUN_DECLARE_CHART_INFOS(Brennick, 1, 2, 3, 4, 5, 6, 7, 8, 9)
