// The machine glue of a model, written once: the model's globals, chart-method dispatch by
// chart file number, the machine's debugger registration, its cached code-generation
// optimisation information and the empty machine hooks. SFUN_DECLARE_MODEL(Model) declares the
// named globals and entries (Brennick_machineNumber, Brennick_method_dispatcher, ...);
// SFUN_DEFINE_MACHINE(Model, dispatchers...) defines them from the generic functions below and
// makes the model this plug-in's machine; the dispatchers are given in the order of the
// model's chart tables (Model_chart_tables), so that each serves the chart of its position.
#pragma once

#include <array>
#include <initializer_list>

#include "sf_runtime.h"
#include "sfun/tables.hpp"

namespace sfun {

// The chart of the machine with this chart file number, or null.
const ChartTable* machine_chart(const Machine& m, int chartFileNumber);
// The stamped Model_method_dispatcher forwards here with its own Machine and drops the
// specialization string, so the choice of chart and action can rest only on the chart file number,
// the method and the data. The int result goes back to the caller unchanged.
int machine_method_dispatcher(const Machine& m, SimRecord* S, int chartFileNumber, unsigned int method, void* data);
void machine_debug_initialization(const Machine& m);
// The Machine is const but carries the address of Model_optimizationInfo, which starts as null;
// the cached array is reached through that pointer, so loading and unloading need no writable
// Machine.
mxArray* machine_load_optimization_info(const Machine& m);
void machine_unload_optimization_info(const Machine& m);

}  // namespace sfun

// Belongs in a header, at global scope. Model_globals stores the addresses of the machine number
// and the current time, not their values, so it can be a constant while both change at run time;
// the extern declarations must therefore come before it. Being inline, it is one object for all
// source files that include the header. Model is pasted and turned into text as written: Brennick
// gives Brennick_machineNumber and the name "Brennick".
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

// Use it in one source file of the plug-in, after SFUN_DECLARE_MODEL and with Model_chart_tables
// in view. sfun_plugin_machine does not carry the model's name, so a second machine in the same
// plug-in would clash at link time. The static_assert compares only the two lengths; the order of
// the dispatchers is up to the caller, and SFUN_DEFINE_MACHINE_CHARTS checks it by chart number.
// The Machine is defined before the function bodies because they pass it on, and it can take their
// addresses because the header has declared them.
#define SFUN_DEFINE_MACHINE(Model, ...)                                                                  \
  extern "C" {                                                                                           \
  uint32_t Model##_machineNumber = 0;                                                                    \
  double Model##_currentTime = 0.0;                                                                      \
  mxArray* Model##_optimizationInfo = nullptr;                                                           \
  }                                                                                                      \
  namespace {                                                                                            \
  constexpr ::sfun::ChartMethodDispatcher Model##_dispatchers[] = {__VA_ARGS__};                         \
  static_assert(std::size(Model##_dispatchers) == std::size(Model##_chart_tables),                       \
                "one chart dispatcher per chart table, in chart-number order");                          \
  }                                                                                                      \
  const ::sfun::Machine Model##_machine{&Model##_globals,                                                \
                                        static_cast<int>(std::size(Model##_dispatchers)),                \
                                        Model##_chart_tables.data(),                                     \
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

// SFUN_DEFINE_MACHINE_CHARTS(Model, numbers...): the machine of a model whose charts have these
// file numbers (in the order of Model_chart_tables): declares each chart's method dispatcher
// cN_<Model>_method_dispatcher and defines the machine over them.
#define SFUN_MACHINE_DECLARE_ITEM(Model, N) SFUN_DECLARE_CHART_DISPATCHER(Model, N)
// The trailing comma separates the items, as SFUN_FOR_EACH puts nothing between them; the one left
// after the last item is allowed in the braced dispatcher array.
#define SFUN_MACHINE_DISPATCHER_ITEM(Model, N) c##N##_##Model##_method_dispatcher,
// Each SFUN_FE_n applies X to its first item and leaves the rest to the macro numbered one lower,
// ending here. Separate numbered macros are needed because a macro is not expanded again inside
// its own expansion. SFUN_FE_3(M, X, 1, 4, 7) becomes X(M, 1) X(M, 4) X(M, 7).
#define SFUN_FE_1(M, X, a) X(M, a)
#define SFUN_FE_2(M, X, a, ...) X(M, a) SFUN_FE_1(M, X, __VA_ARGS__)
#define SFUN_FE_3(M, X, a, ...) X(M, a) SFUN_FE_2(M, X, __VA_ARGS__)
#define SFUN_FE_4(M, X, a, ...) X(M, a) SFUN_FE_3(M, X, __VA_ARGS__)
#define SFUN_FE_5(M, X, a, ...) X(M, a) SFUN_FE_4(M, X, __VA_ARGS__)
#define SFUN_FE_6(M, X, a, ...) X(M, a) SFUN_FE_5(M, X, __VA_ARGS__)
#define SFUN_FE_7(M, X, a, ...) X(M, a) SFUN_FE_6(M, X, __VA_ARGS__)
#define SFUN_FE_8(M, X, a, ...) X(M, a) SFUN_FE_7(M, X, __VA_ARGS__)
#define SFUN_FE_9(M, X, a, ...) X(M, a) SFUN_FE_8(M, X, __VA_ARGS__)
#define SFUN_FE_10(M, X, a, ...) X(M, a) SFUN_FE_9(M, X, __VA_ARGS__)
#define SFUN_FE_11(M, X, a, ...) X(M, a) SFUN_FE_10(M, X, __VA_ARGS__)
#define SFUN_FE_12(M, X, a, ...) X(M, a) SFUN_FE_11(M, X, __VA_ARGS__)
// Yields its thirteenth argument. The caller's items push the list of SFUN_FE names to the right:
// with three items, SFUN_FE_12 lands on _4 and SFUN_FE_4 on _12, so NAME is SFUN_FE_3. A higher
// limit needs a further SFUN_FE macro, a further placeholder here and a further name at the head
// of the list in SFUN_FOR_EACH.
#define SFUN_FE_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, NAME, ...) NAME
// Takes 1 to 12 items. With 13, the last item itself would be picked as NAME and the result would
// not compile; an empty list counts as one empty item. X is the bare name of a macro taking (M,
// item), and it must not use SFUN_FOR_EACH itself, since the inner use would stay unexpanded.
#define SFUN_FOR_EACH(M, X, ...)                                                                          \
  SFUN_FE_PICK(__VA_ARGS__, SFUN_FE_12, SFUN_FE_11, SFUN_FE_10, SFUN_FE_9, SFUN_FE_8, SFUN_FE_7, SFUN_FE_6, \
               SFUN_FE_5, SFUN_FE_4, SFUN_FE_3, SFUN_FE_2, SFUN_FE_1)(M, X, __VA_ARGS__)

// Builds the braced number list for the check below; 1, 4, 7 becomes {1, 4, 7,}.
#define SFUN_MACHINE_NUMBER_ITEM(Model, N) N,

// The same numbers produce the declarations, the check and the dispatcher list, so a dispatcher
// cannot drift from the number that was checked. With tables for charts 1, 4, 7, the call must
// list 1, 4, 7; 1, 7, 4 has the right length but stops at the static_assert. The declarations come
// first because the dispatcher array names those functions. Write the numbers as plain literals,
// since they are pasted into names such as c4_Brennick_method_dispatcher.
#define SFUN_DEFINE_MACHINE_CHARTS(Model, ...)                                                            \
  SFUN_FOR_EACH(Model, SFUN_MACHINE_DECLARE_ITEM, __VA_ARGS__)                                            \
  static_assert(::sfun::numbered_as(Model##_chart_tables,                                                  \
                                    {SFUN_FOR_EACH(Model, SFUN_MACHINE_NUMBER_ITEM, __VA_ARGS__)}),        \
                "the machine's charts are those of its tables, in their order");                           \
  SFUN_DEFINE_MACHINE(Model, SFUN_FOR_EACH(Model, SFUN_MACHINE_DISPATCHER_ITEM, __VA_ARGS__))
