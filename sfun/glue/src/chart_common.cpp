// The parts of every chart's glue that do not depend on the chart's types.
#include <cstring>

#include "sfun/chart_glue.hpp"
#include "ut.h"

namespace sfun {

namespace {

// A null path becomes the empty string, so the %s of the fatal messages below always receives a
// valid pointer.
const char* path_of(const SimRecord* S) { return S->path ? S->path : ""; }

constexpr uint32_t bit(unsigned n) { return 1u << n; }

// Only bit n changes and the other bits of the word survive, so flags set elsewhere are kept. n
// must be below 32, because a wider shift of a 32-bit value is undefined.
void set_bit(uint32_t& word, unsigned n, bool on) { word = on ? (word | bit(n)) : (word & ~bit(n)); }

}  // namespace

// The memory comes from utMalloc and no constructor runs here. It must go back through utFree, as
// release_instance does, and not through delete or free.
void* allocate_instance(std::size_t size) {
  void* p = utMalloc(size);
  if (!p) sf_raise_fatal_error("Could not allocate memory for chart instance.");
  return p;
}

// The record keeps the bare instance pointer without taking ownership. process_parameters later
// reads it back through the block's user data and passes it to initializeParams.
void fill_chart_info(SfChartInfo& ci, void* instance, const ChartSlots& slots) {
  ci.chartInstance = instance;
  ci.stepEveryCall = 1;
  ci.initialized = 0;
  ci.gateway = slots.gateway;
  ci.initialize = slots.initialize;
  ci.terminate = slots.terminate;
  ci.enable = slots.enable;
  ci.disable = slots.disable;
  ci.getSimState = slots.getSimState;
  ci.getSimStateInfo = slots.getSimStateInfo;
  ci.setSimState = slots.setSimState;
  ci.mdlRTW = slots.mdlRTW;
  ci.mdlSetWorkWidths = slots.mdlSetWorkWidths;
  ci.mdlStart = slots.mdlStart;
  ci.extModeExec = nullptr;
  ci.preStep = nullptr;
  ci.preStepSameTime = nullptr;
  ci.postStep = nullptr;
  ci.flag108Slot = nullptr;
  ci.directStepSlot = nullptr;
  ci.derivatives = nullptr;
}

void missing_port(SimRecord* S, bool input, int k) {
  sf_raise_fatal_error("Stateflow Internal Error: \nBlock '%s' has no value at %s port %d.\n", path_of(S),
                       input ? "input" : "output", k);
}

// Opens a step: the current time is stored first because the event hook reports it, and the range
// recording then reads each datum through its port pointer. Those pointers must therefore be set
// for every datum of the table before this runs.
void gateway_opening(const InstanceView& v, const ChartTable& t, const ModelGlobals& g, const Ports& p) {
  *g.currentTime = sf_current_time(v.S);
  const uint32_t m = *g.machineNumber, c = *v.chartNumber, i = *v.instanceNumber;
  // The hook must see the event that caused this step, so it runs before currentEvent is reset to
  // -1 at the end.
  sf_debug_event_hook(m, c, i, 1, 1, 0, t.eventObject, *v.currentEvent, 0, 0, *g.currentTime, 1);
  for (int k = 0; k < t.dataCount; ++k) {
    const Datum& d = t.data[k];
    // Inputs count from 0 and outputs from 1. With two inputs followed by one output, k = 0, 1, 2
    // reads in[0], in[1] and out[1], while k itself is the data number reported.
    const double value = d.scope == kInputDatum ? *p.in[d.port] : *p.out[d.port];
    sf_cov_record_signal_range(m, c, i, k, value);
  }
  *v.currentEvent = -1;
}

void verify_state_consistency(const InstanceView& v, const ModelGlobals& g) {
  sf_debug_verify_state_consistency(*g.machineNumber, *v.chartNumber, *v.instanceNumber);
}

// The optimisation queries and the port and dwork settings that depend on them are made only for
// code generation or external mode. The options, checksum and flags after that block are written
// in every mode.
void set_work_widths(SimRecord* S, const ChartTable& t, const ModelGlobals& g) {
  if (sf_is_code_generation_mode(S) || sf_is_external_mode(S)) {
    const mxArray* info = g.loadOptimizationInfo();
    const char* spec = t.specialization;
    const int inlinable = sf_query_chart_inlinable(S, spec, info, t.number);
    ssGenericRequest(S, 31, inlinable, nullptr);
    const int rtwcg = sf_query_optimization_property(S, spec, info, t.number, "RTWCG");
    // Only the lowest bit of the answer counts: 3 sets flag bit 8, while 2 clears it.
    set_bit(S->flags, 8, (rtwcg & 1) != 0);
    ssGenericRequest(S, 92, 1, nullptr);
    ssGenericRequest(S, 93, 1, nullptr);
    if (S->mdlInfo->genericRequest) {
      const int once = sf_query_optimization_property(S, spec, info, t.number, "gatewayCannotBeInlinedMultipleTimes");
      ssGenericRequest(S, 98, once, nullptr);
    }
    if (inlinable != 0) {
      // The loop below writes inputs[0] to inputs[t.inputs - 1], so the block must have at least
      // that many ports. Extra ports are accepted and left unchanged.
      if (S->numInputPorts < t.inputs || !S->inputs)
        sf_raise_fatal_error("Stateflow Internal Error: \nBlock '%s' has %d input ports; its chart has %d.\n",
                             path_of(S), S->numInputPorts, t.inputs);
      // Bits 1 and 2 are cleared together and bit 1 is then set, so an old bit 2 cannot linger:
      // 0x7 becomes 0x3 and 0x4 becomes 0x2.
      for (int k = 0; k < t.inputs; ++k) S->inputs[k].options = (S->inputs[k].options & ~0x6u) | 0x2u;
      sf_apply_expressionable_inputs(S, spec, info, t.number, t.inputs);
      sf_apply_reusable_outputs(S, spec, info, t.number, t.outputs);
    }
    sf_register_dwork_info(S, spec, info, t.number);
    // The flag is the inverse of the inlining answer, and it is cleared as well as set, so a
    // repeated call leaves no stale value.
    set_bit(S->flags, 14, inlinable == 0);
  }
  S->options |= bit(29);
  for (int w = 0; w < 4; ++w) S->checksum[w] = t.sfunChecksum[w];
  S->methods.derivatives = nullptr;
  S->flags |= bit(10);
  if (S->request197Member) {
    unsigned char yes = 1;
    ssGenericRequest(S, 197, 0, &yes);
  }
}

void process_parameters(SimRecord* S, SfInstanceSlot initializeParams) {
  if (S->runTimeParams) {
    // The test looks at bit 1 alone: attributes of 2 or 3 lead to the request, 1 or 4 do not.
    for (int i = 0; i < S->numRunTimeParams; ++i)
      if (S->runTimeParams[i].attributes & 2u) ssGenericRequest(S, 33, i, nullptr);
  }
  if (sf_sfun_initializer_called()) {
    // Null user data means there is no chart record to update, which is the state release_instance
    // leaves behind.
    if (auto* ci = static_cast<SfChartInfo*>(ssGetUserData(S))) initializeParams(ci->chartInstance);
  }
}

int mdl_rtw(SimRecord* S) {
  if (!sf_is_code_generation_mode(S)) return 0;
  return ssWriteRTWNameValuePair(S, 1, "StateflowChartType", "Embedded MATLAB");
}

// Dwork names are freed under the same mode test that guards their registration in
// set_work_widths, so the two conditions must change together. Clearing the user data keeps later
// calls from reaching the freed instance.
void release_instance(SimRecord* S, void* instance) {
  if (sf_is_code_generation_mode(S) || sf_is_external_mode(S)) sf_free_dwork_names(S);
  utFree(instance);
  ssSetUserData(S, nullptr);
}

void unknown_method(const ModelGlobals& g, const ChartTable& t, unsigned int method) {
  sf_raise_fatal_error("Stateflow Internal Error:\nError calling c%d_%s_method_dispatcher.\nCan't handle method %d.\n",
                       t.number, g.name, static_cast<int>(method));
}

// ---- the step's frames -------------------------------------------------------------------------

void StateflowFrame::enter_scope(const hp::blocks::BodyFrame& body) {
  // A body with more than kMaxSymbols symbols enters only its first kMaxSymbols.
  const int count = body.symbol_count <= kMaxSymbols ? body.symbol_count : kMaxSymbols;
  sf_debug_enter_symbol_scope(0, count, count, body.symbol_names, indexMap_);
}

void FrameBase::display(const char* name, double x) {
  sf_matlab_print("%s =\n", name);
  mxArray* value = nullptr;
  sf_mx_assign_copy(&value, sf_mx_from_c_data("y", &x, SF_DOUBLE, 0, 0, 0, 0, nullptr), 0);
  // The guard holds a reference to value and destroys the array when the scope ends, including
  // when the disp call leaves by a C++ exception.
  struct Release {
    mxArray*& a;
    ~Release() { mxDestroyArray(a); }
  } release{value};
  sf_matlab_call_typed("disp", 0, 1, SF_ARG_ARRAY, value);
}

void FrameBase::domain_error(hp::blocks::DomainError e) {
  const std::string_view id = hp::blocks::message_id(e);
  // A string_view promises no terminating NUL, so the length travels in the dimensions, giving a
  // 1-by-n char row.
  const mwSize dims[2] = {1, static_cast<mwSize>(id.size())};
  mxArray* text = nullptr;
  sf_mx_assign_copy(&text, sf_mx_from_c_data("msgId", id.data(), SF_CHAR, 0, 0, 0, 2, dims), 0);
  struct Release {
    mxArray* a;
    // Both guards exist before the MATLAB calls, so the message object is owned as soon as it is
    // assigned. The identifier is first turned into a message object, which is then passed to
    // error.
    ~Release() { mxDestroyArray(a); }
  } id_array{text}, message{nullptr};
  message.a = sf_matlab_call_typed("message", 1, 1, SF_ARG_ARRAY, text);
  sf_matlab_call_typed("error", 0, 1, SF_ARG_ARRAY, message.a);
  // MATLAB's error never comes back; should it, the step still ends here.
  sf_raise_fatal_error("%.*s", static_cast<int>(id.size()), id.data());
}

}  // namespace sfun
