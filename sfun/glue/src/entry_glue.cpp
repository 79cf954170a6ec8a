// The S-function entry glue, the same in every plug-in (sf_sfun_*): it installs the runtime's
// generic methods into a block record at set work widths, starts and ends the plug-in's
// machine once per simulation, and checks the machine name of every chart-method dispatch.
// Its MATLAB command router is in commands.cpp.
#include <cstring>

#include "sf_runtime.h"
#include "sfun/tables.hpp"

namespace {

// (1, 0) while the machine is not initialised, (0, 1) from its first start to its end.
int initializerCallable = 1;
int terminatorCallable = 0;

}  // namespace

extern "C" {

int sf_sfun_mex_call_hook(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  SimRecord* S = nullptr;
  int flag = 0;
  if (nlhs < 0 && sf_decode_host_call(nlhs, plhs, nrhs, prhs, &S, &flag) && flag == SS_CALL_MDL_SET_WORK_WIDTHS)
    sf_sfun_install_methods(S);
  return 0;
}

void sf_sfun_install_methods(SimRecord* S) {
  SimMethods& m = S->methods;
  m.initializeSampleTimes = sfc_sf_mdlInitializeSampleTimes;
  m.initializeConditions = sfc_sf_mdlInitializeConditions;
  m.outputs = sfc_sf_mdlOutputs;
  m.terminate = sfc_sf_terminate;
  m.rtw = sfc_sf_mdlRTW;
  m.setWorkWidths = sfc_sf_mdlSetWorkWidths;
  m.start = sfc_sf_mdlStart;
  m.enable = sfc_sf_mdlEnable;
  m.disable = sfc_sf_mdlDisable;
  m.extModeExec = sfc_sf_mdlExtModeExec;
  m.processParameters = sfc_sf_mdlProcessParameters;
  m.flag108 = sfc_sf_flag108_method;
  m.derivatives = sfc_sf_mdlDerivatives;
}

void sf_sfun_initializer(SimRecord* S) {
  if (initializerCallable == 0) return;
  initializerCallable = 0;
  terminatorCallable = 1;
  if (sf_is_code_generation_mode(S))
    sf_sfun_codegen_hook(S);
  else
    sfun_plugin_machine.debugInitialization();
  sfun_plugin_machine.initializer();
}

void sf_sfun_terminator(void) {
  if (terminatorCallable == 0) return;
  terminatorCallable = 0;
  initializerCallable = 1;
  sfun_plugin_machine.terminator();
  sf_debug_shutdown();
}

int sf_sfun_initializer_called(void) { return initializerCallable == 0 ? 1 : 0; }

void sf_sfun_codegen_hook(SimRecord* S) { sfun_plugin_machine.codegenHook(S); }

uint8_t sf_sfun_bypass(uint8_t) { return 0; }

int sf_sfun_method_dispatcher(SimRecord* S, const char* machineName, int chartFileNumber, const char* specialization,
                              unsigned int method, void* data) {
  if (!machineName || std::strcmp(machineName, sfun_plugin_machine.globals->name) != 0) return 0;
  return sfun_plugin_machine.methodDispatcher(S, chartFileNumber, specialization, method, data);
}

}  // extern "C"
