// The constant tables that drive the generated glue of a plug-in's charts and machine.
//
// A model (Brennick, Tolvaine, Quessark) is a Machine: its name, its globals and its charts by
// chart file number. Each chart is a ChartTable: its ports, its data in debugger order and its
// build identities. Everything the glue does for a chart is written once over these tables
// (chart_glue.hpp, machine_glue.hpp); the per-chart and per-model names are thin entries
// stamped from that one implementation.
#pragma once

#include <cstdint>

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
  const ChartMethodDispatcher* dispatchers;  // by chart file number - 1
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
