// The Marovin program's solver-options loader (-S FILE), as the program calls it: the model
// registered and sized, then the file's options applied to the record. A refused file must
// leave every part of the record as it was.
#include <cstring>
#include <vector>

#include "rsim/nonfinite.h"
#include "rsim/rsim.h"
#include "support.hpp"

namespace {

// The parts of the record that an options file may change, byte for byte.
std::vector<unsigned char> snapshot(const SimRecord* S) {
    std::vector<unsigned char> bytes;
    auto add = [&](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    add(S, sizeof *S);
    add(S->mdlInfo, sizeof *S->mdlInfo);
    add(S->solverInfo, sizeof *S->solverInfo);
    add(S->loggingInfo, sizeof *S->loggingInfo);
    add(S->mdlInfo->absTol, sizeof(double) * static_cast<std::size_t>(S->mdlInfo->numContStates));
    return bytes;
}

}  // namespace

std::string hp_fuzz_solver_options(const uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        sim_init_nonfinite();
        return true;
    }();
    (void)ready;
    const std::filesystem::path file = hpfuzz::write_input("options.mat", data, size);

    SimRecord* S = rsim_model.registerModel();
    if (simGetErrorStatus(S) != nullptr) hpfuzz::fault(std::string("registration failed: ") + simGetErrorStatus(S));
    rsim_model.sizes();
    rsim_model.sampleTimes();

    const std::vector<unsigned char> before = snapshot(S);
    const std::string error = rsim_load_solver_options(S, file.string());
    if (!error.empty() && snapshot(S) != before)
        hpfuzz::fault("a refused solver-options file changed the record: " + error);
    return error.empty() ? "loaded" : "refused: " + hpfuzz::replace_all(error, file.string(), "FILE");
}
