// The generic machine glue (see machine_glue.hpp).
#include "sfun/machine_glue.hpp"

namespace sfun {

// Serves a model's charts from the constant tables of its Machine. A call is routed by finding the
// row with its chart file number and using that row's position to pick the dispatcher, so the two
// arrays must share one order. Optimization info is loaded on first request, then returned from
// the cache until it is unloaded.
const ChartTable* machine_chart(const Machine& m, int chartFileNumber) {
  for (int i = 0; i < m.chartCount; ++i)
    if (m.charts[i].number == chartFileNumber) return &m.charts[i];
  return nullptr;
}

int machine_method_dispatcher(const Machine& m, SimRecord* S, int chartFileNumber, unsigned int method, void* data) {
  const ChartTable* t = machine_chart(m, chartFileNumber);
  if (!t) return 0;
  // In a table numbered 1 to 7, 9 and 10, file number 9 gives index 7.
  m.dispatchers[t - m.charts](S, method, data);
  return 1;
}

void machine_debug_initialization(const Machine& m) {
  const ModelGlobals& g = *m.globals;
  *g.machineNumber = sf_debug_register_machine(g.name, "sfun", 0, m.chartCount, 0, 0, 0);
  sf_debug_store_event_thresholds(*g.machineNumber, 0, 0);
  sf_debug_store_data_threshold(*g.machineNumber, 0);
}

mxArray* machine_load_optimization_info(const Machine& m) {
  if (*m.optimizationInfo) return *m.optimizationInfo;
  mxArray* info = sf_preload_optimization_info(m.globals->name, m.globals->name);
  // Without this MATLAB would free the array when the MEX call ends, leaving the cached pointer
  // dangling.
  mexMakeArrayPersistent(info);
  *m.optimizationInfo = info;
  return info;
}

void machine_unload_optimization_info(const Machine& m) {
  if (!*m.optimizationInfo) return;
  mxDestroyArray(*m.optimizationInfo);
  *m.optimizationInfo = nullptr;
}

}  // namespace sfun
