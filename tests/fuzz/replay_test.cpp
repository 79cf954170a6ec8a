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

// One row of the replay table. Rows are brace-initialised by position, so the order of the fields
// must stay as the table writes it: file, target, outcome.
struct Reproducer {
    // Joined to HP_REPRODUCERS_DIR to open the input, and also used as the label on a failure.
    const char* file;  // under tests/fuzz/reproducers
    // The bytes mean something only to the target they are paired with, since each target words
    // its own answer.
    Target target;
    // Compared whole, not as a prefix, so it must not hold anything that varies between runs. A
    // path is such a thing: hp_fuzz_parameter_file puts FILE in place of the path it wrote the
    // input to before it returns.
    const char* outcome;
};

// The texts are the exact answers of the targets, so rewording a message in a loader means
// changing its rows here too. For the first row the target joins "refused: " to the loader's
// error, with the path inside the quotes turned into FILE.
const std::vector<Reproducer> kReproducers = {
    {"parameter_file_01.mat", hp_fuzz_parameter_file, "refused: 'FILE': cut short: an array claims 2168 bytes where 55 remain"},
    {"parameter_file_02.mat", hp_fuzz_parameter_file, "refused: 'FILE': cut short: an array claims 2168 bytes where 164 remain"},
    {"parameter_file_03.mat", hp_fuzz_parameter_file, "refused: 'FILE': cut short: an array claims 2168 bytes where 156 remain"},
    {"parameter_file_04.mat", hp_fuzz_parameter_file, "refused: 'FILE': cut short: an array claims 2168 bytes where 75 remain"},
    {"parameter_file_05.mat", hp_fuzz_parameter_file, "refused: 'FILE': cut short: an array claims 2168 bytes where 223 remain"},
    {"parameter_file_06.mat", hp_fuzz_parameter_file, "refused: 'FILE': cut short: an array claims 2168 bytes where 1077 remain"},
    {"parameter_file_07.mat", hp_fuzz_parameter_file, "refused: 'FILE': cut short: an array claims 2168 bytes where 42 remain"},
    {"parameter_file_08.mat", hp_fuzz_parameter_file, "refused: 'FILE': cut short: an array claims 2168 bytes where 1115 remain"},
    {"parameter_file_09.mat", hp_fuzz_parameter_file, "refused: 'FILE': not a MAT-file"},
    {"solver_options_01.mat", hp_fuzz_solver_options, "refused: 'FILE': cut short: an array claims 2200 bytes where 69 remain"},
    {"solver_options_02.mat", hp_fuzz_solver_options, "refused: 'FILE': cut short: an array claims 2200 bytes where 114 remain"},
    {"solver_options_03.mat", hp_fuzz_solver_options, "refused: 'FILE': too large to read: in 'slvrOpts.AbsTol', an array of more than 268435456 elements, the most one array may have here"},
    {"solver_options_04.mat", hp_fuzz_solver_options, "refused: 'FILE': cut short: an array claims 376 bytes where 298 remain"},
    {"solver_options_05.mat", hp_fuzz_solver_options, "refused: 'FILE': cut short: an array claims 2200 bytes where 93 remain"},
    {"solver_options_06.mat", hp_fuzz_solver_options, "refused: 'FILE': cut short: an array claims 2200 bytes where 146 remain"},
    {"solver_options_07.mat", hp_fuzz_solver_options, "refused: 'FILE': cut short: an array claims 2200 bytes where 1264 remain"},
    {"solver_options_08.mat", hp_fuzz_solver_options, "refused: 'FILE': cut short: an array claims 2200 bytes where 93 remain"},
    {"solver_options_09.mat", hp_fuzz_solver_options, "refused: 'FILE': cut short: an array claims 2200 bytes where 233 remain"},
    {"solver_options_10.mat", hp_fuzz_solver_options, "refused: 'FILE': cut short: an array claims 2200 bytes where 1118 remain"},
    {"solver_options_11.mat", hp_fuzz_solver_options, "refused: 'FILE': not a MAT-file"},
    {"sim_state_file_01.mat", hp_fuzz_sim_state_file, "Brennick 2 status 1: sfhost: FILE: cut short: an array claims 616 bytes where 299 remain"},
    {"sim_state_file_02.mat", hp_fuzz_sim_state_file, "Brennick 2 status 1: sfhost: FILE: cut short: an array claims 432 bytes where 41 remain"},
    {"sim_state_file_03.mat", hp_fuzz_sim_state_file, "Brennick 2 status 1: sfhost: FILE: cut short: an array claims 616 bytes where 130 remain"},
    {"sim_state_file_04.mat", hp_fuzz_sim_state_file, "Brennick 2 status 1: sfhost: FILE: cut short: an array claims 616 bytes where 185 remain"},
    {"sim_state_file_05.mat", hp_fuzz_sim_state_file, "Brennick 2 status 1: sfhost: FILE: cut short: an array claims 616 bytes where 285 remain"},
    {"sim_state_file_06.mat", hp_fuzz_sim_state_file, "Brennick 2 status 1: sfhost: FILE: cut short: an array claims 616 bytes where 484 remain"},
    {"sim_state_file_07.mat", hp_fuzz_sim_state_file, "Brennick 2 status 1: sfhost: FILE: not a MAT-file"},
};

TEST(FuzzReproducers, EachGivesItsOutcome) {
    // With an empty table the loop would check nothing and the test would still pass; the skip
    // makes that visible and returns at once.
    if (kReproducers.empty()) GTEST_SKIP() << "no reproducers yet";
    for (const Reproducer& r : kReproducers) {
        // Lasts until the end of this pass of the loop, so a failure below names the input it came
        // from.
        SCOPED_TRACE(r.file);
        std::ifstream in(std::string(HP_REPRODUCERS_DIR) + "/" + r.file, std::ios::binary);
        // Without this check a missing file would be read as an empty input and show up as a
        // puzzling wrong outcome. A failure here returns from the test, so the later rows are not
        // run.
        ASSERT_TRUE(in) << "missing reproducer";
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The target returns a std::string, so the characters are compared and not the pointers. A
        // mismatch is recorded and the loop goes on to the next row.
        EXPECT_EQ(r.target(bytes.data(), bytes.size()), r.outcome);
    }
}

}  // namespace
