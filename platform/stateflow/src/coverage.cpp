// Coverage: what each chart instance registers about its script (the function, its ifs and
// whiles with their character spans) and what its steps record (how often each decision came
// out true and false, the range of every datum's values). Kept per instance while the
// debugger is initialised; an instance is covered once it has registered its coverage chart.
// The registration is kept whatever the host says; the steps' outcomes are counted only while
// the host has coverage switched on for the instance's model (SimModelInfo::coverageEnabled).
#include <cmath>

#include "debugger_state.hpp"

namespace {

using namespace sfrt::dbg;

// The coverage record of an instance that registered its coverage chart, or null.
Coverage* covered(uint32_t m, uint32_t c, uint32_t i) {
  // The chart flag set by sf_cov_register_chart decides. Until it is set, the calls that go
  // through here return early without storing anything.
  Instance* inst = instance(m, c, i);
  return (inst && inst->cov.chart) ? &inst->cov : nullptr;
}

// The script of a covered instance; only script 0 (one MATLAB function per chart) exists.
Coverage* script_of(uint32_t m, uint32_t c, uint32_t i, int script) {
  // An uncovered instance is passed over quietly, but a covered one with a wrong script number, or
  // whose sf_cov_register_script call has not come yet, is an assertion failure. So the order is
  // chart, then script, then the function, ifs and whiles.
  Coverage* cov = covered(m, c, i);
  if (!cov) return nullptr;
  if (script != 0 || !cov->script) assertion_failed("script 0 registered before its contents");
  return cov;
}

// The coverage record of a covered instance whose model counts coverage now, or null.
Coverage* counting(uint32_t m, uint32_t c, uint32_t i) {
  // The host's switch is read afresh on each step, so turning coverage on or off takes effect at
  // the next recorded outcome without a new registration. An instance without a record or model
  // info counts as switched off.
  Instance* inst = instance(m, c, i);
  if (!inst || !inst->cov.chart) return nullptr;
  const SimRecord* S = inst->record;
  return (S && S->mdlInfo && S->mdlInfo->coverageEnabled) ? &inst->cov : nullptr;
}

// Offsets must run start, conditionEnd, end, and equal neighbours are accepted. With a functionEnd
// of 200, an if of 10, 25, 60, 90 (start, condition end, else, end) passes, while an else at 20
// fails because it lies before 25.
void check_span(const Coverage& cov, const Span& s, bool withElse) {
  // The limit comes from sf_cov_register_script_function, so the function has to be registered
  // before its ifs and whiles.
  const int length = cov.functionEnd;
  const bool inside = 0 <= s.start && s.start <= s.conditionEnd && s.conditionEnd <= s.end && s.end <= length;
  // An else position of -1 means there is none: an if may have it, a while must.
  const bool elseOk = !withElse ? s.elseStart == -1
                                : (s.elseStart == -1 || (s.conditionEnd <= s.elseStart && s.elseStart <= s.end));
  if (!inside || !elseOk) assertion_failed("a coverage span inside the script and in order");
}

// The vectors got their size from the counts given to sf_cov_register_script, and this never grows
// them. A second registration of the same index replaces the first span and leaves the outcome
// counts alone.
void register_span(std::vector<Span>& spans, int index, Span s) {
  if (index < 0 || static_cast<std::size_t>(index) >= spans.size())
    assertion_failed("decision index within the script's count");
  s.registered = true;
  spans[static_cast<std::size_t>(index)] = s;
}

}  // namespace

extern "C" {

// The a0 to a3 arguments are only traced. Here and in the functions below, tracing comes before
// any check, so calls for unknown or uncovered instances show up in the trace too.
void sf_cov_register_chart(uint32_t machine, uint32_t chart, uint32_t instance, int a0, int a1, int a2, int a3) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_cov_register_chart", {double(machine), double(chart), double(instance), double(a0), double(a1),
                                          double(a2), double(a3)});
  // The parameter named instance hides the lookup function of the same name, hence the qualified
  // call. The chart lookups below are qualified for the same reason.
  Instance* inst = sfrt::dbg::instance(machine, chart, instance);
  if (!inst) return;
  // Registering the chart again starts from an empty record: spans, counts and ranges are dropped,
  // and the script has to be registered anew.
  inst->cov = Coverage{};
  inst->cov.chart = true;
  // One range for each datum the instance has at this moment. The instance's data must be sized
  // before this call, since a datum beyond the end of ranges is ignored when its value is
  // recorded.
  inst->cov.ranges.resize(inst->data.size());
}

// Nothing about the state is stored; the call only checks that its number, counted from 0, fits
// the chart.
void sf_cov_register_state(uint32_t machine, uint32_t chart, uint32_t instance, int state, int a0, int a1, int a2,
                           int a3, int a4, int a5, int a6) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_cov_register_state", {double(machine), double(chart), double(instance), double(state), double(a0),
                                          double(a1), double(a2), double(a3), double(a4), double(a5), double(a6)});
  // This test also protects the next line, which uses the chart pointer without a null check.
  if (!covered(machine, chart, instance)) return;
  if (state < 0 || state >= sfrt::dbg::chart(machine, chart)->states)
    assertion_failed("state number within the chart's state count");
}

// As with states, the number is checked against the chart and then forgotten.
void sf_cov_register_transition(uint32_t machine, uint32_t chart, uint32_t instance, int transition, int a0, int a1,
                                int a2, int a3, int a4) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_cov_register_transition", {double(machine), double(chart), double(instance), double(transition),
                                               double(a0), double(a1), double(a2), double(a3), double(a4)});
  if (!covered(machine, chart, instance)) return;
  if (transition < 0 || transition >= sfrt::dbg::chart(machine, chart)->transitions)
    assertion_failed("transition number within the chart's transition count");
}

void sf_cov_register_script(uint32_t machine, uint32_t chart, uint32_t instance, int script, int a0,
                            int functionCount, int ifCount, int a1, int a2, int a3, int a4, int whileCount, int a5,
                            int a6) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_cov_register_script",
                {double(machine), double(chart), double(instance), double(script), double(a0), double(functionCount),
                 double(ifCount), double(a1), double(a2), double(a3), double(a4), double(whileCount), double(a5),
                 double(a6)});
  Coverage* cov = covered(machine, chart, instance);
  if (!cov) return;
  if (script != 0 || functionCount != 1 || ifCount < 0 || whileCount < 0)
    assertion_failed("one script of one function with its decision counts");
  cov->script = true;
  cov->functionCount = functionCount;
  // The span and outcome vectors are sized together because one decision index is used for both,
  // and span_list reads them side by side. Registering the script again clears these outcomes but
  // keeps functionEntries and the ranges.
  cov->ifs.assign(static_cast<std::size_t>(ifCount), Span{});
  cov->whiles.assign(static_cast<std::size_t>(whileCount), Span{});
  cov->ifOutcomes.assign(static_cast<std::size_t>(ifCount), Outcomes{});
  cov->whileOutcomes.assign(static_cast<std::size_t>(whileCount), Outcomes{});
}

void sf_cov_register_script_function(uint32_t machine, uint32_t chart, uint32_t instance, int script, int function,
                                     const char* name, int start, int elseStart, int end) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_cov_register_script_function", {double(machine), double(chart), double(instance), double(script),
                                                    double(function), double(start), double(elseStart), double(end)});
  Coverage* cov = script_of(machine, chart, instance, script);
  if (!cov) return;
  if (function < 0 || function >= cov->functionCount || start < 0 || end < start)
    assertion_failed("function number and span of the script");
  cov->functionName = name ? name : "";
  cov->functionStart = start;
  cov->functionElse = elseStart;
  // The end offset becomes the script length that check_span holds later spans to and that the
  // coverage command reports.
  cov->functionEnd = end;
}

void sf_cov_register_if(uint32_t machine, uint32_t chart, uint32_t instance, int script, int a0, int index, int start,
                        int conditionEnd, int elseStart, int end) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_cov_register_if", {double(machine), double(chart), double(instance), double(script), double(a0),
                                       double(index), double(start), double(conditionEnd), double(elseStart),
                                       double(end)});
  Coverage* cov = script_of(machine, chart, instance, script);
  if (!cov) return;
  const Span s{true, start, conditionEnd, elseStart, end};
  check_span(*cov, s, true);
  register_span(cov->ifs, index, s);
}

void sf_cov_register_while(uint32_t machine, uint32_t chart, uint32_t instance, int script, int a0, int index,
                           int start, int headerEnd, int end) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_cov_register_while", {double(machine), double(chart), double(instance), double(script), double(a0),
                                          double(index), double(start), double(headerEnd), double(end)});
  Coverage* cov = script_of(machine, chart, instance, script);
  if (!cov) return;
  // The header end takes the place of conditionEnd, so ifs and whiles can share one span type and
  // one check.
  const Span s{true, start, headerEnd, -1, end};
  check_span(*cov, s, false);
  register_span(cov->whiles, index, s);
}

void sf_cov_alloc_transition_vectors(uint32_t machine, uint32_t chart, uint32_t instance, int transition, int s0,
                                     int s1, int s2, int s3) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_cov_alloc_transition_vectors", {double(machine), double(chart), double(instance),
                                                    double(transition), double(s0), double(s1), double(s2), double(s3)});
  Coverage* cov = covered(machine, chart, instance);
  if (!cov) return;
  if (transition < 0 || transition >= sfrt::dbg::chart(machine, chart)->transitions || s0 < 0 || s1 < 0 || s2 < 0 ||
      s3 < 0)
    assertion_failed("transition number and vector sizes");
  const int sizes[4] = {s0, s1, s2, s3};
  // The record has room for one set of four sizes, so a later call replaces the earlier sizes,
  // whichever transition it names.
  for (int k = 0; k < 4; ++k) cov->transitionVectors[k] = sizes[k];
}

// A chart made of one MATLAB function gives counts without maps: the maps are not read.
void sf_cov_set_transition_maps(uint32_t machine, uint32_t chart, int transition, int n0, const uint32_t*,
                                const uint32_t*, int n1, const uint32_t*, const uint32_t*, int n2, const uint32_t*,
                                const uint32_t*, int n3, const uint32_t*, const uint32_t*) {
  if (sfrt::trace_sink())
    sfrt::trace("sf_cov_set_transition_maps",
                {double(machine), double(chart), double(transition), double(n0), double(n1), double(n2), double(n3)});
  // The maps are noted on the chart, which its instances share, so no instance is looked up and
  // coverage registration plays no part.
  Chart* c = sfrt::dbg::chart(machine, chart);
  if (!c) return;
  if (transition < 0 || transition >= c->transitions || n0 < 0 || n1 < 0 || n2 < 0 || n3 < 0)
    assertion_failed("transition number and map counts of the chart");
  c->transitionMaps = true;
}

// ---- recording ------------------------------------------------------------------------------

int sf_cov_record_decision(uint32_t machine, uint32_t chart, uint32_t instance, int kind, int a0, int a1, int index,
                           int cond) {
  if (sfrt::trace_sink())
    sfrt::trace_step("sf_cov_record_decision", {double(machine), double(chart), double(instance), double(kind),
                                                double(a0), double(a1), double(index), double(cond)});
  // Each path hands back cond unchanged, counted or not, so the caller can put this call inside
  // the very condition it records.
  Coverage* cov = counting(machine, chart, instance);
  if (!cov) return cond;
  std::vector<Outcomes>* outcomes = nullptr;
  switch (kind) {
    // An entry is counted whatever cond is; kinds other than 0, 1 and 3 are passed through
    // uncounted.
    case 0: ++cov->functionEntries; return cond;
    case 1: outcomes = &cov->ifOutcomes; break;
    case 3: outcomes = &cov->whileOutcomes; break;
    default: return cond;
  }
  // An index outside the registered decisions is ignored here rather than asserted, unlike in
  // registration. For a while whose test is recorded before every pass, three passes add 3 to
  // trueCount and 1 to falseCount.
  if (index >= 0 && static_cast<std::size_t>(index) < outcomes->size()) {
    Outcomes& o = (*outcomes)[static_cast<std::size_t>(index)];
    if (cond)
      ++o.trueCount;
    else
      ++o.falseCount;
  }
  return cond;
}

void sf_cov_record_signal_range(uint32_t machine, uint32_t chart, uint32_t instance, int data, double value) {
  if (sfrt::trace_sink())
    sfrt::trace_step("sf_cov_record_signal_range",
                     {double(machine), double(chart), double(instance), double(data), value});
  Coverage* cov = counting(machine, chart, instance);
  // A NaN must not get in: as a first value it would become both min and max, and since
  // comparisons with NaN are false, no later value could replace it.
  if (!cov || std::isnan(value)) return;
  // Data numbers arrive offset by the machine's threshold: with a threshold of 10, number 12
  // belongs to ranges[2], and number 9 gives -1 and is dropped.
  const int k = data - sfrt::dbg::machine(machine)->dataThreshold;
  if (k < 0 || static_cast<std::size_t>(k) >= cov->ranges.size()) return;
  Range& r = cov->ranges[static_cast<std::size_t>(k)];
  // The first value sets both ends whatever they held before, which is why count may only go up
  // afterwards. The values 3, -1 and 5 leave min -1, max 5 and count 3.
  if (r.count == 0 || value < r.min) r.min = value;
  if (r.count == 0 || value > r.max) r.max = value;
  ++r.count;
}

}  // extern "C"
