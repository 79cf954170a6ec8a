// Seeds of the fuzz targets that the plug-ins make themselves:
//   hp_fuzz_seeds commands DIR     the plug-ins' MATLAB calls and sim states as command-target
//                                  inputs (the command table, the debugger's commands on a
//                                  running block, the states the blocks hand out, high-level
//                                  and raw)
//   hp_fuzz_seeds sim-states DIR   `sfhost eval ... --save-state` files of every block
#include <cstdio>
#include <fstream>
#include <sstream>

#include "cli.h"
#include "mathost.h"
#include "mx_codec.hpp"
#include "simhost/matlab_functions.h"
#include "simhost/simulation.h"
#include "support.hpp"

namespace {

using hpfuzz::CallMode;
using simhost::ArrayPtr;

// Arguments of the seeds being written, kept until the seed is written.
std::vector<ArrayPtr> g_arguments;
// Takes ownership of a new array and returns a borrowed pointer, valid until g_arguments is
// cleared. If the vector grows while an argument list is being built, the owners move but the
// arrays stay where they are.
const mxArray* keep(mxArray* a) {
    g_arguments.emplace_back(a);
    return a;
}
const mxArray* text(const std::string& s) { return keep(mxCreateString(s.c_str())); }
const mxArray* number(double v) { return keep(mxCreateDoubleScalar(v)); }

// Writes numbered files: seed-1, seed-2 and so on. The count starts at zero for each object, so a
// second run into the same folder overwrites the low numbers and leaves any higher ones in place.
class SeedDir {
public:
    explicit SeedDir(std::filesystem::path dir) : dir_(std::move(dir)) { std::filesystem::create_directories(dir_); }
    void write(const std::vector<uint8_t>& bytes) {
        std::ofstream out(dir_ / ("seed-" + std::to_string(++count_)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) hpfuzz::fault("cannot write a seed into " + dir_.string());
    }
    // Encodes a call with one result, then frees the arguments made by text(), number() and
    // keep(). Such pointers must therefore be made anew for each call. Arrays with another owner
    // go through write() instead.
    void call(CallMode mode, int model, int chart, const std::vector<const mxArray*>& args, int event = 0) {
        write(hpfuzz::encode_call(mode, model, chart, 1, args, event));
        g_arguments.clear();
    }
    int count() const { return count_; }

private:
    std::filesystem::path dir_;
    int count_ = 0;
};

// The raw state a high-level state stands for: its values after the check sum, as a column.
ArrayPtr raw_of(const mxArray* high) {
    const int n = mxGetNumberOfFields(high);
    ArrayPtr raw(mxCreateCellMatrix(static_cast<mwSize>(n - 1), 1));
    // Field 0 is skipped, so a state of four fields gives a 3x1 cell, with field 1 in cell 0. The
    // cell takes over the arrays put into it, hence the duplicates: the high-level state still
    // owns its own values.
    for (int f = 1; f < n; ++f) mxSetCell(raw.get(), static_cast<mwIndex>(f - 1), mxDuplicateArray(mxGetFieldByNumber(high, 0, f)));
    return raw;
}

// For each model, first the calls that need no block, then for each block its commands, the state
// after one step, the prompt calls of a second, traced step, and the raw form of the first state.
// All go through one SeedDir, so the numbering runs on across the models.
void command_seeds(const std::filesystem::path& dir) {
    SeedDir seeds(dir);
    const simhost::Paths paths = hpfuzz::host_paths();
    for (int m = 0; m < 3; ++m) {
        const std::string name = hpfuzz::kModels[m];
        const simhost::ModelSpec model = simhost::load_model(name, paths);
        auto plugin = simhost::Plugin::open(name, paths.plugin_dir);

        seeds.call(CallMode::command, m, 0, {});
        seeds.call(CallMode::command, m, 0, {text("sf_get_check_sum")});
        for (const char* kind : {"machine", "exportedFcn", "makefile", "target"})
            seeds.call(CallMode::command, m, 0, {text("sf_get_check_sum"), text(kind)});
        seeds.call(CallMode::command, m, 0, {text("sf_mex_unlock")});
        seeds.call(CallMode::command, m, 0, {text("sf_debug_api"), text("instances")});
        for (std::size_t c = 0; c < model.blocks.size(); ++c) {
            const simhost::BlockSpec& b = model.blocks[c];
            // The seed header takes the block's position in model.blocks, while the command
            // arguments take b.chart, the chart file number. The two need not be equal.
            const int ci = static_cast<int>(c);
            seeds.call(CallMode::command, m, ci, {text("sf_get_check_sum"), text("chart"), number(b.chart)});
            seeds.call(CallMode::command, m, ci,
                       {text("get_autoinheritance_info"), text(name), number(b.chart), text(b.checksum)});
            seeds.call(CallMode::command, m, ci, {text("get_eml_resolved_functions_info"), text(name), number(b.chart)});

            // The debugger's commands while the block runs.
            seeds.call(CallMode::command_running, m, ci, {text("sf_debug_api"), text("instances")});
            seeds.call(CallMode::command_running, m, ci, {text("sf_debug_api"), text("data_list"), text(b.path)});
            // A numeric array stands where the call before has the block path.
            seeds.call(CallMode::command_running, m, ci, {text("sf_debug_api"), text("data_list"), keep(mxCreateDoubleMatrix(1, 3, mxREAL))});
            seeds.call(CallMode::command_running, m, ci, {text("sf_debug_api"), text("data_get"), text(b.path), number(0)});
            seeds.call(CallMode::command_running, m, ci,
                       {text("sf_debug_api"), text("data_set"), text(b.path), text(b.outputs[0]), number(1.5)});
            seeds.call(CallMode::command_running, m, ci, {text("sf_debug_api"), text("coverage"), text(b.path)});
            seeds.call(CallMode::command_running, m, ci, {text("sf_debug_api"), text("symbols")});

            // The states the block hands out after a step.
            simhost::Simulation sim(plugin, model);
            simhost::Block& block = sim.add_block(b.chart);
            // The braces evaluate the four calls from left to right, which gives the order the
            // block needs before its first step. All four have run before the first result is
            // looked at.
            for (auto r : {block.initialize_sizes(), block.set_work_widths(), block.start(), block.initialize_conditions()})
                if (!r.ok()) hpfuzz::fault(b.path + ": " + r.message);
            block.set_inputs(hpfuzz::sample_inputs(b.chart, b.inputs.size()));
            if (auto r = block.outputs_method(); !r.ok()) hpfuzz::fault(b.path + ": " + r.message);
            simhost::Block::SimState state = block.get_sim_state();
            if (!state.result.ok()) hpfuzz::fault(b.path + ": " + state.result.message);
            // Not through call(): the array belongs to state, which is needed again for the raw
            // seed below, and this mode asks for no results.
            seeds.write(hpfuzz::encode_call(CallMode::set_state, m, ci, 0, {state.state.get()}));

            // The debugger's prompt at the step's first line: its variables, read and changed.
            int seen = 0, at = -1;
            std::vector<std::string> names;
            sim.set_tracing(true);
            // Every event is counted before the filter, because the seed stores a position among
            // all events. If the third event is the first line hook, n and at are both 2. A hook
            // at position kMaxEvent or later is not taken.
            sim.set_trace_observer([&](const simhost::TraceEvent& e) {
                const int n = seen++;
                if (at >= 0 || e.op != "sf_debug_line_hook" || n >= hpfuzz::kMaxEvent) return;
                // Set before the command is issued, so an event raised while the command runs
                // would return early instead of issuing it again.
                at = n;
                // The symbols are asked for inside the observer because the step is then still in
                // progress, which is the situation the prompt seeds reproduce.
                const mxArray* argv[] = {text("sf_debug_api"), text("symbols")};
                simhost::CommandResult r = plugin->command(argv, 1);
                g_arguments.clear();
                // A refused command leaves the list null and names empty; the block then gets only
                // the symbols seed at the prompt.
                const mxArray* list = r.ok ? r.outputs[0].get() : nullptr;
                for (std::size_t k = 0; list && k < mxGetNumberOfElements(list); ++k)
                    if (const mxArray* name = mxGetField(list, k, "name"); name && mxIsChar(name)) {
                        char buf[64];
                        mxGetString(name, buf, sizeof buf);
                        names.push_back(buf);
                    }
            });
            if (auto r = block.outputs_method(); !r.ok()) hpfuzz::fault(b.path + ": " + r.message);
            // The observer holds references to seen, at and names, which are destroyed before sim,
            // so it is taken off while they still exist.
            sim.set_trace_observer(nullptr);
            sim.set_tracing(false);
            if (at < 0) hpfuzz::fault(b.path + ": no line event in a traced step");
            seeds.call(CallMode::command_at_prompt, m, ci, {text("sf_debug_api"), text("symbols")}, at);
            // At most eight names are used, each read once and set once, so a block adds up to 16
            // seeds here.
            for (std::size_t k = 0; k < names.size() && k < 8; ++k) {
                seeds.call(CallMode::command_at_prompt, m, ci, {text("sf_debug_api"), text("symbol_get"), text(names[k])}, at);
                seeds.call(CallMode::command_at_prompt, m, ci,
                           {text("sf_debug_api"), text("symbol_set"), text(names[k]), number(1.5)}, at);
            }
            // The state was taken after the first step, so the traced step has no part in this
            // seed.
            const ArrayPtr raw = raw_of(state.state.get());
            seeds.write(hpfuzz::encode_call(CallMode::set_raw_state, m, ci, 0, {raw.get()}));
        }
    }
    std::printf("%d command seeds in %s\n", seeds.count(), dir.c_str());
}

// Runs the host's command line in this process once for each block. For Brennick's chart 2 the
// arguments are sfhost eval Brennick 2, the sample inputs 10 and 3, then --save-state with the
// file Brennick-2.mat.
void sim_state_seeds(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    int count = 0;
    const simhost::Paths paths = hpfuzz::host_paths();
    for (const char* name : hpfuzz::kModels) {
        const simhost::ModelSpec model = simhost::load_model(name, paths);
        for (const simhost::BlockSpec& b : model.blocks) {
            const std::string file = (dir / (std::string(name) + "-" + std::to_string(b.chart) + ".mat")).string();
            std::vector<std::string> args = {"sfhost", "eval", name, std::to_string(b.chart)};
            for (double v : hpfuzz::sample_inputs(b.chart, b.inputs.size())) args.push_back(sfhost::format_value(v));
            args.insert(args.end(), {"--save-state", file});
            // These pointers refer to the strings in args, so they are collected only once args is
            // complete; a later push_back could move the strings.
            std::vector<const char*> argv;
            for (const std::string& a : args) argv.push_back(a.c_str());
            std::ostringstream out, err;
            if (sfhost::run(static_cast<int>(argv.size()), argv.data(), out, err, paths) != 0)
                hpfuzz::fault(b.path + ": " + err.str());
            ++count;
        }
    }
    std::printf("%d sim-state seeds in %s\n", count, dir.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // Any other number of arguments gives an empty word, which ends in the usage text and status
    // 2.
    const std::string what = argc == 3 ? argv[1] : "";
    simhost::ConsoleCapture console;
    if (what == "commands") {
        command_seeds(argv[2]);
    } else if (what == "sim-states") {
        sim_state_seeds(argv[2]);
    } else {
        std::fprintf(stderr, "usage: hp_fuzz_seeds commands|sim-states DIR\n");
        return 2;
    }
    return 0;
}
