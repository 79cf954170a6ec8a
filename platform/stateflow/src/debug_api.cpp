// The debugger's command interface: MATLAB reaches it through a plug-in's command router as
// <Model>_sfun("sf_debug_api", command, ...). The commands are listed in sf_runtime.h.
//
// Values are read and changed only through the getters and setters the charts registered;
// bad arguments end the call with a MATLAB error that says what is wrong.
#include <cmath>
#include <cstring>
#include <string>

#include "debugger_state.hpp"

namespace {

using namespace sfrt::dbg;

// The command word is read into a buffer of this size; longer texts match nothing.
constexpr std::size_t kCommandBuffer = 20;

bool is_debug_api_call(int nrhs, const mxArray* prhs[]) {
  // At least two arguments are needed, so the word alone, without a command, is not taken as a
  // debugger call.
  if (nrhs < 2 || !prhs || !prhs[0] || !mxIsChar(prhs[0])) return false;
  char word[kCommandBuffer];
  if (mxGetString(prhs[0], word, sizeof word) != 0) return false;  // longer than the buffer
  word[sizeof word - 1] = '\0';
  return std::strcmp(word, "sf_debug_api") == 0;
}

// The text goes through "%s" so that a percent sign in a path or name is not read as a format.
// mexErrMsgIdAndTxt does not return, and the callers rely on that: many have no return after fail.
[[noreturn]] void fail(const std::string& text) { mexErrMsgIdAndTxt("Stateflow:debugApi", "%s", text.c_str()); }

// Used when a datum or block variable has no setter registered, which is the sole sign here that
// it cannot be written.
[[noreturn]] void refuse_change(const char* name) {
  fail(std::string("Cannot change value of '") + name +
       "' at debugger prompt. This might be because the data being modified:\n"
       "1. Is Stateflow data of CONSTANT or INPUT scope. \n"
       "2. Is MATLAB function data that has been optimized during model compilation and is not writable.");
}

// A whole non-negative number held by a real double; false otherwise.
bool whole_number(double x, uint32_t* n) {
  // The range test is written as a negation so that NaN fails it too. The upper bound is 2 to the
  // power 32, which keeps the cast within uint32_t: 3 is accepted, while 2.5, -1 and 4294967296
  // are refused and leave *n untouched.
  if (!(x >= 0.0 && x < 4294967296.0) || std::floor(x) != x) return false;
  *n = static_cast<uint32_t>(x);
  return true;
}

bool is_real_double(const mxArray* a) { return a && mxIsDouble(a) && !mxIsComplex(a); }

// The pointers lead into the debugger's own lists, so a Target is meant for use within one command
// and must not be kept across a change to those lists.
struct Target {
  uint32_t m, c, i;
  Chart* chart;
  Instance* inst;
};

// An instance named by its block path or by [machine chart instance].
Target target_of(int nrhs, const mxArray* prhs[], int at, const char* command) {
  // The position at counts from prhs[0], the command word; the commands that name an instance pass
  // 2.
  if (nrhs <= at)
    fail(std::string("Debugger command '") + command + "' needs a block path or [machine chart instance].");
  const mxArray* a = prhs[at];
  Debugger& d = state();
  if (a && mxIsChar(a)) {
    // The path must match exactly, and the first instance found wins.
    const std::string path = sfrt::text_of(a);
    for (uint32_t m = 0; m < d.machines.size(); ++m)
      for (uint32_t c = 0; c < d.machines[m].chartList.size(); ++c) {
        Chart& chart = d.machines[m].chartList[c];
        for (uint32_t i = 0; i < chart.instances.size(); ++i)
          if (chart.instances[i].path == path) return Target{m, c, i, &chart, &chart.instances[i]};
      }
    fail("No chart instance of block '" + path + "' is registered with the debugger.");
  }
  uint32_t n[3];
  // The order of the tests matters: type and element count are settled before the three elements
  // are read. Numbers count from 0, so [0 0 1] is the second instance of the first chart.
  if (!is_real_double(a) || mxGetNumberOfElements(a) != 3 || !whole_number(mxGetPr(a)[0], &n[0]) ||
      !whole_number(mxGetPr(a)[1], &n[1]) || !whole_number(mxGetPr(a)[2], &n[2]))
    fail("An instance is given by its block path or as [machine chart instance] (three whole numbers).");
  Instance* inst = instance(n[0], n[1], n[2]);
  if (!inst) fail("The debugger knows no chart instance [" + std::to_string(n[0]) + " " + std::to_string(n[1]) + " " +
                  std::to_string(n[2]) + "].");
  return Target{n[0], n[1], n[2], chart(n[0], n[1]), inst};
}

// A datum of the target's chart, by name or by data number.
int datum_of(const Target& t, int nrhs, const mxArray* prhs[], int at, const char* command) {
  if (nrhs <= at) fail(std::string("Debugger command '") + command + "' needs a datum name or data number.");
  const mxArray* a = prhs[at];
  if (a && mxIsChar(a)) {
    const std::string name = sfrt::text_of(a);
    // A name finds only registered data, and the first match wins if two share it.
    for (std::size_t k = 0; k < t.chart->items.size(); ++k)
      if (t.chart->items[k].registered && t.chart->items[k].name == name) return static_cast<int>(k);
    fail("Block '" + t.inst->path + "' has no datum '" + name + "'.");
  }
  // This number counts from 0 within the chart, as in the data_list answer, without the machine
  // threshold that sf_cov_record_signal_range subtracts. A number is accepted for any existing
  // slot, even one whose datum was not registered.
  uint32_t k = 0;
  if (!is_real_double(a) || mxGetNumberOfElements(a) != 1 || !whole_number(mxGetPr(a)[0], &k) ||
      k >= t.chart->items.size())
    fail("Block '" + t.inst->path + "' has data numbers 0 to " + std::to_string(t.chart->dataCount - 1) +
         "; a datum is given by its name or its number.");
  return static_cast<int>(k);
}

// Only the presence of a value is checked; its type and size are left to the setter.
const mxArray* value_arg(int nrhs, const mxArray* prhs[], int at, const char* command) {
  if (nrhs <= at || !prhs[at]) fail(std::string("Debugger command '") + command + "' needs the new value.");
  return prhs[at];
}

void* chart_instance_of(const SimRecord* S) {
  // The cast relies on the record's userData holding an SfChartInfo. A missing record or missing
  // user data gives null instead of being followed.
  const auto* ci = S ? static_cast<const SfChartInfo*>(S->userData) : nullptr;
  return ci ? ci->chartInstance : nullptr;
}

// Takes over the array: it goes to the caller through plhs, or is destroyed when there is nowhere
// to put it.
void answer(mxArray* plhs[], mxArray* a) {
  if (plhs)
    plhs[0] = a;
  else
    mxDestroyArray(a);
}

// The value at address through getter, or [] when the datum has none.
mxArray* value_of(SfValueGetter getter, void* chartInstance, void* address) {
  if (!getter || !address) return mxCreateDoubleMatrix(0, 0, mxREAL);
  mxArray* v = getter(chartInstance, address);
  return v ? v : mxCreateDoubleMatrix(0, 0, mxREAL);
}

// Hands a copy of value to the setter, which takes it over.
void change(SfValueSetter setter, void* chartInstance, const mxArray* value, const char* name, void* address) {
  // The copy is needed because input arguments belong to MATLAB, and a MEX function may neither
  // change nor free them.
  setter(chartInstance, mxDuplicateArray(value), name, address);
}

mxArray* number(double x) { return mxCreateDoubleScalar(x); }

// N is deduced from the array, so the field count always agrees with the names. A row of n = 0 is
// still a struct array with these fields, just empty.
template <std::size_t N>
mxArray* struct_row(std::size_t n, const char* (&fields)[N]) {
  return mxCreateStructMatrix(1, n, static_cast<int>(N), fields);
}

// ---- the commands ----------------------------------------------------------------------------

mxArray* list_instances() {
  const char* fields[] = {"machine", "chart", "instance", "chartFileNumber", "path", "dataCount"};
  Debugger& d = state();
  // The struct array gets its size when it is created, so the instances are counted first and
  // filled in on a second walk.
  std::size_t n = 0;
  for (const Machine& m : d.machines)
    for (const Chart& c : m.chartList) n += c.instances.size();
  mxArray* list = struct_row(n, fields);
  std::size_t e = 0;
  for (std::size_t m = 0; m < d.machines.size(); ++m)
    for (std::size_t c = 0; c < d.machines[m].chartList.size(); ++c) {
      const Chart& chart = d.machines[m].chartList[c];
      // The row number e runs on across charts and machines while i starts again. With charts of 2
      // and 1 instances, the third row is e = 2 with chart 1, instance 0.
      for (std::size_t i = 0; i < chart.instances.size(); ++i, ++e) {
        mxSetField(list, e, "machine", number(double(m)));
        mxSetField(list, e, "chart", number(double(c)));
        mxSetField(list, e, "instance", number(double(i)));
        mxSetField(list, e, "chartFileNumber", number(double(chart.fileNumber)));
        mxSetField(list, e, "path", mxCreateString(chart.instances[i].path.c_str()));
        mxSetField(list, e, "dataCount", number(double(chart.dataCount)));
      }
    }
  return list;
}

mxArray* list_data(const Target& t) {
  const char* fields[] = {"number", "name", "scope", "input", "output", "writable", "value"};
  mxArray* list = struct_row(t.chart->items.size(), fields);
  void* ci = chart_instance_of(t.inst->record);
  for (std::size_t k = 0; k < t.chart->items.size(); ++k) {
    const DataItem& item = t.chart->items[k];
    // The chart's items and the instance's data are parallel: index k means the same datum in
    // both, so they must have equal length.
    const DataBinding& b = t.inst->data[k];
    mxSetField(list, k, "number", number(double(k)));
    mxSetField(list, k, "name", mxCreateString(item.name.c_str()));
    mxSetField(list, k, "scope", number(item.scope));
    mxSetField(list, k, "input", number(item.input));
    mxSetField(list, k, "output", number(item.output));
    mxSetField(list, k, "writable", mxCreateLogicalScalar(b.setter != nullptr));
    // A datum without a getter or address shows [] here, so one such entry does not stop the whole
    // list; datum_value ends with an error instead.
    mxSetField(list, k, "value", value_of(b.getter, ci, b.address));
  }
  return list;
}

mxArray* datum_value(const Target& t, int k) {
  const DataBinding& b = t.inst->data[static_cast<std::size_t>(k)];
  if (!b.getter || !b.addressed || !b.address)
    fail("Datum '" + t.chart->items[static_cast<std::size_t>(k)].name + "' of block '" + t.inst->path +
         "' has no value registered with the debugger.");
  return value_of(b.getter, chart_instance_of(t.inst->record), b.address);
}

void change_datum(const Target& t, int k, const mxArray* value) {
  const DataBinding& b = t.inst->data[static_cast<std::size_t>(k)];
  const std::string& name = t.chart->items[static_cast<std::size_t>(k)].name;
  // The missing setter is reported first, so data that can't be written gets the explanation of
  // why, whether or not it has an address.
  if (!b.setter) refuse_change(name.c_str());
  if (!b.addressed || !b.address)
    fail("Datum '" + name + "' of block '" + t.inst->path + "' has no value registered with the debugger.");
  change(b.setter, chart_instance_of(t.inst->record), value, name.c_str(), b.address);
}

// Both vectors must have the same length. Rows are made for spans never registered as well, so row
// j always stands for decision index j.
mxArray* span_list(const std::vector<Span>& spans, const std::vector<Outcomes>& outcomes, bool withElse) {
  const char* ifFields[] = {"start", "conditionEnd", "elseStart", "end", "trueCount", "falseCount"};
  const char* whileFields[] = {"start", "headerEnd", "end", "trueCount", "falseCount"};
  // The two field lists are arrays of different lengths, so the choice is made between calls and
  // not between arrays. The names set below must follow the same withElse choice, since mxSetField
  // needs a field that exists.
  mxArray* list = withElse ? struct_row(spans.size(), ifFields) : struct_row(spans.size(), whileFields);
  for (std::size_t j = 0; j < spans.size(); ++j) {
    mxSetField(list, j, "start", number(spans[j].start));
    mxSetField(list, j, withElse ? "conditionEnd" : "headerEnd", number(spans[j].conditionEnd));
    if (withElse) mxSetField(list, j, "elseStart", number(spans[j].elseStart));
    mxSetField(list, j, "end", number(spans[j].end));
    mxSetField(list, j, "trueCount", number(double(outcomes[j].trueCount)));
    mxSetField(list, j, "falseCount", number(double(outcomes[j].falseCount)));
  }
  return list;
}

mxArray* coverage_of(const Target& t) {
  const Coverage& cov = t.inst->cov;
  if (!cov.chart) fail("Block '" + t.inst->path + "' has registered no coverage.");
  const char* fields[] = {"script", "length", "functionEntries", "ifs", "whiles", "ranges"};
  mxArray* result = struct_row(1, fields);
  mxSetField(result, 0, "script", mxCreateString(cov.functionName.c_str()));
  mxSetField(result, 0, "length", number(cov.functionEnd));
  mxSetField(result, 0, "functionEntries", number(double(cov.functionEntries)));
  mxSetField(result, 0, "ifs", span_list(cov.ifs, cov.ifOutcomes, true));
  mxSetField(result, 0, "whiles", span_list(cov.whiles, cov.whileOutcomes, false));
  const char* rangeFields[] = {"number", "name", "count", "min", "max"};
  mxArray* ranges = struct_row(cov.ranges.size(), rangeFields);
  for (std::size_t k = 0; k < cov.ranges.size(); ++k) {
    const Range& r = cov.ranges[k];
    mxSetField(ranges, k, "number", number(double(k)));
    // Ranges were sized from the instance's data, so the same index finds the datum's name in the
    // chart.
    mxSetField(ranges, k, "name", mxCreateString(t.chart->items[k].name.c_str()));
    mxSetField(ranges, k, "count", number(r.count));
    // Before the first recorded value min and max mean nothing, so they are given as [] and not as
    // a number that looks measured.
    mxSetField(ranges, k, "min", r.count > 0 ? number(r.min) : mxCreateDoubleMatrix(0, 0, mxREAL));
    mxSetField(ranges, k, "max", r.count > 0 ? number(r.max) : mxCreateDoubleMatrix(0, 0, mxREAL));
  }
  mxSetField(result, 0, "ranges", ranges);
  return result;
}

SymbolScope& open_scope() {
  SymbolScope* scope = current_scope();
  if (!scope) fail("No step is open in the debugger: there are no block variables to show.");
  return *scope;
}

const Symbol& symbol_of(const SymbolScope& scope, int nrhs, const mxArray* prhs[], const char* command) {
  if (nrhs <= 2 || !prhs[2] || !mxIsChar(prhs[2]))
    fail(std::string("Debugger command '") + command + "' needs the name of a block variable.");
  const std::string name = sfrt::text_of(prhs[2]);
  // Names are compared through symbol_name for the open scope, and the first match wins.
  for (const Symbol& s : scope.symbols)
    if (name == symbol_name(scope, s)) return s;
  fail("The open step has no variable '" + name + "'.");
}

mxArray* list_symbols(const SymbolScope& scope) {
  const char* fields[] = {"index", "name", "writable", "value"};
  mxArray* list = struct_row(scope.symbols.size(), fields);
  // Block variables belong to the step that is open, so the chart instance comes from the current
  // record and no block path is asked for.
  void* ci = chart_instance_of(sfrt::current_record());
  for (std::size_t k = 0; k < scope.symbols.size(); ++k) {
    const Symbol& s = scope.symbols[k];
    // This is the symbol's own index, not its row in the list.
    mxSetField(list, k, "index", number(s.index));
    mxSetField(list, k, "name", mxCreateString(symbol_name(scope, s)));
    mxSetField(list, k, "writable", mxCreateLogicalScalar(s.setter != nullptr));
    mxSetField(list, k, "value", value_of(s.getter, ci, s.address));
  }
  return list;
}

// Arguments after the command start at prhs[2]: instance, datum and value for the data commands,
// name and value for the symbol commands. The two set commands leave plhs untouched.
void run(const std::string& command, int nrhs, const mxArray* prhs[], mxArray* plhs[]) {
  const char* cmd = command.c_str();
  if (command == "instances") return answer(plhs, list_instances());
  if (command == "data_list") return answer(plhs, list_data(target_of(nrhs, prhs, 2, cmd)));
  if (command == "data_get") {
    const Target t = target_of(nrhs, prhs, 2, cmd);
    return answer(plhs, datum_value(t, datum_of(t, nrhs, prhs, 3, cmd)));
  }
  if (command == "data_set") {
    const Target t = target_of(nrhs, prhs, 2, cmd);
    const int k = datum_of(t, nrhs, prhs, 3, cmd);
    return change_datum(t, k, value_arg(nrhs, prhs, 4, cmd));
  }
  if (command == "coverage") return answer(plhs, coverage_of(target_of(nrhs, prhs, 2, cmd)));
  if (command == "symbols") return answer(plhs, list_symbols(open_scope()));
  if (command == "symbol_get") {
    const SymbolScope& scope = open_scope();
    const Symbol& s = symbol_of(scope, nrhs, prhs, cmd);
    return answer(plhs, value_of(s.getter, chart_instance_of(sfrt::current_record()), s.address));
  }
  if (command == "symbol_set") {
    const SymbolScope& scope = open_scope();
    const Symbol& s = symbol_of(scope, nrhs, prhs, cmd);
    // Tested before the value argument is looked at, so a read-only variable is refused even when
    // no value was given.
    if (!s.setter) refuse_change(symbol_name(scope, s));
    return change(s.setter, chart_instance_of(sfrt::current_record()), value_arg(nrhs, prhs, 3, cmd),
                  symbol_name(scope, s), s.address);
  }
  fail("Unknown debugger command '" + command +
       "'. Commands: instances, data_list, data_get, data_set, coverage, symbols, symbol_get, symbol_set.");
}

}  // namespace

extern "C" int sf_debug_api_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  (void)nlhs;  // an answer value always goes to plhs[0]
  // A result of 0 tells the caller that the call was not for the debugger; 1 means it was dealt
  // with here.
  if (!is_debug_api_call(nrhs, prhs)) return 0;
  if (!state().initialized) return 1;  // no debugger: nothing to do
  // The earlier check made sure of two arguments, so prhs[1] can be read.
  if (!prhs[1] || !mxIsChar(prhs[1])) fail("The debugger command (second argument) must be a text.");
  run(sfrt::text_of(prhs[1]), nrhs, prhs, plhs);
  return 1;
}
