// The S-function wrapper: the plug-in's only export, mexFunction, and the flag dispatch of
// the host's method calls to the generic methods installed in the block record.
#include <cmath>
#include <cstdio>
#include <new>

#include "internal.hpp"

namespace {

// Text of a method call the record has no method for, or of a failed mdlRTW; kept until the
// host has read it.
char g_unexpected[128];
char g_rtw_failed[1024];

void unexpected_call(SimRecord* S, const char* method) {
  std::snprintf(g_unexpected, sizeof g_unexpected, "Unexpected call to %s", method);
  ssSetErrorStatus(ssGetRootSS(S), g_unexpected);
}

// mdlRTW answers 0 when a name-value pair could not be written. Outside code generation the
// chart writes nothing and 0 is its plain answer.
void mdl_rtw(SimRecord* S) {
  if (S->methods.rtw(S) != 0 || !sf_is_code_generation_mode(S)) return;
  std::snprintf(g_rtw_failed, sizeof g_rtw_failed,
                "mdlRTW of block '%s' could not write its code-generation information.", S->path ? S->path : "");
  ssSetErrorStatus(ssGetRootSS(S), g_rtw_failed);
}

struct MethodSlot {
  int flag;
  const char* name;
  SimMethod SimMethods::*slot;
};

// Host methods served through the record's method slots (flag 119 has a slot of its own type);
// outputs, by far the most frequent, first.
constexpr MethodSlot kSlots[] = {
    {SS_CALL_MDL_OUTPUTS, "mdlOutputs", &SimMethods::outputs},
    {SS_CALL_MDL_INITIALIZE_SAMPLE_TIMES, "mdlInitializeSampleTimes", &SimMethods::initializeSampleTimes},
    {SS_CALL_MDL_INITIALIZE_CONDITIONS, "mdlInitializeConditions", &SimMethods::initializeConditions},
    {SS_CALL_MDL_DERIVATIVES, "mdlDerivatives", &SimMethods::derivatives},
    {SS_CALL_MDL_TERMINATE, "mdlTerminate", &SimMethods::terminate},
    {SS_CALL_MDL_FLAG108, "the method of flag 108", &SimMethods::flag108},
    {SS_CALL_MDL_SET_WORK_WIDTHS, "mdlSetWorkWidths", &SimMethods::setWorkWidths},
    {SS_CALL_MDL_START, "mdlStart", &SimMethods::start},
    {SS_CALL_MDL_PROCESS_PARAMETERS, "mdlProcessParameters", &SimMethods::processParameters},
    {SS_CALL_MDL_EXT_MODE_EXEC, "mdlExtModeExec", &SimMethods::extModeExec},
    {SS_CALL_MDL_ENABLE, "mdlEnable", &SimMethods::enable},
    {SS_CALL_MDL_DISABLE, "mdlDisable", &SimMethods::disable},
};

constexpr uint32_t kSimStateAllowed = 3u;

uint32_t sim_state_field(const SimRecord* S) {
  return (S->flags & SS_SIMSTATE_FIELD_MASK) >> SS_SIMSTATE_FIELD_SHIFT;
}

void serve(SimRecord* S, int flag) {
  switch (flag) {
    case SS_CALL_MDL_INITIALIZE_SIZES:
      S->flags = (S->flags & ~SS_SIMSTATE_FIELD_MASK) | (kSimStateAllowed << SS_SIMSTATE_FIELD_SHIFT);
      sfc_sf_mdlInitializeSizes(S);
      return;
    case SS_CALL_MDL_GET_SIM_STATE:
      if (sim_state_field(S) != kSimStateAllowed) return unexpected_call(S, "mdlGetSimState");
      return sfc_sf_mdlGetSimState(S);
    case SS_CALL_MDL_SET_SIM_STATE:
      if (sim_state_field(S) != kSimStateAllowed) return unexpected_call(S, "mdlSetSimState");
      return sfc_sf_mdlSetSimState(S);
    case SS_CALL_MDL_RTW:
      if (!S->methods.rtw) return unexpected_call(S, "mdlRTW");
      return mdl_rtw(S);
    default:
      break;
  }
  for (const MethodSlot& m : kSlots) {
    if (m.flag != flag) continue;
    SimMethod method = S->methods.*m.slot;
    if (!method) return unexpected_call(S, m.name);
    return method(S);
  }
  char name[48];
  std::snprintf(name, sizeof name, "the method of flag %d", flag);
  unexpected_call(S, name);
}

// The host method call mexFunction is serving, as decoded: the entry hook decodes the call
// before mexFunction does, from the same arrays, so mexFunction takes the hook's decoding.
struct DecodedCall {
  int nlhs;
  mxArray** plhs;
  mxArray* record;
  int nrhs;
  const mxArray** prhs;
  const mxArray* flagArray;
  SimRecord* S;
  int flag;
};

struct ServedCall {
  bool decoded = false;
  DecodedCall call;
};

// The innermost mexFunction call's, while it runs (calls nest when a plug-in's MATLAB call
// reaches a plug-in again); null outside.
ServedCall* g_served = nullptr;

class ServingCall {
 public:
  ServingCall() : previous_(g_served) { g_served = &call_; }
  ~ServingCall() { g_served = previous_; }
  ServingCall(const ServingCall&) = delete;
  ServingCall& operator=(const ServingCall&) = delete;

 private:
  ServedCall call_;
  ServedCall* previous_;
};

// Decodes the call and, inside mexFunction, keeps the decoding for the next asker. (Apart, so
// that the asking of a call already decoded stays short.)
[[gnu::noinline]] int decode(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], SimRecord** S, int* flag) {
  if (nlhs >= 0 || plhs == nullptr || plhs[1] == nullptr || nrhs < 4 || prhs == nullptr) return 0;
  const mxArray* f = prhs[3];
  const double* pr = mxGetPr(f);  // NULL for anything but a double array
  if (pr == nullptr || mxIsComplex(f) || mxGetNumberOfElements(f) < 1) return 0;
  const double value = pr[0];
  // Truncated toward zero; a value no int can hold is no method flag.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return 0;
  SimRecord* record = reinterpret_cast<SimRecord*>(plhs[1]);
  if (record->mdlInfo == nullptr) return 0;
  *S = record;
  *flag = static_cast<int>(value);
  if (ServedCall* served = g_served) {
    served->call = DecodedCall{nlhs, plhs, plhs[1], nrhs, prhs, prhs[3], *S, *flag};
    served->decoded = true;
  }
  return 1;
}

}  // namespace

extern "C" int sf_decode_host_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], SimRecord** S,
                                   int* flag) {
  ServedCall* served = g_served;
  if (served && served->decoded) {
    const DecodedCall& d = served->call;
    if (nlhs == d.nlhs && plhs == d.plhs && nrhs == d.nrhs && prhs == d.prhs && plhs[1] == d.record &&
        prhs[3] == d.flagArray) {
      *S = d.S;
      *flag = d.flag;
      return 1;
    }
  }
  return decode(nlhs, plhs, nrhs, prhs, S, flag);
}

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  try {
    ServingCall serving_call;
    if (sf_sfun_mex_call_hook(nlhs, plhs, nrhs, prhs) != 0) return;
    if (nlhs >= 0) {
      sf_sfun_command_router(nlhs, plhs, nrhs, prhs);
      return;
    }
    SimRecord* S = nullptr;
    int flag = 0;
    if (!sf_decode_host_call(nlhs, plhs, nrhs, prhs, &S, &flag))
      mexErrMsgTxt("Invalid S-function method call: expected the block record and a real method flag.");
    sfrt::ServingRecord serving(S);
    serve(S, flag);
  } catch (const sfrt::FatalError&) {
    mexErrMsgTxt(sfrt::fatal_message());
  } catch (const sfrt::UserStop&) {
    // A user stop outside a guarded method: the host stops; nothing to report.
  } catch (const std::bad_alloc&) {
    mexErrMsgTxt("Out of memory.");
  }
}
