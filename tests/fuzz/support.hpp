// What every fuzz target shares: the input written to a file of this process, the check that
// an input left no MATLAB array or mx memory alive, and the plug-in and model folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/model.h"

namespace hpfuzz {

// A folder of this process for the inputs handed over as files: $HP_FUZZ_TMP/<pid>, else
// /dev/shm/hp-fuzz-<pid> (or the system's temporary folder); removed when the process ends.
const std::filesystem::path& work_dir();

// Writes the bytes to work_dir()/name (replacing it) and returns the path.
std::filesystem::path write_input(const std::string& name, const uint8_t* data, std::size_t size);

// The text with every occurrence of `what` replaced by `with` (file paths out of outcomes).
std::string replace_all(std::string text, std::string_view what, std::string_view with);

// The built plug-ins and the model descriptions beside them.
simhost::Paths host_paths();

// Ends the process with the message (a fault the fuzzer reports as a crash).
[[noreturn]] void fault(const std::string& what);

// Counts the live MATLAB arrays and mx allocations when made; check() is a fault when the
// counts have changed since.
class LiveArrayCheck {
public:
    LiveArrayCheck();
    void check(const char* where) const;

private:
    std::size_t arrays_, allocations_;
};

}  // namespace hpfuzz

// The fuzz targets: each runs one input and returns its outcome as a short text (the
// reproducer table compares it); a fault ends the process.
std::string hp_fuzz_parameter_file(const uint8_t* data, std::size_t size);
std::string hp_fuzz_solver_options(const uint8_t* data, std::size_t size);
std::string hp_fuzz_sim_state_file(const uint8_t* data, std::size_t size);
std::string hp_fuzz_commands(const uint8_t* data, std::size_t size);
std::string hp_fuzz_model_description(const uint8_t* data, std::size_t size);

namespace hpfuzz {

// Inputs with which the block of this chart file number and input count evaluates (the
// refrigerant blocks of every model); ones for a block not in the table.
std::vector<double> sample_inputs(int chart, std::size_t count);

// The three models with plug-ins.
inline constexpr const char* kModels[] = {"Brennick", "Tolvaine", "Quessark"};

}  // namespace hpfuzz
