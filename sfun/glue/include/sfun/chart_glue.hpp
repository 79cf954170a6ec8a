// The generated glue of one chart, written once over the chart's tables.
//
// Every chart of every model has the same functions with the same bodies (instance set-up and
// release, initialisation, enable and disable, gateway and block step, code-generation marks,
// method dispatch, debugger registration); they differ only in the chart's tables and in the
// block body its step runs. Chart<T> holds those functions for a chart traits type T, and
// SFUN_STAMP_CHART(Model, N, Entry) stamps the chart's named entries (c2_Brennick_gateway,
// c2_Brennick_method_dispatcher, ...) and its instance type (c2_Brennick_instance) from it.
//
// A traits type T provides:
//   Instance                    the chart instance type (fields as below)
//   Entry                       the blocks' chart entry: Entry::Body, Entry::data
//   table, globals              the chart's ChartTable and its model's ModelGlobals
//   coverage                    the chart's ChartCoverage (debugger and coverage data)
//   isActive                    pointer to the instance's is_active_cN_<Model> member
//   frameInGateway              true when the step's frame stands inside the gateway
//   slots                       the chart's stamped entries stored in chart_info
//   chartstep(Instance*)        the chart's named block step (when not frameInGateway)
#pragma once

#include <cstdint>
#include <cstring>

#include "hp/blocks/frame.hpp"
#include "hp/blocks/host_math.hpp"
#include "sf_runtime.h"
#include "sfun/debug_registration.hpp"
#include "sfun/tables.hpp"

namespace sfun {

// The functions of a chart that its chart_info holds (and the debugger's value access).
struct ChartSlots {
  SfInstanceSlot gateway;
  SfInstanceSlot initialize;
  SfInstanceSlot terminate;
  SfInstanceSlot enable;
  SfInstanceSlot disable;
  SfGetSimStateSlot getSimState;
  SfGetSimStateInfoSlot getSimStateInfo;
  SfSetSimStateSlot setSimState;
  SfRecordIntSlot mdlRTW;
  SfRecordSlot mdlSetWorkWidths;
  SfRecordSlot mdlStart;
  SfValueGetter marshalOut;
  SfValueSetter marshalIn;
};

// The fields every chart instance type has, seen without its type.
struct InstanceView {
  void* instance;
  SimRecord* S;
  uint32_t* chartNumber;
  uint32_t* instanceNumber;
  int32_t* currentEvent;
};

// Addresses of a block's port values for one call.
struct Ports {
  const double* in[kMaxPorts];
  double* out[kMaxPorts + 1];  // from 1
};

// ---- the parts of the chart glue that do not depend on the chart's types (chart_common.cpp) --

void* allocate_instance(std::size_t size);
void fill_chart_info(SfChartInfo& ci, void* instance, const ChartSlots& slots);
// A port the host cannot give: the fatal error of the port fetch.
[[noreturn, gnu::cold]] void missing_port(SimRecord* S, bool input, int k);
// Port addresses of the chart's ports, for one call: each input through the host's checked
// accessor, each output from the block's output-port table.
// (`p` is no part of the record: its stores leave the host's tables as they were read.)
[[gnu::always_inline]] inline void fetch_ports(SimRecord* __restrict S, int inputs, int outputs, Ports& __restrict p) {
#pragma GCC unroll 8
  for (int k = 0; k < inputs; ++k)
    if (!(p.in[k] = ssGetInputPortSignalChecked(S, k))) [[unlikely]]
      missing_port(S, true, k);
#pragma GCC unroll 8
  for (int k = 1; k <= outputs; ++k)
    if (!(p.out[k] = ssGetOutputPortSignal(S, k))) [[unlikely]]
      missing_port(S, false, k);
}
inline Ports fetch_ports(SimRecord* S, int inputs, int outputs) {
  Ports p;
  fetch_ports(S, inputs, outputs, p);
  return p;
}
// Gateway steps 2 to 5 of an observed step: current time, chart-entry hook, signal ranges of
// the ports `p`, currentEvent = -1.
void gateway_opening(const InstanceView& v, const ChartTable& t, const ModelGlobals& g, const Ports& p);
// The same in a step nobody observes: the chart-entry hook and the signal ranges are left out,
// as is the state-consistency check after the step (the runtime would return from each call
// at once).
inline void quiet_gateway_opening(const InstanceView& v, const ModelGlobals& g) {
  *g.currentTime = sf_current_time(v.S);
  *v.currentEvent = -1;
}
void verify_state_consistency(const InstanceView& v, const ModelGlobals& g);
void set_work_widths(SimRecord* S, const ChartTable& t, const ModelGlobals& g);
void process_parameters(SimRecord* S, SfInstanceSlot initializeParams);
int mdl_rtw(SimRecord* S);
// Terminate-slot steps after finalize: work-vector names, the instance's memory, user data.
void release_instance(SimRecord* S, void* instance);
[[noreturn]] void unknown_method(const ModelGlobals& g, const ChartTable& t, unsigned int method);
mxArray* marshal_out(void* instance, void* address);
void marshal_in(void* instance, mxArray* value, const char* name, void* address);

// ---- the step's frames: the block body run inside a chart of a plug-in ------------------------
//
// A step is observed while the host traces (a trace sink is installed), counts coverage for
// the model or has a debugger attached to it. An observed step runs with the Stateflow frame:
// every hook, decision, symbol and poll goes to the runtime, which reports it to the trace
// sink (whose observer may stop the step at any hook) and keeps the symbol scope and
// the coverage counts for the debugger's commands. A step nobody observes runs with the quiet
// frame: the same ports, poll, console display, domain errors and math functions, but the
// hooks, the decisions (which return their condition) and the symbol scope are no calls at
// all, so the body compiles as with the silent frame; the runtime would return from each of
// them at once, and the results are the same. Its searches also take the evaluations they
// already hold bit for bit instead of making them again (hp/refrigerant/bisection.hpp). (So the
// debugger's "symbols" command sees the variables of a step only while the step is observed;
// an attached debugger makes it so.) What counts as observing a step is this one test.

inline bool step_observed(const SimRecord* S) {
  const SimModelInfo* info = S->mdlInfo;
  return info && (info->trace != nullptr || info->coverageEnabled != 0 || info->debuggerAttached != 0);
}

// What both frames do alike: ports, console display, domain errors, the host's math functions.
class FrameBase {
 public:
  explicit FrameBase(SimRecord* S) : S_(S) {}

  [[gnu::always_inline]] void fetch_ports(int nin, int nout) { sfun::fetch_ports(S_, nin, nout, ports_); }
  double input(int k) const { return *ports_.in[k]; }
  void output(int k, double x) { *ports_.out[k] = x; }
  static void display(const char* name, double x);
  [[noreturn]] static void domain_error(hp::blocks::DomainError e);
  static double pow(double x, double y) { return hp::blocks::HostMath::pow(x, y); }
  static double exp(double x) { return hp::blocks::HostMath::exp(x); }
  static double log(double x) { return hp::blocks::HostMath::log(x); }

  const Ports& ports() const { return ports_; }

 protected:
  SimRecord* S_;
  Ports ports_;  // fetched at the step's start
};

class StateflowFrame : public FrameBase {
 public:
  StateflowFrame(const InstanceView& v, const ModelGlobals& g, SfValueGetter getter, SfValueSetter setter)
      : FrameBase(v.S), v_(v), g_(g), getter_(getter), setter_(setter) {}

  void event_hook(int tag, int object) {
    sf_debug_event_hook(m(), c(), i(), 1, 1, tag, object, *v_.currentEvent, 0, 0, *g_.currentTime, 1);
  }
  void enter_scope(const hp::blocks::BodyFrame& body);
  void add_writable_symbol(double* p, int index) { sf_debug_add_writable_symbol(p, index, getter_, setter_); }
  void add_readonly_symbol(double* p, int index) { sf_debug_add_readonly_symbol(p, index, getter_); }
  bool decision(int kind, int index, bool cond) {
    return sf_cov_record_decision(m(), c(), i(), kind, 0, 1, index, cond ? 1 : 0) != 0;
  }
  void line(int n) { sf_debug_line_hook(m(), c(), i(), 0, *v_.currentEvent, n, *g_.currentTime, 0); }
  void poll() { sf_poll_user_interrupt(v_.S); }
  void leave_scope() { sf_debug_leave_symbol_scope(); }

 private:
  uint32_t m() const { return *g_.machineNumber; }
  uint32_t c() const { return *v_.chartNumber; }
  uint32_t i() const { return *v_.instanceNumber; }

  static constexpr int kMaxSymbols = 64;

  InstanceView v_;
  const ModelGlobals& g_;
  SfValueGetter getter_;
  SfValueSetter setter_;
  int32_t indexMap_[kMaxSymbols];  // filled by the debugger; the step does not read it
};

class QuietFrame : public FrameBase {
 public:
  explicit QuietFrame(SimRecord* S) : FrameBase(S), stop_(S->mdlInfo ? &S->mdlInfo->stopRequested : &kNoStop) {}
  static constexpr bool quiet = true;

  void event_hook(int, int) {}
  void enter_scope(const hp::blocks::BodyFrame&) {}
  void add_writable_symbol(double*, int) {}
  void add_readonly_symbol(double*, int) {}
  bool decision(int kind, int, bool cond) {
    // Every loop test names the stop request's address, so that it stays in a register through
    // the loop and the poll of each pass is one compare and one branch. (Nothing is emitted.)
    if (kind == hp::blocks::kDecisionWhile) asm("" : : "r"(stop_));
    return cond;
  }
  void line(int) {}
  // The runtime's poll ends the method when the host asks for a stop; it is called only then.
  void poll() {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    asm goto("cmpl $0, %0\n\tjne %l1" : : "m"(*stop_) : "cc" : stop);
    return;
  stop:
    [[unlikely]] sf_poll_user_interrupt(S_);
#else
    if (*stop_) [[unlikely]]
      sf_poll_user_interrupt(S_);
#endif
  }
  void leave_scope() {}

 private:
  static constexpr int kNoStop = 0;
  const volatile int* stop_;  // the host's stop request, read at every poll
};

static_assert(hp::blocks::StepFrame<StateflowFrame> && hp::blocks::StepFrame<QuietFrame>);

// ---- the chart's functions --------------------------------------------------------------------

template <class T>
struct Chart {
  using Instance = typename T::Instance;
  using Body = typename T::Entry::Body;

  static_assert(Body::frame.nargin == T::table.inputs && Body::frame.nargout == T::table.outputs,
                "the block body and the chart table disagree on the ports");
  static_assert(T::table.inputs <= kMaxPorts && T::table.outputs <= kMaxPorts);
  static_assert(T::table.dataCount == T::table.inputs + T::table.outputs, "every port is one datum");
  static_assert(T::coverage.dataCount == T::table.dataCount && T::coverage.eventObject == T::table.eventObject,
                "the chart's coverage entry and its chart table disagree");
  static_assert(static_cast<int>(T::coverage.ifs.size()) == Body::frame.if_count &&
                    static_cast<int>(T::coverage.whiles.size()) == Body::frame.while_count,
                "the chart's coverage spans and its block body disagree on the decisions");

  static Instance* of(void* p) { return static_cast<Instance*>(p); }

  static InstanceView view(Instance* inst) {
    return InstanceView{inst, inst->simRecord, &inst->chartNumber, &inst->instanceNumber, &inst->currentEvent};
  }

  // Instance of a block record (through its user data), or null.
  static Instance* instance_of(SimRecord* S) {
    auto* ci = static_cast<SfChartInfo*>(ssGetUserData(S));
    return ci ? of(ci->chartInstance) : nullptr;
  }

  // ---- method dispatch, set work widths, process parameters ----

  static void method_dispatcher(SimRecord* S, unsigned int method, void*) {
    switch (method) {
      case SS_CALL_MDL_SET_WORK_WIDTHS: return T::slots.mdlSetWorkWidths(S);
      case SS_CALL_MDL_START: return T::slots.mdlStart(S);
      case SS_CALL_MDL_PROCESS_PARAMETERS: return mdlProcessParameters(S);
      default: unknown_method(T::globals, T::table, method);
    }
  }

  static void mdlSetWorkWidths(SimRecord* S) { set_work_widths(S, T::table, T::globals); }
  static void mdlProcessParameters(SimRecord* S) { process_parameters(S, &initialize_params_slot); }
  static void initialize_params(Instance*) {}
  static void initialize_params_slot(void* p) { initialize_params(of(p)); }
  static const char* instance_specialization() { return T::table.specialization; }

  // ---- lifecycle ----

  static void mdlStart(SimRecord* S) {
    auto* inst = static_cast<Instance*>(allocate_instance(sizeof(Instance)));
    std::memset(static_cast<void*>(inst), 0, sizeof(Instance));
    fill_chart_info(inst->chart_info, inst, T::slots);
    inst->simRecord = S;
    ssSetUserData(S, &inst->chart_info);
    start_hook(inst);
    pre_debug_hook(inst->chart_info.chartInstance);
    debug_initialization(S, 1);
  }
  static void start_hook(Instance*) {}
  static void pre_debug_hook(void* p) { pre_debug_hook_body(of(p)); }
  static void pre_debug_hook_body(Instance*) {}

  static void initialize_chart(void* p) {
    Instance* inst = of(p);
    debug_initialization(inst->simRecord, 0);
    initialize_params(inst);
    initialize(inst);
  }
  static void initialize(Instance* inst) {
    inst->currentEvent = -1;
    *T::globals.currentTime = sf_current_time(inst->simRecord);
    inst->*T::isActive = 0;
  }

  static void enable_chart(void* p) { enable(of(p)); }
  static void disable_chart(void* p) { disable(of(p)); }
  static void enable(Instance* inst) { *T::globals.currentTime = sf_current_time(inst->simRecord); }
  static void disable(Instance* inst) { *T::globals.currentTime = sf_current_time(inst->simRecord); }

  static void terminate_chart(void* p) {
    if (Instance* inst = of(p)) {
      finalize(inst);
      release_instance(inst->simRecord, inst);
    }
    T::globals.unloadOptimizationInfo();
  }
  static void finalize(Instance*) {}

  static int mdlRTW(SimRecord* S) { return mdl_rtw(S); }

  // ---- gateway and block step ----

  static void gateway_callback(void* p) { gateway(of(p)); }

  static void gateway(Instance* inst) {
    const InstanceView v = view(inst);
    if constexpr (T::frameInGateway) {
      // The step's frame stands here: nargin, nargout and the port addresses come first.
      with_frame(inst, [&](auto& f) {
        constexpr bool observed = !hp::blocks::quiet_frame<decltype(f)>;
        hp::blocks::StepState<Body> s;
        hp::blocks::open_step<Body>(f, s);
        if constexpr (observed)
          gateway_opening(v, T::table, T::globals, f.ports());
        else
          quiet_gateway_opening(v, T::globals);
        hp::blocks::finish_step<Body>(f, s, T::Entry::data.event_object);
        if constexpr (observed) verify_state_consistency(v, T::globals);
      });
    } else if (step_observed(inst->simRecord)) {
      Ports p;
      fetch_ports(inst->simRecord, T::table.inputs, T::table.outputs, p);
      gateway_opening(v, T::table, T::globals, p);
      T::chartstep(inst);
      verify_state_consistency(v, T::globals);
    } else {
      quiet_gateway_opening(v, T::globals);
      T::chartstep(inst);
    }
  }

  static void chartstep(Instance* inst) {
    with_frame(inst, [](auto& f) { hp::blocks::run_step<Body>(f, T::Entry::data.event_object); });
  }

  // Runs step(frame) with the frame the step needs: decided once per step (see step_observed).
  template <class Step>
  static void with_frame(Instance* inst, Step&& step) {
    if (step_observed(inst->simRecord)) {
      StateflowFrame f(view(inst), T::globals, T::slots.marshalOut, T::slots.marshalIn);
      step(f);
    } else {
      QuietFrame f(inst->simRecord);
      step(f);
    }
  }

  // ---- debugger registration ----

  static void debug_initialization(SimRecord* S, unsigned int full) {
    if (Instance* inst = instance_of(S))
      sfun::debug_initialization(view(inst), T::table, T::coverage, T::globals, full, &new_chart_hook,
                                 T::slots.marshalOut, T::slots.marshalIn);
  }
  static void new_chart_hook(uint32_t, uint32_t) {}
};

}  // namespace sfun

// ---- stamping ---------------------------------------------------------------------------------

#define SFUN_CHART_NAME(Model, N, role) c##N##_##Model##_##role

// The chart's instance type, its traits and its named entries. Entry is the blocks' chart entry
// (Body and frame data); FrameInGateway is true for a chart whose step stands in its gateway.
#define SFUN_STAMP_CHART_COMMON(Model, N, EntryType, FrameInGateway)                                      \
  struct c##N##_##Model##_instance {                                                                      \
    SimRecord* simRecord;                                                                                  \
    SfChartInfo chart_info;                                                                                \
    uint32_t chartNumber;                                                                                  \
    uint32_t instanceNumber;                                                                               \
    int32_t currentEvent;                                                                                  \
    uint8_t is_active_c##N##_##Model;                                                                      \
  };                                                                                                       \
  extern "C" {                                                                                             \
  void SFUN_CHART_NAME(Model, N, method_dispatcher)(SimRecord * S, unsigned int method, void* data);       \
  void SFUN_CHART_NAME(Model, N, mdlSetWorkWidths)(SimRecord * S);                                         \
  void SFUN_CHART_NAME(Model, N, mdlProcessParameters)(SimRecord * S);                                     \
  void SFUN_CHART_NAME(Model, N, mdlStart)(SimRecord * S);                                                 \
  int SFUN_CHART_NAME(Model, N, mdlRTW)(SimRecord * S);                                                    \
  void SFUN_CHART_NAME(Model, N, initialize_chart)(void* chartInstance);                                   \
  void SFUN_CHART_NAME(Model, N, enable_chart)(void* chartInstance);                                       \
  void SFUN_CHART_NAME(Model, N, disable_chart)(void* chartInstance);                                      \
  void SFUN_CHART_NAME(Model, N, gateway_callback)(void* chartInstance);                                   \
  void SFUN_CHART_NAME(Model, N, terminate_chart)(void* chartInstance);                                    \
  mxArray* SFUN_CHART_NAME(Model, N, marshal_out)(void* chartInstance, void* address);                     \
  void SFUN_CHART_NAME(Model, N, marshal_in)(void* chartInstance, mxArray* value, const char* name,         \
                                             void* address);                                               \
  }                                                                                                        \
  SFUN_DECLARE_CHART_SIM_STATE(Model, N)                                                                   \
  struct c##N##_##Model##_traits {                                                                         \
    using Instance = c##N##_##Model##_instance;                                                            \
    using Entry = EntryType;                                                                               \
    static constexpr const ::sfun::ChartTable& table = ::sfun::chart_of(Model##_chart_tables, N);          \
    static constexpr const ::sfun::ChartCoverage& coverage = ::sfun::coverage_of(Model##_chart_coverage, N); \
    static constexpr const ::sfun::ModelGlobals& globals = Model##_globals;                                \
    static constexpr uint8_t Instance::*isActive = &Instance::is_active_c##N##_##Model;                    \
    static constexpr bool frameInGateway = FrameInGateway;                                                 \
    static constexpr ::sfun::ChartSlots slots{                                                             \
        SFUN_CHART_NAME(Model, N, gateway_callback), SFUN_CHART_NAME(Model, N, initialize_chart),          \
        SFUN_CHART_NAME(Model, N, terminate_chart),  SFUN_CHART_NAME(Model, N, enable_chart),              \
        SFUN_CHART_NAME(Model, N, disable_chart),    SFUN_CHART_NAME(Model, N, get_sim_state_callback),    \
        SFUN_CHART_NAME(Model, N, get_sim_state_info), SFUN_CHART_NAME(Model, N, set_sim_state_callback),  \
        SFUN_CHART_NAME(Model, N, mdlRTW),           SFUN_CHART_NAME(Model, N, mdlSetWorkWidths),          \
        SFUN_CHART_NAME(Model, N, mdlStart),         SFUN_CHART_NAME(Model, N, marshal_out),               \
        SFUN_CHART_NAME(Model, N, marshal_in)};                                                            \
    static void chartstep(Instance* inst);                                                                 \
    static constexpr const ::sfun::SimStateTable& simState =                                               \
        ::sfun::sim_state_table(Model##_sim_state_tables, N);                                              \
    static constexpr void (*getCheckSum)(mxArray**) = SFUN_CHART_NAME(Model, N, get_check_sum);            \
  };                                                                                                       \
  static_assert(::sfun::chart_index(Model##_chart_tables, N) < std::size(Model##_chart_tables),           \
                "the model has no table of this chart");                                                   \
  static_assert(c##N##_##Model##_traits::table.eventObject == EntryType::data.event_object &&              \
                    EntryType::data.chart == N,                                                            \
                "the chart table and the block's chart entry disagree on its numbers");                    \
  using c##N##_##Model##_glue = ::sfun::Chart<c##N##_##Model##_traits>;                                    \
  SFUN_DEFINE_CHART_SIM_STATE(Model, N)                                                                    \
  extern "C" {                                                                                             \
  void SFUN_CHART_NAME(Model, N, method_dispatcher)(SimRecord * S, unsigned int method, void* data) {      \
    c##N##_##Model##_glue::method_dispatcher(S, method, data);                                             \
  }                                                                                                        \
  void SFUN_CHART_NAME(Model, N, mdlSetWorkWidths)(SimRecord * S) {                                        \
    c##N##_##Model##_glue::mdlSetWorkWidths(S);                                                            \
  }                                                                                                        \
  void SFUN_CHART_NAME(Model, N, mdlProcessParameters)(SimRecord * S) {                                    \
    c##N##_##Model##_glue::mdlProcessParameters(S);                                                        \
  }                                                                                                        \
  void SFUN_CHART_NAME(Model, N, initialize_params)(c##N##_##Model##_instance * inst) {                    \
    c##N##_##Model##_glue::initialize_params(inst);                                                        \
  }                                                                                                        \
  const char* SFUN_CHART_NAME(Model, N, instance_specialization)(void) {                                   \
    return c##N##_##Model##_glue::instance_specialization();                                               \
  }                                                                                                        \
  void SFUN_CHART_NAME(Model, N, mdlStart)(SimRecord * S) { c##N##_##Model##_glue::mdlStart(S); }          \
  void SFUN_CHART_NAME(Model, N, start_hook)(c##N##_##Model##_instance * inst) {                           \
    c##N##_##Model##_glue::start_hook(inst);                                                               \
  }                                                                                                        \
  int SFUN_CHART_NAME(Model, N, mdlRTW)(SimRecord * S) { return c##N##_##Model##_glue::mdlRTW(S); }        \
  void SFUN_CHART_NAME(Model, N, initialize_chart)(void* p) { c##N##_##Model##_glue::initialize_chart(p); } \
  void SFUN_CHART_NAME(Model, N, initialize)(c##N##_##Model##_instance * inst) {                           \
    c##N##_##Model##_glue::initialize(inst);                                                               \
  }                                                                                                        \
  void SFUN_CHART_NAME(Model, N, enable_chart)(void* p) { c##N##_##Model##_glue::enable_chart(p); }         \
  void SFUN_CHART_NAME(Model, N, disable_chart)(void* p) { c##N##_##Model##_glue::disable_chart(p); }       \
  void SFUN_CHART_NAME(Model, N, gateway_callback)(void* p) { c##N##_##Model##_glue::gateway_callback(p); } \
  void SFUN_CHART_NAME(Model, N, gateway)(c##N##_##Model##_instance * inst) {                              \
    c##N##_##Model##_glue::gateway(inst);                                                                  \
  }                                                                                                        \
  void SFUN_CHART_NAME(Model, N, terminate_chart)(void* p) { c##N##_##Model##_glue::terminate_chart(p); }   \
  void SFUN_CHART_NAME(Model, N, debug_initialization)(SimRecord * S, unsigned int full) {                 \
    c##N##_##Model##_glue::debug_initialization(S, full);                                                  \
  }                                                                                                        \
  void SFUN_CHART_NAME(Model, N, new_chart_hook)(uint32_t machine, uint32_t chart) {                       \
    c##N##_##Model##_glue::new_chart_hook(machine, chart);                                                 \
  }                                                                                                        \
  mxArray* SFUN_CHART_NAME(Model, N, marshal_out)(void* chartInstance, void* address) {                    \
    return ::sfun::marshal_out(chartInstance, address);                                                    \
  }                                                                                                        \
  void SFUN_CHART_NAME(Model, N, marshal_in)(void* chartInstance, mxArray* value, const char* name,        \
                                             void* address) {                                              \
    ::sfun::marshal_in(chartInstance, value, name, address);                                               \
  }                                                                                                        \
  }

// A chart whose block step is a function of its own, cN_<Model>_chartstep.
#define SFUN_STAMP_CHART(Model, N, EntryType)                                                             \
  SFUN_STAMP_CHART_COMMON(Model, N, EntryType, false)                                                     \
  extern "C" void SFUN_CHART_NAME(Model, N, chartstep)(c##N##_##Model##_instance * inst) {                \
    c##N##_##Model##_glue::chartstep(inst);                                                                \
  }                                                                                                        \
  void c##N##_##Model##_traits::chartstep(Instance* inst) { SFUN_CHART_NAME(Model, N, chartstep)(inst); }

// A chart whose block step stands inside its gateway (no chartstep of its own).
#define SFUN_STAMP_CHART_FRAME_IN_GATEWAY(Model, N, EntryType)                                            \
  SFUN_STAMP_CHART_COMMON(Model, N, EntryType, true)                                                      \
  void c##N##_##Model##_traits::chartstep(Instance*) {}

// The sim-state functions every stamped chart has (SFUN_DECLARE/DEFINE_CHART_SIM_STATE).
#include "sfun/sim_state.hpp"
