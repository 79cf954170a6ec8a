/*
 * Calls the methods of a block plug-in from a host program: it builds the records the plug-in
 * works on, enters the plug-in and turns what comes back into a MethodResult. A Simulation owns
 * the model-wide records and its Blocks, and each Block's record points into both, so these
 * objects must stay where they were built. Block::call clears old errors, snapshots the host's
 * pointers, makes the call, copies out errors and sim state, then puts changed pointers back.
 * Static thunks take requests from the plug-in and log them in the right Simulation. evaluate
 * chains the calls for one step at time 0.
 */
#include "simhost/simulation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "call_guard.h"
#include "mathost.h"
#include "registry.h"
#include "simhost/matlab_functions.h"

namespace simhost {
namespace {

// The error text in add_block spells out 64, so a change here needs one there too.
constexpr int kMaxPorts = 64;
constexpr std::size_t kMaxErrorText = 1u << 16;
constexpr int kMaxTraceArgs = 64;

// A copy of an error text the plug-in left in a record (bounded, in case it is not
// terminated).
std::string copy_text(const char* text) { return std::string(text, strnlen(text, kMaxErrorText)); }

// The host-owned members of a record that no plug-in may change, as the record's bytes, held
// and compared in pieces of two members (or one): path to mdlInfo, numInputPorts to
// sampleTimeOffsets, numRunTimeParams and runTimeParams. What stands between them is the
// plug-in's to write.
class Layout {
public:
    // Packs the seven pieces one after another: in bytes_ they start at 0, 16, 32, 48, 64, 80 and
    // 88 and end at 104, however far apart they stand in the record. Pointers are saved, not what
    // they point to, so a change inside a port table goes unseen.
    static Layout of(const SimRecord& S) {
        Layout l;
        each([&](auto i) { std::memcpy(l.bytes_ + kAt[i], bytes(S) + kPieces[i].offset, kPieces[i].size); });
        return l;
    }
    // Collects the differing bits of all pieces with XOR and OR and tests them once at the end.
    // The comparison is by raw bytes: padding inside a piece counts too, and the handle is
    // compared by its bits, not as a number.
    bool same_as(const SimRecord& S) const {
        Bits differ{};
        each([&](auto i) { differ |= load<kPieces[i].size>(bytes_ + kAt[i]) ^ load<kPieces[i].size>(bytes(S) + kPieces[i].offset); });
        return (differ[0] | differ[1]) == 0;
    }
    // Writes back just the listed pieces; members outside them keep what the plug-in stored.
    void restore(SimRecord& S) const {
        each([&](auto i) { std::memcpy(bytes(S) + kPieces[i].offset, bytes_ + kAt[i], kPieces[i].size); });
    }

private:
    using Bits = std::uint64_t __attribute__((vector_size(16)));
    struct Piece {
        std::size_t offset, size;
    };
    static constexpr Piece kPieces[] = {
        {offsetof(SimRecord, path), 16},               // path, handle
        {offsetof(SimRecord, root), 16},               // root, mdlInfo
        {offsetof(SimRecord, numInputPorts), 16},      // numInputPorts, inputs
        {offsetof(SimRecord, numOutputPorts), 16},     // numOutputPorts, outputs
        {offsetof(SimRecord, numSampleTimes), 16},     // numSampleTimes, sampleTimePeriods
        {offsetof(SimRecord, sampleTimeOffsets), 8},   // sampleTimeOffsets
        {offsetof(SimRecord, numRunTimeParams), 16}};  // numRunTimeParams, runTimeParams
    // Without this check, a member moved or resized in SimRecord could make a piece cover bytes
    // the plug-in may write, which would then be reported and undone, or miss part of a host
    // member.
    static_assert(offsetof(SimRecord, handle) == 8 && offsetof(SimRecord, root) == 16 &&
                      offsetof(SimRecord, mdlInfo) == 24 && offsetof(SimRecord, inputs) == offsetof(SimRecord, numInputPorts) + 8 &&
                      offsetof(SimRecord, outputs) == offsetof(SimRecord, numOutputPorts) + 8 &&
                      offsetof(SimRecord, sampleTimePeriods) == offsetof(SimRecord, numSampleTimes) + 8 &&
                      offsetof(SimRecord, runTimeParams) == offsetof(SimRecord, numRunTimeParams) + 8,
                  "each piece of 16 bytes holds the two members named beside it");
    static constexpr std::size_t kCount = std::size(kPieces);
    // Where each piece stands in bytes_.
    static constexpr auto kAt = [] {
        // at[0] stays 0 and each later start adds the size of the piece before it: the sixth piece
        // starts at 80 and has 8 bytes, so the seventh starts at 88.
        std::array<std::size_t, kCount> at{};
        for (std::size_t i = 1; i < kCount; ++i) at[i] = at[i - 1] + kPieces[i - 1].size;
        return at;
    }();

    // fn(i) for every piece, i a constant.
    template <class Fn>
    static void each(Fn&& fn) {
        // The index comes as an integral_constant because load needs kPieces[i].size as a template
        // argument, which a plain run-time number could not give.
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (fn(std::integral_constant<std::size_t, I>{}), ...);
        }(std::make_index_sequence<kCount>{});
    }
    static unsigned char* bytes(SimRecord& S) { return reinterpret_cast<unsigned char*>(&S); }
    static const unsigned char* bytes(const SimRecord& S) { return reinterpret_cast<const unsigned char*>(&S); }
    template <std::size_t N>
    static Bits load(const unsigned char* p) {
        // Zeroed first because the 8-byte piece fills only half of the vector; the other half must
        // be equal on both sides for the XOR to give 0.
        Bits b{};
        std::memcpy(&b, p, N);
        return b;
    }

    unsigned char bytes_[kAt[kCount - 1] + kPieces[kCount - 1].size];
};

// The flag names the method concerned, or is -1 where the error belongs to no single method, as in
// check_ports and evaluate.
MethodResult host_error(int flag, std::string message) {
    MethodResult r;
    r.flag = flag;
    r.source = ErrorSource::host;
    r.message = std::move(message);
    return r;
}

ArrayPtr make_text(const std::string& s) {
    ArrayPtr a(mxCreateString(s.c_str()));
    if (!a) throw HostError("out of memory for a MATLAB text");
    return a;
}

ArrayPtr make_number(double v) {
    ArrayPtr a(mxCreateDoubleScalar(v));
    if (!a) throw HostError("out of memory for a MATLAB number");
    return a;
}

}  // namespace

// A flag without a case still gives a usable text: the word "flag" and its number.
std::string method_name(int flag) {
    switch (flag) {
        case SS_CALL_MDL_INITIALIZE_SIZES: return "mdlInitializeSizes";
        case SS_CALL_MDL_INITIALIZE_SAMPLE_TIMES: return "mdlInitializeSampleTimes";
        case SS_CALL_MDL_INITIALIZE_CONDITIONS: return "mdlInitializeConditions";
        case SS_CALL_MDL_OUTPUTS: return "mdlOutputs";
        case SS_CALL_MDL_DERIVATIVES: return "mdlDerivatives";
        case SS_CALL_MDL_TERMINATE: return "mdlTerminate";
        case SS_CALL_MDL_SET_WORK_WIDTHS: return "mdlSetWorkWidths";
        case SS_CALL_MDL_START: return "mdlStart";
        case SS_CALL_MDL_PROCESS_PARAMETERS: return "mdlProcessParameters";
        case SS_CALL_MDL_RTW: return "mdlRTW";
        case SS_CALL_MDL_EXT_MODE_EXEC: return "mdlExtModeExec";
        case SS_CALL_MDL_ENABLE: return "mdlEnable";
        case SS_CALL_MDL_DISABLE: return "mdlDisable";
        case SS_CALL_MDL_GET_SIM_STATE: return "mdlGetSimState";
        case SS_CALL_MDL_SET_SIM_STATE: return "mdlSetSimState";
        default: return "flag " + std::to_string(flag);
    }
}

// ---- Block --------------------------------------------------------------------------------

Block::Block(Simulation& sim, BlockSpec spec) : sim_(&sim), spec_(std::move(spec)) {
    // Inputs count from 0 and outputs from 1, so the output vectors carry an extra element 0: with
    // 2 outputs they hold 3 elements and the ports use 1 and 2. The value vectors get their full
    // size before any address is taken, since growing them afterwards could leave the ports
    // pointing at freed memory.
    const int nin = spec_.num_inputs(), nout = spec_.num_outputs();
    input_values_.assign(static_cast<std::size_t>(nin), 0.0);
    input_ports_.resize(static_cast<std::size_t>(nin));
    for (int k = 0; k < nin; ++k) input_ports_[k] = SimInputPort{&input_values_[k], 1, 1, 0};
    output_values_.assign(static_cast<std::size_t>(nout) + 1, 0.0);
    output_ports_.resize(static_cast<std::size_t>(nout) + 1);
    output_ports_[0] = SimOutputPort{nullptr, 0};
    for (int k = 1; k <= nout; ++k) output_ports_[k] = SimOutputPort{&output_values_[k], 1};

    // The record borrows everything: the path from this block's own copy of the spec, root and
    // mdlInfo from sim, the tables from the vectors above. A block without inputs gets a null
    // input table, but the output table is set even without outputs, thanks to element 0.
    record_.path = spec_.path.c_str();
    record_.handle = spec_.handle;
    record_.root = &sim.root_;
    record_.mdlInfo = &sim.info_;
    record_.numInputPorts = nin;
    record_.inputs = nin ? input_ports_.data() : nullptr;
    record_.numOutputPorts = nout;
    record_.outputs = output_ports_.data();
    record_.numSampleTimes = 1;
    record_.sampleTimePeriods = &sample_period_;
    record_.sampleTimeOffsets = &sample_offset_;
}

// With 3 inputs, ports 0 to 2 pass; a block without inputs refuses every port.
void Block::check_input(int port) const {
    if (port < 0 || port >= spec_.num_inputs())
        throw HostError(spec_.path + " has no input port " + std::to_string(port));
}

// Port 0 throws although element 0 exists, because it stands for no real output.
void Block::check_output(int port) const {
    if (port < 1 || port > spec_.num_outputs())
        throw HostError(spec_.path + " has no output port " + std::to_string(port));
}

void Block::set_input(int port, double value) {
    check_input(port);
    input_values_[port] = value;
}

void Block::set_inputs(std::span<const double> values) {
    if (values.size() != input_values_.size())
        throw HostError(spec_.path + " takes " + std::to_string(input_values_.size()) + " inputs, not " +
                        std::to_string(values.size()));
    // Copies into the existing elements, so the port pointers stay valid; replacing the vector
    // could move its storage.
    std::copy(values.begin(), values.end(), input_values_.begin());
}

double Block::input(int port) const {
    check_input(port);
    return input_values_[port];
}

double Block::output(int port) const {
    check_output(port);
    return output_values_[port];
}

void Block::set_output(int port, double value) {
    check_output(port);
    output_values_[port] = value;
}

// Skips element 0, so output port 1 comes first in the result. A block without outputs gives an
// empty vector.
std::vector<double> Block::outputs() const { return {output_values_.begin() + 1, output_values_.end()}; }

void Block::disconnect_input(int port) {
    check_input(port);
    // Only the pointer is cleared. The value stays in input_values_, so set_input still works on a
    // disconnected port and reconnect_input brings the latest value back.
    input_ports_[port].signal = nullptr;
}

void Block::reconnect_input(int port) {
    check_input(port);
    input_ports_[port].signal = &input_values_[port];
}

void Block::set_sample_time(double period, double offset) {
    // The record points at these two fields, so the plug-in sees new values without a change to
    // record_.
    sample_period_ = period;
    sample_offset_ = offset;
}

void Block::set_run_time_parameters(std::vector<uint32_t> attributes) {
    run_time_params_.clear();
    for (uint32_t a : attributes) run_time_params_.push_back(SimRunTimeParam{a, nullptr});
    // Count and pointer are set once the vector is full, since push_back may move its storage.
    // Call this between method calls: call() guards both members and would take a change during a
    // call for the plug-in's doing and undo it.
    record_.numRunTimeParams = static_cast<int>(run_time_params_.size());
    record_.runTimeParams = run_time_params_.empty() ? nullptr : run_time_params_.data();
}

void Block::set_request197_member(bool present) { record_.request197Member = present ? &request197_target_ : nullptr; }

// Errors raised by the plug-in come back in the result, while a failure to make the arguments
// throws HostError before the plug-in is entered.
MethodResult Block::call(int flag, const MethodOptions& options) {
    Simulation& sim = *sim_;
    const Plugin& plugin = *sim.plugin_;
    MethodResult result;
    result.flag = flag;

    // Cleared first, so that a text left by an earlier call is not taken for an error of this one.
    record_.errorStatus = nullptr;
    sim.root_.errorStatus = nullptr;
    // An array found here after mdlGetSimState must come from this call. For mdlSetSimState the
    // field has to stay as it is, since set_sim_state has just put the input there.
    if (flag == SS_CALL_MDL_GET_SIM_STATE) sim.info_.simStateExchange = nullptr;
    const Layout layout = Layout::of(record_);
    const Layout root_layout = Layout::of(sim.root_);
    // Of the model info, these two pointers alone are watched; the other members are neither
    // compared nor restored.
    const char* const model_name = sim.info_.modelName;
    double* const time_ptr = sim.info_.timePtr;
    mxArray* exchanged = nullptr;
    // The arguments, made outside the call's scope (and claimed, in case this call is made
    // inside another one's) so that the block keeps them.
#pragma GCC unroll 4
    for (std::size_t k = 0; k < call_args_.size(); ++k) {
        // An array from an earlier call is reused; a slot is empty on the first call or after the
        // plug-in took its array. Slot 3 is a scalar that carries the flag, the others are 0-by-0.
        if (call_args_[k]) continue;
        mxArray* a = k == 3 ? mxCreateDoubleScalar(0) : mxCreateDoubleMatrix(0, 0, mxREAL);
        if (!a) throw HostError("out of memory for the arguments of a method call");
        mathost::claim(a);
        call_args_[k].reset(a);
        // Points into the data of the array in slot 3, so it has to be renewed whenever that array
        // is.
        if (k == 3) flag_value_ = mxGetPr(a);
    }
    *flag_value_ = flag;
    // Read after the arguments are made and claimed, so that this set-up does not count as a
    // change of ownership by the call.
    const std::uint64_t ownership_before = mathost::ownership_changes();
    {
        detail::CallingBlock calling(this);
        mathost::CallScope scope(plugin.module());
        const mxArray* prhs[4] = {call_args_[0].get(), call_args_[1].get(), call_args_[2].get(),
                                  call_args_[3].get()};
        // The record travels in the second output slot, cast to an array pointer, with -1 as the
        // number of outputs. It is no real array, so no mx function may be used on plhs[1].
        mxArray* plhs[2] = {nullptr, reinterpret_cast<mxArray*>(&record_)};
        // Armed right before the entry and reset right after it, to keep the forced failure away
        // from the host's own work before and after the call.
        if (options.fail_allocation > 0) mathost::fail_allocation(options.fail_allocation);
        // A caught error ranks first, then the model record's text, then the block's. If both
        // records hold a text, the block's is dropped.
        auto error = detail::catch_call_errors(plugin.module(), [&] { plugin.entry()(-1, plhs, 4, prhs); });
        if (options.fail_allocation > 0) mathost::fail_allocation(0);

        // Read everything the call left behind while its arrays and memory still live.
        if (error) {
            result.source = error->matlab ? ErrorSource::matlab_error : ErrorSource::host;
            result.message = error->message;
            result.identifier = error->identifier;
        } else if (sim.root_.errorStatus) {
            result.source = ErrorSource::error_status;
            result.message = copy_text(sim.root_.errorStatus);
        } else if (record_.errorStatus) {
            result.source = ErrorSource::error_status;
            result.message = copy_text(record_.errorStatus);
        }
        if (flag == SS_CALL_MDL_GET_SIM_STATE && result.ok() && sim.info_.simStateExchange) {
            // Taken over while the scope is still open, so that the array can outlive it; null
            // here means the pointer was not a valid array.
            exchanged = detail::adopt_output(sim.info_.simStateExchange);
            if (!exchanged)
                result = host_error(flag, spec_.path + ": mdlGetSimState left an invalid array as the sim state");
        }
    }
    record_.errorStatus = nullptr;
    sim.root_.errorStatus = nullptr;
    sim.info_.simStateExchange = nullptr;
    // Replaced on every call, whatever its flag, so a sim state must be moved out before the next
    // call, as get_sim_state does.
    sim_exchange_ = ArrayPtr(exchanged);
    // An argument the call took from the block is no longer the block's to reuse or free. (While
    // no array changed its owner, each is still the block's.)
    if (mathost::ownership_changes() != ownership_before) {
        // release() gives up the pointer without freeing the array. The slot is then empty and the
        // next call fills it: if only slot 1 was taken, only slot 1 is made anew.
        for (ArrayPtr& a : call_args_)
            if (mathost::ownership(a.get()) != mathost::Ownership::caller) (void)a.release();
    }

    // The host's own members of the records must come back as they went in.
    const bool block_intact = layout.same_as(record_);
    const bool model_intact = root_layout.same_as(sim.root_) && sim.info_.modelName == model_name &&
                              sim.info_.timePtr == time_ptr;
    // Restoring does not depend on the result, so the next call starts from the host's own
    // pointers even when this one failed.
    if (!block_intact) layout.restore(record_);
    if (!model_intact) {
        root_layout.restore(sim.root_);
        sim.info_.modelName = model_name;
        sim.info_.timePtr = time_ptr;
    }
    // The plug-in's own error is kept if there is one. If both the block's and the model's records
    // were changed, the first host_error makes the result fail, so just the block's change is
    // reported.
    if (result.ok() && !block_intact)
        result = host_error(flag, spec_.path + ": the plug-in changed the host's port or sample-time tables of the block");
    if (result.ok() && !model_intact) result = host_error(flag, spec_.path + ": the plug-in changed the host's model record");

    // Follows the call made, not its success: a block whose mdlStart failed still counts as
    // started, and the destructor will terminate it.
    if (flag == SS_CALL_MDL_START) started_ = true;
    if (flag == SS_CALL_MDL_TERMINATE) started_ = false;
    return result;
}

// The state is non-null exactly when the result is ok: success without an array becomes an error,
// and an array from a call that failed otherwise, such as one that changed a host record, is
// freed.
Block::SimState Block::get_sim_state() {
    SimState out;
    out.result = call(SS_CALL_MDL_GET_SIM_STATE);
    out.state = std::move(sim_exchange_);
    if (out.result.ok() && !out.state)
        out.result = host_error(SS_CALL_MDL_GET_SIM_STATE, spec_.path + ": mdlGetSimState gave no sim state");
    if (!out.result.ok()) out.state.reset();
    return out;
}

MethodResult Block::set_sim_state(const mxArray* state) {
    // Lent for one call: call() leaves the field alone on the way in for this flag and sets it to
    // null afterwards.
    sim_->info_.simStateExchange = const_cast<mxArray*>(state);
    return call(SS_CALL_MDL_SET_SIM_STATE);
}

MethodResult Block::check_ports(std::string* note) {
    auto say = [&](std::string text) {
        if (note) *note = std::move(text);
    };
    if (spec_.checksum.empty()) {
        say("no check-sum text in the description: port counts not checked");
        return {};
    }
    // args owns the four arrays and argv only borrows them, so args has to live until the command
    // returns.
    ArrayPtr args[] = {make_text("get_autoinheritance_info"), make_text(sim_->model_.name),
                       make_number(spec_.chart), make_text(spec_.checksum)};
    const mxArray* argv[] = {args[0].get(), args[1].get(), args[2].get(), args[3].get()};
    CommandResult answer = sim_->plugin_->command(argv, 1);
    if (!answer.ok) {
        MethodResult r = host_error(-1, spec_.path + ": the autoinheritance query failed: " + answer.error);
        // host_error marks the host as the source; this error came out of the plug-in's command,
        // so source and identifier are set to match.
        r.source = ErrorSource::matlab_error;
        r.identifier = answer.identifier;
        return r;
    }
    const mxArray* info = answer.outputs.empty() ? nullptr : answer.outputs[0].get();
    if (!info || (mxIsDouble(info) && mxIsEmpty(info)))
        return host_error(-1, spec_.path + ": the plug-in does not know the check-sum text of chart " +
                                  std::to_string(spec_.chart) +
                                  ": the model description and the plug-in come from different builds");
    // Fields are read from a struct only. An answer of another type leaves both pointers null and
    // ends in the error about missing port lists.
    const mxArray* inputs = mxIsStruct(info) ? mxGetField(info, 0, "inputs") : nullptr;
    const mxArray* outputs = mxIsStruct(info) ? mxGetField(info, 0, "outputs") : nullptr;
    if (!inputs || !outputs || !mxIsStruct(inputs) || !mxIsStruct(outputs))
        return host_error(-1, spec_.path + ": the plug-in's autoinheritance answer has no port lists");
    // The lists have one struct element per port. output_values_ has its extra element 0, so a
    // plug-in list of 2 outputs matches a size of 3.
    const std::size_t nin = mxGetNumberOfElements(inputs), nout = mxGetNumberOfElements(outputs);
    if (nin != input_values_.size() || nout + 1 != output_values_.size())
        return host_error(-1, spec_.path + ": the model description gives chart " + std::to_string(spec_.chart) + " " +
                                  std::to_string(input_values_.size()) + " inputs and " +
                                  std::to_string(output_values_.size() - 1) + " outputs, the plug-in " +
                                  std::to_string(nin) + " and " + std::to_string(nout));
    say("port counts match the plug-in");
    return {};
}

// ---- Simulation ---------------------------------------------------------------------------

std::unique_ptr<Simulation> Simulation::open(std::string_view model, const Paths& paths) {
    ModelSpec spec = load_model(model, paths);
    auto plugin = Plugin::open(model, paths.plugin_dir);
    return std::make_unique<Simulation>(std::move(plugin), std::move(spec));
}

Simulation::Simulation(std::shared_ptr<Plugin> plugin, ModelSpec model)
    : plugin_(std::move(plugin)), model_(std::move(model)) {
    if (!plugin_) throw HostError("a simulation needs a plug-in");
    install_host_functions();
    // The records borrow the name from model_ and the time from this object, so model_.name must
    // not change while the plug-in can use them.
    info_.modelName = model_.name.c_str();
    info_.timePtr = &time_;
    info_.isMajorStep = 1;
    info_.lastMajorTime = 0;
    info_.genericRequest = &Simulation::request_thunk;
    info_.rtwWriter = &Simulation::rtw_thunk;
    info_.simulationMode = SS_SIMMODE_NORMAL;
    // Set whether tracing is on or not; set_tracing switches only the function pointer.
    info_.traceCtx = this;
    root_.path = model_.name.c_str();
    root_.mdlInfo = &info_;
    // Comes last, so that a lookup finds a simulation whose records are complete.
    detail::register_simulation(this);
}

Simulation::~Simulation() {
    // Blocks are terminated before the simulation is unregistered, because request_thunk and
    // rtw_thunk look it up when the plug-in calls them, which can happen during mdlTerminate.
    for (auto& block : blocks_)
        if (block->started()) block->terminate();
    detail::unregister_simulation(this);
}

// The block takes its handle from the description, so adding the same chart twice is refused by
// the handle check of the other overload.
Block& Simulation::add_block(int chart) {
    const BlockSpec* spec = model_.find_chart(chart);
    if (!spec) throw HostError("the model " + model_.name + " has no chart " + std::to_string(chart));
    return add_block(*spec);
}

Block& Simulation::add_block(const BlockSpec& spec) {
    if (spec.num_inputs() > kMaxPorts || spec.num_outputs() > kMaxPorts)
        throw HostError(spec.path + ": a block has at most 64 inputs and 64 outputs");
    if (!std::isfinite(spec.handle) || spec.handle <= 0)
        throw HostError(spec.path + ": a block handle is a finite number above 0");
    if (Block* other = detail::block_by_handle(spec.handle))
        throw HostError(spec.path + ": the handle is already in use by " + other->spec().path);
    // Held by pointer, so that a Block keeps its address when blocks_ grows; its record and the
    // references handed out depend on that.
    blocks_.push_back(std::unique_ptr<Block>(new Block(*this, spec)));
    return *blocks_.back();
}

// Returns null when no block of this simulation has the handle; the pointer stays owned by the
// simulation.
Block* Simulation::find_block(double handle) {
    for (auto& block : blocks_)
        if (block->spec().handle == handle) return block.get();
    return nullptr;
}

void Simulation::install_generic_request(bool installed) {
    info_.genericRequest = installed ? &Simulation::request_thunk : nullptr;
}

void Simulation::install_rtw_writer(bool installed) { info_.rtwWriter = installed ? &Simulation::rtw_thunk : nullptr; }

void Simulation::set_tracing(bool on) { info_.trace = on ? &Simulation::trace_thunk : nullptr; }

void Simulation::trace_thunk(void* ctx, const char* op, int nargs, const double* args) {
    auto* sim = static_cast<Simulation*>(ctx);
    if (!sim) return;
    TraceEvent event;
    event.op = op ? copy_text(op) : std::string();
    // A negative count becomes 0 and a count of 100 becomes 64, so the copy below reads at most 64
    // values. With null args the event is still recorded, without values.
    nargs = std::clamp(nargs, 0, kMaxTraceArgs);
    if (args) event.args.assign(args, args + nargs);
    sim->trace_.push_back(event);
    // The observer runs after the event is stored and sees the stored copy.
    if (sim->observer_) sim->observer_(sim->trace_.back());
}

// Returns 1 when the request was logged and 0 when S is null or belongs to no known simulation.
// The texts are copied at once, so the log does not depend on the plug-in's memory.
int Simulation::request_thunk(SimRecord* S, int code, int ival, void* ptr) {
    Simulation* sim = S ? detail::simulation_of_info(S->mdlInfo) : nullptr;
    if (!sim) return 0;
    GenericRequest request;
    request.block = S->path ? copy_text(S->path) : std::string();
    request.code = code;
    request.ival = ival;
    request.has_pointer = ptr != nullptr;
    // The pointer is read for code 197 alone, and then for a single byte; for other codes only its
    // presence is recorded.
    if (code == 197 && ptr) request.byte = *static_cast<const unsigned char*>(ptr);
    sim->requests_.push_back(std::move(request));
    return 1;
}

int Simulation::rtw_thunk(SimRecord* S, int kind, const char* name, const char* value) {
    Simulation* sim = S ? detail::simulation_of_info(S->mdlInfo) : nullptr;
    if (!sim) return 0;
    // A null name or value is stored as an empty string, so the log does not tell the two apart.
    sim->rtw_pairs_.push_back(RtwPair{S->path ? copy_text(S->path) : std::string(), kind,
                                      name ? copy_text(name) : std::string(), value ? copy_text(value) : std::string()});
    return 1;
}

mxArray* Simulation::answer_optimization_query() {
    ++optimization_queries_;
    // One element per chart: the description's blocks first, then charts added apart.
    std::vector<const BlockSpec*> charts;
    auto add = [&](const BlockSpec& spec) {
        // The first spec with a chart number wins. With charts 1 and 2 in the description and
        // added blocks for 2 and 5, the list is 1, 2, 5, and chart 2 is described by the model's
        // spec.
        if (std::none_of(charts.begin(), charts.end(), [&](const BlockSpec* s) { return s->chart == spec.chart; }))
            charts.push_back(&spec);
    };
    for (const auto& spec : model_.blocks) add(spec);
    for (const auto& block : blocks_) add(block->spec());

    static const char* chart_fields[] = {"chartNumber", "specialization", "inlinable", "RTWCG",
                                         "gatewayCannotBeInlinedMultipleTimes", "expressionableInputs",
                                         "reusableOutputs"};
    // The 7 must equal the number of names in chart_fields, and each name set in the loop must be
    // among them.
    mxArray* list = mxCreateStructMatrix(1, charts.size(), 7, chart_fields);
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const BlockSpec& spec = *charts[i];
        const OptimizationSettings& s = optimization_[spec.chart];
        mxSetField(list, i, "chartNumber", mxCreateDoubleScalar(spec.chart));
        // A setting that was given overrides the description; otherwise the spec's own text is
        // used. The input and output counts below fall back in the same way.
        mxSetField(list, i, "specialization", mxCreateString(s.specialization.value_or(spec.specialization).c_str()));
        mxSetField(list, i, "inlinable", mxCreateDoubleScalar(s.inlinable));
        mxSetField(list, i, "RTWCG", mxCreateDoubleScalar(s.rtwcg));
        mxSetField(list, i, "gatewayCannotBeInlinedMultipleTimes",
                   mxCreateDoubleScalar(s.gateway_cannot_be_inlined_multiple_times));
        mxSetField(list, i, "expressionableInputs", mxCreateDoubleScalar(s.expressionable_inputs.value_or(spec.num_inputs())));
        mxSetField(list, i, "reusableOutputs", mxCreateDoubleScalar(s.reusable_outputs.value_or(spec.num_outputs())));
    }
    static const char* top_fields[] = {"charts"};
    mxArray* info = mxCreateStructMatrix(1, 1, 1, top_fields);
    // The list becomes part of info, so destroying info frees the whole tree and the list must not
    // be freed apart.
    mxSetField(info, 0, "charts", list);
    return info;
}

// Errors end up in the result, which keeps the first one. outputs stays empty unless every step
// and hook succeeded.
EvalResult Simulation::evaluate(Block& block, std::span<const double> inputs, const EvalHooks& hooks) {
    EvalResult result;
    if (inputs.size() != static_cast<std::size_t>(block.spec().num_inputs())) {
        result.error = host_error(-1, block.spec().path + " takes " + std::to_string(block.spec().num_inputs()) +
                                          " inputs, not " + std::to_string(inputs.size()));
        return result;
    }
    block.set_inputs(inputs);
    set_time(0);
    set_major_step(true);
    set_last_major_time(0);

    auto step = [&](int flag) {
        // Logged before the call, so the list also shows the step that failed.
        result.flags.push_back(flag);
        MethodResult r = block.call(flag);
        if (!r.ok() && result.error.ok()) result.error = r;
        return r.ok();
    };
    // Runs before any method, so a plug-in that disagrees on the port counts never gets to use the
    // port tables here.
    if (MethodResult ports = block.check_ports(); !ports.ok()) {
        result.error = ports;
        return result;
    }
    // A failure here returns without mdlTerminate, as mdlStart has not been called yet.
    if (!step(SS_CALL_MDL_INITIALIZE_SIZES) || !step(SS_CALL_MDL_SET_WORK_WIDTHS)) return result;
    auto hook = [&](const std::function<MethodResult(Block&)>& fn) {
        // A hook that was not given counts as success.
        if (!fn) return true;
        MethodResult r = fn(block);
        if (!r.ok() && result.error.ok()) result.error = r;
        return r.ok();
    };
    // The chain stops at the first failure, but mdlTerminate still follows. If mdlStart fails, the
    // flags are sizes, work widths, start, terminate, and the error is the one from mdlStart.
    if (step(SS_CALL_MDL_START) && step(SS_CALL_MDL_INITIALIZE_CONDITIONS) && hook(hooks.before_outputs) &&
        step(SS_CALL_MDL_OUTPUTS))
        hook(hooks.after_outputs);
    step(SS_CALL_MDL_TERMINATE);  // a started block is always terminated
    // The values live in the block, not in the plug-in, so they can still be read after
    // mdlTerminate.
    if (result.error.ok()) result.outputs = block.outputs();
    return result;
}

}  // namespace simhost
