// MATLAB command calls of a plug-in (<Model>_sfun("command", ...)): the router of the entry
// glue, its handlers and the machine-level answers, over the plug-in's MachineInfo.
//
// Every text argument is copied into a fixed buffer and compared whole; a text that does not
// fit its buffer matches nothing. A chart number is truncated toward zero; anything that is not
// a chart of the model (NaN included) counts as no chart. Commands never touch a block.
#include <cstring>

#include "sf_runtime.h"
#include "sfun/chart_info.hpp"

namespace sfun {
namespace {

// Buffer sizes (bytes, NUL included) of the command words and texts.
constexpr std::size_t kCheckSumBuffer = 20;      // "sf_get_check_sum" and its kind
constexpr std::size_t kUnlockBuffer = 20;        // "sf_mex_unlock"
constexpr std::size_t kEntryCommandBuffer = 64;  // the entry glue's command word
constexpr std::size_t kMachineNameBuffer = 128;
constexpr std::size_t kAutoCommandBuffer = 32;   // the machine glue's "get_autoinheritance_info"
constexpr std::size_t kAutoTextBuffer = 64;      // a chart's check-sum text
constexpr std::size_t kResolvedCommandBuffer = 64;

// The text of a char array in buf (NUL-terminated); false for no array, another class, or a
// text longer than the buffer holds.
template <std::size_t N>
bool read_text(const mxArray* a, char (&buf)[N]) {
  buf[0] = '\0';
  if (a == nullptr || !mxIsChar(a)) return false;
  const int truncated = mxGetString(a, buf, N);
  buf[N - 1] = '\0';
  return truncated == 0;
}

template <std::size_t N>
bool is_text(const mxArray* a, const char* word) {
  char buf[N];
  return read_text(a, buf) && std::strcmp(buf, word) == 0;
}

bool arg_is_char(int nrhs, const mxArray* prhs[], int k) { return nrhs > k && prhs && prhs[k] && mxIsChar(prhs[k]); }

// The chart of the number given (truncated toward zero), or null.
const ChartInfo* chart_of(const MachineInfo& m, const mxArray* number) {
  if (number == nullptr) return nullptr;
  const double value = mxGetScalar(number);
  if (!(value > -2147483649.0 && value < 2147483648.0)) return nullptr;
  return find_chart(m.charts, m.chartCount, static_cast<int>(value));
}

void answer(mxArray* plhs[], mxArray* value) {
  if (plhs) plhs[0] = value;
}

mxArray* empty_double() { return mxCreateDoubleMatrix(0, 0, mxREAL); }

}  // namespace

int machine_get_check_sum(const MachineInfo& m, int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < 1 || !prhs || !is_text<kCheckSumBuffer>(prhs[0], "sf_get_check_sum")) return 0;

  // The check sum the call asks for; "chart" asks the chart itself.
  const Checksum* sum = m.defaultChecksum;
  const ChartInfo* chart = nullptr;
  bool zeros = false;
  if (arg_is_char(nrhs, prhs, 1)) {
    char kind[kCheckSumBuffer];
    read_text(prhs[1], kind);
    if (std::strcmp(kind, "machine") == 0) {
      sum = m.machineChecksum;
    } else if (std::strcmp(kind, "exportedFcn") == 0) {
      zeros = true;
    } else if (std::strcmp(kind, "makefile") == 0) {
      sum = m.makefileChecksum;
    } else if (std::strcmp(kind, "chart") == 0 && nrhs == 3) {
      chart = chart_of(m, prhs[2]);
      zeros = chart == nullptr;
    } else if (std::strcmp(kind, "target") == 0) {
      sum = m.targetChecksum;
    } else {
      return 0;
    }
  }
  if (!plhs) return 1;
  plhs[0] = mxCreateDoubleMatrix(1, 4, mxREAL);  // all zeros
  if (chart)
    chart->getCheckSum(&plhs[0]);
  else if (!zeros)
    write_checksum(*sum, &plhs[0]);
  return 1;
}

int machine_get_autoinheritance_info(const MachineInfo& m, int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < 3 || !prhs || !is_text<kAutoCommandBuffer>(prhs[0], "get_autoinheritance_info")) return 0;
  char text[kAutoTextBuffer];
  const bool haveText = read_text(prhs[2], text);
  const ChartInfo* chart = chart_of(m, prhs[1]);
  if (chart && haveText && std::strcmp(text, chart->identity->autoinheritanceChecksum) == 0)
    answer(plhs, chart->getAutoinheritanceInfo());
  else
    answer(plhs, empty_double());
  return 1;
}

int machine_get_resolved_functions_info(const MachineInfo& m, int, mxArray* plhs[], int nrhs,
                                        const mxArray* prhs[]) {
  if (nrhs < 2 || !prhs || !is_text<kResolvedCommandBuffer>(prhs[0], "get_eml_resolved_functions_info")) return 0;
  const ChartInfo* chart = chart_of(m, prhs[1]);
  if (!chart) {
    answer(plhs, empty_double());
    return 1;
  }
  mxArray* info = chart->getResolvedFunctionsInfo();
  answer(plhs, mxDuplicateArray(info));
  mxDestroyArray(info);
  return 1;
}

namespace {

// The entry glue's check of a machine command: the command word and the machine name, both
// char arrays, and at least `count` arguments.
bool is_machine_command(int nrhs, const mxArray* prhs[], int count, const char* command) {
  if (nrhs < count || !prhs || !arg_is_char(nrhs, prhs, 0) || !arg_is_char(nrhs, prhs, 1)) return false;
  return is_text<kEntryCommandBuffer>(prhs[0], command) &&
         is_text<kMachineNameBuffer>(prhs[1], sfun_plugin_info.name);
}

// Enough unlock calls for any lock count a host keeps; a host whose lock never goes away
// cannot hold the command in a loop.
constexpr long kMaxUnlocks = 1L << 24;

}  // namespace
}  // namespace sfun

extern "C" {

int sf_sfun_check_sum_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  return sfun_plugin_info.getCheckSum(nlhs, plhs, nrhs, prhs) ? 1 : 0;
}

int sf_sfun_unlock_call(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < 1 || !prhs || !sfun::is_text<sfun::kUnlockBuffer>(prhs[0], "sf_mex_unlock")) return 0;
  for (long i = 0; i < sfun::kMaxUnlocks && mexIsLocked(); ++i) mexUnlock();
  return 1;
}

int sf_sfun_autoinheritance_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (!sfun::is_machine_command(nrhs, prhs, 4, "get_autoinheritance_info")) return 0;
  const mxArray* list[3] = {prhs[0], prhs[2], prhs[3]};
  return sfun_plugin_info.getAutoinheritanceInfo(nlhs, plhs, 3, list);
}

int sf_sfun_resolved_functions_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (!sfun::is_machine_command(nrhs, prhs, 3, "get_eml_resolved_functions_info")) return 0;
  const mxArray* list[2] = {prhs[0], prhs[2]};
  return sfun_plugin_info.getResolvedFunctionsInfo(nlhs, plhs, 2, list);
}

int sf_sfun_command_router(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  static constexpr sfun::MexHandler handlers[] = {sf_debug_api_call, sf_sfun_check_sum_call, sf_sfun_unlock_call,
                                                  sf_sfun_autoinheritance_call, sf_sfun_resolved_functions_call};
  for (sfun::MexHandler handler : handlers)
    if (handler(nlhs, plhs, nrhs, prhs)) return 1;
  mexErrMsgTxt("Unsuccessful command.");
  return 0;  // not reached: mexErrMsgTxt ends the call
}

}  // extern "C"
