// The debugger's machine and chart registry, the debugger and coverage step hooks and the
// interrupt poll. The hooks report to the host's trace sink; the registry keeps what the
// charts register so that they get their chart and instance numbers.
#include <string>
#include <vector>

#include "internal.hpp"

namespace {

struct DebugInstance {
  const SimRecord* record;
  std::string path;
};

struct DebugChart {
  uint32_t fileNumber;
  int states, transitions, data, events;
  std::vector<DebugInstance> instances;
};

struct DebugMachine {
  std::string name;    // shorter than 64 characters
  std::string target;  // shorter than 80 characters
  int charts, data, events;
  int eventThreshold = 0, eventBase = 0, dataThreshold = 0;
  std::vector<DebugChart> chartList;
};

struct Debugger {
  bool initialized = false;
  std::vector<DebugMachine> machines;
};

Debugger& debugger() {
  static Debugger d;
  return d;
}

DebugMachine* machine_at(uint32_t m) {
  Debugger& d = debugger();
  return (d.initialized && m < d.machines.size()) ? &d.machines[m] : nullptr;
}

std::string bounded(const char* text, std::size_t limit) {
  std::string s = text ? text : "";
  if (s.size() >= limit) s.resize(limit - 1);
  return s;
}

// The symbol scope the debugger fills while a step registers its variables (tracing only).
struct SymbolScope {
  int32_t* indexMap = nullptr;
  int capacity = 0;
  int added = 0;
};
SymbolScope g_scope;

void note_symbol(int index) {
  if (g_scope.indexMap && index >= 0 && index < g_scope.capacity) g_scope.indexMap[index] = g_scope.added++;
}

}  // namespace

extern "C" {

uint32_t sf_debug_register_machine(const char* machineName, const char* targetName, int activeFlag, int chartCount,
                                   int dataCount, int eventCount, int extraCount) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_debug_register_machine", {double(activeFlag), double(chartCount), double(dataCount),
                                              double(eventCount), double(extraCount)});
  Debugger& d = debugger();
  if (!d.initialized) {
    d.initialized = true;
    d.machines.clear();
  }
  d.machines.push_back(DebugMachine{bounded(machineName, 64), bounded(targetName, 80), chartCount, dataCount,
                                    eventCount, 0, 0, 0, {}});
  return static_cast<uint32_t>(d.machines.size() - 1);
}

void sf_debug_store_event_thresholds(uint32_t machine, int eventThreshold, int eventBase) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_debug_store_event_thresholds", {double(machine), double(eventThreshold), double(eventBase)});
  if (DebugMachine* m = machine_at(machine)) {
    m->eventThreshold = eventThreshold;
    m->eventBase = eventBase;
  }
}

void sf_debug_store_data_threshold(uint32_t machine, int dataThreshold) {
  if (sfrt::trace_sink()) sfrt::trace("sf_debug_store_data_threshold", {double(machine), double(dataThreshold)});
  if (DebugMachine* m = machine_at(machine)) m->dataThreshold = dataThreshold;
}

int sf_debug_register_chart_instance(uint32_t machine, uint32_t chartFileNumber, int stateCount, int transitionCount,
                                     int dataCount, int eventCount, int a0, int a1, int a2, int a3,
                                     uint32_t* chartNumber, uint32_t* instanceNumber, const char* path, SimRecord* S) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_debug_register_chart_instance",
                {double(machine), double(chartFileNumber), double(stateCount), double(transitionCount),
                 double(dataCount), double(eventCount), double(a0), double(a1), double(a2), double(a3)});
  DebugMachine* m = machine_at(machine);
  if (!m) return 0;
  int known = 1;
  std::size_t c = 0;
  while (c < m->chartList.size() && m->chartList[c].fileNumber != chartFileNumber) ++c;
  if (c == m->chartList.size()) {
    m->chartList.push_back(DebugChart{chartFileNumber, stateCount, transitionCount, dataCount, eventCount, {}});
    known = 0;
  }
  std::vector<DebugInstance>& instances = m->chartList[c].instances;
  std::size_t i = 0;
  while (i < instances.size() && instances[i].record != S) ++i;
  if (i == instances.size()) instances.push_back(DebugInstance{S, path ? path : ""});
  if (chartNumber) *chartNumber = static_cast<uint32_t>(c);
  if (instanceNumber) *instanceNumber = static_cast<uint32_t>(i);
  return known;
}

void sf_debug_reset_instance_animation(uint32_t machine, uint32_t chart, uint32_t instance) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_debug_reset_instance_animation", {double(machine), double(chart), double(instance)});
}

void sf_debug_shutdown(void) {
  if (sfrt::trace_sink()) sfrt::trace("sf_debug_shutdown", {});
  Debugger& d = debugger();
  if (!d.initialized) return;
  d.machines.clear();
  d.initialized = false;
  g_scope = SymbolScope{};
}

int sf_debug_is_initialized(void) { return debugger().initialized ? 1 : 0; }

int sf_debug_machine_count(void) { return static_cast<int>(debugger().machines.size()); }

int sf_debug_chart_count(uint32_t machine) {
  const DebugMachine* m = machine_at(machine);
  return m ? static_cast<int>(m->chartList.size()) : 0;
}

int sf_debug_instance_count(uint32_t machine, uint32_t chart) {
  const DebugMachine* m = machine_at(machine);
  return (m && chart < m->chartList.size()) ? static_cast<int>(m->chartList[chart].instances.size()) : 0;
}

// ---- step hooks: nothing to do but report when the host traces --------------------------------

void sf_debug_event_hook(uint32_t machine, uint32_t chart, uint32_t instance, int a0, int objectKind, int tag,
                         int objectNumber, int event, int a1, int a2, double time, int a3) {
  if (!sfrt::trace_sink()) return;
  sfrt::trace("sf_debug_event_hook", {double(machine), double(chart), double(instance), double(a0),
                                      double(objectKind), double(tag), double(objectNumber), double(event),
                                      double(a1), double(a2), time, double(a3)});
}

void sf_debug_line_hook(uint32_t machine, uint32_t chart, uint32_t instance, int a0, int event, int line, double time,
                        int a1) {
  if (!sfrt::trace_sink()) return;
  sfrt::trace("sf_debug_line_hook", {double(machine), double(chart), double(instance), double(a0), double(event),
                                     double(line), time, double(a1)});
}

void sf_debug_enter_symbol_scope(int a0, int symbolCount, int symbolCapacity, const char* const*, int32_t* indexMap) {
  if (!sfrt::trace_sink()) return;
  sfrt::trace("sf_debug_enter_symbol_scope", {double(a0), double(symbolCount), double(symbolCapacity)});
  g_scope = SymbolScope{indexMap, indexMap ? symbolCount : 0, 0};
  for (int i = 0; i < g_scope.capacity; ++i) indexMap[i] = -1;
}

void sf_debug_add_writable_symbol(void*, int index, SfValueGetter, SfValueSetter) {
  if (!sfrt::trace_sink()) return;
  sfrt::trace("sf_debug_add_writable_symbol", {double(index)});
  note_symbol(index);
}

void sf_debug_add_readonly_symbol(void*, int index, SfValueGetter) {
  if (!sfrt::trace_sink()) return;
  sfrt::trace("sf_debug_add_readonly_symbol", {double(index)});
  note_symbol(index);
}

void sf_debug_leave_symbol_scope(void) {
  if (!sfrt::trace_sink()) return;
  sfrt::trace("sf_debug_leave_symbol_scope", {});
  g_scope = SymbolScope{};
}

int sf_cov_record_decision(uint32_t machine, uint32_t chart, uint32_t instance, int kind, int a0, int a1, int index,
                           int cond) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_cov_record_decision", {double(machine), double(chart), double(instance), double(kind), double(a0),
                                           double(a1), double(index), double(cond)});
  return cond;
}

void sf_cov_record_signal_range(uint32_t machine, uint32_t chart, uint32_t instance, int data, double value) {
  if (!sfrt::trace_sink()) return;
  sfrt::trace("sf_cov_record_signal_range", {double(machine), double(chart), double(instance), double(data), value});
}

void sf_debug_verify_state_consistency(uint32_t machine, uint32_t chart, uint32_t instance) {
  if (!sfrt::trace_sink()) return;
  sfrt::trace("sf_debug_verify_state_consistency", {double(machine), double(chart), double(instance)});
}

void sf_poll_user_interrupt(SimRecord* S) {
  if (sfrt::trace_sink()) sfrt::trace("sf_poll_user_interrupt", {});
  if (S && S->mdlInfo && S->mdlInfo->stopRequested) throw sfrt::UserStop{};
}

}  // extern "C"
