// Zero-crossing location: inside a step, two in one step, on a step's end, chattering, and
// the held-mode pattern of Simulink-style models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "test_model.h"

namespace rsim::test {
namespace {

constexpr double kZcTol = 2.8421709430404007e-13;

// Location tolerance of a crossing near time t (relative, as configured).
double loc_tol(double t) { return 2.0 * kZcTol * std::max(1.0, std::fabs(t)); }

// A point moving at unit speed from 0.5; the signal sin(x) crosses at x = pi, t = pi - 0.5.
// The integration is exact, so the located time measures the locator alone.
TEST(ZeroCrossing, CrossingInsideAStepIsLocatedJustAfterIt) {
  OdeModel model({0.5}, [](double, const double*, double* dx) { dx[0] = 1.0; }, 1,
                 [](double, const double* x, double* zc) { zc[0] = std::sin(x[0]); });
  EngineSettings s = settings_for(4.0);
  s.max_step = 1.0;
  Engine engine(model.engine_model(), s);
  std::vector<double> events;
  run(engine, model, 4.0, 0.0, [&](const Engine& e) {
    if (e.last_step_zero_crossing()) {
      events.push_back(e.time());
      EXPECT_TRUE(e.crossed(0));
      EXPECT_LE(std::sin(model.x[0]), 0.0);  // the far side
      EXPECT_NEAR(model.x[0], e.time() + 0.5, 1e-14);
    }
  });
  ASSERT_EQ(events.size(), 1u);
  const double exact = M_PI - 0.5;
  EXPECT_GE(events[0], exact - 4e-16);
  EXPECT_LE(events[0] - exact, loc_tol(exact));
  EXPECT_EQ(engine.counters().zero_crossings, 1);
}

// Bouncing ball: h' = v, v' = -9.81, impact when h crosses 0; the runtime's major step
// reverses the velocity (restitution 0.8) and asks for fresh derivatives. Quadratic motion is
// integrated exactly by a third-order method, so impacts follow the closed form.
TEST(ZeroCrossing, BouncingBallImpactTimes) {
  const double g = 9.81, e = 0.8, h0 = 10.0;
  OdeModel model({h0, 0.0},
                 [g](double, const double* x, double* dx) {
                   dx[0] = x[1];
                   dx[1] = -g;
                 },
                 1, [](double, const double* x, double* zc) { zc[0] = x[0]; });
  EngineSettings s = settings_for(8.0);
  s.max_step = 0.5;
  Engine engine(model.engine_model(), s);
  std::vector<double> impacts;
  model.on_major = [&](double t, const double*) {
    if (model.x[0] < 0.0 && model.x[1] < 0.0) {
      model.x[1] = -e * model.x[1];
      impacts.push_back(t);
      engine.reset();
    }
  };
  run(engine, model, 8.0);
  std::vector<double> expected;
  double t = std::sqrt(2 * h0 / g), v = std::sqrt(2 * g * h0);
  while (t < 8.0) {
    expected.push_back(t);
    v *= e;
    t += 2 * v / g;
  }
  ASSERT_EQ(impacts.size(), expected.size());
  for (std::size_t i = 0; i < impacts.size(); ++i) EXPECT_NEAR(impacts[i], expected[i], 1e-9) << i;
  // Leaving the ground just below zero is a crossing too (negative to positive) at each bounce.
  EXPECT_EQ(engine.counters().zero_crossings, 2 * static_cast<std::int64_t>(impacts.size()));
}

// x = t; the signals x - 0.3 and x - 0.35 both cross in the first step [0, 1]: the step ends
// at the first, the next one at the second.
TEST(ZeroCrossing, TwoCrossingsInOneStepStopAtTheFirst) {
  OdeModel model({0.0}, [](double, const double*, double* dx) { dx[0] = 1.0; }, 2,
                 [](double, const double* x, double* zc) {
                   zc[0] = x[0] - 0.35;
                   zc[1] = 0.3 - x[0];
                 });
  EngineSettings s = settings_for(2.0);
  s.max_step = 1.0;
  s.initial_step = 1.0;
  Engine engine(model.engine_model(), s);
  struct Expected {
    int signal;
    double time;
  };
  for (const Expected& e : {Expected{1, 0.3}, Expected{0, 0.35}}) {
    model.major_outputs(engine.time());
    engine.advance(2.0);
    EXPECT_TRUE(engine.last_step_zero_crossing());
    EXPECT_TRUE(engine.crossed(e.signal));
    EXPECT_FALSE(engine.crossed(1 - e.signal));
    EXPECT_GE(engine.time(), e.time);
    EXPECT_LE(engine.time() - e.time, loc_tol(e.time));
  }
  model.major_outputs(engine.time());
  engine.advance(2.0);
  EXPECT_FALSE(engine.last_step_zero_crossing());
  EXPECT_NEAR(engine.time(), 1.35, 1e-12);
}

// The signal t - 1 reaches zero exactly where the step ends (a forced time): the step ends
// there with no location. Leaving zero in the next step is no new crossing: that step runs
// its full length.
TEST(ZeroCrossing, CrossingOnTheStepEndNeedsNoLocation) {
  OdeModel model({0.0}, [](double, const double*, double* dx) { dx[0] = 1.0; }, 1,
                 [](double t, const double*, double* zc) { zc[0] = t - 1.0; });
  EngineSettings s = settings_for(2.0);
  s.max_step = 0.5;
  Engine engine(model.engine_model(), s);
  std::int64_t zc_calls_before = 0;
  while (engine.time() < 1.0) {
    model.major_outputs(engine.time());
    zc_calls_before = engine.counters().zero_crossing_calls;
    engine.advance(1.0);
  }
  EXPECT_EQ(engine.time(), 1.0);
  EXPECT_TRUE(engine.last_step_zero_crossing());
  EXPECT_EQ(engine.counters().zero_crossing_calls - zc_calls_before, 2);  // start and end only
  EXPECT_EQ(engine.counters().zero_crossings, 1);
  model.major_outputs(1.0);
  engine.advance(2.0);
  EXPECT_FALSE(engine.last_step_zero_crossing());
  EXPECT_EQ(engine.time(), 1.5);
  EXPECT_EQ(engine.counters().zero_crossings, 1);
}

// Signals at exactly zero. A crossing is a change of sign, or a nonzero value reaching zero;
// a signal that starts a step at exactly zero had its mode settled where it reached zero (or
// at the start), so leaving zero is no event and costs no located step.
struct ExactZeroCase {
  const char* name;
  std::vector<double> x0;
  OdeModel::Rhs rhs;
  OdeModel::Signals signal;
  std::function<void(Engine&, double* x)> on_major;  // runtime's major step (may be empty)
  double tf, max_step, sample;
  std::optional<std::vector<double>> events;  // expected crossing times, when known
  double event_tol;
};

void PrintTo(const ExactZeroCase& c, std::ostream* os) { *os << c.name; }

// Impact times of a body dropped from 10 m (g = 9.81) that bounces with restitution 0.8.
std::vector<double> impact_times(double tf) {
  const double g = 9.81, h0 = 10.0;
  std::vector<double> times;
  double t = std::sqrt(2 * h0 / g), v = std::sqrt(2 * g * h0);
  for (; t < tf; v *= 0.8, t += 2 * v / g) times.push_back(t);
  return times;
}

std::vector<ExactZeroCase> exact_zero_cases() {
  const auto unit_rate = [](double, const double*, double* dx) { dx[0] = 1.0; };
  return {
      // Rounding residue of x: exactly 0 at most points, else a few 1e-16 (never negative, so
      // a step only ever leaves zero or reaches it, at its ends).
      {"noise_sitting_at_zero", {0.3}, unit_rate,
       [](double, const double* x, double* zc) { zc[0] = std::fabs((x[0] + 1.0) - 1.0 - x[0]); }, {}, 1.0, 1.0,
       0.01, std::nullopt, 0.0},
      // Each impact puts the body back on the ground, at exactly 0, rising.
      {"bounce_reset_to_zero", {10.0, 0.0},
       [](double, const double* x, double* dx) {
         dx[0] = x[1];
         dx[1] = -9.81;
       },
       [](double, const double* x, double* zc) { zc[0] = x[0]; },
       [](Engine& engine, double* x) {
         if (x[0] < 0.0 && x[1] < 0.0) {
           x[0] = 0.0;
           x[1] = -0.8 * x[1];
           engine.reset();
         }
       },
       8.0, 0.5, 0.0, impact_times(8.0), 1e-9},
      // Positive, zero from t = 0.5 to 1 (both forced step ends), then negative, rising
      // through zero at t = 2.6: one event where it reached zero (its mode is settled there,
      // also for leaving zero to the other side), one at the true sign change.
      {"sign_change_after_a_zero", {0.0}, unit_rate,
       [](double t, const double*, double* zc) { zc[0] = t < 0.5 ? 0.5 - t : t <= 1.0 ? 0.0 : (1.0 - t) * (2.6 - t); },
       {}, 3.0, 0.2, 0.25, std::vector<double>{0.5, 2.6}, loc_tol(2.6)},
      // x = sin t starts at exactly zero: no event at t = 0, one at pi.
      {"start_at_zero", {0.0}, [](double t, const double*, double* dx) { dx[0] = std::cos(t); },
       [](double, const double* x, double* zc) { zc[0] = x[0]; }, {}, 4.0, 0.5, 0.0, std::vector<double>{M_PI},
       1e-3},
  };
}

class ExactZero : public ::testing::TestWithParam<ExactZeroCase> {};

TEST_P(ExactZero, LeavingZeroIsNoCrossing) {
  const ExactZeroCase& c = GetParam();
  OdeModel model(c.x0, c.rhs, 1, c.signal);
  EngineSettings s = settings_for(c.tf);
  s.max_step = c.max_step;
  Engine engine(model.engine_model(), s);
  double zc_start = 0.0;
  model.on_major = [&](double t, const double*) {
    if (c.on_major) c.on_major(engine, model.x.data());
    c.signal(t, model.x.data(), &zc_start);
  };
  std::vector<double> events;
  double shortest = INFINITY;
  int left_zero = 0;
  run(engine, model, c.tf, c.sample, [&](const Engine& e) {
    double zc_end = 0.0;
    c.signal(e.time(), model.x.data(), &zc_end);
    shortest = std::min(shortest, e.time() - e.last_step_start());
    if (zc_start == 0.0 && zc_end != 0.0) ++left_zero;
    if (e.last_step_zero_crossing()) {
      events.push_back(e.time());
      EXPECT_NE(zc_start, 0.0) << "a step that started on zero ended at a crossing at " << e.time();
    }
  });
  EXPECT_GT(left_zero, 0);  // the case does leave zero
  EXPECT_GT(shortest, 1e-9);
  EXPECT_EQ(engine.counters().zero_crossings, static_cast<std::int64_t>(events.size()));
  if (c.events) {
    ASSERT_EQ(events.size(), c.events->size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_GE(events[i], (*c.events)[i] - c.event_tol) << i;
      EXPECT_LE(events[i], (*c.events)[i] + c.event_tol) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExactZero, ::testing::ValuesIn(exact_zero_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// x' = -1 while the mode (chosen at major steps from x >= 0) is on, +1 otherwise: after x
// reaches 0 every step crosses again at once. The engine stops with the chattering error after
// the allowed number of consecutive crossings.
TEST(ZeroCrossing, ChatteringExceedsTheConsecutiveLimit) {
  for (int limit : {1000, 5}) {
    bool mode_on = true;
    OdeModel model({1.0}, [&](double, const double*, double* dx) { dx[0] = mode_on ? -1.0 : 1.0; }, 1,
                   [](double, const double* x, double* zc) { zc[0] = x[0]; });
    EngineSettings s = settings_for(3.0);
    s.max_consecutive_zcs = limit;
    Engine engine(model.engine_model(), s);
    model.on_major = [&](double, const double* x) {
      const bool next = x[0] >= 0.0;
      if (next != mode_on) engine.reset();
      mode_on = next;
    };
    try {
      run(engine, model, 3.0);
      FAIL() << "no error";
    } catch (const EngineError& e) {
      EXPECT_NE(std::string(e.what()).find("consecutive zero crossings"), std::string::npos) << e.what();
    }
    EXPECT_NEAR(engine.time(), 1.0, 1e-9);
    // The first crossing is isolated; it and `limit` consecutive ones pass, the next fails.
    EXPECT_EQ(engine.counters().zero_crossings, limit + 1);
  }
}

// A separate crossing far from the last one starts a new count: a long run of well-separated
// crossings never trips the limit.
TEST(ZeroCrossing, SeparatedCrossingsAreNotConsecutive) {
  OdeModel model({0.25}, [](double, const double*, double* dx) { dx[0] = 1.0; }, 1,
                 [](double, const double* x, double* zc) { zc[0] = std::sin(40.0 * x[0]); });
  EngineSettings s = settings_for(10.0);
  s.max_step = 0.02;  // one crossing per step at most
  s.max_consecutive_zcs = 1;
  Engine engine(model.engine_model(), s);
  run(engine, model, 10.0);
  EXPECT_NEAR(static_cast<double>(engine.counters().zero_crossings), 400.0 / M_PI, 2.0);
}

// The held-mode pattern of an absolute-value block: x1 = cos t; x2' = |x1| computed with the
// sign chosen at major steps only, so minor steps past a sign change see -|x1|. The crossing
// of x1 ends the step there; the next major step switches the sign. x2(2 pi) = 4.
TEST(ZeroCrossing, HeldModeSwitchesAtTheNextMajorStep) {
  for (bool with_zc : {true, false}) {
    int sign = 1;
    int minor_with_stale_sign = 0;
    OdeModel model(
        {1.0, 0.0},
        [&](double t, const double* x, double* dx) {
          dx[0] = -std::sin(t);
          dx[1] = sign * x[0];
          if (sign * x[0] < 0.0) ++minor_with_stale_sign;
        },
        with_zc ? 1 : 0, [](double, const double* x, double* zc) { zc[0] = x[0]; });
    std::vector<double> switches;
    model.on_major = [&](double t, const double* x) {
      const int next = x[0] >= 0.0 ? 1 : -1;
      if (next != sign) {
        switches.push_back(t);
        model.reset_request = 1;  // the derivative changed: no first-same-as-last
      }
      sign = next;
    };
    const double tf = 2 * M_PI;
    EngineSettings s = settings_for(tf);
    s.max_step = 0.2;
    Engine engine(model.engine_model(), s);
    run(engine, model, tf);
    ASSERT_EQ(switches.size(), 2u);
    if (with_zc) {
      EXPECT_GT(minor_with_stale_sign, 0);  // minor steps probed the far side with the held sign
      EXPECT_GE(switches[0], M_PI / 2 - 1e-3);
      EXPECT_LE(switches[0], M_PI / 2 + 1e-3);
      EXPECT_GE(switches[1], 3 * M_PI / 2 - 1e-3);
      EXPECT_LE(switches[1], 3 * M_PI / 2 + 1e-3);
      EXPECT_NEAR(model.x[1], 4.0, 4e-3);
      EXPECT_EQ(engine.counters().zero_crossings, 2);
    } else {
      // Without the signal the wrong sign is integrated up to the next major step.
      EXPECT_GT(std::fabs(model.x[1] - 4.0), 1e-2);
    }
  }
}

}  // namespace
}  // namespace rsim::test
