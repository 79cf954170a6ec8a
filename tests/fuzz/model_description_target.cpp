// Model descriptions as the host reads them: the text is the description of each of the three
// models in turn (<models dir>/<Model>.json); a description the host takes is simulated, its
// first blocks each through the whole host road with the plug-in of the model, the first one
// also through the host's command line (sfhost eval ... --json).
#include <sstream>

#include "cli.h"

#include "mathost.h"
#include "simhost/matlab_functions.h"
#include "simhost/simulation.h"
#include "support.hpp"

namespace {

constexpr std::size_t kBlocksRun = 4;

std::string run_model(const std::string& name, const simhost::Paths& paths) {
    std::unique_ptr<simhost::Simulation> sim;
    try {
        sim = simhost::Simulation::open(name, paths);
    } catch (const simhost::HostError& e) {
        return name + " refused: " + e.what();
    }
    std::string outcome = name + ": " + std::to_string(sim->model().blocks.size()) + " blocks";
    const std::vector<simhost::BlockSpec> blocks = sim->model().blocks;
    for (std::size_t k = 0; k < blocks.size() && k < kBlocksRun; ++k) {
        simhost::Block& block = sim->add_block(blocks[k]);
        const simhost::EvalResult r =
            sim->evaluate(block, hpfuzz::sample_inputs(blocks[k].chart, blocks[k].inputs.size()));
        outcome += "; chart " + std::to_string(blocks[k].chart) + " " +
                   (r.error.ok() ? "ran" : simhost::method_name(r.error.flag) + " failed: " + r.error.message);
    }
    sim.reset();

    // The first block once more through the host's command line, with its JSON answer.
    if (!blocks.empty()) {
        std::vector<std::string> args = {"sfhost", "eval", name, std::to_string(blocks[0].chart)};
        for (double v : hpfuzz::sample_inputs(blocks[0].chart, blocks[0].inputs.size()))
            args.push_back(sfhost::format_value(v));
        args.push_back("--json");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::ostringstream out, err;
        const int status = sfhost::run(static_cast<int>(argv.size()), argv.data(), out, err, paths);
        outcome += "; sfhost status " + std::to_string(status) + (status ? ": " + err.str() : "");
    }
    return outcome;
}

}  // namespace

std::string hp_fuzz_model_description(const uint8_t* data, std::size_t size) {
    const simhost::Paths paths{hpfuzz::host_paths().plugin_dir, hpfuzz::work_dir() / "models"};
    // The plug-ins loaded once for the whole run.
    static const std::vector<std::shared_ptr<simhost::Plugin>> plugins = [&] {
        std::filesystem::create_directories(paths.models_dir);
        std::vector<std::shared_ptr<simhost::Plugin>> list;
        for (const char* name : hpfuzz::kModels) list.push_back(simhost::Plugin::open(name, paths.plugin_dir));
        return list;
    }();
    (void)plugins;

    for (const char* name : hpfuzz::kModels) hpfuzz::write_input(std::string("models/") + name + ".json", data, size);
    const hpfuzz::LiveArrayCheck live;
    std::string outcome;
    {
        simhost::ConsoleCapture console;
        for (const char* name : hpfuzz::kModels) outcome += (outcome.empty() ? "" : "\n") + run_model(name, paths);
    }
    live.check("the model run");
    return hpfuzz::replace_all(outcome, paths.models_dir.string(), "MODELS");
}
