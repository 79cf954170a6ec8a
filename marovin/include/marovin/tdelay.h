// Transport-delay ring: a growing ring of (time, value) points of a delayed signal.
//
// One heap allocation (utMalloc) holds the value array, then the time array (and, when
// used, a state array), each bufferSize entries long.  The kept points run from tail
// forward (wrapping) to head, times not decreasing.
#pragma once

#include <cstdint>

// Ring bookkeeping of one transport delay.
struct tdelay_ring {
  int32_t tail;           // oldest point kept
  int32_t head;           // newest point
  int32_t last;           // where the next search starts
  int32_t bufferSize;     // entries of each array
  int32_t maxBufferSize;  // largest size reached by growth
};

// A new allocation of numBuffers x entries x elementSize bytes; null when memory runs out
// (or when the size does not fit a signed 32-bit count).
double* tdelay_create_buffer(int32_t numBuffers, int32_t entries, int32_t elementSize);

// Called with head == tail, after the caller advanced head onto the oldest point: drops
// the oldest point when the second-oldest is already older than tMinusDelay (or the ring
// has a fixed size), else grows the ring by 1024 entries, keeping every point.  Returns
// false when growing failed for lack of memory; the ring is then as it was (maxBufferSize
// may already hold the larger size).
bool tdelay_advance_or_grow(int32_t& bufferSize, int32_t& tail, int32_t& head, int32_t& last,
                            double tMinusDelay, double*& times, double*& values, double** states,
                            bool fixedSize, bool withStates, int32_t& maxBufferSize);

// The delayed value at tMinusDelay, interpolated linearly between the kept points (or held,
// in discrete mode).  Before tStart, and while only the start point is held, the initial
// output.  With minorStepAtLastOutput the newest point is left out of the search.
double tdelay_interpolate(double tMinusDelay, double tStart, const double* times, const double* values,
                          int32_t bufferSize, int32_t& last, int32_t oldest, int32_t newest,
                          double initialOutput, bool discrete, bool minorStepAtLastOutput);

// Releases an allocation made by tdelay_create_buffer or a growth; null does nothing.
void tdelay_free_buffer(double* values);
