// Solver-options MAT-files: a structure slvrOpts whose fields replace settings of the
// record.  Every field is checked before anything is replaced.
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "mat_util.h"
#include "rsim/rsim.h"
#include "runtime_internal.h"

namespace {

namespace m = rsim::mat;
using matfile::Array;

// The settings an options file may replace, staged before they are applied.
struct Settings {
  // None of these numbers has an initializer. They must be filled from the record before the
  // readers run, because all of them are written back, including those the file does not mention.
  double relTol, stepSize, minStep, maxStep, zcRelTol, startTime, stopTime;
  int32_t refine, maxConsecutiveMinStep, maxConsecutiveZcs, maxNumMinSteps, outputTimesOnly;
  int32_t saveFormat, maxDataPoints, decimation;
  // Empty means that no tolerance is to be applied; the states then keep theirs.
  std::vector<double> absTol;
  // Tells a field that was given from one that was absent, which an empty vector alone could not.
  bool haveOutputTimes = false;
  std::vector<double> outputTimes;
  std::string timeName, stateName, finalName;
};

// The most output points one step may be refined into.
constexpr int32_t kMaxRefine = 1000000;

// Both lists serve only to choose the right message for a solver name that cannot be used.
const char* const kFixedStepSolvers[] = {"ode1", "ode2", "ode3", "ode4", "ode5", "ode8", "ode14x", "ode1be",
                                         "FixedStepDiscrete", "FixedStepAuto"};
const char* const kVariableStepSolvers[] = {"ode45", "ode23", "ode113", "ode15s", "ode23s", "ode23t",
                                            "ode23tb", "odeN", "daessc", "VariableStepDiscrete", "VariableStepAuto"};

// The array is taken by reference so that its length is deduced and the range loop works. Text is
// compared, not pointers, and upper and lower case differ.
template <size_t N>
bool listed(const char* const (&list)[N], const std::string& s) {
  for (const char* x : list)
    if (s == x) return true;
  return false;
}

std::string number_text(double v) {
  char buf[64];
  // Seventeen significant digits identify a double exactly, so a value just outside a limit is not
  // shown as the limit itself; 0.1 prints as 0.10000000000000001.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Field readers: each returns an empty text or what is wrong with the field.
std::string real_scalar(const Array& v, const char* name, double& out) {
  // NaN is refused here, so the range checks built on this reader need not consider it. Infinity
  // passes and is left to them.
  if (!m::read_real_scalar(v, out) || std::isnan(out))
    return std::string(name) + " must be a real number, not " + v.describe();
  return {};
}

// `lo` is the lower limit, itself excluded when `loOpen` is set. With lo = 0, RelTol (open)
// refuses 0 while MinStep (closed) takes it. `allowInf` admits only positive infinity, since
// negative infinity fails the lower limit anyway.
std::string checked_real(const Array& v, const char* name, double lo, bool loOpen, bool allowInf, double& out) {
  std::string err = real_scalar(v, name, out);
  if (!err.empty()) return err;
  if ((!allowInf && std::isinf(out)) || (loOpen ? !(out > lo) : !(out >= lo)))
    return std::string(name) + " must be " + (allowInf ? "a number " : "a finite number ") +
           (loOpen ? "above " : "at least ") + number_text(lo) + ", not " + number_text(out);
  return {};
}

// The value is read as a double, so 5 passes in any numeric class and 2.5 is refused. `out` keeps
// its old value on an error.
std::string checked_int(const Array& v, const char* name, int32_t lo, int32_t& out) {
  double d = 0;
  std::string err = real_scalar(v, name, d);
  if (!err.empty()) return err;
  // The range is tested before the cast because converting a double that does not fit an int32_t
  // is undefined. Infinity equals its own floor, so it is the upper limit that catches it.
  if (d != std::floor(d) || d < lo || d > std::numeric_limits<int32_t>::max())
    return std::string(name) + " must be a whole number of at least " + std::to_string(lo) + ", not " +
           number_text(d);
  out = static_cast<int32_t>(d);
  return {};
}

// Splits the two failures of read_text: for text with other characters the message says so, for
// anything else it describes the array found.
std::string text_field(const Array& v, const char* name, std::string& out) {
  switch (m::read_text(v, out)) {
    case m::Text::ok: return {};
    case m::Text::not_ascii: return std::string(name) + " must be plain ASCII text (it holds other characters)";
    case m::Text::not_text: break;
  }
  return std::string(name) + " must be text, not " + v.describe();
}

// An empty name is accepted, so an options file can blank a name; only text that is present must
// form a valid variable name.
std::string variable_name(const Array& v, const char* name, std::string& out) {
  std::string err = text_field(v, name, out);
  if (!err.empty()) return err;
  if (!out.empty() && !rsim::is_valid_variable_name(out))
    return std::string(name) + " '" + matfile::shown_name(out) + "' is not a valid variable name";
  return {};
}

using Reader = std::function<std::string(const Array&, Settings&, const SimRecord*)>;

// Maps each field name to its reader. A reader gets the record as const and writes only to the
// staged settings. A new option therefore needs an entry here, a member in Settings, its starting
// value taken from the record, and its assignment in the apply part of rsim_load_solver_options.
const std::map<std::string, Reader>& readers() {
  static const std::map<std::string, Reader> table = {
      {"Solver",
       [](const Array& v, Settings&, const SimRecord* S) {
         std::string s;
         std::string err = text_field(v, "Solver", s);
         if (!err.empty()) return err;
         // The order of the tests decides the message: fixed-step names are refused first, then
         // the model's own solver is accepted, then other known names are told apart from unknown
         // ones. Nothing is staged, because the solver cannot be changed.
         if (listed(kFixedStepSolvers, s)) return std::string("solver type does not match");
         if (s == S->mdlInfo->solverName) return std::string();
         if (listed(kVariableStepSolvers, s))
           return "solver '" + matfile::shown_name(s) + "' is not available: this program integrates with " +
                  S->mdlInfo->solverName + " only";
         return "unknown solver '" + matfile::shown_name(s) + "'";
       }},
      {"RelTol", [](const Array& v, Settings& o, const SimRecord*) {
         return checked_real(v, "RelTol", 0.0, true, false, o.relTol);
       }},
      {"AbsTol",
       [](const Array& v, Settings& o, const SimRecord* S) {
         std::vector<double> tol;
         const size_t n = static_cast<size_t>(S->mdlInfo->numContStates);
         // With 3 continuous states, 1 or 3 values are accepted. Unlike the scalar options, which
         // take any numeric class, this one must be of class double.
         if (!m::read_doubles(v, tol) || !v.is_vector() || (tol.size() != 1 && tol.size() != n))
           return "AbsTol must be a real scalar or a vector of " + std::to_string(n) + " values";
         for (double x : tol)
           if (!(x > 0) || std::isinf(x)) return std::string("AbsTol values must be finite numbers above 0");
         // A single value stays single here and is spread over the states when applied.
         o.absTol = tol;
         return std::string();
       }},
      {"Refine",
       [](const Array& v, Settings& o, const SimRecord*) {
         std::string err = checked_int(v, "Refine", 1, o.refine);
         // The value is already in the staged settings at this point, but the error ends the
         // loading, so it never reaches the record.
         if (err.empty() && o.refine > kMaxRefine)
           err = "Refine must be at most " + std::to_string(kMaxRefine) +
                 " (the refined points of one step are computed and logged together), not " + std::to_string(o.refine);
         return err;
       }},
      {"MaxStep", [](const Array& v, Settings& o, const SimRecord*) {
         // Infinity is allowed here, unlike for the other step options, and leaves the step
         // without an upper limit.
         return checked_real(v, "MaxStep", 0.0, true, true, o.maxStep);
       }},
      {"MinStep", [](const Array& v, Settings& o, const SimRecord*) {
         return checked_real(v, "MinStep", 0.0, false, false, o.minStep);
       }},
      {"MaxConsecutiveMinStep", [](const Array& v, Settings& o, const SimRecord*) {
         return checked_int(v, "MaxConsecutiveMinStep", 1, o.maxConsecutiveMinStep);
       }},
      {"InitialStep", [](const Array& v, Settings& o, const SimRecord*) {
         // The initial step is kept in the record's stepSize; 0 is accepted.
         return checked_real(v, "InitialStep", 0.0, false, false, o.stepSize);
       }},
      {"ConsecutiveZCsStepRelTol", [](const Array& v, Settings& o, const SimRecord*) {
         return checked_real(v, "ConsecutiveZCsStepRelTol", 0.0, true, false, o.zcRelTol);
       }},
      {"MaxConsecutiveZCs", [](const Array& v, Settings& o, const SimRecord*) {
         return checked_int(v, "MaxConsecutiveZCs", 1, o.maxConsecutiveZcs);
       }},
      {"MaxNumMinSteps", [](const Array& v, Settings& o, const SimRecord*) {
         return checked_int(v, "MaxNumMinSteps", -1, o.maxNumMinSteps);
       }},
      {"OutputTimes",
       [](const Array& v, Settings& o, const SimRecord*) {
         std::vector<double> t;
         if (!m::read_doubles(v, t) || !v.is_vector()) return std::string("OutputTimes must be a real vector");
         for (size_t i = 0; i < t.size(); ++i) {
           if (!std::isfinite(t[i])) return std::string("OutputTimes must hold finite times");
           // Equal neighbours are refused too, so 0, 1, 1 is an error. The step loop walks the
           // list with one index that only moves forward, which relies on this order.
           if (i > 0 && !(t[i] > t[i - 1])) return std::string("OutputTimes must be increasing");
         }
         o.outputTimes = t;
         o.haveOutputTimes = true;
         return std::string();
       }},
      {"OutputTimesOnly",
       [](const Array& v, Settings& o, const SimRecord*) {
         double d = 0;
         std::string err = real_scalar(v, "OutputTimesOnly", d);
         if (!err.empty()) return err;
         if (d != 0 && d != 1) return std::string("OutputTimesOnly must be 0 or 1");
         // Only 0 and 1 get this far, so the cast loses nothing.
         o.outputTimesOnly = static_cast<int32_t>(d);
         return std::string();
       }},
      {"StartTime", [](const Array& v, Settings& o, const SimRecord*) {
         double d = 0;
         std::string err = real_scalar(v, "StartTime", d);
         // Each test runs only while no error is set, so the first message is kept and the time is
         // staged only when all have passed.
         if (err.empty() && !std::isfinite(d)) err = "StartTime must be a finite number";
         if (err.empty()) o.startTime = d;
         return err;
       }},
      {"StopTime", [](const Array& v, Settings& o, const SimRecord*) {
         double d = 0;
         std::string err = real_scalar(v, "StopTime", d);
         // Positive infinity is a valid stop time, for a run that goes on until it is stopped; NaN
         // was already refused by real_scalar.
         if (err.empty() && d == -INFINITY) err = "StopTime must be a number or inf";
         if (err.empty()) o.stopTime = d;
         return err;
       }},
      {"SaveFormat",
       [](const Array& v, Settings& o, const SimRecord*) {
         std::string s;
         std::string err = text_field(v, "SaveFormat", s);
         if (!err.empty()) return err;
         // The text must match exactly, including case. The numbers 0, 1 and 2 are what the
         // record's saveFormat holds.
         if (s == "Array") o.saveFormat = 0;
         else if (s == "Structure") o.saveFormat = 1;
         else if (s == "StructureWithTime") o.saveFormat = 2;
         else return "SaveFormat '" + matfile::shown_name(s) + "' is not one of Array, Structure, StructureWithTime";
         return std::string();
       }},
      {"MaxDataPoints",
       [](const Array& v, Settings& o, const SimRecord*) {
         double d = 0;
         std::string err = real_scalar(v, "MaxDataPoints", d);
         if (!err.empty()) return err;
         // Must precede the range test, which would refuse infinity. Both 0 and inf end up as 0,
         // while 2000 stays 2000.
         if (d == INFINITY) d = 0;  // keep every row
         if (d != std::floor(d) || d < 0 || d > std::numeric_limits<int32_t>::max())
           return "MaxDataPoints must be a whole number of at least 0 (0 or inf: keep all), not " + number_text(d);
         o.maxDataPoints = static_cast<int32_t>(d);
         return std::string();
       }},
      {"Decimation", [](const Array& v, Settings& o, const SimRecord*) {
         return checked_int(v, "Decimation", 1, o.decimation);
       }},
      {"TimeSaveName", [](const Array& v, Settings& o, const SimRecord*) {
         return variable_name(v, "TimeSaveName", o.timeName);
       }},
      {"StateSaveName", [](const Array& v, Settings& o, const SimRecord*) {
         return variable_name(v, "StateSaveName", o.stateName);
       }},
      {"FinalStateName", [](const Array& v, Settings& o, const SimRecord*) {
         return variable_name(v, "FinalStateName", o.finalName);
       }},
      {"OutputSaveName", [](const Array& v, Settings&, const SimRecord*) {
         // The name is checked, so a bad one is still reported, and then dropped.
         std::string unused;
         return variable_name(v, "OutputSaveName", unused);  // the model logs no outputs
       }},
      {"SolverResetMethod",
       [](const Array& v, Settings&, const SimRecord*) {
         std::string s;
         std::string err = text_field(v, "SolverResetMethod", s);
         // Checked for spelling only; the setting is not stored.
         if (err.empty() && s != "Fast" && s != "Robust") err = "SolverResetMethod must be Fast or Robust";
         return err;  // applies to ode15s, ode23t and ode23tb only
       }},
      {"MaxOrder", [](const Array& v, Settings&, const SimRecord*) {
         int32_t unused = 0;
         return checked_int(v, "MaxOrder", 1, unused);  // applies to ode15s only
       }},
  };
  return table;
}

}  // namespace

// Copies the current settings from the record, lets each field's reader change that copy, and
// writes it back once all fields have passed. An error returns before the first assignment, so the
// record is then unchanged. Must run before the engine is initialized, as rsim_main does.
std::string rsim_load_solver_options(SimRecord* S, const std::string& file) {
  Array opts;
  const matfile::Status status = matfile::read_variable(file, "slvrOpts", opts);
  if (!status.ok()) return m::file_error(file, status);
  if (opts.cls != matfile::Class::Struct || opts.numel() != 1)
    return "slvrOpts must be a 1x1 structure, not " + opts.describe();

  SimModelInfo* mi = S->mdlInfo;
  SimSolverInfo* si = S->solverInfo;
  SimLoggingInfo* li = S->loggingInfo;
  Settings o;
  // From here to the names, every staged setting starts with the record's value, so a field
  // missing from the file is written back unchanged.
  o.relTol = mi->relTol;
  o.stepSize = mi->stepSize;
  o.minStep = mi->minStep;
  o.maxStep = mi->maxStep;
  o.zcRelTol = si->consecutiveZcsStepRelTol;
  o.startTime = mi->startTime;
  o.stopTime = mi->stopTime;
  o.refine = mi->refineFactor;
  o.maxConsecutiveMinStep = si->maxConsecutiveMinStep;
  o.maxConsecutiveZcs = si->maxConsecutiveZcs;
  o.maxNumMinSteps = mi->maxNumMinSteps;
  o.outputTimesOnly = mi->outputTimesOnly;
  o.saveFormat = li->saveFormat;
  o.maxDataPoints = li->maxDataPoints;
  o.decimation = li->decimation;
  o.timeName = li->timeSaveName;
  o.stateName = li->stateSaveName;
  o.finalName = li->finalStateName;

  // Names and values are paired by index, which holds because the structure was checked to be 1x1
  // and so has one value per field.
  for (size_t i = 0; i < opts.fields.size(); ++i) {
    const std::string& name = opts.fields[i];
    const auto it = readers().find(name);
    if (it == readers().end()) {
      // An unknown option is only a warning: the rest of the file still applies.
      std::fprintf(stderr, "Warning: ignoring unknown solver option '%s'\n", matfile::shown_name(name).c_str());
      continue;
    }
    const std::string err = it->second(opts.elements[i], o, S);
    if (!err.empty()) return err;
  }

  // Everything checked out: apply.
  mi->relTol = o.relTol;
  mi->stepSize = o.stepSize;
  mi->minStep = o.minStep;
  mi->maxStep = o.maxStep;
  si->consecutiveZcsStepRelTol = o.zcRelTol;
  mi->startTime = o.startTime;
  mi->stopTime = o.stopTime;
  mi->refineFactor = o.refine;
  si->maxConsecutiveMinStep = o.maxConsecutiveMinStep;
  si->maxConsecutiveZcs = o.maxConsecutiveZcs;
  mi->maxNumMinSteps = o.maxNumMinSteps;
  mi->outputTimesOnly = o.outputTimesOnly;
  li->saveFormat = o.saveFormat;
  li->maxDataPoints = o.maxDataPoints;
  li->decimation = o.decimation;
  // Only states whose tolerance-control byte says so take the file's absolute tolerance.
  if (!o.absTol.empty())
    for (int32_t i = 0; i < mi->numContStates; ++i)
      if (mi->absTolControl[i] == 2) mi->absTol[i] = o.absTol.size() == 1 ? o.absTol[0] : o.absTol[i];
  if (o.haveOutputTimes) {
    // The record keeps a bare pointer, while `o` ends with this function, so the times move to the
    // lasting store first. Pointer and count are then taken from that store; changing its vector
    // later would require setting both again.
    rsim::output_times_store() = o.outputTimes;
    mi->outputTimes = rsim::output_times_store().data();
    mi->numOutputTimes = static_cast<int32_t>(rsim::output_times_store().size());
    // A position in the old list means nothing in the new one. Times before the start are skipped
    // by the first major step.
    mi->outputTimeIndex = 0;
  }
  rsim::NameStore& store = rsim::name_store();
  // Points the record's name at a lasting copy, as `value` goes away on return. The pointer is
  // taken after the assignment, which may move the text. A name registered as empty stays empty
  // even if the file gives one, so the file can rename a logged variable but not switch one on.
  auto replace = [](const char*& registered, std::string& stored, const std::string& value) {
    if (registered == nullptr || registered[0] == '\0') return;  // an empty registered name stays
    stored = value;
    registered = stored.c_str();
  };
  replace(li->timeSaveName, store.timeSaveName, o.timeName);
  replace(li->stateSaveName, store.stateSaveName, o.stateName);
  replace(li->finalStateName, store.finalStateName, o.finalName);
  return {};
}
