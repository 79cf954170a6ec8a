// The generic S-function methods: they reach a chart through its callback record (or, for
// set work widths, start and process parameters, through chart-method dispatch).
#include "internal.hpp"

namespace {

const char* path_of(const SimRecord* S) { return S->path ? S->path : ""; }

// The callback record of the block; a method that needs one and finds none is a fault of the
// call order (no start before it, or a start that failed).
SfChartInfo& chart_info(SimRecord* S, const char* method) {
  auto* ci = static_cast<SfChartInfo*>(ssGetUserData(S));
  if (!ci)
    sf_raise_fatal_error("Stateflow Internal Error: \n%s called for block '%s', which has no chart instance.\n",
                         method, path_of(S));
  return *ci;
}

void call_slot(const SfChartInfo& ci, SfInstanceSlot slot) {
  if (slot) slot(ci.chartInstance);
}

// A guarded method that calls one instance-level slot of the chart, when the slot is set.
void guarded_slot(SimRecord* S, const char* method, SfInstanceSlot SfChartInfo::*slot) {
  sfrt::guarded(S, [&] {
    SfChartInfo& ci = chart_info(S, method);
    call_slot(ci, ci.*slot);
  });
}

// Outputs rule: the block's first sample-time period decides (-1 inherited, 0 continuous).
void outputs(SimRecord* S) {
  SfChartInfo& ci = chart_info(S, "mdlOutputs");
  if (!ci.gateway) sf_raise_fatal_error("Stateflow Internal Error: \nChart of block '%s' has no gateway.\n", path_of(S));
  const double period = (S->numSampleTimes > 0 && S->sampleTimePeriods) ? S->sampleTimePeriods[0] : -1.0;
  const bool major = ssIsMajorTimeStep(S) != 0;
  if (period == -1.0) {
    if (ci.stepEveryCall != 0 || major) ci.gateway(ci.chartInstance);
  } else if (period == 0.0) {
    if (ci.directStepSlot) {
      ci.gateway(ci.chartInstance);
    } else if (major) {
      call_slot(ci, ci.preStep);
      ci.gateway(ci.chartInstance);
      call_slot(ci, ci.postStep);
    } else {
      call_slot(ci, sf_current_time(S) == S->mdlInfo->lastMajorTime ? ci.preStepSameTime : ci.preStep);
      ci.gateway(ci.chartInstance);
    }
  } else if (major) {
    ci.gateway(ci.chartInstance);
  }
}

}  // namespace

extern "C" {

void sfc_sf_mdlInitializeSizes(SimRecord*) {
  // The host has declared the block's ports from the model; the charts add nothing here.
}

void sfc_sf_mdlInitializeSampleTimes(SimRecord* S) {
  ssSetErrorStatus(ssGetRootSS(S), "mdlInitializeSampleTimes in sfc_sf should never be called directly");
}

void sfc_sf_mdlInitializeConditions(SimRecord* S) {
  sfrt::guarded(S, [&] {
    SfChartInfo& ci = chart_info(S, "mdlInitializeConditions");
    call_slot(ci, ci.initialize);
    ci.initialized = 1;
  });
}

void sfc_sf_mdlOutputs(SimRecord* S) {
  sfrt::guarded(S, [&] { outputs(S); });
}

void sfc_sf_mdlDerivatives(SimRecord* S) { guarded_slot(S, "mdlDerivatives", &SfChartInfo::derivatives); }

void sfc_sf_flag108_method(SimRecord* S) { guarded_slot(S, "the method of flag 108", &SfChartInfo::flag108Slot); }

void sfc_sf_mdlExtModeExec(SimRecord* S) { guarded_slot(S, "mdlExtModeExec", &SfChartInfo::extModeExec); }

void sfc_sf_mdlEnable(SimRecord* S) { guarded_slot(S, "mdlEnable", &SfChartInfo::enable); }

void sfc_sf_mdlDisable(SimRecord* S) { guarded_slot(S, "mdlDisable", &SfChartInfo::disable); }

void sfc_sf_mdlStart(SimRecord* S) {
  sfrt::guarded(S, [&] {
    if (sf_sfun_bypass(1)) return;
    S->options |= 1u << 21;
    ssSetUserData(S, nullptr);
    sf_sfun_initializer(S);
    sf_dispatch_chart_method(S, SS_CALL_MDL_START, 0);
    if (!mexIsLocked()) mexLock();
  });
}

void sfc_sf_mdlSetWorkWidths(SimRecord* S) { sf_dispatch_chart_method(S, SS_CALL_MDL_SET_WORK_WIDTHS, 1); }

void sfc_sf_mdlProcessParameters(SimRecord* S) { sf_dispatch_chart_method(S, SS_CALL_MDL_PROCESS_PARAMETERS, 0); }

int sfc_sf_mdlRTW(SimRecord* S) {
  SfChartInfo& ci = chart_info(S, "mdlRTW");
  return ci.mdlRTW ? ci.mdlRTW(S) : 0;
}

void sfc_sf_terminate(SimRecord* S) {
  if (sf_sfun_bypass(0)) return;
  if (auto* ci = static_cast<SfChartInfo*>(ssGetUserData(S))) call_slot(*ci, ci->terminate);
  ssSetUserData(S, nullptr);
  sf_sfun_terminator();
  // Release every lock the plug-in holds. Bounded, so that a host whose unlock does not
  // take effect cannot hold the simulation here for ever.
  for (int i = 0; i < (1 << 20) && mexIsLocked(); ++i) mexUnlock();
}

void sfc_sf_mdlGetSimState(SimRecord* S) {
  SfChartInfo& ci = chart_info(S, "mdlGetSimState");
  if (!ci.getSimState) sf_raise_fatal_error("Stateflow Internal Error: \nChart of block '%s' has no sim state.\n", path_of(S));
  mxArray* state = ci.getSimState(S);
  if (!state) sf_raise_fatal_error("Stateflow Internal Error: \nChart of block '%s' returned no sim state.\n", path_of(S));
  // Like a result of the call: the host takes it over from the exchange member before the
  // call's arrays are released.
  S->mdlInfo->simStateExchange = state;
  ssGenericRequest(S, 152, 0, state);
}

void sfc_sf_mdlSetSimState(SimRecord* S) {
  SfChartInfo& ci = chart_info(S, "mdlSetSimState");
  const mxArray* state = S->mdlInfo->simStateExchange;
  if (!ci.setSimState) sf_raise_fatal_error("Stateflow Internal Error: \nChart of block '%s' has no sim state.\n", path_of(S));
  if (!state) sf_raise_fatal_error("Stateflow Internal Error: \nNo sim state was given to block '%s'.\n", path_of(S));
  ci.setSimState(S, state);
}

}  // extern "C"
