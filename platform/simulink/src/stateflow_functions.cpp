// The host's Stateflow functions: sfprivate and sf, each a table of commands.
#include <cstdio>
#include <map>

#include "host_functions.h"
#include "mathost.h"
#include "registry.h"
#include "simhost/matlab_functions.h"
#include "text_arrays.h"

namespace simhost {
namespace {

using Args = std::span<const mxArray* const>;

// Throws, so it never returns. Callers rely on that: block_argument dereferences its pointer
// straight after a failed lookup would have raised, and a switch case that ends in raise cannot
// fall through.
[[noreturn]] void raise(const char* identifier, const std::string& message) {
    throw mathost::MatlabError(identifier, message);
}

// The table is a function-local static, built on first use, so a command can be added before or
// after install_stateflow_functions runs. Every caller gets the same table by reference.
std::map<std::string, HostCommand>& sfprivate_commands() {
    static std::map<std::string, HostCommand> table;
    return table;
}

std::map<std::string, HostCommand>& sf_commands() {
    static std::map<std::string, HostCommand> table;
    return table;
}

// Reached through the "Private" entry of the sf table, so these names need that word in front and
// are unknown to sf itself.
std::map<std::string, HostCommand>& sf_private_commands() {
    static std::map<std::string, HostCommand> table;
    return table;
}

// Runs the command named by args[0] (a text) from `table` with the arguments after it.
void dispatch(const char* function, std::map<std::string, HostCommand>& table, int nlhs, mxArray* plhs[], Args args) {
    if (args.empty() || !detail::is_text(args[0]))
        raise("host:stateflow:noCommand", std::string(function) + ": the first argument must be a command (text).");
    const std::string name = detail::char_bytes(args[0]);
    // find, not operator[], so that asking for an unknown name does not leave an empty entry in
    // the table.
    auto it = table.find(name);
    if (it == table.end()) raise("host:stateflow:unknownCommand", std::string(function) + ": unknown command '" + name + "'.");
    // The handler sees its own arguments from index 0. For sf("Private",
    // "preload_infomatman_for_rtw_optimization_info", m, m) the first dispatch drops "Private",
    // the nested one drops the command name, and the handler gets the two machine names.
    it->second(nlhs, plhs, args.subspan(1));
}

// The live block named by a handle argument.
Block& block_argument(const char* command, Args args) {
    // The emptiness test must come first because the others read args[0]. mxIsNumeric is false for
    // logical and char arrays, so true or 'a' is refused like a vector.
    if (args.empty() || !(mxIsNumeric(args[0]) && mxGetNumberOfElements(args[0]) == 1) || mxIsComplex(args[0]))
        raise("host:sfprivate:badHandle", std::string("sfprivate ") + command + ": the block handle must be a real scalar.");
    const double handle = mxGetScalar(args[0]);
    Block* block = detail::block_by_handle(handle);
    if (!block) {
        char text[64];
        // 17 significant digits tell any two different doubles apart, so the message shows the
        // exact handle that was looked up.
        std::snprintf(text, sizeof text, "%.17g", handle);
        raise("host:sfprivate:unknownHandle", std::string("sfprivate ") + command + ": no block has the handle " + text + ".");
    }
    return *block;
}

std::string text_argument(const char* function, Args args, std::size_t i, const char* what) {
    if (i >= args.size() || !detail::is_text(args[i]))
        raise("host:stateflow:badArgument", std::string(function) + ": the " + what + " must be a text.");
    return detail::char_bytes(args[i]);
}

void get_machine_and_chart_file_number(int nlhs, mxArray* plhs[], Args args) {
    Block& block = block_argument("get_machine_and_chart_file_number", args);
    plhs[0] = mxCreateString(block.simulation().model().name.c_str());
    // The second output is created only on request. The first is set even when nlhs is 0, since a
    // MEX call has room for one result then.
    if (nlhs >= 2) plhs[1] = mxCreateDoubleScalar(block.spec().chart);
}

void get_sfun_block_specialization(int, mxArray* plhs[], Args args) {
    Block& block = block_argument("get_sfun_block_specialization", args);
    const auto& settings = block.simulation().optimization(block.spec().chart);
    // A specialization set for the chart in the simulation wins over the block's own. The string
    // value_or returns lives until the end of this statement, long enough for mxCreateString to
    // copy it.
    plhs[0] = mxCreateString(settings.specialization.value_or(block.spec().specialization).c_str());
}

void preload_optimization_info(int, mxArray* plhs[], Args args) {
    const char* fn = "sf preload_infomatman_for_rtw_optimization_info";
    const std::string machine = text_argument(fn, args, 0, "machine name");
    // The count is tested first, so a missing or extra argument gives this message, while a second
    // argument that is not text gets the one from text_argument.
    if (args.size() != 2 || text_argument(fn, args, 1, "second machine name") != machine)
        raise("host:sf:badArgument", std::string(fn) + ": expects the machine name twice.");
    Simulation* sim = detail::simulation_of_machine(machine);
    if (!sim) raise("host:sf:unknownMachine", std::string(fn) + ": the machine '" + machine + "' is not being simulated.");
    // The simulation can be set to fail this query: error raises, empty answers a 0x0 matrix
    // without an error, and only none goes on to the real answer.
    switch (sim->optimization_failure()) {
        case OptimizationFailure::error:
            raise("host:sf:optimizationInfo", "The optimization information of machine '" + machine + "' is not available.");
        case OptimizationFailure::empty:
            plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL);
            return;
        case OptimizationFailure::none:
            break;
    }
    plhs[0] = sim->answer_optimization_query();
}

void fn_sfprivate(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    dispatch("sfprivate", sfprivate_commands(), nlhs, plhs, Args(prhs, static_cast<std::size_t>(nrhs)));
}

void fn_sf(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    dispatch("sf", sf_commands(), nlhs, plhs, Args(prhs, static_cast<std::size_t>(nrhs)));
}

}  // namespace

// Adding a name that is already present replaces its command.
void add_sfprivate_command(const std::string& name, HostCommand command) {
    sfprivate_commands()[name] = std::move(command);
}

void add_sf_command(const std::string& name, HostCommand command) { sf_commands()[name] = std::move(command); }

void add_sf_private_command(const std::string& name, HostCommand command) {
    sf_private_commands()[name] = std::move(command);
}

namespace detail {

void install_stateflow_functions() {
    add_sfprivate_command("get_machine_and_chart_file_number", get_machine_and_chart_file_number);
    add_sfprivate_command("get_sfun_block_specialization", get_sfun_block_specialization);
    // The table is looked up again at each call, so private commands added later are found too.
    add_sf_command("Private", [](int nlhs, mxArray* plhs[], Args args) {
        dispatch("sf Private", sf_private_commands(), nlhs, plhs, args);
    });
    add_sf_private_command("preload_infomatman_for_rtw_optimization_info", preload_optimization_info);
    mathost::register_function("sfprivate", fn_sfprivate);
    mathost::register_function("sf", fn_sf);
}

}  // namespace detail
}  // namespace simhost
