#include "marovin/tdelay.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "rsim/ut.h"

namespace {

constexpr int32_t kGrowth = 1024;

inline int32_t next_index(int32_t i, int32_t size) { return i < size - 1 ? i + 1 : 0; }
inline int32_t prev_index(int32_t i, int32_t size) { return i > 0 ? i - 1 : size - 1; }

// Linear inter- or extrapolation through (t1, u1), (t2, u2); a step where t1 == t2.
inline double line_through(double t1, double u1, double t2, double u2, double tm) {
  if (t2 == t1) return tm >= t2 ? u2 : u1;
  const double f = (t2 - tm) / (t2 - t1);
  return f * u1 + (1.0 - f) * u2;
}

// a * b in signed 32-bit arithmetic, or -1 when it does not fit.
inline int32_t checked_product(int32_t a, int32_t b) {
  const int64_t p = static_cast<int64_t>(a) * static_cast<int64_t>(b);
  if (a < 0 || b < 0 || p > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(p);
}

}  // namespace

double* tdelay_create_buffer(int32_t numBuffers, int32_t entries, int32_t elementSize) {
  const int32_t count = checked_product(numBuffers, entries);
  const int32_t bytes = count < 0 ? -1 : checked_product(count, elementSize);
  if (bytes < 0) return nullptr;
  return static_cast<double*>(utMalloc(static_cast<size_t>(bytes)));
}

bool tdelay_advance_or_grow(int32_t& bufferSize, int32_t& tail, int32_t& head, int32_t& last,
                            double tMinusDelay, double*& times, double*& values, double** states,
                            bool fixedSize, bool withStates, int32_t& maxBufferSize) {
  const int32_t next = next_index(tail, bufferSize);
  if (!(times[next] >= tMinusDelay && !fixedSize)) {
    tail = next;  // the oldest point is no longer needed
    return true;
  }

  if (bufferSize > std::numeric_limits<int32_t>::max() - kGrowth) return false;
  const int32_t newSize = bufferSize + kGrowth;
  if (newSize > maxBufferSize) maxBufferSize = newSize;
  const int32_t count = checked_product(withStates ? 3 : 2, newSize);
  if (count < 0 || count > std::numeric_limits<int32_t>::max() / static_cast<int32_t>(sizeof(double)))
    return false;
  double* block = static_cast<double*>(utMalloc(static_cast<size_t>(count) * sizeof(double)));
  if (block == nullptr) return false;

  double* newValues = block;
  double* newTimes = block + newSize;
  double* newStates = withStates ? block + 2 * static_cast<ptrdiff_t>(newSize) : nullptr;
  double* oldStates = withStates ? *states : nullptr;

  // Oldest first from position 0: entries tail .. bufferSize-1, then 0 .. tail-1.
  int32_t j = 0;
  auto copy_entry = [&](int32_t i) {
    newTimes[j] = times[i];
    newValues[j] = values[i];
    if (withStates) newStates[j] = oldStates[i];
    ++j;
  };
  for (int32_t i = tail; i < bufferSize; ++i) copy_entry(i);
  for (int32_t i = 0; i < tail; ++i) copy_entry(i);

  last = last > tail ? last - tail : last + bufferSize - tail;
  tail = 0;
  head = bufferSize;

  utFree(values);
  bufferSize = newSize;
  times = newTimes;
  values = newValues;
  if (withStates) *states = newStates;
  return true;
}

double tdelay_interpolate(double tMinusDelay, double tStart, const double* times, const double* values,
                          int32_t bufferSize, int32_t& last, int32_t oldest, int32_t newest,
                          double initialOutput, bool discrete, bool minorStepAtLastOutput) {
  const double tm = tMinusDelay;
  if (newest == 0 && oldest == 0 && tm > tStart) return initialOutput;  // only the start point
  if (tm <= tStart) return initialOutput;

  if (tm <= times[oldest]) {
    if (discrete) return values[oldest];
    const int32_t second = next_index(oldest, bufferSize);
    return line_through(times[oldest], values[oldest], times[second], values[second], tm);
  }

  if (minorStepAtLastOutput) {
    // The newest point was recorded at this very time by the last major step: leave it out.
    if (newest != 0) {
      if (last == newest) --last;
      --newest;
    } else {
      if (last == 0) last = bufferSize - 1;
      newest = bufferSize - 1;
    }
  }

  int32_t i = last;
  if (tm > times[i]) {
    while (tm > times[i] && i != newest) i = next_index(i, bufferSize);
  } else {
    while (times[i] >= tm) i = prev_index(i, bufferSize);
    i = next_index(i, bufferSize);
  }
  last = i;

  if (discrete) {
    const double eps = 0.5 * std::fmax(0x1p-45, 0x1p-45 * std::fabs(times[i]));
    if (tm >= times[i] - eps) return values[i];
    return values[prev_index(i, bufferSize)];
  }
  // With the newest point left out, a ring of two points has no point before i: hold the
  // one point there is rather than read the unused entry before it.
  if (i == oldest) return values[i];
  const int32_t before = prev_index(i, bufferSize);
  return line_through(times[before], values[before], times[i], values[i], tm);
}

void tdelay_free_buffer(double* values) { utFree(values); }
