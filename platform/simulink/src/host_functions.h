// Registration of the host's Stateflow functions (internal to the host library).
#ifndef HP_PLATFORM_SIMULINK_SRC_HOST_FUNCTIONS_H
#define HP_PLATFORM_SIMULINK_SRC_HOST_FUNCTIONS_H

namespace simhost::detail {

// Registers sfprivate and sf into libmx.
void install_stateflow_functions();

// Registers sf "mxDecode" and the sfprivate sim-state conversions.
void install_sim_state_functions();

}  // namespace simhost::detail

#endif  // HP_PLATFORM_SIMULINK_SRC_HOST_FUNCTIONS_H
