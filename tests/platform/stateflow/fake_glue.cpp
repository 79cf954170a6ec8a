/*
 * Stands in for the entry glue of a plug-in, so that a test can script what the runtime gets back
 * and then read what it called. The callbacks, apart from the bypass query, append to one shared
 * log, and their outcome comes from switches and functions kept in the same state. That state
 * lives as long as the process, so a test has to reset it before it sets its own behaviour.
 */
#include "fake_glue.hpp"

namespace fakeglue {

State& state() {
  static State s;
  return s;
}

void reset() { state() = State{}; }

void install_all(SimRecord* S) {
  // Every slot of the record, in its order.
  S->methods = SimMethods{sfc_sf_mdlInitializeSampleTimes, sfc_sf_mdlInitializeConditions, sfc_sf_mdlOutputs,
                          sfc_sf_mdlDerivatives,           sfc_sf_terminate,               sfc_sf_flag108_method,
                          sfc_sf_mdlSetWorkWidths,         sfc_sf_mdlStart,                sfc_sf_mdlProcessParameters,
                          sfc_sf_mdlRTW,                   sfc_sf_mdlExtModeExec,          sfc_sf_mdlEnable,
                          sfc_sf_mdlDisable};
}

}  // namespace fakeglue

using fakeglue::state;

extern "C" {

int sf_sfun_mex_call_hook(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  state().log.push_back("hook");
  SimRecord* S = nullptr;
  int flag = 0;
  // The switch is tested first, so with it off the call is not even decoded. S and flag are used
  // only after a successful decode.
  if (state().installAtSetWorkWidths && sf_decode_host_call(nlhs, plhs, nrhs, prhs, &S, &flag) && flag == 111)
    fakeglue::install_all(S);
  return 0;
}

int sf_sfun_command_router(int, mxArray*[], int, const mxArray*[]) {
  state().log.push_back("router");
  mexErrMsgTxt("Unsuccessful command.");
}

void sf_sfun_initializer(SimRecord* S) {
  state().log.push_back("initializer");
  if (state().onInitializer) state().onInitializer(S);
}

void sf_sfun_terminator(void) { state().log.push_back("terminator"); }

uint8_t sf_sfun_bypass(uint8_t) { return state().bypass ? 1 : 0; }

int sf_sfun_method_dispatcher(SimRecord* S, const char* machineName, int chartFileNumber, const char* specialization,
                              unsigned int method, void*) {
  state().log.push_back("dispatch " + std::to_string(method));
  // The log keeps just the method number; the full arguments go here. Both names become
  // std::string, so neither may be null.
  state().dispatches.push_back(fakeglue::Dispatch{machineName, chartFileNumber, specialization, method});
  return state().onDispatch ? state().onDispatch(S, method) : 1;
}

}  // extern "C"
