// Chart sim state, written once over a chart's sim-state table.
//
// The sim state of a chart is its raw state, a K x 1 cell array of the chart's output values in
// the ASCII order of their names followed by the activity flag (uint8), described to the host by
// sim_state_info (chartChecksum and the varInfo decoded from the chart's encoded text). The host
// turns the raw state into its own high-level form and back through sfprivate
// ("chart_simctx_raw2high", "chart_simctx_high2raw").
//
// Every chart has the same twelve functions (cN_<Model>_get_sim_state_callback, ...
// cN_<Model>_import_uint8); SimStateGlue<T> holds them for a chart traits type T (see
// chart_glue.hpp), which provides in addition to the chart glue's members:
//   simState      the chart's SimStateTable
//   getCheckSum   cN_<Model>_get_check_sum (writes the chart check sum into a 1x4 double)
//
// Ownership follows the runtime's rules: a function that builds an array returns it to its
// caller; the raw setter and the import functions consume the array they receive and hand
// on only new references (sf_mx_reference); a cell taken out of the raw state is borrowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sf_runtime.h"
#include "sfun/chart_glue.hpp"

namespace sfun {

// One output cell of the raw state: the output's name and its output port (from 1).
struct SimStateCell {
  const char* name;
  int port;
};

struct SimStateTable {
  int chart;                    // chart file number
  int cellCount;                // K: the chart's outputs and the activity flag
  const SimStateCell* outputs;  // K - 1 cells, in the ASCII order of the names
  const char* flagName;         // "is_active_cN_<Model>"
  const char* encodedVarInfo;   // varInfo as the host's decoder reads it (at most 10 elements)
};

template <std::size_t C>
constexpr SimStateTable sim_state(int chart, const SimStateCell (&cells)[C], const char* flagName,
                                  const char* encodedVarInfo) {
  return SimStateTable{chart, static_cast<int>(C) + 1, cells, flagName, encodedVarInfo};
}

// The table of chart file number `chart` in a model's tables (a compile-time error when none).
template <class Tables>
constexpr const SimStateTable& sim_state_table(const Tables& tables, int chart) {
  for (const SimStateTable& t : tables)
    if (t.chart == chart) return t;
  throw "no sim-state table for this chart";
}

// True when the cells name each output port 1 .. outputs exactly once.
constexpr bool cells_cover_ports(const SimStateTable& t, int outputs) {
  if (t.cellCount != outputs + 1) return false;
  for (int port = 1; port <= outputs; ++port) {
    int uses = 0;
    for (int i = 0; i < t.cellCount - 1; ++i) uses += t.outputs[i].port == port ? 1 : 0;
    if (uses != 1) return false;
  }
  return true;
}

// ---- the parts that do not depend on the chart's types (sim_state.cpp) ----------------------

struct Release {
  void operator()(mxArray* a) const {
    if (a) sf_mx_release(&a);
  }
};
// An array held until it is released or handed on (also when a fatal error unwinds).
using Held = std::unique_ptr<mxArray, Release>;

inline constexpr const char* kRaw2High = "chart_simctx_raw2high";
inline constexpr const char* kHigh2Raw = "chart_simctx_high2raw";

// The chart instance's record for a sim-state request of block S (a fatal error when none).
SfChartInfo& sim_state_chart_info(SimRecord* S);

// sfprivate(command, block handle, state, sim_state_info) with one result. The four arguments
// are released in order after the call; a failing call raises the internal error about the
// command. Returns the result, owned by the caller.
mxArray* call_sim_context(SimRecord* S, const char* command, Held state, Held info);

// A copy of a (owned by the caller); a fatal error when none can be made.
mxArray* duplicate(const mxArray* a);

mxArray* raw_sim_state(SimRecord* S, const SimStateTable& t, int outputs, uint8_t isActive);
mxArray* sim_state_info(const SimStateTable& t, void (*getCheckSum)(mxArray** slot));
// Strict import of one real 1x1 value of type code SF_DOUBLE or SF_UINT8 (a consumed).
void import_value(mxArray* a, const sf_message_id& id, int type, void* dest);

// ---- the chart's functions ------------------------------------------------------------------

template <class T>
struct SimStateGlue {
  using Instance = typename T::Instance;
  static constexpr const SimStateTable& table = T::simState;

  static_assert(cells_cover_ports(T::simState, T::table.outputs),
                "the sim-state cells and the chart's output ports disagree");
  static_assert(T::simState.cellCount <= 10, "one encoded varInfo text holds at most ten elements");

  static Instance* instance(SimRecord* S) { return static_cast<Instance*>(sim_state_chart_info(S).chartInstance); }

  static mxArray* get_sim_state_callback(SimRecord* S) { return get_sim_state(S); }
  static void set_sim_state_callback(SimRecord* S, const mxArray* state) { set_sim_state(S, state); }

  static mxArray* get_sim_state(SimRecord* S) {
    Instance* inst = instance(S);
    Held raw(get_raw_sim_state(inst));
    Held info(get_sim_state_info());
    return call_sim_context(S, kRaw2High, std::move(raw), std::move(info));
  }

  static mxArray* get_raw_sim_state(Instance* inst) {
    return raw_sim_state(inst->simRecord, table, T::table.outputs, inst->*T::isActive);
  }

  static mxArray* get_sim_state_info() { return sim_state_info(table, T::getCheckSum); }

  static void set_sim_state(SimRecord* S, const mxArray* state) {
    Instance* inst = instance(S);
    Held copy(duplicate(state));
    Held info(get_sim_state_info());
    Held raw(call_sim_context(S, kHigh2Raw, std::move(copy), std::move(info)));
    set_raw_sim_state(inst, duplicate(raw.get()));
    raw.reset();
  }

  static void set_raw_sim_state(Instance* inst, mxArray* state) {
    Held consumed(state);
    const Ports ports = fetch_ports(inst->simRecord, 0, T::table.outputs);
    Held ref(sf_mx_reference(state));
    const int last = table.cellCount - 1;
    for (int i = 0; i < last; ++i) {
      const SimStateCell& cell = table.outputs[i];
      // Each value goes to its port at once: a later cell that fails leaves it restored.
      *ports.out[cell.port] = import_double_named(inst, sf_mx_reference(sf_mx_get_cell(ref.get(), i)), cell.name);
    }
    inst->*T::isActive = import_uint8_named(inst, sf_mx_reference(sf_mx_get_cell(ref.get(), last)), table.flagName);
    ref.reset();
    set_sim_state_hook(inst);
    consumed.reset();
  }

  static void set_sim_state_hook(Instance*) {}

  // The import pairs: the named one fills the message record and hands a new reference on;
  // both consume the array they receive.
  template <class V, int Type>
  static V import_named(Instance* inst, mxArray* a, const char* name) {
    Held consumed(a);
    const sf_message_id id{name, nullptr};
    const V value = import<V, Type>(inst, sf_mx_reference(a), id);
    consumed.reset();
    return value;
  }
  template <class V, int Type>
  static V import(Instance*, mxArray* a, const sf_message_id& id) {
    Held consumed(a);
    V value{};
    import_value(sf_mx_reference(a), id, Type, &value);
    consumed.reset();
    return value;
  }
  static double import_double_named(Instance* inst, mxArray* a, const char* name) {
    return import_named<double, SF_DOUBLE>(inst, a, name);
  }
  static double import_double(Instance* inst, mxArray* a, const sf_message_id& id) {
    return import<double, SF_DOUBLE>(inst, a, id);
  }
  static uint8_t import_uint8_named(Instance* inst, mxArray* a, const char* name) {
    return import_named<uint8_t, SF_UINT8>(inst, a, name);
  }
  static uint8_t import_uint8(Instance* inst, mxArray* a, const sf_message_id& id) {
    return import<uint8_t, SF_UINT8>(inst, a, id);
  }
};

}  // namespace sfun

// ---- stamping (used by SFUN_STAMP_CHART_COMMON) -----------------------------------------------

// Declarations the chart's traits need: the three slot entries and the chart check sum.
#define SFUN_DECLARE_CHART_SIM_STATE(Model, N)                                                         \
  extern "C" {                                                                                         \
  mxArray* c##N##_##Model##_get_sim_state_callback(SimRecord* S);                                      \
  mxArray* c##N##_##Model##_get_sim_state_info(void);                                                  \
  void c##N##_##Model##_set_sim_state_callback(SimRecord* S, const mxArray* state);                    \
  void c##N##_##Model##_get_check_sum(mxArray** slot);                                                 \
  }

// The chart's twelve named sim-state functions.
#define SFUN_DEFINE_CHART_SIM_STATE(Model, N)                                                          \
  using c##N##_##Model##_sim_state = ::sfun::SimStateGlue<c##N##_##Model##_traits>;                    \
  extern "C" {                                                                                         \
  mxArray* c##N##_##Model##_get_sim_state_callback(SimRecord* S) {                                     \
    return c##N##_##Model##_sim_state::get_sim_state_callback(S);                                      \
  }                                                                                                    \
  void c##N##_##Model##_set_sim_state_callback(SimRecord* S, const mxArray* state) {                   \
    c##N##_##Model##_sim_state::set_sim_state_callback(S, state);                                      \
  }                                                                                                    \
  mxArray* c##N##_##Model##_get_sim_state(SimRecord* S) { return c##N##_##Model##_sim_state::get_sim_state(S); } \
  mxArray* c##N##_##Model##_get_raw_sim_state(c##N##_##Model##_instance* inst) {                       \
    return c##N##_##Model##_sim_state::get_raw_sim_state(inst);                                        \
  }                                                                                                    \
  mxArray* c##N##_##Model##_get_sim_state_info(void) { return c##N##_##Model##_sim_state::get_sim_state_info(); } \
  void c##N##_##Model##_set_sim_state(SimRecord* S, const mxArray* state) {                            \
    c##N##_##Model##_sim_state::set_sim_state(S, state);                                               \
  }                                                                                                    \
  void c##N##_##Model##_set_raw_sim_state(c##N##_##Model##_instance* inst, mxArray* state) {           \
    c##N##_##Model##_sim_state::set_raw_sim_state(inst, state);                                        \
  }                                                                                                    \
  void c##N##_##Model##_set_sim_state_hook(c##N##_##Model##_instance* inst) {                          \
    c##N##_##Model##_sim_state::set_sim_state_hook(inst);                                              \
  }                                                                                                    \
  double c##N##_##Model##_import_double_named(c##N##_##Model##_instance* inst, mxArray* a, const char* name) { \
    return c##N##_##Model##_sim_state::import_double_named(inst, a, name);                             \
  }                                                                                                    \
  double c##N##_##Model##_import_double(c##N##_##Model##_instance* inst, mxArray* a, sf_message_id id) { \
    return c##N##_##Model##_sim_state::import_double(inst, a, id);                                     \
  }                                                                                                    \
  uint8_t c##N##_##Model##_import_uint8_named(c##N##_##Model##_instance* inst, mxArray* a, const char* name) { \
    return c##N##_##Model##_sim_state::import_uint8_named(inst, a, name);                              \
  }                                                                                                    \
  uint8_t c##N##_##Model##_import_uint8(c##N##_##Model##_instance* inst, mxArray* a, sf_message_id id) { \
    return c##N##_##Model##_sim_state::import_uint8(inst, a, id);                                      \
  }                                                                                                    \
  }
