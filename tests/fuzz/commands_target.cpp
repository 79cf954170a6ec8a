// MATLAB calls of the three plug-ins with arguments of any class, size and text (see
// mx_codec.hpp for the input): command calls, command calls while a block of the model runs
// (the debugger's commands then answer) or in the middle of its step (as from the debugger's
// prompt, where the step's variables can be read and changed), and sim-state restores of a
// running block, through the host's conversion of a high-level state or with the array as the
// raw state itself. Every call must leave no MATLAB array alive, whatever it answers.
#include <cstring>
#include <memory>

#include "mathost.h"
#include "mx_codec.hpp"
#include "simhost/matlab_functions.h"
#include "simhost/sim_state.h"
#include "simhost/simulation.h"
#include "support.hpp"

namespace {

using hpfuzz::CallMode;

struct Model {
    std::shared_ptr<simhost::Plugin> plugin;  // held for the whole run: loaded once
    simhost::ModelSpec spec;
};

const std::vector<Model>& models() {
    static const std::vector<Model> list = [] {
        std::vector<Model> m;
        const simhost::Paths paths = hpfuzz::host_paths();
        for (const char* name : hpfuzz::kModels)
            m.push_back(Model{simhost::Plugin::open(name, paths.plugin_dir), simhost::load_model(name, paths)});
        (void)hpfuzz::known_words();
        (void)hpfuzz::known_field_names();
        return m;
    }();
    return list;
}

// The bytes of the arguments, to see that a call leaves them as they were.
std::vector<uint8_t> bytes_of(const std::vector<const mxArray*>& args) {
    std::vector<uint8_t> out;
    for (const mxArray* a : args) hpfuzz::encode_array(a, out);
    return out;
}

std::string describe(const simhost::MethodResult& r) {
    return r.ok() ? "ok" : simhost::method_name(r.flag) + " failed: " + r.message;
}

std::string answer_text(const simhost::CommandResult& r) {
    if (!r.ok) return "error: " + r.error;
    std::string text = "answered";
    for (const simhost::ArrayPtr& a : r.outputs) text += std::string(" ") + (a ? mxGetClassName(a.get()) : "none");
    return text;
}

// The host's conversion of high-level states replaced, while it lives, by one that answers
// `raw` as the raw state.
class RawStateAnswer {
public:
    explicit RawStateAnswer(const mxArray* raw) {
        simhost::add_sfprivate_command("chart_simctx_high2raw",
                                       [raw](int, mxArray* plhs[], auto) { plhs[0] = mxDuplicateArray(raw); });
    }
    ~RawStateAnswer() { simhost::add_sfprivate_command("chart_simctx_high2raw", simhost::chart_simctx_high2raw); }
    RawStateAnswer(const RawStateAnswer&) = delete;
    RawStateAnswer& operator=(const RawStateAnswer&) = delete;
};

// A block of the chart taken through the host's road up to where it runs.
std::string run_block(simhost::Simulation& sim, simhost::Block& block, bool step) {
    for (auto method : {&simhost::Block::initialize_sizes, &simhost::Block::set_work_widths}) {
        const simhost::MethodResult r = (block.*method)();
        if (!r.ok()) return describe(r);
    }
    if (const simhost::MethodResult r = block.start(); !r.ok()) return describe(r);
    if (!step) return "ok";
    if (const simhost::MethodResult r = block.initialize_conditions(); !r.ok()) return describe(r);
    block.set_inputs(hpfuzz::sample_inputs(block.spec().chart, block.spec().inputs.size()));
    sim.set_time(0);
    sim.set_major_step(true);
    if (const simhost::MethodResult r = block.outputs_method(); !r.ok()) return describe(r);
    return "ok";
}

std::string run_input(const uint8_t* data, std::size_t size) {
    hpfuzz::Bytes in(data, size);
    const CallMode mode = static_cast<CallMode>(in.byte() % hpfuzz::kModes);
    const Model& model = models()[in.byte() % models().size()];
    const simhost::BlockSpec& spec = model.spec.blocks[in.byte() % model.spec.blocks.size()];
    const uint8_t counts = in.byte();
    const int nlhs = (counts >> 4) % (hpfuzz::kMaxResults + 1);
    const int nargs = counts % (hpfuzz::kMaxArguments + 1);
    int event = 0;
    if (mode == CallMode::command_at_prompt) {
        event = in.byte();
        event = (event | in.byte() << 8) % hpfuzz::kMaxEvent;
    }

    if (mode == CallMode::command || mode == CallMode::command_running || mode == CallMode::command_at_prompt) {
        std::vector<simhost::ArrayPtr> args;
        std::vector<const mxArray*> argv;
        for (int i = 0; i < nargs; ++i) {
            args.push_back(hpfuzz::decode_array(in));
            if (!args.back()) return "no argument " + std::to_string(i + 1);
            argv.push_back(args.back().get());
        }
        const std::vector<uint8_t> before = bytes_of(argv);
        auto call = [&] {
            const std::string answer = answer_text(model.plugin->command(argv, nlhs));
            if (bytes_of(argv) != before) hpfuzz::fault("the call changed its arguments: " + answer);
            return answer;
        };
        if (mode == CallMode::command) return call();

        simhost::Simulation sim(model.plugin, model.spec);
        simhost::Block& block = sim.add_block(spec.chart);
        const std::string road = run_block(sim, block, mode == CallMode::command_at_prompt);
        if (road != "ok") return "road: " + road;
        if (mode == CallMode::command_running) return call();

        // The step once more, traced, with the call at its event number `event`.
        std::string answer = "no call: the step has fewer events";
        int seen = 0;
        sim.set_tracing(true);
        sim.set_trace_observer([&](const simhost::TraceEvent&) {
            if (seen++ == event) answer = call();
        });
        const simhost::MethodResult step = block.outputs_method();
        sim.set_trace_observer(nullptr);
        sim.set_tracing(false);
        return answer + "; the step " + describe(step);
    }

    simhost::ArrayPtr state = hpfuzz::decode_array(in);
    if (!state) return "no state";
    simhost::Simulation sim(model.plugin, model.spec);
    simhost::Block& block = sim.add_block(spec.chart);
    const std::string road = run_block(sim, block, true);
    if (road != "ok") return "road: " + road;
    const std::vector<uint8_t> before = bytes_of({state.get()});
    const std::vector<double> outputs = block.outputs();
    simhost::MethodResult restored;
    if (mode == CallMode::set_raw_state) {
        RawStateAnswer answer(state.get());
        restored = block.set_sim_state(state.get());
    } else {
        restored = block.set_sim_state(state.get());
        // A state the host's conversion refuses changes nothing in the block.
        const std::vector<double> now = block.outputs();
        if (restored.message.find("chart_simctx_high2raw") != std::string::npos &&
            std::memcmp(now.data(), outputs.data(), sizeof(double) * now.size()) != 0)
            hpfuzz::fault("a refused state changed the block's outputs");
    }
    if (bytes_of({state.get()}) != before) hpfuzz::fault("the restore changed the state it was given");
    // The block goes on: its state is asked for and it steps again.
    simhost::Block::SimState after = block.get_sim_state();
    if (!after.result.ok()) return "restore " + describe(restored) + "; then " + describe(after.result);
    if (const simhost::MethodResult r = block.outputs_method(); !r.ok())
        return "restore " + describe(restored) + "; then " + describe(r);
    return "restore " + describe(restored);
}

}  // namespace

std::string hp_fuzz_commands(const uint8_t* data, std::size_t size) {
    (void)models();
    const hpfuzz::LiveArrayCheck live;
    std::string outcome;
    {
        simhost::ConsoleCapture console;
        try {
            outcome = run_input(data, size);
        } catch (const simhost::HostError& e) {
            outcome = std::string("host: ") + e.what();
        }
    }
    live.check("the call");
    return outcome;
}
