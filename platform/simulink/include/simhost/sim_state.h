// The host's side of chart sim state.
//
// A chart block hands its sim state to the host as a raw state (a K x 1 cell array, the cells
// described by the chart's sim_state_info: chartChecksum 1x4 and varInfo, one element per cell
// with the cell's name). The host keeps it in its own high-level form:
//
//   a 1x1 struct: chartChecksum (1x4 real double, the chart check sum of the plug-in build
//   that made it), then one field per varInfo name, in cell order, holding that cell's value.
//
// The MATLAB functions (registered by install_host_functions):
//   sf("mxDecode", text)       the struct array of an encoded text (below); a malformed text
//                              is a MATLAB error
//   sfprivate("chart_simctx_raw2high", handle, raw, info)   raw state -> high-level state
//   sfprivate("chart_simctx_high2raw", handle, high, info)  high-level state -> raw state;
//                              a MATLAB error for a state of another chart or build (check
//                              sums differ) or a malformed one
//
// Encoded struct array: "100 S" dims field-names "{" elements "}", for example
//   100 S1x2'type','name'{{M[1],T"v",},{M[8],T"is_active_c2_Brennick",}}
// dims are numbers joined by 'x'; field names are quoted with ' and separated by commas; the
// elements (as many as the dims give) are groups "{" v1 "," v2 ... "}" separated by commas,
// one value per field: M[n1,n2,...] a real double row (M[] empty), T"text" a char row, and
// nothing at all a 0x0 double. A comma may follow the last value.
//
// Sim-state files (MAT-files, version 5): one variable "simState" holding a high-level state.
#ifndef HP_PLATFORM_SIMULINK_SIMHOST_SIM_STATE_H
#define HP_PLATFORM_SIMULINK_SIMHOST_SIM_STATE_H

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "simhost/plugin.h"

namespace simhost {

// The commands as registered (arguments after the command word: block handle,
// state, sim_state_info), for hosts and tests that wrap them.
void chart_simctx_raw2high(int nlhs, mxArray* plhs[], std::span<const mxArray* const> args);
void chart_simctx_high2raw(int nlhs, mxArray* plhs[], std::span<const mxArray* const> args);
// sf("mxDecode", text) as registered (argument: the text).
void sf_mx_decode(int nlhs, mxArray* plhs[], std::span<const mxArray* const> args);

// The struct array of an encoded text; throws mathost::MatlabError ("host:sf:mxDecode")
// naming the character where the text goes wrong.
ArrayPtr decode_struct_array(std::string_view text);

// Why `state` cannot be restored into a block whose current high-level state is
// `reference` (another check sum, other fields, not a high-level state at all); "" when it
// can.
std::string sim_state_mismatch(const mxArray* state, const mxArray* reference);

// Writes the high-level state into a MAT-file (variable "simState"). The file is written
// under a temporary name and then renamed, so that a failure leaves an existing file as it
// was. Throws HostError naming the file (and, where only the rename was refused, the name
// under which the complete file is kept). Returns "" or what of the replaced file the new
// one could not keep (its owner, group or extended attributes), a warning naming the file.
std::string save_sim_state(const std::filesystem::path& file, const mxArray* state);

// Reads the variable "simState" of a MAT-file; throws HostError naming the file when it
// cannot be read or holds no high-level sim state.
ArrayPtr load_sim_state(const std::filesystem::path& file);

}  // namespace simhost

#endif  // HP_PLATFORM_SIMULINK_SIMHOST_SIM_STATE_H
