// The debugger's registry (machines, charts, instances, data items, compiled properties and
// value addresses), the debugger step hooks with the symbol scopes of the running steps, and
// the interrupt poll. Every call is reported to the host's trace sink when one is installed;
// the records are kept while the debugger is initialised (from the first machine registration
// to sf_debug_shutdown).
#include <algorithm>
#include <string>
#include <vector>

#include "debugger_state.hpp"

namespace sfrt::dbg {

// Builds a tree of machines, charts and instances from registration calls and answers lookups by
// number. A machine comes first, then its data threshold, then chart instances, and only then data
// items, types and addresses, because each step resolves its target through the numbers handed out
// before and quietly does nothing when they are unknown. Separately, the symbol hooks keep a stack
// of scopes in the same global state: entering pushes, adding fills the innermost and leaving
// pops. Number checks that fail end in a thrown fatal error, so code after a check can rely on it.
constinit Debugger g_debugger;

// Does not return: sf_raise_fatal_error stores the formatted text and throws FatalError, which
// guarded() turns into the error status of the root record.
void assertion_failed(const char* what) {
  sf_raise_fatal_error("Stateflow Internal Error: \nAssertion failed: %s.\n", what);
}

// The machine must already be known, since its lookup is dereferenced unchecked; callers resolve
// the chart or instance first, which proves it. With a threshold of 10 and a dataCount of 3,
// numbers 10 to 12 give 0 to 2, while 9 and 13 are fatal. The result can therefore index both the
// chart's items and an instance's data, which are sized to dataCount.
int data_index(uint32_t m, const Chart& c, int k) {
  const int index = k - machine(m)->dataThreshold;
  if (index < 0 || index >= c.dataCount) assertion_failed("data number within the chart's data count");
  return index;
}

// The pointer goes into the scopes vector, so it must not be kept across
// sf_debug_enter_symbol_scope, which may grow that vector and move its elements.
SymbolScope* current_scope() {
  Debugger& d = state();
  return d.depth > 0 ? &d.scopes[d.depth - 1] : nullptr;
}

// An index outside the name table, a missing table and a null entry all give the empty string, so
// callers never receive null.
const char* symbol_name(const SymbolScope& scope, const Symbol& s) {
  const char* name = (scope.names && s.index >= 0 && s.index < scope.count) ? scope.names[s.index] : nullptr;
  return name ? name : "";
}

}  // namespace sfrt::dbg

namespace sfrt {

// ServingRecord reads this when a host call starts and passes it back to close_symbol_scopes at
// the end, so nested calls close only the scopes opened inside them.
std::size_t symbol_scope_depth() { return dbg::state().depth; }

// Closes from the innermost outwards: going from 3 to 1 clears scopes[2], then scopes[1]. A depth
// at or above the current one changes nothing. The SymbolScope objects stay in the vector, so the
// next entry reuses their symbol storage instead of allocating on each step.
void close_symbol_scopes(std::size_t depth) {
  dbg::Debugger& d = dbg::state();
  while (d.depth > depth) d.scopes[--d.depth].symbols.clear();
}

}  // namespace sfrt

namespace {

using namespace sfrt::dbg;

// The limit counts a terminating character, so 64 keeps at most 63 characters. It must be at least
// 1, or limit - 1 would wrap around. Null text becomes an empty string.
std::string bounded(const char* text, std::size_t limit) {
  std::string s = text ? text : "";
  if (s.size() >= limit) s.resize(limit - 1);
  return s;
}

// Shared by the writable and read-only hooks; a null setter is what marks a symbol as read-only.
void add_symbol(void* address, int index, SfValueGetter getter, SfValueSetter setter) {
  SymbolScope* scope = current_scope();
  // No scope is open when entering was skipped for want of both debugger and trace sink, so the
  // symbol is dropped.
  if (!scope) return;
  // The map leads from a name index to a position in symbols. It must be written before the
  // push_back, while size() is still the position the new symbol will take: the third symbol
  // stores 2. An index outside the map is still added to symbols, only without a map entry.
  if (scope->indexMap && index >= 0 && index < scope->mapSize)
    scope->indexMap[index] = static_cast<int32_t>(scope->symbols.size());
  scope->symbols.push_back(Symbol{address, index, getter, setter});
}

}  // namespace

extern "C" {

// ---- machine and chart registration ---------------------------------------------------------

uint32_t sf_debug_register_machine(const char* machineName, const char* targetName, int activeFlag, int chartCount,
                                   int dataCount, int eventCount, int extraCount) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_debug_register_machine", {double(activeFlag), double(chartCount), double(dataCount),
                                              double(eventCount), double(extraCount)});
  Debugger& d = state();
  // Lookups return null until this flag is set, so registration with a chart or instance has no
  // effect before the first machine.
  if (!d.initialized) {
    d.initialized = true;
    d.machines.clear();
  }
  Machine mm;
  mm.name = bounded(machineName, 64);
  mm.target = bounded(targetName, 80);
  mm.activeFlag = activeFlag;
  mm.charts = chartCount;
  mm.data = dataCount;
  mm.events = eventCount;
  d.machines.push_back(std::move(mm));
  // The machine number is its position in the vector. Machines are only appended until shutdown,
  // so a number stays valid that long; registering the same name twice gives two separate
  // machines.
  return static_cast<uint32_t>(d.machines.size() - 1);
}

void sf_debug_store_event_thresholds(uint32_t machine, int eventThreshold, int eventBase) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_debug_store_event_thresholds", {double(machine), double(eventThreshold), double(eventBase)});
  if (Machine* m = sfrt::dbg::machine(machine)) {
    m->eventThreshold = eventThreshold;
    m->eventBase = eventBase;
  }
}

// Must run before any data item, type or address of the machine is registered, because data_index
// subtracts this threshold from every number it is given.
void sf_debug_store_data_threshold(uint32_t machine, int dataThreshold) {
  if (sfrt::trace_sink()) sfrt::trace("sf_debug_store_data_threshold", {double(machine), double(dataThreshold)});
  if (Machine* m = sfrt::dbg::machine(machine)) m->dataThreshold = dataThreshold;
}

// Finds or creates the chart by file number, then finds or creates the instance slot by record.
// Returns 1 when the chart was already registered and 0 when this call created it; an unknown
// machine also gives 0, and then neither output number is written.
int sf_debug_register_chart_instance(uint32_t machine, uint32_t chartFileNumber, int stateCount, int transitionCount,
                                     int dataCount, int eventCount, int a0, int a1, int a2, int a3,
                                     uint32_t* chartNumber, uint32_t* instanceNumber, const char* path, SimRecord* S) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_debug_register_chart_instance",
                {double(machine), double(chartFileNumber), double(stateCount), double(transitionCount),
                 double(dataCount), double(eventCount), double(a0), double(a1), double(a2), double(a3)});
  Machine* m = sfrt::dbg::machine(machine);
  if (!m) return 0;
  // Checked before anything is stored, since a negative dataCount cast to size_t would ask resize
  // for an enormous vector.
  if (stateCount < 0 || transitionCount < 0 || dataCount < 0 || eventCount < 0)
    assertion_failed("chart counts not negative");
  int known = 1;
  std::size_t c = 0;
  while (c < m->chartList.size() && m->chartList[c].fileNumber != chartFileNumber) ++c;
  if (c == m->chartList.size()) {
    // The position of a new chart must stay below the count announced with the machine: with 2
    // announced, a third distinct file number is fatal.
    if (static_cast<int>(c) >= m->charts) assertion_failed("chart count of the machine");
    Chart chart;
    chart.fileNumber = chartFileNumber;
    chart.states = stateCount;
    chart.transitions = transitionCount;
    chart.dataCount = dataCount;
    chart.events = eventCount;
    // One entry per datum, so that any index data_index accepts is within range.
    chart.items.resize(static_cast<std::size_t>(dataCount));
    m->chartList.push_back(std::move(chart));
    known = 0;
  } else if (m->chartList[c].dataCount != dataCount || m->chartList[c].states != stateCount ||
             m->chartList[c].transitions != transitionCount || m->chartList[c].events != eventCount) {
    assertion_failed("an instance has the counts of its chart");
  }
  // Taken only after the push_back above, which may move the whole chart list.
  Chart& chart = m->chartList[c];
  std::size_t i = 0;
  while (i < chart.instances.size() && chart.instances[i].record != S) ++i;
  if (i == chart.instances.size()) chart.instances.emplace_back();
  // A slot taken again (the block started anew) starts afresh.
  Instance& inst = chart.instances[i];
  // Resetting drops the old bindings, coverage and path but keeps the slot's position, so the same
  // record gets the same instance number again. Types and addresses have to be registered anew
  // afterwards.
  inst = Instance{};
  inst.record = S;
  inst.path = path ? path : "";
  inst.data.resize(static_cast<std::size_t>(dataCount));
  if (chartNumber) *chartNumber = static_cast<uint32_t>(c);
  if (instanceNumber) *instanceNumber = static_cast<uint32_t>(i);
  return known;
}

void sf_debug_set_chart_flag(uint32_t machine, uint32_t chart, int flag) {
  if (sfrt::trace_sink()) sfrt::trace("sf_debug_set_chart_flag", {double(machine), double(chart), double(flag)});
  if (Chart* c = sfrt::dbg::chart(machine, chart)) c->flag = flag;
}

void sf_debug_set_chart_triple(uint32_t machine, uint32_t chart, int a0, int a1, int a2) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_debug_set_chart_triple", {double(machine), double(chart), double(a0), double(a1), double(a2)});
  if (Chart* c = sfrt::dbg::chart(machine, chart)) {
    c->triple[0] = a0;
    c->triple[1] = a1;
    c->triple[2] = a2;
  }
}

// Describes the datum once for the chart, not per instance; a repeated registration overwrites the
// earlier one.
void sf_debug_register_data_item(uint32_t machine, uint32_t chart, int data, int scope, int inputFlag, int outputFlag,
                                 const char* name) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_debug_register_data_item", {double(machine), double(chart), double(data), double(scope),
                                                double(inputFlag), double(outputFlag)});
  Chart* c = sfrt::dbg::chart(machine, chart);
  if (!c) return;
  DataItem& item = c->items[static_cast<std::size_t>(data_index(machine, *c, data))];
  item.registered = true;
  item.name = name ? name : "";
  item.scope = scope;
  item.input = inputFlag;
  item.output = outputFlag;
}

// The chart has room for one description, so describing another state replaces the previous one.
void sf_debug_describe_state(uint32_t machine, uint32_t chart, int state, int a0, int a1) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_debug_describe_state", {double(machine), double(chart), double(state), double(a0), double(a1)});
  Chart* c = sfrt::dbg::chart(machine, chart);
  if (!c) return;
  if (state < 0 || state >= c->states) assertion_failed("state number within the chart's state count");
  c->stateDescription[0] = state;
  c->stateDescription[1] = a0;
  c->stateDescription[2] = a1;
}

// Only the size is recorded; no list is allocated here.
void sf_debug_alloc_chart_list(uint32_t machine, uint32_t chart, int size) {
  if (sfrt::trace_sink()) sfrt::trace("sf_debug_alloc_chart_list", {double(machine), double(chart), double(size)});
  if (Chart* c = sfrt::dbg::chart(machine, chart)) c->listSize = size;
}

void sf_debug_set_chart_scalar(uint32_t machine, uint32_t chart, int value) {
  if (sfrt::trace_sink()) sfrt::trace("sf_debug_set_chart_scalar", {double(machine), double(chart), double(value)});
  if (Chart* c = sfrt::dbg::chart(machine, chart)) c->scalar = value;
}

// Fills the typed half of a binding; sf_debug_register_data_address fills the other half. The two
// flags, typed and addressed, are independent, so neither call needs the other to come first.
void sf_debug_register_data_type_info(uint32_t machine, uint32_t chart, uint32_t instance, int data, int type,
                                      int dimensionCount, const int* dimensions, int fixedPoint, int isSigned,
                                      int wordLength, double bias, double slope, int exponent, int complexFlag,
                                      SfValueGetter getter, SfValueSetter setter) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_debug_register_data_type_info",
                {double(machine), double(chart), double(instance), double(data), double(type), double(dimensionCount),
                 double(fixedPoint), double(isSigned), double(wordLength), bias, slope, double(exponent),
                 double(complexFlag)});
  Instance* inst = sfrt::dbg::instance(machine, chart, instance);
  if (!inst) return;
  // Dereferenced without a check because an instance can only be found through an existing chart.
  const Chart& c = *sfrt::dbg::chart(machine, chart);
  if (dimensionCount < 0 || (dimensionCount > 0 && !dimensions)) assertion_failed("a dimension list of its count");
  DataBinding& b = inst->data[static_cast<std::size_t>(data_index(machine, c, data))];
  b.typed = true;
  b.type = type;
  b.dimensionCount = dimensionCount;
  // The sizes are copied, so the caller's array need not outlive the call. A count of 0 with a
  // null pointer is an empty range and leaves the list empty.
  b.dimensions.assign(dimensions, dimensions + dimensionCount);
  b.fixedPoint = fixedPoint;
  b.isSigned = isSigned;
  b.wordLength = wordLength;
  b.bias = bias;
  b.slope = slope;
  b.exponent = exponent;
  b.complex = complexFlag;
  b.getter = getter;
  b.setter = setter;
}

void sf_debug_register_data_address(uint32_t machine, uint32_t chart, uint32_t instance, int data, void* address,
                                    int a0) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_debug_register_data_address",
                {double(machine), double(chart), double(instance), double(data), double(a0)});
  Instance* inst = sfrt::dbg::instance(machine, chart, instance);
  if (!inst) return;
  DataBinding& b = inst->data[static_cast<std::size_t>(data_index(machine, *sfrt::dbg::chart(machine, chart), data))];
  b.addressed = true;
  // Only the pointer is kept, not the value behind it. The argument a0 goes to the trace alone.
  b.address = address;
}

void sf_debug_reset_instance_animation(uint32_t machine, uint32_t chart, uint32_t instance) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_debug_reset_instance_animation", {double(machine), double(chart), double(instance)});
  if (Instance* inst = sfrt::dbg::instance(machine, chart, instance)) ++inst->animationResets;
}

void sf_debug_shutdown(void) {
  if (sfrt::trace_sink()) sfrt::trace("sf_debug_shutdown", {});
  Debugger& d = state();
  // Before any machine is registered there may still be scopes opened for a trace sink; returning
  // here leaves them to their own closing.
  if (!d.initialized) return;
  // Everything goes, coverage included; the vectors give their memory back.
  d = Debugger{};
}

int sf_debug_is_initialized(void) { return state().initialized ? 1 : 0; }

// Reads the vector without the initialised check, which is fine because shutdown empties it and
// the count is then 0.
int sf_debug_machine_count(void) { return static_cast<int>(state().machines.size()); }

int sf_debug_chart_count(uint32_t machine) {
  const Machine* m = sfrt::dbg::machine(machine);
  return m ? static_cast<int>(m->chartList.size()) : 0;
}

int sf_debug_instance_count(uint32_t machine, uint32_t chart) {
  const Chart* c = sfrt::dbg::chart(machine, chart);
  return c ? static_cast<int>(c->instances.size()) : 0;
}

// ---- step hooks -----------------------------------------------------------------------------

void sf_debug_event_hook(uint32_t machine, uint32_t chart, uint32_t instance, int a0, int objectKind, int tag,
                         int objectNumber, int event, int a1, int a2, double time, int a3) {
  if (!sfrt::trace_sink()) return;
  sfrt::trace_step("sf_debug_event_hook", {double(machine), double(chart), double(instance), double(a0),
                                           double(objectKind), double(tag), double(objectNumber), double(event),
                                           double(a1), double(a2), time, double(a3)});
}

void sf_debug_line_hook(uint32_t machine, uint32_t chart, uint32_t instance, int a0, int event, int line, double time,
                        int a1) {
  if (!sfrt::trace_sink()) return;
  sfrt::trace_step("sf_debug_line_hook", {double(machine), double(chart), double(instance), double(a0),
                                          double(event), double(line), time, double(a1)});
}

// The trace comes first: trace_step may throw UserStop, and then no scope has been pushed.
void sf_debug_enter_symbol_scope(int a0, int symbolCount, int symbolCapacity, const char* const* names,
                                 int32_t* indexMap) {
  if (sfrt::trace_sink())
    sfrt::trace_step("sf_debug_enter_symbol_scope", {double(a0), double(symbolCount), double(symbolCapacity)});
  Debugger& d = state();
  // Without a debugger and without a trace sink nobody can look at the scope.
  if (!d.initialized && !sfrt::trace_sink()) return;
  // Grows only when the stack is deeper than ever before; otherwise a closed entry is reused, and
  // every field is set again below.
  if (d.depth == d.scopes.size()) d.scopes.emplace_back();
  SymbolScope& scope = d.scopes[d.depth++];
  // The name table and the index map remain the caller's and are only pointed to, so both must
  // live until the scope is closed.
  scope.names = names;
  scope.count = symbolCount > 0 ? symbolCount : 0;
  scope.indexMap = indexMap;
  // The map holds symbolCapacity entries: never written beyond them.
  scope.mapSize = indexMap ? std::min(scope.count, symbolCapacity > 0 ? symbolCapacity : 0) : 0;
  scope.symbols.clear();
  // -1 marks a name without a registered symbol. With 5 names and a capacity of 3, mapSize is 3
  // and only entries 0 to 2 are written.
  for (int i = 0; i < scope.mapSize; ++i) indexMap[i] = -1;
}

void sf_debug_add_writable_symbol(void* address, int index, SfValueGetter getter, SfValueSetter setter) {
  if (sfrt::trace_sink()) sfrt::trace_step("sf_debug_add_writable_symbol", {double(index)});
  add_symbol(address, index, getter, setter);
}

void sf_debug_add_readonly_symbol(void* address, int index, SfValueGetter getter) {
  if (sfrt::trace_sink()) sfrt::trace_step("sf_debug_add_readonly_symbol", {double(index)});
  add_symbol(address, index, getter, nullptr);
}

// If the report throws UserStop, the scope is still open here; the destructor of ServingRecord
// closes it as the host call unwinds.
void sf_debug_leave_symbol_scope(void) {
  if (sfrt::trace_sink()) sfrt::trace_step("sf_debug_leave_symbol_scope", {});
  Debugger& d = state();
  // The check keeps depth - 1 from wrapping around when a leave has no matching open scope.
  if (d.depth > 0) sfrt::close_symbol_scopes(d.depth - 1);
}

void sf_debug_verify_state_consistency(uint32_t machine, uint32_t chart, uint32_t instance) {
  if (!sfrt::trace_sink()) return;
  sfrt::trace_step("sf_debug_verify_state_consistency", {double(machine), double(chart), double(instance)});
}

// Unlike trace_step, which throws only for a stop that appears during its own report, this also
// acts on one that was already pending. The exception unwinds the method to guarded(), which sets
// no error text.
void sf_poll_user_interrupt(SimRecord* S) {
  if (sfrt::trace_sink()) sfrt::trace("sf_poll_user_interrupt", {});
  if (S && S->mdlInfo && S->mdlInfo->stopRequested) throw sfrt::UserStop{};
}

}  // extern "C"
