// The libFuzzer entry of one target (HP_FUZZ_TARGET names its function). With HP_FUZZ_PRINT
// set in the environment every outcome is printed (for looking at what inputs do).
#include <cstdio>
#include <cstdlib>

#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool print = std::getenv("HP_FUZZ_PRINT") != nullptr;
    const std::string outcome = HP_FUZZ_TARGET(data, size);
    if (print) std::fprintf(stderr, "outcome: %s\n", outcome.c_str());
    return 0;
}
