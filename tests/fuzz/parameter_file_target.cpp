// The Marovin program's parameter-file loader (-p FILE), as the program calls it: the model
// registered and sized, then the file read into the parameter vector. A refused file must
// leave the parameter vector as it was.
#include <cstring>

#include "marovin/marovin.h"
#include "rsim/nonfinite.h"
#include "rsim/rsim.h"
#include "support.hpp"

std::string hp_fuzz_parameter_file(const uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        sim_init_nonfinite();
        return true;
    }();
    (void)ready;
    const std::filesystem::path file = hpfuzz::write_input("parameters.mat", data, size);

    rtP = Marovin_default_parameters;
    SimRecord* S = rsim_model.registerModel();
    if (simGetErrorStatus(S) != nullptr) hpfuzz::fault(std::string("registration failed: ") + simGetErrorStatus(S));
    rsim_model.sizes();
    rsim_model.sampleTimes();

    const Marovin_Parameters before = rtP;
    const std::string error = rsim_load_parameters(S, file.string());
    const bool changed = std::memcmp(&before, &rtP, sizeof rtP) != 0;
    rtP = Marovin_default_parameters;
    if (!error.empty() && changed) hpfuzz::fault("a refused parameter file changed the parameter vector: " + error);
    return error.empty() ? "loaded" : "refused: " + hpfuzz::replace_all(error, file.string(), "FILE");
}
