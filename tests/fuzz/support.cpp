/*
 * Gives the fuzz targets their scratch files, leak check, fault exit and sample block inputs. The
 * first call of work_dir() makes one folder per process, and write_input() puts each input there
 * under a fixed name, so a later input overwrites the earlier one. Failures in making the folder,
 * writing a file or balancing the array counts all end in fault(), which does not return.
 */
#include "support.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "mathost.h"

namespace hpfuzz {
namespace {

std::filesystem::path make_work_dir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path base;
    if (const char* tmp = std::getenv("HP_FUZZ_TMP"); tmp && *tmp) {
        base = fs::path(tmp) / std::to_string(getpid());
    } else {
        const fs::path shm = "/dev/shm";
        base = (fs::is_directory(shm, ec) ? shm : fs::temp_directory_path()) / ("hp-fuzz-" + std::to_string(getpid()));
    }
    // Clears what an earlier process with the same pid left behind. Its error is not kept:
    // create_directories resets ec, so the test below judges the creation alone.
    fs::remove_all(base, ec);
    fs::create_directories(base, ec);
    if (ec) fault("cannot make the folder " + base.string() + ": " + ec.message());
    return base;
}

void remove_work_dir() {
    std::error_code ec;
    std::filesystem::remove_all(work_dir(), ec);
}

}  // namespace

const std::filesystem::path& work_dir() {
    // Never destroyed: the removal at exit, registered before the path is complete, runs after
    // the destructors of statics completed later, and still reads it.
    static const std::filesystem::path* const dir = [] {
        auto* d = new std::filesystem::path(make_work_dir());
        std::atexit(remove_work_dir);
        return d;
    }();
    return *dir;
}

std::filesystem::path write_input(const std::string& name, const uint8_t* data, std::size_t size) {
    const std::filesystem::path file = work_dir() / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so a write that fails only then still shows in the stream state
    // tested next.
    out.close();
    if (!out) fault("cannot write " + file.string());
    return file;
}

std::string replace_all(std::string text, std::string_view what, std::string_view with) {
    // An empty text is found at every position, so the loop would never end.
    if (what.empty()) return text;
    // The search resumes behind the inserted text, so a replacement containing `what` is not
    // replaced again: "a" by "aa" turns "aba" into "aabaa" and stops.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

simhost::Paths host_paths() { return simhost::Paths{HP_FUZZ_PLUGIN_DIR, HP_FUZZ_MODELS_DIR}; }

void fault(const std::string& what) {
    std::fprintf(stderr, "FUZZ FAULT: %s\n", what.c_str());
    std::fflush(stderr);
    // abort() runs no atexit handlers, so the work folder and the input in it stay on disk.
    std::abort();
}

LiveArrayCheck::LiveArrayCheck() : arrays_(mathost::live_arrays()), allocations_(mathost::live_allocations()) {}

void LiveArrayCheck::check(const char* where) const {
    const std::size_t arrays = mathost::live_arrays(), allocations = mathost::live_allocations();
    // A drop counts as a fault too; the signed difference then prints as negative, 5 before and 3
    // now as -2.
    if (arrays != arrays_ || allocations != allocations_)
        fault(std::string(where) + " left " + std::to_string(long(arrays) - long(arrays_)) + " arrays and " +
              std::to_string(long(allocations) - long(allocations_)) + " mx allocations alive");
}

}  // namespace hpfuzz

namespace hpfuzz {

std::vector<double> sample_inputs(int chart, std::size_t count) {
    struct Row {
        int chart;
        std::vector<double> inputs;
    };
    static const Row rows[] = {
        {1, {1450, 20, 3, 400, 0.07, 30, 2}}, {2, {10, 3}}, {3, {20, 430, 0.01, 500, 0.9}}, {3, {20, 300, 0.02, 0.8}},
        {4, {3}}, {5, {10, 3, 0.07}}, {6, {0.01, 400, 250, 0.9}}, {7, {3, 400, 0.07, 40, 0}}, {8, {2}},
        {8, {2, 40, 50}}, {9, {0}}, {10, {2}},
    };
    // Both keys must match: chart 3 has a row for five inputs and one for four, while chart 3 with
    // two inputs gets ones.
    for (const Row& r : rows)
        if (r.chart == chart && r.inputs.size() == count) return r.inputs;
    return std::vector<double>(count, 1.0);
}

}  // namespace hpfuzz
