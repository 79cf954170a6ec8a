// What a plug-in tells MATLAB about its charts and its build, without a block or a chart
// instance: check sums, the autoinheritance information (a chart's ports) and the list of
// library functions a chart's block was built against. All of it comes from constant tables,
// written once here for every chart of every model:
//
//   ChartInfo     one chart: its chart check sum, its autoinheritance check-sum text, its port
//                 counts, its resolved-functions rows, and its stamped entries
//                 (cN_<Model>_get_check_sum, cN_<Model>_get_autoinheritance_info,
//                 cN_<Model>_get_eml_resolved_functions_info);
//   MachineInfo   the model: its name, the machine's default, machine, makefile and target
//                 check sums, its charts, and its machine-level command answers
//                 (<Model>_get_check_sum, ...).
//
// SFUN_DECLARE_CHART_INFOS(Model, numbers...) declares the charts' entries;
// SFUN_STAMP_CHART_INFOS(Model, numbers...) defines them over the charts' rows of the model's
// table Model_chart_info; SFUN_DEFINE_MACHINE_INFO
// defines the machine-level answers and makes the model this plug-in's (sfun_plugin_info), which
// the command router of the entry glue serves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "mex.h"
#include "sfun/machine_glue.hpp"
#include "sfun/resolved_functions.hpp"

namespace sfun {

using Checksum = uint32_t[4];

// The build identities of a chart (shared by the charts of other models that carry them).
struct ChartIdentity {
  Checksum checksum;                    // chart check sum (also the sim state's chartChecksum)
  const char* autoinheritanceChecksum;  // 21 or 22 letters and digits
  const uint8_t* resolvedRows;          // rows of kResolvedFunctionRows (from 1), in answer order
  int resolvedCount;
};

struct ChartInfo {
  int number;  // chart file number
  int inputs;
  int outputs;
  const ChartIdentity* identity;
  void (*getCheckSum)(mxArray** slot);     // cN_<Model>_get_check_sum
  mxArray* (*getAutoinheritanceInfo)();    // cN_<Model>_get_autoinheritance_info
  mxArray* (*getResolvedFunctionsInfo)();  // cN_<Model>_get_eml_resolved_functions_info
};

using MexHandler = int (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

struct MachineInfo {
  const char* name;  // machine name compared by the commands
  const Checksum* defaultChecksum;
  const Checksum* machineChecksum;
  const Checksum* makefileChecksum;
  const Checksum* targetChecksum;
  const ChartInfo* charts;
  int chartCount;
  MexHandler getCheckSum;               // <Model>_get_check_sum
  MexHandler getAutoinheritanceInfo;    // <Model>_get_autoinheritance_info (shortened list)
  MexHandler getResolvedFunctionsInfo;  // <Model>_get_eml_resolved_functions_info (shortened list)
};

// The chart of that file number, or null.
constexpr const ChartInfo* find_chart(const ChartInfo* charts, int count, int number) {
  for (int i = 0; i < count; ++i)
    if (charts[i].number == number) return &charts[i];
  return nullptr;
}

template <std::size_t C>
constexpr const ChartInfo& chart_row(const ChartInfo (&charts)[C], int number) {
  return *find_chart(charts, static_cast<int>(C), number);
}

// Whether the rows name exactly the charts of the model's chart tables (ChartTable), with their
// port counts.
template <std::size_t C, class Tables>
constexpr bool agrees_with(const ChartInfo (&rows)[C], const Tables& tables) {
  if (C != std::size(tables)) return false;
  for (const ChartInfo& row : rows) {
    int found = 0;
    for (const auto& t : tables)
      if (t.number == row.number && t.inputs == row.inputs && t.outputs == row.outputs) ++found;
    if (found != 1) return false;
  }
  return true;
}

// ---- chart-level answers (chart_info.cpp) -----------------------------------------------------

// Writes words 1 to 4 into elements 1 to 4 of the 1 x 4 double matrix held in *slot.
void write_checksum(const Checksum& words, mxArray** slot);
// For glue written over chart numbers (the sim state's chartChecksum): what chart `number`'s
// cN_<Model>_get_check_sum does, for this plug-in's model; false when it has no such chart.
bool write_plugin_chart_checksum(int number, mxArray** slot);
// A new autoinheritance_info structure of the chart, owned by the caller.
mxArray* autoinheritance_info(const ChartInfo& chart);
// A new nameCaptureInfo (resolved functions, N x 1 struct array) of the chart, owned by the caller.
mxArray* resolved_functions_info(const ChartInfo& chart);

// ---- machine-level answers (commands.cpp) -----------------------------------------------------

int machine_get_check_sum(const MachineInfo& m, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
int machine_get_autoinheritance_info(const MachineInfo& m, int nlhs, mxArray* plhs[], int nrhs,
                                     const mxArray* prhs[]);
int machine_get_resolved_functions_info(const MachineInfo& m, int nlhs, mxArray* plhs[], int nrhs,
                                        const mxArray* prhs[]);

}  // namespace sfun

// The model whose commands this plug-in answers (defined by SFUN_DEFINE_MACHINE_INFO).
extern const sfun::MachineInfo& sfun_plugin_info;

extern "C" {
// The command handlers of the entry glue (commands.cpp): 1 answered, 0 declined.
int sf_sfun_check_sum_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
int sf_sfun_unlock_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
int sf_sfun_autoinheritance_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
int sf_sfun_resolved_functions_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
}

#define SFUN_CHART_INFO_NAME(Model, N, role) c##N##_##Model##_##role

#define SFUN_DECLARE_CHART_INFO(Model, N)                                                       \
  extern "C" {                                                                                  \
  void SFUN_CHART_INFO_NAME(Model, N, get_check_sum)(mxArray * *slot);                          \
  mxArray* SFUN_CHART_INFO_NAME(Model, N, get_autoinheritance_info)(void);                      \
  mxArray* SFUN_CHART_INFO_NAME(Model, N, get_eml_resolved_functions_info)(void);               \
  }

// The stamped entries of chart N over its row of the model's table `charts` (an array of
// ChartInfo, looked up by chart file number).
#define SFUN_STAMP_CHART_INFO(Model, N, charts)                                                          \
  static_assert(::sfun::find_chart(charts, static_cast<int>(std::size(charts)), N) != nullptr,           \
                "no table row for this chart");                                                          \
  extern "C" {                                                                                           \
  void SFUN_CHART_INFO_NAME(Model, N, get_check_sum)(mxArray * *slot) {                                  \
    ::sfun::write_checksum(::sfun::chart_row(charts, N).identity->checksum, slot);                       \
  }                                                                                                      \
  mxArray* SFUN_CHART_INFO_NAME(Model, N, get_autoinheritance_info)(void) {                              \
    return ::sfun::autoinheritance_info(::sfun::chart_row(charts, N));                                   \
  }                                                                                                      \
  mxArray* SFUN_CHART_INFO_NAME(Model, N, get_eml_resolved_functions_info)(void) {                       \
    return ::sfun::resolved_functions_info(::sfun::chart_row(charts, N));                                \
  }                                                                                                      \
  }

// The entries of the model's charts with these file numbers: declared (in a header) and
// stamped over the model's table Model_chart_info.
#define SFUN_DECLARE_CHART_INFOS(Model, ...) SFUN_FOR_EACH(Model, SFUN_DECLARE_CHART_INFO, __VA_ARGS__)
#define SFUN_STAMP_CHART_INFO_ITEM(Model, N) SFUN_STAMP_CHART_INFO(Model, N, Model##_chart_info)
#define SFUN_STAMP_CHART_INFOS(Model, ...) SFUN_FOR_EACH(Model, SFUN_STAMP_CHART_INFO_ITEM, __VA_ARGS__)

// A row of the model's table: chart N with its identity (a ChartIdentity); its port counts are
// those of its chart table (Model_chart_tables), which the chart's glue is built for.
#define SFUN_CHART_INFO_ROW(Model, N, identity)                                                          \
  ::sfun::ChartInfo {                                                                                    \
    N, ::sfun::chart_of(Model##_chart_tables, N).inputs, ::sfun::chart_of(Model##_chart_tables, N).outputs, \
        &(identity), SFUN_CHART_INFO_NAME(Model, N, get_check_sum),                                      \
        SFUN_CHART_INFO_NAME(Model, N, get_autoinheritance_info),                                        \
        SFUN_CHART_INFO_NAME(Model, N, get_eml_resolved_functions_info)                                  \
  }

// The machine-level answers of the model and sfun_plugin_info; the four check sums are Checksum
// constants.
#define SFUN_DEFINE_MACHINE_INFO(Model, charts, defaultSum, machineSum, makefileSum, targetSum)           \
  extern "C" {                                                                                            \
  int Model##_get_check_sum(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);                  \
  int Model##_get_autoinheritance_info(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);       \
  int Model##_get_eml_resolved_functions_info(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]); \
  }                                                                                                       \
  namespace {                                                                                             \
  constexpr ::sfun::MachineInfo Model##_machine_info{                                                     \
      #Model,       &(defaultSum), &(machineSum), &(makefileSum), &(targetSum), charts,                   \
      static_cast<int>(std::size(charts)),  Model##_get_check_sum,  Model##_get_autoinheritance_info,     \
      Model##_get_eml_resolved_functions_info};                                                           \
  }                                                                                                       \
  const ::sfun::MachineInfo& sfun_plugin_info = Model##_machine_info;                                     \
  extern "C" {                                                                                            \
  int Model##_get_check_sum(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {                 \
    return ::sfun::machine_get_check_sum(Model##_machine_info, nlhs, plhs, nrhs, prhs);                   \
  }                                                                                                       \
  int Model##_get_autoinheritance_info(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {      \
    return ::sfun::machine_get_autoinheritance_info(Model##_machine_info, nlhs, plhs, nrhs, prhs);        \
  }                                                                                                       \
  int Model##_get_eml_resolved_functions_info(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) { \
    return ::sfun::machine_get_resolved_functions_info(Model##_machine_info, nlhs, plhs, nrhs, prhs);     \
  }                                                                                                       \
  }
