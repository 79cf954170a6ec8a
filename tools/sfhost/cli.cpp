/*
 * Turns a command line into one block run or one plug-in command call, and the result into text or
 * JSON plus an exit status. run() lets CLI11 choose the subcommand and then hands the unparsed
 * tokens to run_eval() or run_call(), which interpret them themselves so that a negative number
 * stays a value. Mistakes in the arguments travel as UsageError up to run() and become status 2;
 * other standard exceptions that reach it become status 1. In an eval the arguments are checked
 * first, then the state file to restore is read, and only then is the simulation opened, with
 * hooks around the outputs call that restore or take the block's state.
 */
#include "cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "json_format.h"
#include "simhost/matlab_functions.h"
#include "simhost/sim_state.h"
#include "simhost/simulation.h"

namespace sfhost {
namespace {

// A command-line error: reported with status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The separator depends on what has been collected so far, so nothing precedes the first item: T
// and P give "T, P", and an empty list gives an empty string.
std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// MODEL must name a model with a description: anything else is a command-line error. A
// description that exists but is broken is the host's failure (HostError, status 1).
simhost::ModelSpec resolve_model(const std::string& name, const simhost::Paths& paths) {
    // The list is fetched before the checks because the error message shows it too. A name must be
    // plain as well as listed, so '../bin/Brennick' ends as an unknown model and never reaches
    // load_model().
    const auto known = simhost::known_models(paths);
    if (!simhost::is_plain_model_name(name) || std::find(known.begin(), known.end(), name) == known.end())
        throw UsageError("unknown model '" + name + "' (known models: " + (known.empty() ? "none" : join(known)) + ")");
    return simhost::load_model(name, paths);
}

const simhost::BlockSpec& resolve_chart(const simhost::ModelSpec& model, const std::string& text) {
    // At most nine digits are accepted, so std::stoi cannot overflow an int: the largest text that
    // passes is 999999999. A sign, a blank or a longer number leaves block null and gets the same
    // error as a chart the model lacks.
    const bool digits = !text.empty() && text.size() <= 9 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const simhost::BlockSpec* block = digits ? model.find_chart(std::stoi(text)) : nullptr;
    if (!block) {
        std::vector<std::string> charts;
        // The charts that do exist are listed in the message, so the user can correct the number
        // without opening the description.
        for (int c : model.charts()) charts.push_back(std::to_string(c));
        throw UsageError("the model " + model.name + " has no chart '" + text + "' (charts: " + join(charts) + ")");
    }
    return *block;
}

// Ends an error text with a newline without doubling one it already has; an empty text becomes a
// bare newline.
std::string with_newline(std::string text) {
    if (text.empty() || text.back() != '\n') text += '\n';
    return text;
}

// "--save-state FILE" or "--save-state=FILE" at tokens[t] (t moves past the value).
bool state_option(const std::vector<std::string>& tokens, std::size_t& t, std::string_view option,
                  std::optional<std::string>& file) {
    const std::string& token = tokens[t];
    std::string value;
    // In the two-token form the next token is taken as the file name whatever it looks like, even
    // if it starts with a dash.
    if (token == option) {
        if (t + 1 >= tokens.size()) throw UsageError(std::string(option) + " needs a file name");
        value = tokens[++t];
    } else if (token.size() > option.size() && token.compare(0, option.size(), option) == 0 && token[option.size()] == '=') {
        // Skips the option and its '=': for "--load-state=a.mat" the option has 12 characters, so
        // the value starts at 13 and is "a.mat". Requiring the '=' keeps a longer word that merely
        // begins with the option from matching.
        value = token.substr(option.size() + 1);
    } else {
        return false;
    }
    // Catches both "--save-state=" and an empty quoted argument, so once file is set it holds a
    // non-empty name.
    if (value.empty()) throw UsageError(std::string(option) + " needs a file name");
    if (file) throw UsageError(std::string(option) + " is given twice");
    file = value;
    return true;
}

// Gives a refusal by the host the same form as a method's own result, so a hook can return either
// one; flag tells which method the refusal stands for.
simhost::MethodResult host_failure_result(int flag, std::string message) {
    simhost::MethodResult r;
    r.flag = flag;
    r.source = simhost::ErrorSource::host;
    r.message = std::move(message);
    return r;
}

// --load-state: the block's current state tells whether the file's state fits the block
// before it is handed over (so that a state of another chart or build is refused with its
// reason and nothing is changed).
simhost::MethodResult restore_state(simhost::Block& block, const mxArray* state, const std::string& file) {
    // The current state serves only as the pattern to compare with. If the block cannot deliver
    // it, that failure is returned and set_sim_state() is not called.
    simhost::Block::SimState current = block.get_sim_state();
    if (!current.result.ok()) return current.result;
    if (const std::string why = simhost::sim_state_mismatch(state, current.state.get()); !why.empty())
        return host_failure_result(SS_CALL_MDL_SET_SIM_STATE, file + ": not a sim state of " + block.spec().path + ": " + why);
    return block.set_sim_state(state);
}

// --save-state: the block's state after its step.
simhost::MethodResult take_state(simhost::Block& block, simhost::ArrayPtr& saved) {
    simhost::Block::SimState current = block.get_sim_state();
    // The state is moved out only on success, so saved keeps its earlier value, null in
    // run_eval(), when the block reports an error.
    if (current.result.ok()) saved = std::move(current.state);
    return current.result;
}

int run_eval(const std::vector<std::string>& tokens, bool json, CLI::App& eval, std::ostream& out, std::ostream& err,
             const simhost::Paths& paths) {
    // The subcommand's arguments as given: "--json" (and a help request) may stand anywhere
    // before a "--"; everything else is MODEL, CHART and the inputs, in order.
    std::vector<std::string> positional;
    // An empty optional means the option was not given; state_option() relies on this to detect a
    // repeat.
    std::optional<std::string> save_file, load_file;
    bool options_ended = false;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        const std::string& token = tokens[t];
        // The options are tried before anything counts as positional, and t may advance past a
        // file name. After "--" these tests are skipped, so even "--json" would then count as a
        // positional argument.
        if (!options_ended && state_option(tokens, t, "--save-state", save_file)) continue;
        if (!options_ended && state_option(tokens, t, "--load-state", load_file)) continue;
        if (!options_ended && token == "--json") {
            // CLI11 sets the flag itself when it stands before MODEL; later ones arrive here as
            // tokens, which is why json is both a parameter and changed in this loop.
            json = true;
        } else if (!options_ended && token == "--") {
            options_ended = true;
        } else if (!options_ended && (token == "-h" || token == "--help")) {
            out << eval.help();
            return kSuccess;
        } else {
            positional.push_back(token);
        }
    }
    if (positional.size() < 2) throw UsageError("eval needs MODEL and CHART (see 'sfhost eval --help')");

    // For "Brennick 2 20 5" the model is Brennick, the chart text is "2" and the inputs are 20 and
    // 5. spec refers into model, so model must live as long as spec is used.
    const simhost::ModelSpec model = resolve_model(positional[0], paths);
    const simhost::BlockSpec& spec = resolve_chart(model, positional[1]);
    std::vector<double> inputs;
    for (std::size_t i = 2; i < positional.size(); ++i) {
        const std::string& token = positional[i];
        auto value = parse_number(token);
        if (!value) {
            // Chooses the wording only. "-x" has no number after its dash, so it is reported as a
            // possible option; "--5" still has "-5" after the first dash, so it is reported as a
            // malformed input.
            if (token.rfind("-", 0) == 0 && !parse_number(token.substr(1)))
                throw UsageError("'" + token + "' is neither a number nor an option of eval");
            // Inputs are numbered from 0, as IN0 and IN1 in the usage text, hence the two
            // positions taken off for MODEL and CHART.
            throw UsageError("input " + std::to_string(i - 2) + " ('" + token + "') is not a number");
        }
        inputs.push_back(*value);
    }
    // Checked before the simulation is opened, so a wrong count is a command-line error with
    // status 2 and not a failure of the block.
    if (inputs.size() != spec.inputs.size())
        throw UsageError("chart " + std::to_string(spec.chart) + " of " + model.name + " (" + spec.path + ") takes " +
                         std::to_string(spec.inputs.size()) + " inputs (" + join(spec.inputs) + "), " +
                         std::to_string(inputs.size()) + " given");

    simhost::ConsoleCapture console;
    simhost::EvalResult result;
    std::string host_failure, save_warning;
    try {
        // A state to restore is read before anything runs: a file that holds none changes nothing.
        simhost::ArrayPtr restore = load_file ? simhost::load_sim_state(*load_file) : nullptr;
        // restore and saved are declared before sim, so they are destroyed after it. The hooks
        // capture them by reference and must not be called once this scope ends.
        simhost::ArrayPtr saved;
        simhost::EvalHooks hooks;
        if (restore) hooks.before_outputs = [&](simhost::Block& b) { return restore_state(b, restore.get(), *load_file); };
        if (save_file) hooks.after_outputs = [&](simhost::Block& b) { return take_state(b, saved); };
        auto sim = simhost::Simulation::open(model.name, paths);
        simhost::Block& block = sim->add_block(spec.chart);
        result = sim->evaluate(block, inputs, hooks);
        // Written only after evaluate() has returned without an error, so a failed run does not
        // touch an existing file. A returned text is a warning and leaves the exit status alone; a
        // HostError thrown here makes the whole eval fail, even though the block ran.
        if (result.error.ok() && save_file) save_warning = simhost::save_sim_state(*save_file, saved.get());
    } catch (const simhost::HostError& e) {
        host_failure = e.what();
    }
    // A host failure takes precedence over the block's result, which may still be untouched or
    // even successful, for instance when only the save failed.
    const bool failed = !host_failure.empty() || !result.error.ok();
    const std::string error_text = !host_failure.empty() ? host_failure : result.error.message;
    if (!save_warning.empty()) err << "sfhost: warning: " << save_warning << "\n";

    if (json) {
        // The document has the same three keys on success and failure: outputs is an empty list
        // after a failure, and error is null after a success. The error text goes into the
        // document and not to the error stream.
        Json doc;
        Json outputs = Json::array();
        if (!failed)
            for (std::size_t k = 0; k < result.outputs.size(); ++k)
                outputs.push_back(Json{{"name", spec.outputs[k]}, {"value", number_json(result.outputs[k])}});
        doc["outputs"] = outputs;
        doc["console"] = console.text();
        doc["error"] = failed ? Json(error_text) : Json(nullptr);
        out << dump(doc) << "\n";
        return failed ? kFailed : kSuccess;
    }
    out << console.text();
    if (failed) {
        // The prefix marks messages of the host; an error text from the evaluation is printed as
        // it came.
        err << with_newline(!host_failure.empty() ? "sfhost: " + error_text : error_text);
        return kFailed;
    }
    // Names and values are paired by position, so spec.outputs must have a name for each value the
    // run returns.
    for (std::size_t k = 0; k < result.outputs.size(); ++k)
        out << spec.outputs[k] << " = " << format_value(result.outputs[k]) << "\n";
    return kSuccess;
}

int run_call(const std::vector<std::string>& tokens, std::ostream& out, std::ostream& err, const simhost::Paths& paths) {
    if (tokens.empty()) throw UsageError("call needs MODEL (see 'sfhost call --help')");
    const simhost::ModelSpec model = resolve_model(tokens[0], paths);
    // Opens the plug-in directly, without a Simulation, since a command call needs neither a chart
    // nor a block.
    auto plugin = simhost::Plugin::open(model.name, paths.plugin_dir);

    // args keeps the arrays alive through the call while argv only borrows their pointers. Growth
    // of args moves the smart pointers, not the arrays, so pointers already in argv stay valid.
    std::vector<simhost::ArrayPtr> args;
    std::vector<const mxArray*> argv;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        args.push_back(argument_array(tokens[i]));
        argv.push_back(args.back().get());
    }
    simhost::ConsoleCapture console;
    simhost::CommandResult result = plugin->command(argv, 1);
    err << console.text();
    if (!result.ok) {
        err << with_newline(result.error);
        return kFailed;
    }
    // A call that succeeds without an output prints null, so the output stream still carries one
    // JSON value.
    out << dump(array_to_json(result.outputs.empty() ? nullptr : result.outputs[0].get())) << "\n";
    return kSuccess;
}

}  // namespace

std::optional<double> parse_number(std::string_view text) {
    // Decimal numbers only: strtod would also skip leading blanks and read hexadecimal.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
    // The sign is set aside so that "-0x1F" is refused just like "0x1F".
    const std::string_view digits = (text[0] == '+' || text[0] == '-') ? text.substr(1) : text;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) return std::nullopt;
    // strtod needs a terminated string, which a string_view does not promise, hence the copy.
    const std::string s(text);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    // The number must reach the end of the text: for "12abc" strtod stops after two of five
    // characters, so the result is nullopt.
    if (end != s.c_str() + s.size()) return std::nullopt;
    return v;
}

simhost::ArrayPtr argument_array(std::string_view text) {
    mxArray* a = nullptr;
    // "5" becomes a double and "sf_get_check_sum" a char array. "nan" and "inf" also read as
    // numbers, so they cannot be passed as text.
    if (auto v = parse_number(text)) a = mxCreateDoubleScalar(*v);
    else a = mxCreateString(std::string(text).c_str());
    if (!a) throw simhost::HostError("out of memory for a MATLAB argument");
    return simhost::ArrayPtr(a);
}

std::string format_value(double v) {
    // Non-finite values are handled first because printf would spell them in lower case.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
    char buf[40];
    // Seventeen significant digits are enough to read back the identical double, at the price of
    // forms such as 0.10000000000000001 for 0.1.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

int run(int argc, const char* const argv[], std::ostream& out, std::ostream& err, const simhost::Paths& paths) {
    CLI::App app{"The S-function host's command line: runs a block of a model's plug-in, or makes a MATLAB "
                 "command call of the plug-in.",
                 "sfhost"};
    // With exactly one subcommand required, a bare "sfhost" fails in the parse below and ends with
    // status 2.
    app.require_subcommand(1, 1);
    const std::string statuses =
        "Exit status: 0 success; 1 the block or the MATLAB call failed, or the model's plug-in or description could "
        "not be used; 2 a command-line error.\nModels are looked up in " +
        paths.models_dir.string() + ", plug-ins in " + paths.plugin_dir.string() + ".";

    bool json = false;
    CLI::App* eval = app.add_subcommand(
        "eval", "MODEL CHART IN0 IN1 ... [--json] [--save-state FILE] [--load-state FILE]: one block through the host road");
    // Makes CLI11 stop at the first token it does not recognise and leave the rest in remaining().
    // Without it, a negative input such as -5 would be treated as an unknown option.
    eval->prefix_command();
    eval->add_flag("--json", json,
                   "print {\"outputs\":[{\"name\":..,\"value\":..},...],\"console\":\"...\",\"error\":null}");
    eval->footer(
        "sfhost eval MODEL CHART IN0 IN1 ... [--json] [--load-state FILE] [--save-state FILE]\n"
        "Runs the block of chart file number CHART of MODEL through the whole host road (initialize sizes, set work "
        "widths, start, initialize conditions, one outputs call at t = 0, terminate) and prints the console text of "
        "the run, then each output port as 'name = value'. Inputs are decimal numbers as strtod reads them (NaN, "
        "Inf and negative numbers included). A block error prints its text on the error stream.\n"
        "--load-state FILE restores the block's sim state from FILE (a MAT-file written by --save-state) after "
        "initialize conditions, before the outputs call: the restored outputs and activity flag are what the block "
        "holds when its step begins. The outputs printed are those after the step, which computes every output "
        "afresh from the inputs. A file that holds no sim state of this chart and build is refused with its reason "
        "and changes nothing.\n"
        "--save-state FILE writes the block's sim state after its step into the MAT-file FILE (variable simState: "
        "chartChecksum and one field per output, then the activity flag); the file is replaced only when the run "
        "succeeds.\n" +
        statuses);

    CLI::App* call = app.add_subcommand("call", "MODEL ARG...: one MATLAB command call of the plug-in");
    call->prefix_command();
    call->footer(
        "sfhost call MODEL ARG...\n"
        "Makes the MATLAB command call MODEL_sfun(ARG...): an argument that reads as a number is a double, anything "
        "else a char array. Prints the answer as JSON; a MATLAB error prints its text on the error stream.\n" +
        statuses);
    app.footer(statuses);

    // Only the first argument is checked here, so that a misspelt subcommand gets a message naming
    // the two valid ones before CLI11 parses anything.
    if (argc >= 2) {
        const std::string_view first = argv[1];
        if (first != "eval" && first != "call" && first != "-h" && first != "--help") {
            err << "sfhost: unknown " << (first.starts_with("-") ? "option" : "subcommand") << " '" << first
                << "' (eval or call)\nRun 'sfhost --help' for the usage.\n";
            return kUsage;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports a help request as a ParseError with exit code 0, so it has to be told
        // apart from real errors; app.exit() prints the help text.
        if (e.get_exit_code() == 0) {  // --help
            app.exit(e, out, err);
            return kSuccess;
        }
        err << "sfhost: " << e.what() << "\nRun 'sfhost --help' for the usage.\n";
        return kUsage;
    }

    try {
        // The parse has already ensured that exactly one subcommand was given, so if it is not
        // eval it is call.
        if (eval->parsed()) return run_eval(eval->remaining(), json, *eval, out, err, paths);
        return run_call(call->remaining(), out, err, paths);
    } catch (const UsageError& e) {
        err << "sfhost: " << e.what() << "\n";
        return kUsage;
    } catch (const std::exception& e) {
        // UsageError also derives from std::exception, so its handler must stay ahead of this one,
        // or command-line errors would end with status 1.
        err << "sfhost: " << e.what() << "\n";
        return kFailed;
    }
}

}  // namespace sfhost
