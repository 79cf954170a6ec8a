// The inputs on which a fuzz target once found a fault, run again through the same target:
// each must now give the outcome written beside it (and, as every fuzz input, leave no MATLAB
// array alive and pass the sanitizers of the sanitizer builds).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "support.hpp"

namespace {

using Target = std::string (*)(const uint8_t*, std::size_t);

struct Reproducer {
    const char* file;  // under tests/fuzz/reproducers
    Target target;
    const char* outcome;
};

const std::vector<Reproducer> kReproducers = {
};

TEST(FuzzReproducers, EachGivesItsOutcome) {
    if (kReproducers.empty()) GTEST_SKIP() << "no reproducers yet";
    for (const Reproducer& r : kReproducers) {
        SCOPED_TRACE(r.file);
        std::ifstream in(std::string(HP_REPRODUCERS_DIR) + "/" + r.file, std::ios::binary);
        ASSERT_TRUE(in) << "missing reproducer";
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(r.target(bytes.data(), bytes.size()), r.outcome);
    }
}

}  // namespace
