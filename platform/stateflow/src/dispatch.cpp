// Chart-method dispatch, the mode tests, the code-generation optimisation queries and the
// work-vector name registry.
#include <set>

#include "internal.hpp"

namespace {

using sfrt::MxPtr;

// Connects a block to its generated chart: it asks MATLAB for the specialization and chart
// numbers, then passes the method on to the dispatcher. Other calls answer mode and time questions
// from the host's record, or read per-chart values from the optimisation struct that
// sf_preload_optimization_info fetches and its caller then hands to the queries. Failed MATLAB
// calls and missing values raise a fatal error by throwing, so temporary arrays are mostly held in
// MxPtr. A separate set tracks records with work-vector registrations.
const char* path_of(const SimRecord* S) { return S->path ? S->path : ""; }

// sfprivate(command, block handle[, flag]) with nlhs results; a MATLAB error is fatal.
void ask_sfprivate(const char* command, double handle, const double* flag, int nlhs, mxArray* results[]) {
  MxPtr cmd(mxCreateString(command));
  MxPtr h(mxCreateDoubleScalar(handle));
  // Without a flag the third argument stays null, and the argument count of 2 below keeps it from
  // being passed.
  MxPtr f(flag ? mxCreateDoubleScalar(*flag) : nullptr);
  mxArray* args[3] = {cmd.get(), h.get(), f.get()};
  std::string message;
  // On failure call_matlab leaves every result null, so the throw leaks nothing. On success the
  // caller owns the results and has to destroy them.
  if (!sfrt::call_matlab("sfprivate", nlhs, results, flag ? 3 : 2, args, &message))
    sf_raise_fatal_error("Stateflow Internal Error: \nError calling sfprivate('%s'):\n%s\n", command, message.c_str());
}

// The element of the "charts" array that describes chart chartNumber.
const mxArray* chart_entry_field(const mxArray* info, int chartNumber, const char* field, const char* op) {
  // The field returned still belongs to info: callers must not destroy it, nor use it after info
  // is gone.
  const mxArray* charts = mxGetField(info, 0, "charts");
  if (!charts || !mxIsStruct(charts))
    sf_raise_fatal_error("Stateflow Internal Error: \nError calling %s.\nThe optimization information has no chart list.\n", op);
  const std::size_t n = mxGetNumberOfElements(charts);
  for (std::size_t i = 0; i < n; ++i) {
    double number = 0;
    // Searched by the chartNumber field, not by position, and the first match wins. Entries
    // without a readable number are passed over, and the comparison is in double, so 2.5 matches
    // no chart.
    if (!sfrt::scalar_of(mxGetField(charts, i, "chartNumber"), &number) || number != chartNumber) continue;
    const mxArray* value = mxGetField(charts, i, field);
    if (!value)
      sf_raise_fatal_error("Stateflow Internal Error: \nError calling %s.\nChart %d has no '%s' in the optimization information.\n",
                           op, chartNumber, field);
    return value;
  }
  sf_raise_fatal_error("Stateflow Internal Error: \nError calling %s.\nChart %d is not in the optimization information.\n", op,
                       chartNumber);
}

// A fraction is cut toward zero, so 1.9 reads as 1; NaN or a value beyond the int range is fatal.
int chart_property(const mxArray* info, int chartNumber, const char* field, const char* op) {
  double value = 0;
  int result = 0;
  if (!sfrt::scalar_of(chart_entry_field(info, chartNumber, field, op), &value) || !sfrt::to_int(value, &result))
    sf_raise_fatal_error("Stateflow Internal Error: \nError calling %s.\n'%s' of chart %d is not a number.\n", op, field,
                         chartNumber);
  return result;
}

// The field holds a number, not a list. If the information says 3 and the chart passes 2, the
// simulation stops with both counts in the message.
void check_count(const mxArray* info, int chartNumber, const char* field, const char* op, int expected) {
  const int given = chart_property(info, chartNumber, field, op);
  if (given != expected)
    sf_raise_fatal_error("Stateflow Internal Error: \nError calling %s.\nChart %d has %d %s in the optimization information, %d in the chart.\n",
                         op, chartNumber, given, field, expected);
}

// Created on first use, so it does not depend on the order of static initialisation. Records serve
// only as keys and are not dereferenced.
std::set<const SimRecord*>& dwork_registrations() {
  static std::set<const SimRecord*> records;
  return records;
}

}  // namespace

extern "C" {

void sf_dispatch_chart_method(SimRecord* S, unsigned int method, int specializationFlag) {
  const double flag = specializationFlag;
  mxArray* spec_out[1];
  ask_sfprivate("get_sfun_block_specialization", S->handle, &flag, 1, spec_out);
  const std::string specialization = sfrt::text_of(spec_out[0]);
  // The text has been copied into a string, so the raw array can go at once.
  mxDestroyArray(spec_out[0]);

  mxArray* chart_out[2];
  ask_sfprivate("get_machine_and_chart_file_number", S->handle, nullptr, 2, chart_out);
  MxPtr machine_array(chart_out[0]), number_array(chart_out[1]);
  char machine[1000];
  // Terminated beforehand so the buffer is a valid string even if mxGetString writes nothing.
  // Names longer than 999 characters are cut to fit.
  machine[0] = '\0';
  mxGetString(machine_array.get(), machine, sizeof machine);  // "" when it is not text
  // A chart file number that is not a number an int can hold names no chart.
  double number = 0;
  int chartFileNumber = 0;
  // The explicit reset covers both failures, so a NaN, for instance, reaches the dispatcher as 0.
  if (!sfrt::scalar_of(number_array.get(), &number) || !sfrt::to_int(number, &chartFileNumber)) chartFileNumber = 0;
  // Both values are copied out by now, so the arrays are freed before the chart method runs
  // instead of being held throughout it.
  machine_array.reset();
  number_array.reset();

  // A zero result means that no chart took the call, which is fatal and names the block's path.
  if (!sf_sfun_method_dispatcher(S, machine, chartFileNumber, specialization.c_str(), method, nullptr))
    sf_raise_fatal_error(
        "The chart name %s is not present in the compiled state machine. Cannot continue simulation.",
        path_of(S));
}

int sf_is_code_generation_mode(SimRecord* S) {
  return S && S->mdlInfo && S->mdlInfo->simulationMode == SS_SIMMODE_CODE_GENERATION;
}

int sf_is_external_mode(SimRecord* S) {
  return S && S->mdlInfo && S->mdlInfo->simulationMode == SS_SIMMODE_EXTERNAL;
}

// A missing record, model info or clock gives 0.0, which a caller cannot tell from a true time of
// zero.
double sf_current_time(SimRecord* S) {
  return (S && S->mdlInfo && S->mdlInfo->timePtr) ? *S->mdlInfo->timePtr : 0.0;
}

mxArray* sf_preload_optimization_info(const char* machineName, const char* mainMachineName) {
  MxPtr a0(mxCreateString("Private"));
  MxPtr a1(mxCreateString("preload_infomatman_for_rtw_optimization_info"));
  MxPtr a2(mxCreateString(machineName ? machineName : ""));
  MxPtr a3(mxCreateString(mainMachineName ? mainMachineName : ""));
  mxArray* args[4] = {a0.get(), a1.get(), a2.get(), a3.get()};
  mxArray* result = nullptr;
  if (!sfrt::call_matlab("sf", 1, &result, 4, args, nullptr) || !result || mxIsEmpty(result)) {
    // This pointer is not held by MxPtr, so an empty result must be destroyed before the throw
    // below.
    if (result) mxDestroyArray(result);
    sf_raise_fatal_error("Stateflow Internal Error: \nError calling preload_infomatman_for_rtw_optimization_info.\n");
  }
  // Ownership passes to the caller, who must keep the array alive while the queries below read it.
  return result;
}

int sf_query_chart_inlinable(SimRecord*, const char*, const mxArray* info, int chartNumber) {
  return chart_property(info, chartNumber, "inlinable", "sf_query_chart_inlinable");
}

// The same lookup as sf_query_chart_inlinable, with the field chosen by the caller; an absent
// field is fatal rather than a default.
int sf_query_optimization_property(SimRecord*, const char*, const mxArray* info, int chartNumber,
                                   const char* property) {
  return chart_property(info, chartNumber, property ? property : "", "sf_query_optimization_property");
}

// Changes nothing: it returns only if the chart's input count agrees with the optimisation
// information.
void sf_apply_expressionable_inputs(SimRecord*, const char*, const mxArray* info, int chartNumber, int inputCount) {
  check_count(info, chartNumber, "expressionableInputs", "sf_apply_expressionable_inputs", inputCount);
}

void sf_apply_reusable_outputs(SimRecord*, const char*, const mxArray* info, int chartNumber, int outputCount) {
  check_count(info, chartNumber, "reusableOutputs", "sf_apply_reusable_outputs", outputCount);
}

// Registering a record twice counts once, as the set is keyed by the pointer.
void sf_register_dwork_info(SimRecord* S, const char*, const mxArray*, int) { dwork_registrations().insert(S); }

// Needs the same pointer that was registered; erasing an unknown record does nothing.
void sf_free_dwork_names(SimRecord* S) { dwork_registrations().erase(S); }

int sf_dwork_registration_count(void) { return static_cast<int>(dwork_registrations().size()); }

}  // extern "C"
