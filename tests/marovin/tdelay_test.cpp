// The transport-delay ring: reads, growth, drops and allocation failure.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "marovin/tdelay.h"
#include "rsim/ut.h"

namespace {

// A ring driven the way the model drives it: record(t, u) at major steps, read(t) anywhere.
class Ring {
 public:
  Ring(double delay, double initial) : delay_(delay), initial_(initial) {
    values_ = tdelay_create_buffer(2, 2048, 8);
    times_ = values_ + 2048;
    values_[0] = initial;
    times_[0] = 0.0;
  }
  ~Ring() { tdelay_free_buffer(values_); }
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;

  bool record(double t, double u) {
    r_.head = r_.head < r_.bufferSize - 1 ? r_.head + 1 : 0;
    if (r_.head == r_.tail &&
        !tdelay_advance_or_grow(r_.bufferSize, r_.tail, r_.head, r_.last, t - delay_, times_, values_, nullptr,
                                false, false, r_.maxBufferSize))
      return false;
    times_[r_.head] = t;
    values_[r_.head] = u;
    return true;
  }
  double read(double t, bool minorAtLastOutput = false, bool discrete = false) {
    return tdelay_interpolate(t - delay_, 0.0, times_, values_, r_.bufferSize, r_.last, r_.tail, r_.head, initial_,
                              discrete, minorAtLastOutput);
  }
  tdelay_ring r_{0, 0, 0, 2048, 0};
  double* times_;
  double* values_;

 private:
  double delay_, initial_;
};

TEST(TransportDelay, InitialOutputWhileOnlyStartPointOrBeforeStart) {
  Ring ring(0.02, 7.5);
  for (double t : {0.0, 0.01, 0.05, 10.0}) EXPECT_EQ(ring.read(t), 7.5) << t;
  ring.record(0.0, 1.0);
  ring.record(0.01, 2.0);
  EXPECT_EQ(ring.read(0.02), 7.5);  // t - delay == start time
  EXPECT_EQ(ring.read(0.015), 7.5);
}

TEST(TransportDelay, InterpolatesAndExtrapolates) {
  Ring ring(1.0, 0.0);
  ring.record(0.0, 0.0);
  for (int k = 1; k <= 10; ++k) ring.record(0.1 * k, 10.0 * k);  // u = 100 t
  EXPECT_NEAR(ring.read(1.25), 25.0, 1e-12);    // between points
  EXPECT_NEAR(ring.read(1.0 + 0.7), 70.0, 1e-12);
  EXPECT_NEAR(ring.read(2.2), 120.0, 1e-9);     // beyond the newest: from the two newest
  EXPECT_NEAR(ring.read(1.05), 5.0, 1e-12);     // walking back from the hint
  EXPECT_EQ(ring.read(1.05, false, true), 0.0);   // discrete: the point before tm is held
  EXPECT_EQ(ring.read(1.1, false, true), 10.0);   // ... until the next point's time
}

TEST(TransportDelay, EqualTimesGiveAStep) {
  Ring ring(1.0, 0.0);
  ring.record(0.0, 0.0);
  ring.record(0.5, 1.0);
  ring.record(0.5, 3.0);
  EXPECT_EQ(ring.read(1.6), 3.0);  // beyond two equal newest times: the later value
  EXPECT_EQ(ring.read(1.5), 1.0);  // at the time itself the earlier segment ends
  ring.record(1.0, 3.0);
  EXPECT_EQ(ring.read(1.75), 3.0);
  EXPECT_NEAR(ring.read(1.25), 0.5, 1e-12);
}

TEST(TransportDelay, BeforeOldestExtrapolatesFromTwoOldest) {
  Ring ring(0.001, 0.0);
  ring.record(0.0, 0.0);
  // fill the ring so that old points are dropped: the oldest kept is then well after 0
  for (int k = 1; k <= 3000; ++k) ring.record(0.001 * k, static_cast<double>(k));
  EXPECT_EQ(ring.r_.bufferSize, 2048);
  const int32_t oldest = ring.r_.tail;
  const double tOld = ring.times_[oldest];
  ASSERT_GT(tOld, 0.5);
  // tm half a step before the oldest point
  const double tm = tOld - 0.0005;
  const double got = tdelay_interpolate(tm, 0.0, ring.times_, ring.values_, ring.r_.bufferSize, ring.r_.last,
                                        ring.r_.tail, ring.r_.head, 0.0, false, false);
  EXPECT_NEAR(got, ring.values_[oldest] - 0.5, 1e-6);
  const double gotDiscrete = tdelay_interpolate(tm, 0.0, ring.times_, ring.values_, ring.r_.bufferSize,
                                                ring.r_.last, ring.r_.tail, ring.r_.head, 0.0, true, false);
  EXPECT_EQ(gotDiscrete, ring.values_[oldest]);
}

TEST(TransportDelay, FullRingDropsOldestWhenNoLongerNeeded) {
  Ring ring(0.01, 0.0);
  ring.record(0.0, 0.0);
  for (int k = 1; k <= 2046; ++k) ring.record(0.001 * k, k);
  EXPECT_EQ(ring.r_.head, 2047);  // 2048 points: full
  ring.record(0.001 * 2047, 2047.0);  // the second-oldest (t = 0) is older than t - delay
  EXPECT_EQ(ring.r_.bufferSize, 2048);
  EXPECT_EQ(ring.r_.tail, 1);
  EXPECT_EQ(ring.r_.head, 0);
  EXPECT_EQ(ring.values_[0], 2047.0);
  EXPECT_NEAR(ring.read(2.0465), 2036.5, 1e-6);
}

TEST(TransportDelay, FullRingGrowsKeepingPointsInOrder) {
  Ring ring(100.0, -1.0);
  ring.record(0.0, 0.0);
  for (int k = 1; k <= 2046; ++k) ring.record(0.001 * k, k);
  ring.r_.last = ring.r_.tail;  // growth with last == tail
  ASSERT_TRUE(ring.record(0.001 * 2047, 2047.0));
  EXPECT_EQ(ring.r_.bufferSize, 3072);
  EXPECT_EQ(ring.r_.maxBufferSize, 3072);
  EXPECT_EQ(ring.r_.tail, 0);
  EXPECT_EQ(ring.r_.head, 2048);
  EXPECT_EQ(ring.r_.last, 2048);  // the old size
  EXPECT_EQ(ring.values_[0], -1.0);  // start point first
  EXPECT_EQ(ring.times_[0], 0.0);
  EXPECT_EQ(ring.values_[1], 0.0);
  for (int i = 2; i <= 2048; ++i) {
    ASSERT_EQ(ring.values_[i], i - 1.0) << i;
    ASSERT_EQ(ring.times_[i], 0.001 * (i - 1)) << i;
  }
  // reads after growth find the right interval, from the carried hint
  EXPECT_NEAR(ring.read(100.0 + 1.0005), 1000.5, 1e-6);
  EXPECT_NEAR(ring.read(100.0 + 2.0465), 2046.5, 1e-6);
  // and the ring keeps working: wrap with the new size
  for (int k = 2049; k <= 3500; ++k) ASSERT_TRUE(ring.record(0.001 * k, k));
  EXPECT_EQ(ring.r_.bufferSize, 4096);
  EXPECT_NEAR(ring.read(100.0 + 3.2), 3200.0, 1e-6);
}

TEST(TransportDelay, GrowthAfterWrapReordersFromTail) {
  // Drop points until tail sits in the middle, then make the delay long enough to grow.
  Ring ring(0.0, 0.0);
  ring.record(0.0, 0.0);
  for (int k = 1; k <= 3000; ++k) ring.record(k, k);  // delay 0: always drops
  const int32_t tail = ring.r_.tail;
  ASSERT_GT(tail, 0);
  const double oldest = ring.values_[tail];
  // next record with a far-past tMinusDelay must grow
  ring.r_.head = ring.r_.head < ring.r_.bufferSize - 1 ? ring.r_.head + 1 : 0;
  ASSERT_EQ(ring.r_.head, ring.r_.tail);
  ring.r_.last = tail + 5;
  ASSERT_TRUE(tdelay_advance_or_grow(ring.r_.bufferSize, ring.r_.tail, ring.r_.head, ring.r_.last, -1e9,
                                     ring.times_, ring.values_, nullptr, false, false, ring.r_.maxBufferSize));
  EXPECT_EQ(ring.values_[0], oldest);
  EXPECT_EQ(ring.r_.last, 5);
  for (int i = 1; i < 2048; ++i) ASSERT_EQ(ring.values_[i], oldest + i) << i;
}

TEST(TransportDelay, FixedSizeDropsInsteadOfGrowing) {
  Ring ring(100.0, 0.0);
  ring.record(0.0, 0.0);
  for (int k = 1; k <= 2046; ++k) ring.record(0.001 * k, k);
  ring.r_.head = 0;
  ASSERT_TRUE(tdelay_advance_or_grow(ring.r_.bufferSize, ring.r_.tail, ring.r_.head, ring.r_.last, -100.0,
                                     ring.times_, ring.values_, nullptr, true, false, ring.r_.maxBufferSize));
  EXPECT_EQ(ring.r_.bufferSize, 2048);
  EXPECT_EQ(ring.r_.tail, 1);
}

TEST(TransportDelay, GrowthWithStatesCarriesTheThirdArray) {
  double* values = tdelay_create_buffer(3, 4, 8);
  double* times = values + 4;
  double* states = values + 8;
  for (int i = 0; i < 4; ++i) values[i] = 10 + i, times[i] = i, states[i] = 20 + i;
  int32_t size = 4, tail = 2, head = 2, last = 3, maxSize = 0;
  ASSERT_TRUE(tdelay_advance_or_grow(size, tail, head, last, -1.0, times, values, &states, false, true, maxSize));
  EXPECT_EQ(size, 1028);
  EXPECT_EQ(states, values + 2 * 1028);
  const double expect[4] = {2, 3, 0, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(times[i], expect[i]);
    EXPECT_EQ(values[i], 10 + expect[i]);
    EXPECT_EQ(states[i], 20 + expect[i]);
  }
  EXPECT_EQ(last, 1);
  tdelay_free_buffer(values);
}

TEST(TransportDelay, MinorStepAtLastOutputLeavesNewestPointOut) {
  Ring ring(0.5, 0.0);
  ring.record(0.0, 0.0);
  ring.record(1.0, 10.0);
  ring.record(2.0, 20.0);
  ring.record(2.5, 100.0);  // newest, recorded at the last major output t = 2.5
  // t - delay = 2.0 + 0.0 ... read at tm = 2.25: with the newest point 22.5 would come from
  // (2, 20)-(2.5, 100); leaving it out extrapolates (1, 10)-(2, 20)
  EXPECT_NEAR(ring.read(2.75, false), 60.0, 1e-12);
  EXPECT_NEAR(ring.read(2.75, true), 22.5, 1e-12);
  EXPECT_NEAR(ring.read(2.0, true), 15.0, 1e-12);  // interpolation between the two before
  // the hint that pointed at the newest point was moved back
  EXPECT_NE(ring.r_.last, ring.r_.head);
}

TEST(TransportDelay, MinorStepAtLastOutputWithNewestAtPositionZero) {
  Ring ring(0.0, 0.0);
  ring.record(0.0, 0.0);
  for (int k = 1; k <= 2047; ++k) ring.record(k, k);  // head wraps to 0
  ASSERT_EQ(ring.r_.head, 0);
  ring.r_.last = 0;
  EXPECT_NEAR(ring.read(2047.0, true), 2047.0, 1e-9);  // (2045, 2046) extrapolated to 2047
  EXPECT_EQ(ring.r_.last, 2047);
}

TEST(TransportDelay, TwoPointsWithNewestLeftOutHoldTheOlderValue) {
  // The start point and one recorded point; with the newest left out, the read must use the
  // start point alone, never the unused entry before it.
  Ring ring(-1.0, 7.0);
  ring.values_[2047] = 1e300;  // what an unused entry may hold
  ring.times_[2047] = -5.0;
  ring.record(0.0, 4.0);
  EXPECT_EQ(ring.read(0.0, true), 7.0);
}

TEST(TransportDelay, AllocationFailureLeavesRingAsItWas) {
  EXPECT_EQ(tdelay_create_buffer(2, 1 << 30, 8), nullptr);  // size does not fit
  Ring ring(100.0, 0.0);
  ring.record(0.0, 0.0);
  for (int k = 1; k <= 2046; ++k) ring.record(0.001 * k, k);
  double* values = ring.values_;
  utFailAllocationAt(1);
  EXPECT_FALSE(ring.record(0.001 * 2047, 2047.0));
  utFailAllocationAt(0);
  EXPECT_EQ(ring.values_, values);
  EXPECT_EQ(ring.r_.bufferSize, 2048);
  EXPECT_EQ(ring.r_.tail, 0);
  EXPECT_EQ(ring.r_.maxBufferSize, 3072);
}

}  // namespace
