// The constant tables that drive the generated glue of a plug-in's charts and machine.
//
// A model (Brennick, Tolvaine, Quessark) is a Machine: its name, its globals and its charts by
// chart file number. Each chart is a ChartTable: its ports, its data in debugger order and its
// build identities. Everything the glue does for a chart is written once over these tables
// (chart_glue.hpp, machine_glue.hpp); the per-chart and per-model names are thin entries
// stamped from that one implementation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "sf_runtime.h"

namespace sfun {

// Largest port count of any chart of any model (ports are tables of fixed size in a step).
inline constexpr int kMaxPorts = 8;

// Scope codes of a chart datum in the debugger.
inline constexpr uint8_t kInputDatum = 1;
inline constexpr uint8_t kOutputDatum = 2;

// One datum of a chart: every port is one datum, numbered in the chart's own data order.
struct Datum {
  const char* name;
  uint8_t scope;  // kInputDatum (port from 0) or kOutputDatum (port from 1)
  uint8_t port;
};

struct ChartTable {
  int number;       // chart file number, also the chart number of the optimisation queries
  int inputs;       // input ports 0 .. inputs-1
  int outputs;      // output ports 1 .. outputs
  int eventObject;  // debugger object number of the chart-entry and function hooks
  int dataCount;
  const Datum* data;             // in data-number order
  const char* specialization;    // identifies this build of the chart (21 or 22 characters)
  uint32_t sfunChecksum[4];      // written into the block record by set work widths
};

// A model's charts in chart-number order. A model need not number its charts 1, 2, ...
// without gaps (Tolvaine has no chart 8 and a chart 10), so a chart is always looked up by
// its number, never by position.
template <std::size_t K>
using ChartTables = std::array<ChartTable, K>;

// Position of chart `number` in `tables`, or K when the model has no such chart.
template <std::size_t K>
constexpr std::size_t chart_index(const ChartTables<K>& tables, int number) {
  for (std::size_t i = 0; i < K; ++i)
    if (tables[i].number == number) return i;
  return K;
}

// The table of chart `number`, which must be one of the model's charts (in a constant
// expression anything else does not compile).
template <std::size_t K>
constexpr const ChartTable& chart_of(const ChartTables<K>& tables, int number) {
  return tables[chart_index(tables, number)];
}

// Whether the tables are those of exactly these chart numbers, in this order.
template <std::size_t K>
constexpr bool numbered_as(const ChartTables<K>& tables, std::initializer_list<int> numbers) {
  if (numbers.size() != K) return false;
  std::size_t i = 0;
  for (int n : numbers)
    if (tables[i++].number != n) return false;
  return true;
}

// A chart table from the chart's data (in data-number order): the port counts are the data's.
template <std::size_t D>
constexpr ChartTable make_chart(int number, int eventObject, const Datum (&data)[D], const char* specialization,
                                uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
  int inputs = 0, outputs = 0;
  for (const Datum& d : data) (d.scope == kInputDatum ? inputs : outputs) += 1;
  return ChartTable{number, inputs, outputs, eventObject, static_cast<int>(D), data, specialization,
                    {w1, w2, w3, w4}};
}

// The chart of `base` (ports, data, build identities) under another chart file number and
// debugger object number: a model that holds another model's chart unchanged.
constexpr ChartTable renumbered(const ChartTable& base, int number, int eventObject) {
  ChartTable t = base;
  t.number = number;
  t.eventObject = eventObject;
  return t;
}

// The chart of `base` with a build identity of its own (its block differs from base's).
constexpr ChartTable with_identity(const ChartTable& base, const char* specialization, uint32_t w1, uint32_t w2,
                                   uint32_t w3, uint32_t w4) {
  ChartTable t = base;
  t.specialization = specialization;
  t.sfunChecksum[0] = w1;
  t.sfunChecksum[1] = w2;
  t.sfunChecksum[2] = w3;
  t.sfunChecksum[3] = w4;
  return t;
}

// The model-wide values every chart of a machine reads or writes.
struct ModelGlobals {
  const char* name;             // machine name, e.g. "Brennick"
  uint32_t* machineNumber;      // <Model>_machineNumber
  double* currentTime;          // <Model>_currentTime
  mxArray* (*loadOptimizationInfo)();    // <Model>_load_optimization_info
  void (*unloadOptimizationInfo)();      // <Model>_unload_optimization_info
};

using ChartMethodDispatcher = void (*)(SimRecord* S, unsigned int method, void* data);

struct Machine {
  const ModelGlobals* globals;
  int chartCount;
  const ChartTable* charts;                  // chartCount tables, in chart-number order
  const ChartMethodDispatcher* dispatchers;  // dispatchers[i] serves charts[i]
  mxArray** optimizationInfo;                // <Model>_optimizationInfo
  void (*initializer)();                     // <Model>_initializer
  void (*terminator)();                      // <Model>_terminator
  void (*codegenHook)(SimRecord* S);         // <Model>_codegen_hook
  void (*debugInitialization)();             // <Model>_debug_initialization
  int (*methodDispatcher)(SimRecord* S, int chartFileNumber, const char* specialization, unsigned int method,
                          void* data);       // <Model>_method_dispatcher
};

}  // namespace sfun

// Declares chart N's method dispatcher, cN_<Model>_method_dispatcher.
#define SFUN_DECLARE_CHART_DISPATCHER(Model, N) \
  extern "C" void c##N##_##Model##_method_dispatcher(SimRecord* S, unsigned int method, void* data);

// The machine of this plug-in, defined once per plug-in by SFUN_DEFINE_MACHINE; the entry
// glue (sf_sfun_*) serves it.
extern const sfun::Machine& sfun_plugin_machine;

extern "C" {
// Entry glue operations the charts use (defined by the generic entry glue).
int sf_sfun_initializer_called(void);
void sf_sfun_install_methods(SimRecord* S);
void sf_sfun_codegen_hook(SimRecord* S);
}
