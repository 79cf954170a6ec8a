// A chart instance's registration with the debugger and coverage, written once for every
// chart of every model over its ChartTable (data) and ChartCoverage (script).
#include "sfun/debug_registration.hpp"

#include "sfun/chart_glue.hpp"
#include "sfun/sim_state.hpp"

namespace sfun {

namespace {

// The chart-level description: sent for the first instance of the chart in this machine.
void describe_chart(uint32_t m, uint32_t c, const ChartTable& t) {
  sf_debug_set_chart_flag(m, c, 1);
  sf_debug_set_chart_triple(m, c, 0, 0, 0);
  for (int k = 0; k < t.dataCount; ++k) {
    const Datum& d = t.data[k];
    const bool input = d.scope == kInputDatum;
    sf_debug_register_data_item(m, c, k, d.scope, input ? 1 : 0, input ? 0 : 1, d.name);
  }
  sf_debug_describe_state(m, c, 0, 0, 2);
  sf_debug_alloc_chart_list(m, c, 0);
  sf_debug_set_chart_scalar(m, c, 0);
}

void register_coverage(uint32_t m, uint32_t c, uint32_t i, const ChartCoverage& cov, bool known) {
  const int ifs = static_cast<int>(cov.ifs.size()), whiles = static_cast<int>(cov.whiles.size());
  sf_cov_register_chart(m, c, i, 0, 0, 0, 0);
  sf_cov_register_state(m, c, i, 0, 0, 0, 0, 0, 0, 0, 0);
  sf_cov_register_transition(m, c, i, 0, 0, 0, 0, 0, 0);
  sf_cov_register_script(m, c, i, 0, 1, 1, ifs, 0, 0, 0, 0, whiles, 0, 0);
  sf_cov_register_script_function(m, c, i, 0, 0, kScriptFunctionName, 0, -1, cov.scriptLength);
  for (int j = 0; j < ifs; ++j) {
    const IfSpan& s = cov.ifs[static_cast<std::size_t>(j)];
    sf_cov_register_if(m, c, i, 0, 1, j, s.start, s.conditionEnd, s.elseStart, s.end);
  }
  for (int j = 0; j < whiles; ++j) {
    const WhileSpan& s = cov.whiles[static_cast<std::size_t>(j)];
    sf_cov_register_while(m, c, i, 0, 1, j, s.start, s.headerEnd, s.end);
  }
  sf_cov_alloc_transition_vectors(m, c, i, 0, 0, 0, 1, 0);
  if (!known)
    sf_cov_set_transition_maps(m, c, 0, 0, nullptr, nullptr, 0, nullptr, nullptr, 1, nullptr, nullptr, 0, nullptr,
                               nullptr);
}

// Where datum k's value lives: its input port's signal or its output port's value (null when
// the host has none; the host has reported that already).
void* value_address(SimRecord* S, const Datum& d) {
  if (d.scope == kInputDatum) return const_cast<double*>(ssGetInputPortSignalChecked(S, d.port));
  return ssGetOutputPortSignal(S, d.port);
}

}  // namespace

void debug_initialization(const InstanceView& v, const ChartTable& t, const ChartCoverage& cov, const ModelGlobals& g,
                          unsigned int full, void (*newChartHook)(uint32_t, uint32_t), SfValueGetter getter,
                          SfValueSetter setter) {
  SimRecord* S = v.S;
  if (sf_is_code_generation_mode(S)) return;
  const uint32_t m = *g.machineNumber;
  if ((S->mdlInfo->rootFlags & 0x8000u) != 0 || full != 1) {
    sf_debug_reset_instance_animation(m, *v.chartNumber, *v.instanceNumber);
    return;
  }
  const bool known = sf_debug_register_chart_instance(m, static_cast<uint32_t>(t.number), 1, 1, t.dataCount, 0, 0,
                                                      0, 0, 0, v.chartNumber, v.instanceNumber, S->path, S) != 0;
  const uint32_t c = *v.chartNumber, i = *v.instanceNumber;
  if (!known) {
    newChartHook(m, c);
    describe_chart(m, c, t);
  }
  register_coverage(m, c, i, cov, known);
  for (int k = 0; k < t.dataCount; ++k) {
    const bool input = t.data[k].scope == kInputDatum;
    sf_debug_register_data_type_info(m, c, i, k, 0, 0, nullptr, 0, 0, 0, 0.0, 1.0, 0, 0, getter,
                                     input ? nullptr : setter);
  }
  void* addresses[kMaxPorts * 2];
  for (int k = 0; k < t.dataCount; ++k) addresses[k] = value_address(S, t.data[k]);
  for (int k = 0; k < t.dataCount; ++k) sf_debug_register_data_address(m, c, i, k, addresses[k], 0);
}

// ---- the debugger's value getter and setter of every datum and block variable ----------------

mxArray* marshal_out(void*, void* address) {
  const double value = *static_cast<const double*>(address);
  mxArray* first = nullptr;
  sf_mx_assign_copy(&first, sf_mx_from_c_data("y", &value, SF_DOUBLE, 0, 0, 0, 0, nullptr), 0);
  mxArray* result = nullptr;
  sf_mx_assign_copy(&result, first, 0);
  return result;
}

void marshal_in(void*, mxArray* value, const char* name, void* address) {
  Held given(value);  // taken over: released however the import ends
  Held ref(sf_mx_reference(value));
  const sf_message_id id{name ? name : "", nullptr};
  double v = 0.0;
  // The strict import of a real 1x1 double; anything else is its fatal error, and the
  // variable keeps its value.
  import_value(sf_mx_reference(ref.get()), id, SF_DOUBLE, &v);
  ref.reset();
  *static_cast<double*>(address) = v;
}

}  // namespace sfun
