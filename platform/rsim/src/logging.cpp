// Logging of time and states and the results MAT-file.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mat_util.h"
#include "rsim/rsim.h"
#include "runtime_internal.h"

namespace {

struct LogState {
  bool started = false;
  int width = 0;             // values per row: time, then the states
  long maxRows = 0;          // 0 keeps every row
  long decimation = 1;
  long calls = 0;            // logging calls so far (for the decimation)
  long rows = 0;             // rows held
  long next = 0;             // ring position of the next row once the ring is full
  std::vector<double> data;  // rows of `width` values
  std::string file;
  rsim::mat::File mat;       // results file, created when logging starts
};

LogState g_log;

// Rows in time order, as a column-major matrix of rows x columns from column `first`.
std::vector<double> column_block(int first, int columns) {
  const long n = g_log.rows;
  std::vector<double> out(static_cast<size_t>(n) * columns);
  const long start = (g_log.maxRows > 0 && n == g_log.maxRows) ? g_log.next : 0;
  for (long r = 0; r < n; ++r) {
    const long src = (start + r) % n;
    for (int c = 0; c < columns; ++c)
      out[static_cast<size_t>(c) * n + r] = g_log.data[static_cast<size_t>(src) * g_log.width + first + c];
  }
  return out;
}

// A state record in the structure save formats: time (empty, or the given column) and one
// signal description per state, each with its values.
rsim::mat::Var state_structure(const char* name, const SimLoggingInfo* li, long rows, const double* values,
                               const double* times, bool withTime) {
  namespace m = rsim::mat;
  m::Var s = m::make_struct(name, 1, 1, {"time", "signals"});
  m::set_field(s.get(), "time", 0, withTime ? m::make_double(nullptr, rows, 1, times) : m::make_double(nullptr, 0, 0, nullptr));
  const int n = li->numLoggedStates;
  m::Var sig = m::make_struct(nullptr, 1, n,
                              {"values", "dimensions", "label", "blockName", "stateName", "inReferencedModel"});
  const SimLogSignalInfo* info = li->stateSignalInfo;
  for (int k = 0; k < n; ++k) {
    const double dim = info->widths[k];
    const bool inRef = info->crossModelReference[k];
    m::set_field(sig.get(), "values", k, m::make_double(nullptr, rows, 1, values + static_cast<size_t>(k) * rows));
    m::set_field(sig.get(), "dimensions", k, m::make_double(nullptr, 1, 1, &dim));
    m::set_field(sig.get(), "label", k, m::make_char(nullptr, info->labels[k]));
    m::set_field(sig.get(), "blockName", k, m::make_char(nullptr, info->blockPaths[k]));
    m::set_field(sig.get(), "stateName", k, m::make_char(nullptr, info->stateNames[k]));
    m::set_field(sig.get(), "inReferencedModel", k, m::make_logical(nullptr, 1, 1, &inRef));
  }
  m::set_field(s.get(), "signals", 0, std::move(sig));
  return s;
}

}  // namespace

void sim_log_start(SimRecord* S, double /*tStart*/, double /*tStop*/, double /*stepSize*/,
                   const std::string& file) {
  const SimLoggingInfo* li = S->loggingInfo;
  g_log = LogState{};
  if (li->decimation < 1) {
    rsim::set_error(S, "decimation must be at least 1");
    return;
  }
  if (li->maxDataPoints < 0) {
    rsim::set_error(S, "the number of data points kept must not be negative");
    return;
  }
  const std::string modifier = li->nameModifier != nullptr ? li->nameModifier : "none";
  const std::string names[3] = {rsim::apply_name_modifier(li->timeSaveName, modifier),
                                rsim::apply_name_modifier(li->stateSaveName, modifier),
                                rsim::apply_name_modifier(li->finalStateName, modifier)};
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (!names[i].empty() && names[i] == names[j]) {
        rsim::set_error(S, "the results would hold two variables named '" + names[i] + "'");
        return;
      }
  // Created now, so that a results file that cannot be written is known before the run.
  g_log.mat.reset(Mat_CreateVer(file.c_str(), nullptr, MAT_FT_MAT5));
  if (!g_log.mat) {
    rsim::set_error(S, "could not create the results file '" + file + "'");
    return;
  }
  g_log.file = file;
  g_log.width = 1 + li->numLoggedStates;
  g_log.maxRows = li->maxDataPoints;
  g_log.decimation = li->decimation;
  g_log.started = true;
}

void sim_log_update(SimRecord* S) {
  if (!g_log.started) return;
  const long call = g_log.calls++;
  if (call % g_log.decimation != 0) return;
  const SimLoggingInfo* li = S->loggingInfo;
  const size_t w = static_cast<size_t>(g_log.width);
  double* row;
  if (g_log.maxRows > 0 && g_log.rows == g_log.maxRows) {
    row = &g_log.data[static_cast<size_t>(g_log.next) * w];
    g_log.next = (g_log.next + 1) % g_log.maxRows;
  } else {
    g_log.data.resize(g_log.data.size() + w);
    row = &g_log.data[g_log.data.size() - w];
    ++g_log.rows;
  }
  row[0] = S->mdlInfo->taskTimes[0];
  for (int k = 0; k < li->numLoggedStates; ++k) row[1 + k] = *li->loggedStates[k];
}

long sim_log_rows() { return g_log.rows; }

std::string sim_log_stop(SimRecord* S) {
  namespace m = rsim::mat;
  if (!g_log.started) return {};
  g_log.started = false;
  const std::string file = g_log.file;
  m::File mat = std::move(g_log.mat);
  const SimLoggingInfo* li = S->loggingInfo;
  const int n = li->numLoggedStates;
  const long rows = g_log.rows;
  const std::string modifier = li->nameModifier != nullptr ? li->nameModifier : "none";
  const std::string timeName = rsim::apply_name_modifier(li->timeSaveName, modifier);
  const std::string stateName = rsim::apply_name_modifier(li->stateSaveName, modifier);
  const std::string finalName = rsim::apply_name_modifier(li->finalStateName, modifier);

  const std::vector<double> times = column_block(0, 1);
  const std::vector<double> states = column_block(1, n);
  std::vector<double> finalStates(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) finalStates[k] = *li->loggedStates[k];
  const double tFinal = S->mdlInfo->taskTimes[0];

  std::vector<m::Var> vars;
  if (!timeName.empty()) vars.push_back(m::make_double(timeName.c_str(), rows, 1, times.data()));
  const bool structure = li->saveFormat != 0;
  const bool withTime = li->saveFormat == 2;
  if (!stateName.empty())
    vars.push_back(structure ? state_structure(stateName.c_str(), li, rows, states.data(), times.data(), withTime)
                             : m::make_double(stateName.c_str(), rows, n, states.data()));
  if (!finalName.empty())
    vars.push_back(structure ? state_structure(finalName.c_str(), li, 1, finalStates.data(), &tFinal, withTime)
                             : m::make_double(finalName.c_str(), 1, n, finalStates.data()));
  for (const m::Var& v : vars)
    if (!v) return "could not build the results of '" + file + "'";

  for (const m::Var& v : vars)
    if (Mat_VarWrite(mat.get(), v.get(), MAT_COMPRESSION_NONE) != 0)
      return "could not write '" + std::string(v->name) + "' to '" + file + "'";
  if (Mat_Close(mat.release()) != 0) return "could not finish the results file '" + file + "'";
  return {};
}
