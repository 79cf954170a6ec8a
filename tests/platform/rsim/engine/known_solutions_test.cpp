// Accuracy on problems with known solutions, step limits, minimum-step errors, solver resets
// and settings checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "test_model.h"

namespace rsim::test {
namespace {

struct KnownProblem {
  const char* name;
  std::vector<double> x0;
  OdeModel::Rhs rhs;
  std::function<std::vector<double>(double)> exact;
  double tf;
};

// y' = -y; harmonic oscillator; a mildly stiff problem y' = -100 (y - cos t) - sin t.
void PrintTo(const KnownProblem& p, std::ostream* os) { *os << p.name; }

std::vector<KnownProblem> known_problems() {
  return {
      {"decay", {1.0}, [](double, const double* x, double* dx) { dx[0] = -x[0]; },
       [](double t) { return std::vector<double>{std::exp(-t)}; }, 5.0},
      {"oscillator", {1.0, 0.0},
       [](double, const double* x, double* dx) {
         dx[0] = x[1];
         dx[1] = -x[0];
       },
       [](double t) { return std::vector<double>{std::cos(t), -std::sin(t)}; }, 20.0},
      {"stiffish", {2.0},
       [](double t, const double* x, double* dx) { dx[0] = -100.0 * (x[0] - std::cos(t)) - std::sin(t); },
       [](double t) { return std::vector<double>{std::cos(t) + std::exp(-100.0 * t)}; }, 2.0},
  };
}

struct RunStats {
  double max_error = 0.0;       // largest |x - exact| over all major steps
  double max_scaled = 0.0;      // the same in units of rtol * |exact|_inf + atol
  EngineCounters counters;
  std::vector<double> final_x;
};

RunStats run_known(const KnownProblem& p, double rtol, double atol, double sample = 0.0) {
  OdeModel model(p.x0, p.rhs);
  EngineSettings s = settings_for(p.tf, rtol, atol);
  s.max_step = p.tf;  // the error control alone sets the steps
  Engine engine(model.engine_model(), s);
  RunStats st;
  run(engine, model, p.tf, sample, [&](const Engine& e) {
    const auto ex = p.exact(e.time());
    double err = 0.0, norm = 0.0;
    for (std::size_t i = 0; i < ex.size(); ++i) {
      err = std::max(err, std::fabs(model.x[i] - ex[i]));
      norm = std::max(norm, std::fabs(ex[i]));
    }
    st.max_error = std::max(st.max_error, err);
    st.max_scaled = std::max(st.max_scaled, err / (rtol * norm + atol));
  });
  EXPECT_EQ(model.derivatives_out_of_order, 0) << p.name;
  st.counters = engine.counters();
  st.final_x = model.x;
  return st;
}

class KnownSolution : public ::testing::TestWithParam<KnownProblem> {};

// The global error stays within a modest multiple of the local tolerance, and tightening the
// tolerance by 1000 shrinks it by far more than 100 (about 1000 with tolerance-proportional
// control) at the cost of more steps (about 10 times for a third-order method, fewer where
// stability, not accuracy, limits the loose run).
TEST_P(KnownSolution, ErrorFollowsTheTolerance) {
  const KnownProblem& p = GetParam();
  const RunStats loose = run_known(p, 1e-3, 1e-6);
  const RunStats tight = run_known(p, 1e-6, 1e-9);
  EXPECT_LT(loose.max_scaled, 50.0) << p.name;
  EXPECT_LT(tight.max_scaled, 50.0) << p.name;
  EXPECT_LT(tight.max_error, loose.max_error / 100.0) << p.name;
  EXPECT_GT(tight.counters.steps, 3 * loose.counters.steps) << p.name;
}

INSTANTIATE_TEST_SUITE_P(Problems, KnownSolution, ::testing::ValuesIn(known_problems()),
                         [](const auto& info) { return std::string(info.param.name); });

// Over about three periods the energy drifts (ode23 is slightly dissipative) and the phase
// lags by amounts proportional to the tolerance.
TEST(KnownSolutionDetail, OscillatorKeepsEnergyAndPhase) {
  for (double rtol : {1e-3, 1e-6}) {
    const RunStats st = run_known(known_problems()[1], rtol, rtol * 1e-3);
    const double energy = 0.5 * (st.final_x[0] * st.final_x[0] + st.final_x[1] * st.final_x[1]);
    EXPECT_NEAR(energy, 0.5, 20 * rtol) << rtol;
    const double phase = std::atan2(-st.final_x[1], st.final_x[0]);
    EXPECT_NEAR(std::remainder(phase - 20.0, 2 * M_PI), 0.0, 5 * rtol) << rtol;
  }
}

// Stability, not accuracy, limits the steps of the stiff problem: ode23's stability interval
// is about 2.5 / 100 per step, so some 80 steps on [0, 2] (plus the start transient) and no
// blow-up.
TEST(KnownSolutionDetail, StiffishProblemStaysStableWithAModestStepCount) {
  const RunStats st = run_known(known_problems()[2], 1e-3, 1e-6);
  EXPECT_GT(st.counters.steps, 60);
  EXPECT_LT(st.counters.steps, 250);
  EXPECT_LT(st.counters.rejected_steps, st.counters.steps / 2);
}

TEST(StepLimits, LandsExactlyOnEveryForcedTimeAndRespectsTheMaximumStep) {
  OdeModel model({1.0, 0.0}, known_problems()[1].rhs);
  EngineSettings s = settings_for(2.0);
  s.max_step = 0.04;
  Engine engine(model.engine_model(), s);
  double worst_step = 0.0;
  run(engine, model, 2.0, 0.1, [&](const Engine& e) {
    worst_step = std::max(worst_step, e.time() - e.last_step_start());
  });
  EXPECT_LE(worst_step, 0.04 * (1 + 1e-12));  // t + h - t may round up by an ulp
  EXPECT_GT(worst_step, 0.03);  // the limit is reached, not avoided
  for (int k = 1; k <= 20; ++k) {
    const double hit = k * 0.1;
    EXPECT_TRUE(std::find(model.major_times.begin(), model.major_times.end(), hit) != model.major_times.end())
        << "no major step at exactly " << hit;
  }
  EXPECT_EQ(model.major_times.back(), 2.0);
  EXPECT_TRUE(std::is_sorted(model.major_times.begin(), model.major_times.end()));
}

TEST(StepLimits, AutoMaximumStepIsOneFiftiethOfTheSpan) {
  OdeModel model({1.0}, known_problems()[0].rhs);
  EngineSettings s = settings_for(5.0);
  s.start_time = 1.0;
  EXPECT_DOUBLE_EQ(Engine(model.engine_model(), s).max_step(), 4.0 / 50.0);
  s.stop_time = INFINITY;
  EXPECT_DOUBLE_EQ(Engine(model.engine_model(), s).max_step(), 0.2);
}

// An infinite maximum step is no limit: the steps of a bounded run are held only by the span
// and the error control; an endless run with nothing to scale its steps still takes finite ones.
TEST(StepLimits, InfiniteMaximumStepMeansNoLimit) {
  const KnownProblem p = known_problems()[0];
  OdeModel decay(p.x0, p.rhs);
  EngineSettings s = settings_for(5.0);
  s.max_step = INFINITY;
  Engine engine(decay.engine_model(), s);
  EXPECT_EQ(engine.max_step(), 5.0);
  double longest = 0.0;
  run(engine, decay, 5.0, 0.0, [&](const Engine& e) { longest = std::max(longest, e.time() - e.last_step_start()); });
  EXPECT_GT(longest, 5.0 / 50.0);  // beyond the automatic limit
  EXPECT_NEAR(decay.x[0], std::exp(-5.0), 1e-4);

  OdeModel still({1.0}, [](double, const double*, double* dx) { dx[0] = 0.0; });
  s.stop_time = INFINITY;
  Engine endless(still.engine_model(), s);
  EXPECT_EQ(endless.max_step(), INFINITY);
  double t = 0.0;
  for (int k = 0; k < 20; ++k) {
    still.major_outputs(t);
    const double next = endless.advance(INFINITY);
    ASSERT_TRUE(std::isfinite(next) && next > t) << k;
    t = next;
  }
  EXPECT_EQ(still.x[0], 1.0);
}

// A step cut short by a forced time does not make the following steps start small.
TEST(StepLimits, ATinyForcedStepDoesNotShrinkTheNextStep) {
  OdeModel model({1.0}, [](double, const double*, double* dx) { dx[0] = 1.0; });
  EngineSettings s = settings_for(1.0);
  s.max_step = 0.1;
  Engine engine(model.engine_model(), s);
  model.major_outputs(0.0);
  engine.advance(0.5);
  const double t = engine.time();
  engine.advance(t + 1e-12);
  EXPECT_EQ(engine.time(), t + 1e-12);
  engine.advance(1.0);
  EXPECT_NEAR(engine.time() - engine.last_step_start(), 0.1, 1e-12);
}

// Output times force major steps; refine adds interpolated points inside each step.
TEST(StepLimits, OutputTimesAndRefinePoints) {
  const KnownProblem p = known_problems()[0];
  OdeModel model(p.x0, p.rhs);
  EngineSettings s = settings_for(1.0);
  s.output_times = {0.7, 0.25};
  s.refine = 4;
  Engine engine(model.engine_model(), s);
  double worst = 0.0;
  std::vector<double> xi(1);
  int refine_points = 0;
  run(engine, model, 1.0, 0.0, [&](const Engine& e) {
    const auto times = e.refine_times();
    ASSERT_EQ(times.size(), 3u);
    for (double t : times) {
      ASSERT_GT(t, e.last_step_start());
      ASSERT_LT(t, e.time());
      e.interpolate(t, xi.data());
      worst = std::max(worst, std::fabs(xi[0] - std::exp(-t)));
      ++refine_points;
    }
  });
  EXPECT_GT(refine_points, 0);
  EXPECT_LT(worst, 1e-3);
  for (double t : {0.25, 0.7})
    EXPECT_TRUE(std::find(model.major_times.begin(), model.major_times.end(), t) != model.major_times.end());
  EXPECT_TRUE(engine.is_output_time(0.25));
  EXPECT_FALSE(engine.is_output_time(0.5));
  EXPECT_TRUE(engine.output_due());  // every step is logged without output-times-only
}

// y = 1 / (1 - t) blows up at t = 1: the solver must stop with a clear error, not hang.
TEST(MinStep, BlowUpEndsWithAnErrorWithEitherMinimumStep) {
  for (double min_step : {0.0, 1e-4}) {
    OdeModel model({1.0}, [](double, const double* x, double* dx) { dx[0] = x[0] * x[0]; });
    EngineSettings s = settings_for(2.0);
    s.min_step = min_step;
    Engine engine(model.engine_model(), s);
    try {
      run(engine, model, 2.0);
      FAIL() << "no error for min_step " << min_step;
    } catch (const EngineError& e) {
      const std::string text = e.what();
      EXPECT_TRUE(text.find("minimum step size") != std::string::npos ||
                  text.find("not finite") != std::string::npos) << text;
      EXPECT_NEAR(engine.time(), 1.0, 1e-2);  // the integrated pole, shifted by the global error
    }
    EXPECT_LT(engine.counters().steps, 5000);
  }
}

struct MinStepLimitCase {
  const char* name;
  int max_consecutive;
  int max_total;
  const char* expected_text;
  std::int64_t violations_at_error;
};

void PrintTo(const MinStepLimitCase& c, std::ostream* os) { *os << c.name; }

class MinStepLimit : public ::testing::TestWithParam<MinStepLimitCase> {};

// y' = -1000 y with a minimum step of 0.01 can never meet the tolerance: every step is a
// minimum-step violation until a limit is exceeded.
TEST_P(MinStepLimit, ExceedingTheLimitIsAnError) {
  const MinStepLimitCase& c = GetParam();
  OdeModel model({1.0}, [](double, const double* x, double* dx) { dx[0] = -1000.0 * x[0]; });
  EngineSettings s = settings_for(1.0);
  s.min_step = 0.01;
  s.max_step = 0.01;
  s.max_consecutive_min_steps = c.max_consecutive;
  s.max_num_min_steps = c.max_total;
  Engine engine(model.engine_model(), s);
  try {
    run(engine, model, 1.0);
    FAIL() << "no error";
  } catch (const EngineError& e) {
    EXPECT_NE(std::string(e.what()).find(c.expected_text), std::string::npos) << e.what();
  }
  EXPECT_EQ(engine.counters().min_step_violations, c.violations_at_error);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, MinStepLimit,
    ::testing::Values(MinStepLimitCase{"consecutive", 1, -1, "2 consecutive steps", 2},
                      MinStepLimitCase{"total", 100, 3, "4 times", 4},
                      MinStepLimitCase{"none_allowed", 0, -1, "1 consecutive steps", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MinStep, NonFiniteDerivativeIsAnError) {
  OdeModel model({1.0}, [](double t, const double*, double* dx) { dx[0] = t > 0.5 ? NAN : 1.0; });
  Engine engine(model.engine_model(), settings_for(1.0));
  try {
    run(engine, model, 1.0);
    FAIL() << "no error";
  } catch (const EngineError& e) {
    EXPECT_NE(std::string(e.what()).find("not finite"), std::string::npos) << e.what();
  }
  EXPECT_LE(engine.time(), 0.5);
}

// With first-same-as-last each step costs 3 derivative calls; a reset request (from the model
// or from the runtime) makes the next step evaluate its first stage afresh: 4 calls. The
// results are the same, since the fresh value is taken at the same point.
TEST(SolverReset, RequestMakesTheNextStepEvaluateItsFirstStage) {
  enum class Mode { none, model_flag, runtime_call };
  std::vector<double> final_x;
  for (Mode mode : {Mode::none, Mode::model_flag, Mode::runtime_call}) {
    const KnownProblem p = known_problems()[1];
    OdeModel model(p.x0, p.rhs);
    Engine engine(model.engine_model(), settings_for(5.0));
    int flag_seen_cleared = 0;
    while (5.0 - engine.time() > 1e-15) {
      model.major_outputs(engine.time());
      if (mode == Mode::model_flag) model.reset_request = 1;
      if (mode == Mode::runtime_call) engine.reset();
      const auto before = engine.counters();
      engine.advance(5.0);
      const auto& after = engine.counters();
      const auto calls = after.derivative_calls - before.derivative_calls;
      const auto attempts = (after.steps - before.steps) + (after.rejected_steps - before.rejected_steps);
      const bool fresh = mode != Mode::none || before.steps == 0;
      EXPECT_EQ(calls, 3 * attempts + (fresh ? 1 : 0));
      if (model.reset_request == 0) ++flag_seen_cleared;
    }
    const auto& c = engine.counters();
    EXPECT_EQ(c.fresh_starts, mode == Mode::none ? 1 : c.steps);
    EXPECT_EQ(flag_seen_cleared, c.steps);
    EXPECT_EQ(model.derivatives_out_of_order, 0);
    if (final_x.empty()) final_x = model.x;
    EXPECT_EQ(model.x, final_x);
  }
}

TEST(SolverReset, EngineNeverCallsMajorOutputs) {
  const KnownProblem p = known_problems()[1];
  OdeModel model(p.x0, p.rhs);
  Engine engine(model.engine_model(), settings_for(3.0));
  run(engine, model, 3.0, 0.1);
  EXPECT_EQ(model.major_calls, engine.counters().steps + 1);
  EXPECT_GT(engine.counters().outputs_calls, 2 * engine.counters().steps);
}

struct BadSettingsCase {
  const char* name;
  std::function<void(EngineModel&, EngineSettings&)> spoil;
  const char* expected_text;
};

void PrintTo(const BadSettingsCase& c, std::ostream* os) { *os << c.name; }

class BadSettings : public ::testing::TestWithParam<BadSettingsCase> {};

TEST_P(BadSettings, AreRejectedWithAClearText) {
  OdeModel model({1.0, 2.0}, known_problems()[1].rhs, 1, [](double, const double* x, double* zc) { zc[0] = x[0]; });
  EngineModel m = model.engine_model();
  EngineSettings s = settings_for(1.0);
  GetParam().spoil(m, s);
  try {
    Engine engine(m, s);
    FAIL() << "accepted";
  } catch (const EngineError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().expected_text), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSettings,
    ::testing::Values(
        BadSettingsCase{"rel_tol", [](EngineModel&, EngineSettings& s) { s.rel_tol = 0.0; }, "relative tolerance"},
        BadSettingsCase{"abs_tol_count", [](EngineModel&, EngineSettings& s) { s.abs_tol = {1e-6, 1e-6, 1e-6}; },
                        "one per state"},
        BadSettingsCase{"abs_tol_value", [](EngineModel&, EngineSettings& s) { s.abs_tol = {-1.0}; },
                        "absolute tolerance"},
        BadSettingsCase{"stop_before_start", [](EngineModel&, EngineSettings& s) { s.stop_time = -1.0; },
                        "before the start time"},
        BadSettingsCase{"min_above_max",
                        [](EngineModel&, EngineSettings& s) {
                          s.max_step = 0.01;
                          s.min_step = 0.1;
                        },
                        "larger than the maximum step"},
        BadSettingsCase{"max_step_nan", [](EngineModel&, EngineSettings& s) { s.max_step = NAN; },
                        "maximum step size (nan) is not a number"},
        BadSettingsCase{"max_step_below_spacing", [](EngineModel&, EngineSettings& s) { s.max_step = 1e-300; },
                        "The maximum step size (1e-300) is below the spacing of doubles at time 1 "
                        "(2.2204460492503131e-16)"},
        BadSettingsCase{"auto_max_step_below_spacing",
                        [](EngineModel&, EngineSettings& s) {
                          s.start_time = 1e6;
                          s.stop_time = 1e6 + 1e-9;
                        },
                        "below the spacing of doubles at time 1000000.000000001"},
        BadSettingsCase{"initial_step_below_spacing",
                        [](EngineModel&, EngineSettings& s) {
                          s.start_time = 1e6;
                          s.stop_time = 1e6 + 1.0;
                          s.initial_step = 1e-12;
                        },
                        "The initial step size (1e-12) is below the spacing of doubles at the start time "
                        "1000000 (1.1641532182693481e-10)"},
        BadSettingsCase{"refine", [](EngineModel&, EngineSettings& s) { s.refine = 0; }, "refine"},
        BadSettingsCase{"max_zcs", [](EngineModel&, EngineSettings& s) { s.max_consecutive_zcs = 0; },
                        "consecutive zero crossings"},
        BadSettingsCase{"output_time", [](EngineModel&, EngineSettings& s) { s.output_times = {NAN}; },
                        "output time"},
        BadSettingsCase{"no_state_vector", [](EngineModel& m, EngineSettings&) { m.x = nullptr; },
                        "no state vector"},
        BadSettingsCase{"no_zc_function", [](EngineModel& m, EngineSettings&) { m.zero_crossings = nullptr; },
                        "no zero-crossing function"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BadAdvance, LimitNotAfterTheCurrentTimeIsAnError) {
  OdeModel model({1.0}, known_problems()[0].rhs);
  Engine engine(model.engine_model(), settings_for(1.0));
  EXPECT_THROW(engine.advance(0.0), EngineError);
  EXPECT_THROW(engine.advance(NAN), EngineError);
  EXPECT_EQ(engine.counters().derivative_calls, 0);
}

// So late that t + max step == t: an error, not a loop of zero-length steps.
TEST(BadAdvance, StepTooSmallForTheTimeIsAnError) {
  OdeModel model({1.0}, known_problems()[0].rhs);
  EngineSettings s = settings_for(INFINITY);
  s.start_time = 1e16;
  Engine engine(model.engine_model(), s);
  model.major_outputs(1e16);
  try {
    engine.advance(INFINITY);
    FAIL() << "no error";
  } catch (const EngineError& e) {
    EXPECT_NE(std::string(e.what()).find("too small to advance"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace rsim::test
