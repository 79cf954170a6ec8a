// The method driver: a model being simulated (Simulation) and its blocks (Block).
//
// A Simulation holds the model-wide record (SimModelInfo) and the model's root record,
// where the plug-ins report errors; each Block holds its block record (SimRecord), its port
// tables and its port values, set up from the model description (one real double per port,
// width 1, direct feedthrough; inherited sample time). The host owns all of it; the records
// stay at one address for the life of the Simulation.
//
// Every host method call goes to the plug-in's mexFunction as
//     nlhs = -1, plhs[1] = the block's SimRecord, nrhs = 4, prhs[3] = the flag (a real
//     double scalar; prhs[0..2] are empty doubles)
// inside a mathost::CallScope of the plug-in's module. The block makes the four argument
// arrays once, as its own, and writes each call's flag in place; an argument that a call took
// from it (destroyed, placed in a container, made persistent) is made anew for the next call.
// Arrays a call makes and does not keep are freed when it returns, with its scope.
// Afterwards the host reports, in this order of precedence: a MATLAB error that ended the
// call, the root record's error status, the block record's error status. The error texts are
// copied before the call's arrays and memory are freed, and the error status members are
// cleared again.
//
// Host services the plug-ins reach through the model-wide record, all selectable here:
//   generic requests (installed or not; every request recorded), the code-generation
//   writer (recorded), the simulation mode, the trace sink (on/off; every call recorded,
//   an observer may watch them), coverage counting (on/off), an attached debugger (on/off),
//   a user-stop request, the optimisation information that the host function `sf` answers
//   for the model's charts.
//
// Not thread-safe: the host's thread only, as with the platform itself.
#ifndef HP_PLATFORM_SIMULINK_SIMHOST_SIMULATION_H
#define HP_PLATFORM_SIMULINK_SIMHOST_SIMULATION_H

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/model.h"
#include "simhost/plugin.h"
#include "simstruc.h"

namespace simhost {

enum class SimMode {
    normal = SS_SIMMODE_NORMAL,
    code_generation = SS_SIMMODE_CODE_GENERATION,
    external = SS_SIMMODE_EXTERNAL
};

enum class ErrorSource {
    none,          // no error
    error_status,  // the plug-in stored an error text in the root or the block record
    matlab_error,  // the call ended with a MATLAB error
    host           // the host refused or found the plug-in at fault
};

struct MethodResult {
    int flag = -1;  // host method flag; -1 for a host-side step (port check, road set-up)
    ErrorSource source = ErrorSource::none;
    std::string message;     // the error text
    std::string identifier;  // the MATLAB error identifier (matlab_error only)

    bool ok() const { return source == ErrorSource::none; }
};

// Name of a host method flag ("mdlOutputs"), "flag <n>" for others.
std::string method_name(int flag);

struct TraceEvent {
    std::string op;            // the runtime's operation name
    std::vector<double> args;  // its numeric arguments in order
};

struct GenericRequest {
    std::string block;  // path of the block record that sent it
    int code = 0;
    int ival = 0;
    bool has_pointer = false;
    int byte = -1;  // request 197: the one-byte value pointed to; -1 otherwise
};

struct RtwPair {
    std::string block;
    int kind = 0;
    std::string name;
    std::string value;
};

// What `sf` answers for one chart in the optimisation information; unset counts default to
// the chart's port counts, an unset specialization to the block's.
struct OptimizationSettings {
    double inlinable = 1;
    double rtwcg = 1;
    double gateway_cannot_be_inlined_multiple_times = 0;
    std::optional<double> expressionable_inputs;
    std::optional<double> reusable_outputs;
    std::optional<std::string> specialization;
};

enum class OptimizationFailure {
    none,   // the query answers the information
    error,  // the query raises a MATLAB error
    empty   // the query answers an empty 0x0 double
};

struct MethodOptions {
    // The nth allocation of the plug-in's allocator (utMalloc/utCalloc) during this call
    // fails (1 = the first); 0: none.
    int fail_allocation = 0;
};

class Simulation;

class Block {
public:
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    const BlockSpec& spec() const { return spec_; }
    Simulation& simulation() const { return *sim_; }
    SimRecord& record() { return record_; }
    const SimRecord& record() const { return record_; }

    // Ports: inputs from 0, outputs from 1. A port the block does not have is a HostError.
    void set_input(int port, double value);
    void set_inputs(std::span<const double> values);  // exactly one value per input
    double input(int port) const;
    double output(int port) const;
    void set_output(int port, double value);  // e.g. the host's initial value
    std::vector<double> outputs() const;      // ports 1..n
    void disconnect_input(int port);          // the port's signal becomes NULL
    void reconnect_input(int port);

    void set_sample_time(double period, double offset = 0);
    void set_run_time_parameters(std::vector<uint32_t> attributes);  // one attribute word each
    void set_request197_member(bool present);

    // One host method call of the plug-in.
    MethodResult call(int flag, const MethodOptions& options = {});
    MethodResult initialize_sizes() { return call(SS_CALL_MDL_INITIALIZE_SIZES); }
    MethodResult set_work_widths() { return call(SS_CALL_MDL_SET_WORK_WIDTHS); }
    MethodResult start(const MethodOptions& options = {}) { return call(SS_CALL_MDL_START, options); }
    MethodResult initialize_conditions() { return call(SS_CALL_MDL_INITIALIZE_CONDITIONS); }
    MethodResult outputs_method() { return call(SS_CALL_MDL_OUTPUTS); }
    MethodResult enable() { return call(SS_CALL_MDL_ENABLE); }
    MethodResult disable() { return call(SS_CALL_MDL_DISABLE); }
    MethodResult terminate() { return call(SS_CALL_MDL_TERMINATE); }
    MethodResult process_parameters() { return call(SS_CALL_MDL_PROCESS_PARAMETERS); }
    MethodResult rtw() { return call(SS_CALL_MDL_RTW); }

    // Flag 144: the plug-in leaves the state in the model-wide exchange member; the host
    // takes it over. Flag 145: the host places `state` there (it stays the caller's).
    struct SimState {
        MethodResult result;
        ArrayPtr state;
    };
    SimState get_sim_state();
    MethodResult set_sim_state(const mxArray* state);

    // Compares the port counts of the description with the plug-in's autoinheritance answer
    // for the block's chart. Skipped (ok) only when the block has no check-sum text; a
    // refused query, an unknown text or other counts are errors. `note` says what was done.
    MethodResult check_ports(std::string* note = nullptr);

    bool started() const { return started_; }

private:
    friend class Simulation;
    Block(Simulation& sim, BlockSpec spec);
    void check_input(int port) const;
    void check_output(int port) const;

    Simulation* sim_;
    BlockSpec spec_;
    SimRecord record_{};
    std::vector<double> input_values_;
    std::vector<SimInputPort> input_ports_;
    std::vector<double> output_values_;  // entry 0 unused
    std::vector<SimOutputPort> output_ports_;
    double sample_period_ = -1;
    double sample_offset_ = 0;
    std::vector<SimRunTimeParam> run_time_params_;
    unsigned char request197_target_ = 0;
    ArrayPtr sim_exchange_;  // what the last get-sim-state call handed over
    // The right-hand arguments of a method call (three empty doubles, then the flag): made by
    // the first call, reused by the next ones with the flag written in place.
    std::array<ArrayPtr, 4> call_args_;
    double* flag_value_ = nullptr;  // the flag's value in call_args_[3] (an array's data stays put)
    bool started_ = false;
};

// The outcome of the whole host road of one block (Simulation::evaluate).
struct EvalResult {
    MethodResult error;            // the first failure; ok() when every step succeeded
    std::vector<double> outputs;   // output ports 1..n after the outputs call (when ok)
    std::vector<int> flags;        // the methods called, in order
};

// Extra steps of the host road (the sim-state options of sfhost): `before_outputs` runs after
// initialize conditions and before the outputs call, `after_outputs` after the outputs call.
// A hook that fails ends the road as a failing method does (a started block is still
// terminated).
struct EvalHooks {
    std::function<MethodResult(Block&)> before_outputs;
    std::function<MethodResult(Block&)> after_outputs;
};

class Simulation {
public:
    // The model's description and plug-in, by plain model name.
    static std::unique_ptr<Simulation> open(std::string_view model, const Paths& paths = Paths::defaults());

    Simulation(std::shared_ptr<Plugin> plugin, ModelSpec model);
    ~Simulation();  // terminates every block still started
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    const ModelSpec& model() const { return model_; }
    Plugin& plugin() const { return *plugin_; }
    SimModelInfo& info() { return info_; }
    SimRecord& root() { return root_; }

    // Adds a block: the description's block of that chart, or any block (for instance a
    // second block of one chart, under another handle). A handle in use by a live block
    // is a HostError.
    Block& add_block(int chart);
    Block& add_block(const BlockSpec& spec);
    Block* find_block(double handle);
    std::size_t block_count() const { return blocks_.size(); }

    void set_time(double t) { time_ = t; }
    double time() const { return time_; }
    void set_major_step(bool major) { info_.isMajorStep = major ? 1 : 0; }
    void set_last_major_time(double t) { info_.lastMajorTime = t; }
    void set_mode(SimMode mode) { info_.simulationMode = static_cast<int>(mode); }
    void install_generic_request(bool installed);  // installed by default
    void install_rtw_writer(bool installed);       // installed by default
    void request_stop(bool stop = true) { info_.stopRequested = stop ? 1 : 0; }

    void set_tracing(bool on);  // off by default
    // Coverage counting for the model (decision outcomes, signal ranges), as the real
    // platform enables it per model; off by default. Coverage registration is made either way.
    void set_coverage(bool on) { info_.coverageEnabled = on ? 1 : 0; }
    bool coverage() const { return info_.coverageEnabled != 0; }
    // A debugger attached to the model (off by default): it may look into any step, e.g. ask
    // for the open step's variables from a MATLAB function the block calls, so every step is
    // observed, as with tracing or coverage on.
    void set_debugger_attached(bool on) { info_.debuggerAttached = on ? 1 : 0; }
    bool debugger_attached() const { return info_.debuggerAttached != 0; }
    // Called for every trace event as it arrives (tracing on). It stands for the debugger side
    // and may request a stop: one requested while a step hook reports ends the step at that
    // hook (outputs not written, no state-consistency check); a stop pending before a hook is
    // left to the interrupt poll.
    void set_trace_observer(std::function<void(const TraceEvent&)> observer) { observer_ = std::move(observer); }
    const std::vector<TraceEvent>& trace() const { return trace_; }
    void clear_trace() { trace_.clear(); }

    const std::vector<GenericRequest>& requests() const { return requests_; }
    void clear_requests() { requests_.clear(); }
    const std::vector<RtwPair>& rtw_pairs() const { return rtw_pairs_; }

    // What `sf` answers for this model's charts, and how its query fails.
    OptimizationSettings& optimization(int chart) { return optimization_[chart]; }
    void set_optimization_failure(OptimizationFailure failure) { optimization_failure_ = failure; }
    OptimizationFailure optimization_failure() const { return optimization_failure_; }
    int optimization_queries() const { return optimization_queries_; }
    // The optimisation information as `sf` answers it (counts as one query).
    mxArray* answer_optimization_query();

    // The host road of one block: the port check, initialize sizes, set work widths,
    // start, initialize conditions, one outputs call at t = 0 (major step), terminate.
    // A failure ends the road; a block that was started is still terminated.
    EvalResult evaluate(Block& block, std::span<const double> inputs, const EvalHooks& hooks = {});

private:
    friend class Block;
    static void trace_thunk(void* ctx, const char* op, int nargs, const double* args);
    static int request_thunk(SimRecord* S, int code, int ival, void* ptr);
    static int rtw_thunk(SimRecord* S, int kind, const char* name, const char* value);

    std::shared_ptr<Plugin> plugin_;
    ModelSpec model_;
    SimModelInfo info_{};
    SimRecord root_{};
    double time_ = 0;
    std::vector<std::unique_ptr<Block>> blocks_;
    std::vector<TraceEvent> trace_;
    std::function<void(const TraceEvent&)> observer_;
    std::vector<GenericRequest> requests_;
    std::vector<RtwPair> rtw_pairs_;
    std::map<int, OptimizationSettings> optimization_;
    OptimizationFailure optimization_failure_ = OptimizationFailure::none;
    int optimization_queries_ = 0;
};

}  // namespace simhost

#endif  // HP_PLATFORM_SIMULINK_SIMHOST_SIMULATION_H
