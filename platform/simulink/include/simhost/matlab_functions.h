// The host's MATLAB functions, registered into libmx so that the plug-ins reach them with
// mexCallMATLAB:
//
//   sfprivate  Stateflow's private commands: "get_machine_and_chart_file_number" (block
//              handle -> machine name, chart file number), "get_sfun_block_specialization"
//              (block handle, flag -> text); more commands can be added (add_sfprivate_command)
//   sf         "Private", "preload_infomatman_for_rtw_optimization_info", machine, machine ->
//              the machine's optimisation information (see Simulation::optimization); more
//              commands can be added (add_sf_command)
//   message    message(id) -> a message: a 1x1 struct with char fields "identifier" and
//              "message" (the catalog's text for the id)
//   error      error(message or error struct), error(text), error(id, format, args...),
//              error(format, args...): raises the MATLAB error
//   fprintf    fprintf(format, args...), fprintf(fid, format, args...) with fid 1 or 2: the
//              formatted text to the console; [n] = fprintf(...) gives the byte count
//   disp       disp(x): x shown as MATLAB shows it in format short (real scalars of every
//              numeric class and logical, text); empty x shows nothing
//   drawnow    does nothing (there are no figures to draw)
#ifndef HP_PLATFORM_SIMULINK_SIMHOST_MATLAB_FUNCTIONS_H
#define HP_PLATFORM_SIMULINK_SIMHOST_MATLAB_FUNCTIONS_H

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "matrix.h"

namespace simhost {

// Registers every function above into libmx; later calls do nothing. Loading a plug-in and
// making a Simulation call it.
void install_host_functions();

// A command of sfprivate or sf: receives the arguments after the command word (for sf
// "Private" commands: after "Private" and the command word).
using HostCommand = std::function<void(int nlhs, mxArray* plhs[], std::span<const mxArray* const> args)>;
void add_sfprivate_command(const std::string& name, HostCommand command);  // replaces
void add_sf_command(const std::string& name, HostCommand command);          // sf(name, ...)
void add_sf_private_command(const std::string& name, HostCommand command);  // sf("Private", name, ...)

// ---- the pieces of the functions, for the host's own use and for tests -------------------

// The catalog text of a message id; nullptr for an id the host does not know.
const char* message_text(std::string_view identifier);

// The line disp shows for a real double scalar, without the newline: "    3.4000",
// "   1.2345e+03", "     5", "   NaN".
std::string format_short(double x);

// MATLAB's sprintf: `format` with its escape sequences, applied to the elements of `args`
// again and again until all are used. Raises a MatlabError for an argument it cannot print
// (cell, struct).
std::string matlab_sprintf(std::string_view format, std::span<const mxArray* const> args);

// Collects what goes to the MATLAB console (mexPrintf, fprintf, disp) while it lives;
// captures nest, the innermost one receives the text.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const std::string& text() const { return text_; }
    std::string take();  // the text so far; the capture starts afresh

private:
    std::string text_;
};

}  // namespace simhost

#endif  // HP_PLATFORM_SIMULINK_SIMHOST_MATLAB_FUNCTIONS_H
