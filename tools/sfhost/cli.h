// sfhost, the host's command line.
//
//   sfhost eval MODEL CHART IN0 IN1 ... [--json] [--load-state FILE] [--save-state FILE]
//       One block of chart file number CHART of model MODEL through the whole host road
//       (port check, initialize sizes, set work widths, start, initialize conditions, one
//       outputs call at t = 0, terminate). Prints the console text of the run, then each
//       output port as "name = value" (%.17g; non-finite values as NaN, Inf, -Inf). With
//       --json: {"outputs":[{"name":..,"value":..},...],"console":"...","error":null}.
//       Inputs are decimal numbers as strtod reads them (NaN and Inf included; no
//       hexadecimal); a negative number is a value, never an option.
//       --load-state FILE: restores the block's sim state from a file written by --save-state
//       after initialize conditions, before the outputs call (the block's step then begins
//       from the restored outputs and activity flag). What eval prints is still the outputs
//       after the step, which recomputes them all from the inputs. A file that is no sim
//       state of this chart and build is refused (status 1) and nothing is restored.
//       --save-state FILE: writes the block's high-level sim state after its step into the
//       MAT-file FILE (simhost/sim_state.h); written only when the whole run succeeds. What
//       of an earlier FILE the new one could not keep (its owner or group) is a warning on
//       the error stream.
//   sfhost call MODEL ARG...
//       One MATLAB command call <MODEL>_sfun(ARG...): an argument that reads as a number
//       (the same rule as the inputs of eval) is a double, anything else a char array. Prints the
//       answer as JSON (see json_format.h; null when the plug-in gives none); console text
//       of the call goes to the error stream, so that the output stays JSON.
//
// MODEL is a plain name with a description in the models directory; the plug-in is
// <MODEL>_sfun.mexa64 in the plug-in directory (by default: the directory of sfhost).
//
// Exit status: 0 success; 1 the block or the MATLAB call failed (its error text on the
// error stream, or in "error" with --json), or the host could not run the model (missing or
// broken plug-in or description); 2 a command-line error (unknown model or chart, wrong
// count of inputs, a malformed number, an unknown option).
#ifndef HP_TOOLS_SFHOST_CLI_H
#define HP_TOOLS_SFHOST_CLI_H

#include <optional>
#include <ostream>
#include <string_view>

#include "simhost/model.h"
#include "simhost/plugin.h"

namespace sfhost {

enum ExitStatus { kSuccess = 0, kFailed = 1, kUsage = 2 };

int run(int argc, const char* const argv[], std::ostream& out, std::ostream& err, const simhost::Paths& paths);

// The whole text as a decimal number as strtod reads it (NaN and Inf included); nullopt when
// strtod does not consume all of it, and for hexadecimal or blank-led text.
std::optional<double> parse_number(std::string_view text);

// A command argument: a double when the text reads as a number, else a char array.
simhost::ArrayPtr argument_array(std::string_view text);

// "%.17g", or NaN, Inf, -Inf.
std::string format_value(double v);

}  // namespace sfhost

#endif  // HP_TOOLS_SFHOST_CLI_H
