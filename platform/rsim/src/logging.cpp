// Logging of time and states and the results MAT-file.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "matfile/matfile.h"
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
  matfile::ReplacementFile out;  // results file: its temporary file is made when logging starts
};

LogState g_log;

using matfile::Array;

// A rows x columns double array of zeros.
Array double_array(size_t rows, size_t columns) {
  Array a;
  a.dims = {rows, columns};
  a.data.resize(rows * columns * sizeof(double));
  return a;
}

void put(Array& a, size_t index, double v) { std::memcpy(a.data.data() + index * sizeof(double), &v, sizeof v); }

// Rows in time order, as a column-major matrix of rows x columns from column `first`.
Array column_block(int first, int columns) {
  const long n = g_log.rows;
  Array out = double_array(static_cast<size_t>(n), static_cast<size_t>(columns));
  const long start = (g_log.maxRows > 0 && n == g_log.maxRows) ? g_log.next : 0;
  for (long r = 0; r < n; ++r) {
    const long src = (start + r) % n;
    for (int c = 0; c < columns; ++c)
      put(out, static_cast<size_t>(c) * n + r, g_log.data[static_cast<size_t>(src) * g_log.width + first + c]);
  }
  return out;
}

// The rows k * rows .. (k + 1) * rows - 1 of a column-major block, as a column.
Array column(const Array& block, size_t rows, size_t k) {
  Array a = double_array(rows, 1);
  if (rows > 0) std::memcpy(a.data.data(), block.data.data() + k * rows * sizeof(double), rows * sizeof(double));
  return a;
}

// A state record in the structure save formats: time (empty, or the given column) and one
// signal description per state, each with its values.
Array state_structure(const std::string& name, const SimLoggingInfo* li, size_t rows, const Array& values,
                      const Array& times, bool withTime) {
  Array s = matfile::make_struct({1, 1}, {"time", "signals"});
  s.name = name;
  matfile::set_field(s, "time", 0, withTime ? times : double_array(0, 0));
  const int n = li->numLoggedStates;
  Array sig = matfile::make_struct({1, static_cast<size_t>(n)},
                                   {"values", "dimensions", "label", "blockName", "stateName", "inReferencedModel"});
  const SimLogSignalInfo* info = li->stateSignalInfo;
  for (int k = 0; k < n; ++k) {
    const double dim = info->widths[k];
    const bool inRef = info->crossModelReference[k];
    matfile::set_field(sig, "values", k, column(values, rows, static_cast<size_t>(k)));
    matfile::set_field(sig, "dimensions", k, matfile::make_double(1, 1, &dim));
    matfile::set_field(sig, "label", k, matfile::make_char(info->labels[k]));
    matfile::set_field(sig, "blockName", k, matfile::make_char(info->blockPaths[k]));
    matfile::set_field(sig, "stateName", k, matfile::make_char(info->stateNames[k]));
    matfile::set_field(sig, "inReferencedModel", k, matfile::make_logical(1, 1, &inRef));
  }
  matfile::set_field(s, "signals", 0, std::move(sig));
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
  // The temporary file is made now, so that a results file that cannot be written is known
  // before the run; the results replace the target only once they are written whole.
  const std::string err = g_log.out.open(file);
  if (!err.empty()) {
    rsim::set_error(S, "could not create the results file '" + file + "': " + err);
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
  if (!g_log.started) return {};
  g_log.started = false;
  const std::string file = g_log.file;
  const SimLoggingInfo* li = S->loggingInfo;
  const int n = li->numLoggedStates;
  const size_t rows = static_cast<size_t>(g_log.rows);
  const std::string modifier = li->nameModifier != nullptr ? li->nameModifier : "none";
  const std::string timeName = rsim::apply_name_modifier(li->timeSaveName, modifier);
  const std::string stateName = rsim::apply_name_modifier(li->stateSaveName, modifier);
  const std::string finalName = rsim::apply_name_modifier(li->finalStateName, modifier);

  Array times = column_block(0, 1);
  Array states = column_block(1, n);
  Array finalStates = double_array(1, static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) put(finalStates, static_cast<size_t>(k), *li->loggedStates[k]);
  Array tFinal = double_array(1, 1);
  put(tFinal, 0, S->mdlInfo->taskTimes[0]);

  const bool structure = li->saveFormat != 0;
  const bool withTime = li->saveFormat == 2;
  std::vector<Array> vars;
  vars.reserve(3);
  if (!timeName.empty()) {
    if (structure)
      vars.push_back(times);  // the structures take the time column as well
    else
      vars.push_back(std::move(times));
    vars.back().name = timeName;
  }
  if (!stateName.empty()) {
    if (structure) {
      vars.push_back(state_structure(stateName, li, rows, states, times, withTime));
    } else {
      vars.push_back(std::move(states));
      vars.back().name = stateName;
    }
  }
  if (!finalName.empty()) {
    if (structure) {
      vars.push_back(state_structure(finalName, li, 1, finalStates, tFinal, withTime));
    } else {
      vars.push_back(std::move(finalStates));
      vars.back().name = finalName;
    }
  }
  std::vector<const Array*> refs;
  for (const Array& v : vars) refs.push_back(&v);
  const std::string err = g_log.out.commit(refs);
  if (!err.empty()) return "could not write '" + file + "': " + err;
  return {};
}
