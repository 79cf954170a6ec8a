// The debugger's records, shared by the registry (debugger.cpp), coverage (coverage.cpp) and
// the command interface (debug_api.cpp). Runtime-internal.
//
// A machine holds its charts (by chart number, from 0, in registration order), a chart its
// data items and its instances (by instance number), an instance the compiled properties and
// value address of every datum and its coverage: the script's spans and what the steps have
// recorded (decision outcomes, signal ranges).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal.hpp"

namespace sfrt::dbg {

// A datum as the chart describes it (once per chart).
struct DataItem {
  bool registered = false;
  std::string name;
  int scope = 0;  // 1 input, 2 output
  int input = 0, output = 0;
};

// A datum of one instance: its compiled properties and where its value lives.
struct DataBinding {
  bool typed = false;
  int type = 0, dimensionCount = 0;
  std::vector<int> dimensions;
  int fixedPoint = 0, isSigned = 0, wordLength = 0, exponent = 0, complex = 0;
  double bias = 0.0, slope = 1.0;
  SfValueGetter getter = nullptr;
  SfValueSetter setter = nullptr;
  bool addressed = false;
  void* address = nullptr;
};

// An if (start, condition end, else start or -1, end) or a while (start, header end, -1, end).
struct Span {
  bool registered = false;
  int start = 0, conditionEnd = 0, elseStart = -1, end = 0;
};

struct Outcomes {
  uint64_t trueCount = 0, falseCount = 0;
};

struct Range {
  double count = 0;  // values seen (NaN is not a value of a range)
  double min = 0, max = 0;
};

struct Coverage {
  bool chart = false;   // sf_cov_register_chart seen: the instance is covered
  bool script = false;  // sf_cov_register_script seen
  int functionCount = 0;
  std::string functionName;
  int functionStart = 0, functionElse = -1, functionEnd = 0;
  std::vector<Span> ifs, whiles;
  uint64_t functionEntries = 0;
  std::vector<Outcomes> ifOutcomes, whileOutcomes;
  std::vector<Range> ranges;  // by data number
  int transitionVectors[4] = {0, 0, 0, 0};
};

struct Instance {
  const SimRecord* record = nullptr;
  std::string path;
  std::vector<DataBinding> data;  // by data number
  Coverage cov;
  int animationResets = 0;
};

struct Chart {
  uint32_t fileNumber = 0;
  int states = 0, transitions = 0, dataCount = 0, events = 0;
  int flag = 0, triple[3] = {0, 0, 0}, listSize = 0, scalar = 0;
  int stateDescription[3] = {0, 0, 0};
  bool transitionMaps = false;
  std::vector<DataItem> items;  // by data number
  std::vector<Instance> instances;
};

struct Machine {
  std::string name;    // shorter than 64 characters
  std::string target;  // shorter than 80 characters
  int activeFlag = 0, charts = 0, data = 0, events = 0;
  int eventThreshold = 0, eventBase = 0, dataThreshold = 0;
  std::vector<Chart> chartList;
};

// One variable of an open symbol scope.
struct Symbol {
  void* address;
  int index;
  SfValueGetter getter;
  SfValueSetter setter;  // null: read-only
};

struct SymbolScope {
  const char* const* names = nullptr;
  int count = 0;                // names in the table
  int32_t* indexMap = nullptr;  // mapSize entries
  int mapSize = 0;
  std::vector<Symbol> symbols;  // in registration order
};

struct Debugger {
  bool initialized = false;
  std::vector<Machine> machines;
  std::vector<SymbolScope> scopes;  // scopes[0 .. depth) are open; the rest keep their capacity
  std::size_t depth = 0;
};

// The one debugger of the plug-in (constant-initialised: usable from any static constructor).
extern Debugger g_debugger;
inline Debugger& state() { return g_debugger; }

// Lookups while the debugger is initialised; null for numbers it does not know. Inline: the
// coverage recorder looks its instance up on every decision of every step.
inline Machine* machine(uint32_t m) {
  Debugger& d = state();
  return (d.initialized && m < d.machines.size()) ? &d.machines[m] : nullptr;
}
inline Chart* chart(uint32_t m, uint32_t c) {
  Machine* mm = machine(m);
  return (mm && c < mm->chartList.size()) ? &mm->chartList[c] : nullptr;
}
inline Instance* instance(uint32_t m, uint32_t c, uint32_t i) {
  Chart* cc = chart(m, c);
  return (cc && i < cc->instances.size()) ? &cc->instances[i] : nullptr;
}

// Registration checks: a number the chart's counts do not allow is an internal error.
[[noreturn]] void assertion_failed(const char* what);
// The data number k of a registration, less the machine's data threshold, checked against
// the chart's data count.
int data_index(uint32_t m, const Chart& c, int k);

// The open scope a debugger command works on (the innermost), or null.
SymbolScope* current_scope();
// The name of symbol s of a scope ("" when the table has none).
const char* symbol_name(const SymbolScope& scope, const Symbol& s);

}  // namespace sfrt::dbg
