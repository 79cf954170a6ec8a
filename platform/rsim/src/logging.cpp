// Logging of time and states and the results MAT-file.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "mat_util.h"
#include "matfile/matfile.h"
#include "rsim/rsim.h"
#include "runtime_internal.h"

namespace {

// The log grows a block of about this many bytes at a time, and sets this much aside when it
// starts: when memory runs out, what is set aside is given back and the results, which are
// written from where the log holds them, find room.
constexpr size_t kBlockBytes = size_t{1} << 20;
constexpr size_t kReserveBytes = size_t{4} << 20;

struct LogState {
  bool started = false;
  bool outOfMemory = false;  // a row found no room: the log takes no more
  int width = 0;             // values per row: time, then the states
  long maxRows = 0;          // 0 keeps every row
  long decimation = 1;
  long calls = 0;            // logging calls so far (for the decimation)
  long rows = 0;             // rows held
  long next = 0;             // ring position of the next row once the ring is full
  // The rows, in blocks of blockRows rows; a block holds its rows column by column, so that
  // each column of the results is a few pieces of the blocks.
  size_t blockRows = 1;
  std::vector<std::unique_ptr<double[]>> blocks;
  std::unique_ptr<char[]> reserve;
  std::string file;
  matfile::ReplacementFile out;  // results file: checked when logging starts, made when it stops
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

// The values of column c (0: time, 1 + k: state k) in time order, as pieces of the blocks.
void add_column(std::vector<std::span<const double>>& pieces, int c) {
  const size_t n = static_cast<size_t>(g_log.rows), b = g_log.blockRows;
  const size_t start = (g_log.maxRows > 0 && g_log.rows == g_log.maxRows) ? static_cast<size_t>(g_log.next) : 0;
  auto add = [&](size_t from, size_t to) {  // ring positions [from, to)
    while (from < to) {
      const size_t r = from % b, k = std::min(to - from, b - r);
      pieces.emplace_back(g_log.blocks[from / b].get() + static_cast<size_t>(c) * b + r, k);
      from += k;
    }
  };
  add(start, n);
  add(0, start);
}

// Columns first .. first + count - 1 of the log as one column-major rows x count array,
// its values where the log holds them.
Array logged_columns(int first, int count) {
  std::vector<std::span<const double>> pieces;
  for (int c = first; c < first + count; ++c) add_column(pieces, c);
  return matfile::make_double_pieces(static_cast<size_t>(g_log.rows), static_cast<size_t>(count), std::move(pieces));
}

// A state record in the structure save formats: time (empty, or the given column) and one
// signal description per state, each with its values (column k of `values`, rows x 1).
template <class Column>
Array state_structure(const std::string& name, const SimLoggingInfo* li, const Array& times, bool withTime,
                      Column values) {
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
    matfile::set_field(sig, "values", k, values(k));
    matfile::set_field(sig, "dimensions", k, matfile::make_double(1, 1, &dim));
    matfile::set_field(sig, "label", k, matfile::make_char(info->labels[k]));
    matfile::set_field(sig, "blockName", k, matfile::make_char(info->blockPaths[k]));
    matfile::set_field(sig, "stateName", k, matfile::make_char(info->stateNames[k]));
    matfile::set_field(sig, "inReferencedModel", k, matfile::make_logical(1, 1, &inRef));
  }
  matfile::set_field(s, "signals", 0, std::move(sig));
  return s;
}

// The variables of the results file, in order: time, states, final states.
std::vector<Array> results(const SimRecord* S) {
  const SimLoggingInfo* li = S->loggingInfo;
  const int n = li->numLoggedStates;
  const std::string modifier = li->nameModifier != nullptr ? li->nameModifier : "none";
  const std::string timeName = rsim::apply_name_modifier(li->timeSaveName, modifier);
  const std::string stateName = rsim::apply_name_modifier(li->stateSaveName, modifier);
  const std::string finalName = rsim::apply_name_modifier(li->finalStateName, modifier);

  const Array times = logged_columns(0, 1);
  std::vector<double> finalValues(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) finalValues[static_cast<size_t>(k)] = *li->loggedStates[k];
  Array finalStates = matfile::make_double(1, static_cast<size_t>(n), finalValues.data());
  const double tLast = S->mdlInfo->taskTimes[0];
  const Array tFinal = matfile::make_double(1, 1, &tLast);

  const bool structure = li->saveFormat != 0;
  const bool withTime = li->saveFormat == 2;
  std::vector<Array> vars;
  vars.reserve(3);
  if (!timeName.empty()) {
    vars.push_back(times);
    vars.back().name = timeName;
  }
  if (!stateName.empty()) {
    if (structure) {
      vars.push_back(state_structure(stateName, li, times, withTime, [](int k) { return logged_columns(1 + k, 1); }));
    } else {
      vars.push_back(logged_columns(1, n));
      vars.back().name = stateName;
    }
  }
  if (!finalName.empty()) {
    if (structure) {
      vars.push_back(state_structure(finalName, li, tFinal, withTime,
                                     [&](int k) { return matfile::make_double(1, 1, &finalValues[static_cast<size_t>(k)]); }));
    } else {
      vars.push_back(std::move(finalStates));
      vars.back().name = finalName;
    }
  }
  return vars;
}

}  // namespace

void rsim::release_log_reserve() { g_log.reserve.reset(); }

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
  // A results file that cannot be written is known before the run; the file is made when
  // the results are written, and replaces the target only once they are written whole.
  const std::string err = g_log.out.open(file);
  if (!err.empty()) {
    rsim::set_error(S, "could not create the results file '" + file + "': " + err);
    return;
  }
  g_log.file = file;
  g_log.width = 1 + li->numLoggedStates;
  g_log.maxRows = li->maxDataPoints;
  g_log.decimation = li->decimation;
  g_log.blockRows = std::max<size_t>(1, kBlockBytes / (sizeof(double) * static_cast<size_t>(g_log.width)));
  if (g_log.maxRows > 0) g_log.blockRows = std::min(g_log.blockRows, static_cast<size_t>(g_log.maxRows));
  try {
    g_log.reserve.reset(new char[kReserveBytes]);
  } catch (const std::bad_alloc&) {
    rsim::set_out_of_memory(S);
    return;
  }
  g_log.started = true;
}

void sim_log_update(SimRecord* S) {
  if (!g_log.started || g_log.outOfMemory) return;
  const long call = g_log.calls++;
  if (call % g_log.decimation != 0) return;
  const SimLoggingInfo* li = S->loggingInfo;
  size_t at;  // ring position of the row
  if (g_log.maxRows > 0 && g_log.rows == g_log.maxRows) {
    at = static_cast<size_t>(g_log.next);
    g_log.next = (g_log.next + 1) % g_log.maxRows;
  } else {
    at = static_cast<size_t>(g_log.rows);
    if (at / g_log.blockRows == g_log.blocks.size()) {
      try {
        std::unique_ptr<double[]> block(new double[g_log.blockRows * static_cast<size_t>(g_log.width)]);
        g_log.blocks.push_back(std::move(block));
      } catch (const std::bad_alloc&) {
        g_log.outOfMemory = true;
        rsim::set_out_of_memory(S);
        return;
      }
    }
    ++g_log.rows;
  }
  const size_t b = g_log.blockRows, r = at % b;
  double* block = g_log.blocks[at / b].get();
  block[r] = S->mdlInfo->taskTimes[0];
  for (int k = 0; k < li->numLoggedStates; ++k) block[static_cast<size_t>(1 + k) * b + r] = *li->loggedStates[k];
}

long sim_log_rows() { return g_log.rows; }

std::string sim_log_stop(SimRecord* S, std::string* warning) {
  if (!g_log.started) return {};
  g_log.started = false;
  g_log.reserve.reset();  // what was set aside is the write's
  const std::string& file = g_log.file;
  try {
    const std::vector<Array> vars = results(S);
    std::vector<const Array*> refs;
    for (const Array& v : vars) refs.push_back(&v);
    const matfile::Written written = g_log.out.commit(refs);
    if (warning != nullptr) *warning = rsim::mat::write_warning(file, written, "results file");
    return rsim::mat::write_error(file, written, "the results are");
  } catch (const std::bad_alloc&) {
    g_log.out.discard();
    return "could not write '" + file + "': " + std::strerror(ENOMEM);
  }
}
