// Sim-state files through the host's command line, as `sfhost eval MODEL CHART IN...
// --load-state FILE --save-state OUT` runs them in-process. The file goes to the block it was
// saved from (its activity flag names it); a file that names no block goes to Brennick's
// chart 2. The run must leave no MATLAB array alive.
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "cli.h"
#include "mathost.h"
#include "simhost/matlab_functions.h"
#include "simhost/sim_state.h"
#include "support.hpp"

namespace {

struct Route {
    std::string model;
    int chart;
    std::size_t inputs;
};

// The block of every activity flag "is_active_c<chart>_<Model>" of the three models. The
// plug-ins stay loaded for the whole run (the fuzzer counts coverage inside them).
const std::map<std::string, Route>& routes() {
    static std::vector<std::shared_ptr<simhost::Plugin>> plugins;
    static const std::map<std::string, Route> table = [] {
        std::map<std::string, Route> t;
        const simhost::Paths paths = hpfuzz::host_paths();
        for (const char* name : hpfuzz::kModels) {
            plugins.push_back(simhost::Plugin::open(name, paths.plugin_dir));
            for (const simhost::BlockSpec& block : simhost::load_model(name, paths).blocks)
                t["is_active_c" + std::to_string(block.chart) + "_" + name] = Route{name, block.chart, block.inputs.size()};
        }
        return t;
    }();
    return table;
}

// The block whose activity flag the file's state holds; Brennick's chart 2 for any other file.
Route route_of(const std::filesystem::path& file) {
    try {
        const simhost::ArrayPtr state = simhost::load_sim_state(file);
        for (int f = 0; mxIsStruct(state.get()) && f < mxGetNumberOfFields(state.get()); ++f)
            if (auto it = routes().find(mxGetFieldNameByNumber(state.get(), f)); it != routes().end()) return it->second;
    } catch (const simhost::HostError&) {
    }
    return Route{"Brennick", 2, 2};
}

}  // namespace

std::string hp_fuzz_sim_state_file(const uint8_t* data, std::size_t size) {
    (void)routes();  // the plug-ins loaded and asked before the first count
    const std::filesystem::path file = hpfuzz::write_input("state.mat", data, size);
    const std::filesystem::path saved = hpfuzz::work_dir() / "saved.mat";
    const hpfuzz::LiveArrayCheck live;

    const Route route = route_of(file);
    std::vector<std::string> args = {"sfhost", "eval", route.model, std::to_string(route.chart)};
    for (double v : hpfuzz::sample_inputs(route.chart, route.inputs)) args.push_back(sfhost::format_value(v));
    args.insert(args.end(), {"--load-state", file.string(), "--save-state", saved.string()});
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());

    std::ostringstream out, err;
    int status = 0;
    {
        simhost::ConsoleCapture console;
        status = sfhost::run(static_cast<int>(argv.size()), argv.data(), out, err, hpfuzz::host_paths());
    }
    live.check("sfhost eval --load-state");
    std::string outcome = route.model + " " + std::to_string(route.chart) + " status " + std::to_string(status);
    if (status != 0) outcome += ": " + err.str();
    outcome = hpfuzz::replace_all(outcome, file.string(), "FILE");
    while (!outcome.empty() && outcome.back() == '\n') outcome.pop_back();
    return outcome;
}
