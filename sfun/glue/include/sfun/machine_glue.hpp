// The machine glue of a model, written once: the model's globals, chart-method dispatch by
// chart file number, the machine's debugger registration, its cached code-generation
// optimisation information and the empty machine hooks. SFUN_DECLARE_MODEL(Model) declares the
// named globals and entries (Brennick_machineNumber, Brennick_method_dispatcher, ...);
// SFUN_DEFINE_MACHINE(Model, dispatchers...) defines them from the generic functions below and
// makes the model this plug-in's machine.
#pragma once

#include <array>

#include "sf_runtime.h"
#include "sfun/tables.hpp"

namespace sfun {

int machine_method_dispatcher(const Machine& m, SimRecord* S, int chartFileNumber, unsigned int method, void* data);
void machine_debug_initialization(const Machine& m);
mxArray* machine_load_optimization_info(const Machine& m);
void machine_unload_optimization_info(const Machine& m);

}  // namespace sfun

#define SFUN_DECLARE_MODEL(Model)                                                                        \
  extern "C" {                                                                                           \
  extern uint32_t Model##_machineNumber;                                                                 \
  extern double Model##_currentTime;                                                                     \
  extern mxArray* Model##_optimizationInfo;                                                              \
  void Model##_initializer(void);                                                                        \
  void Model##_terminator(void);                                                                         \
  void Model##_codegen_hook(SimRecord* S);                                                               \
  int Model##_method_dispatcher(SimRecord* S, int chartFileNumber, const char* specialization,           \
                                unsigned int method, void* data);                                        \
  void Model##_debug_initialization(void);                                                               \
  mxArray* Model##_load_optimization_info(void);                                                         \
  void Model##_unload_optimization_info(void);                                                           \
  }                                                                                                      \
  inline constexpr ::sfun::ModelGlobals Model##_globals{#Model, &Model##_machineNumber, &Model##_currentTime, \
                                                        Model##_load_optimization_info,                 \
                                                        Model##_unload_optimization_info};

#define SFUN_DEFINE_MACHINE(Model, ...)                                                                  \
  extern "C" {                                                                                           \
  uint32_t Model##_machineNumber = 0;                                                                    \
  double Model##_currentTime = 0.0;                                                                      \
  mxArray* Model##_optimizationInfo = nullptr;                                                           \
  }                                                                                                      \
  namespace {                                                                                            \
  constexpr ::sfun::ChartMethodDispatcher Model##_dispatchers[] = {__VA_ARGS__};                         \
  }                                                                                                      \
  const ::sfun::Machine Model##_machine{&Model##_globals,                                                \
                                        static_cast<int>(std::size(Model##_dispatchers)),                \
                                        Model##_dispatchers,                                             \
                                        &Model##_optimizationInfo,                                       \
                                        Model##_initializer,                                             \
                                        Model##_terminator,                                              \
                                        Model##_codegen_hook,                                            \
                                        Model##_debug_initialization,                                    \
                                        Model##_method_dispatcher};                                      \
  const ::sfun::Machine& sfun_plugin_machine = Model##_machine;                                          \
  extern "C" {                                                                                           \
  void Model##_initializer(void) {}                                                                      \
  void Model##_terminator(void) {}                                                                       \
  void Model##_codegen_hook(SimRecord*) {}                                                               \
  int Model##_method_dispatcher(SimRecord* S, int chartFileNumber, const char*, unsigned int method,      \
                                void* data) {                                                            \
    return ::sfun::machine_method_dispatcher(Model##_machine, S, chartFileNumber, method, data);         \
  }                                                                                                      \
  void Model##_debug_initialization(void) { ::sfun::machine_debug_initialization(Model##_machine); }     \
  mxArray* Model##_load_optimization_info(void) {                                                        \
    return ::sfun::machine_load_optimization_info(Model##_machine);                                      \
  }                                                                                                      \
  void Model##_unload_optimization_info(void) { ::sfun::machine_unload_optimization_info(Model##_machine); } \
  }
