// The rsim* engine functions: timing of the sample times, and the adaptation of the
// model's simulation record to the variable-step solver engine.
#include <signal.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "rsim/engine.h"
#include "rsim/rsim.h"
#include "runtime_internal.h"

namespace {

struct AdapterState {
  std::unique_ptr<rsim::Engine> engine;
  double solverStopTime = 0.0;
  std::vector<int64_t> hitCount;  // hits so far of each discrete sample time
  double timeLimit = -1.0;
  std::chrono::steady_clock::time_point started;
};

AdapterState g_state;
RsimRunStats g_stats;
volatile std::sig_atomic_t g_stopRequested = 0;

// The signals that stop a run from outside, and what they did before the run.
using SignalHandler = void (*)(int);
struct HandledSignal {
  int signal;
  SignalHandler before;
};
HandledSignal g_handled[] = {{SIGINT, SIG_DFL}, {SIGTERM, SIG_DFL}, {SIGHUP, SIG_DFL}};

extern "C" void on_stop_signal(int) { g_stopRequested = 1; }

// Minor-step callbacks of the engine: the engine's state is the model's own vector.
void engine_outputs(void* context, double t, bool major) {
  auto* S = static_cast<SimRecord*>(context);
  S->mdlInfo->majorTimeStep = major;
  S->mdlInfo->taskTimes[0] = t;
  S->outputs(0);
}

void engine_derivatives(void* context, double, double* dx) {
  auto* S = static_cast<SimRecord*>(context);
  S->mdlInfo->derivatives = dx;
  S->derivatives();
}

void engine_zero_crossings(void* context, double, double* zc) {
  auto* S = static_cast<SimRecord*>(context);
  S->solverInfo->zcSignalVector = zc;
  S->zeroCrossings();
}

// Tolerance within which a major step counts as the hit of a discrete sample time.
double hit_tolerance(double t) { return 8.0 * 0x1p-52 * std::fmax(1.0, std::fabs(t)); }

double next_hit_time(const SimModelInfo* mi, int k) {
  return mi->sampleOffsets[k] + static_cast<double>(g_state.hitCount[k]) * mi->samplePeriods[k];
}

void copy_counters() {
  if (!g_state.engine) return;
  const rsim::EngineCounters& c = g_state.engine->counters();
  g_stats.minorOutputsCalls = c.outputs_calls;
  g_stats.derivativeCalls = c.derivative_calls;
  g_stats.zeroCrossingCalls = c.zero_crossing_calls;
  g_stats.solverResets = c.fresh_starts;
}

// Logs the refine points of the last step: continuous states from the step's interpolant,
// the other logged values as they stand.
void log_refined_points(SimRecord* S) {
  SimModelInfo* mi = S->mdlInfo;
  const std::vector<double> times = g_state.engine->refine_times();
  if (times.empty()) return;
  const int n = mi->numContStates;
  std::vector<double> saved(mi->contStates, mi->contStates + n);
  const double tSaved = mi->taskTimes[0];
  for (double tr : times) {
    g_state.engine->interpolate(tr, mi->contStates);
    mi->taskTimes[0] = tr;
    S->loggingInfo->logFcn(S);
  }
  std::copy(saved.begin(), saved.end(), mi->contStates);
  mi->taskTimes[0] = tSaved;
}

}  // namespace

const RsimRunStats& rsimRunStats() { return g_stats; }
RsimRunStats& rsimRunStatsMutable() { return g_stats; }

bool rsimStopRequested() { return g_stopRequested != 0; }
void rsimRequestStop() { g_stopRequested = 1; }

namespace rsim {
double solver_stop_time() { return g_state.solverStopTime; }
}  // namespace rsim

void rsimInitializeEngine(SimRecord* S) {
  SimModelInfo* mi = S->mdlInfo;
  SimSolverInfo* si = S->solverInfo;
  g_state = AdapterState{};
  g_stopRequested = 0;

  if (!(mi->stopTime >= mi->startTime)) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "the stop time (%.17g) is before the start time (%.17g)", mi->stopTime,
                  mi->startTime);
    rsim::set_error(S, buf);
    return;
  }
  for (int k = 0; k < mi->numSampleTimes; ++k) {
    if (!(mi->samplePeriods[k] >= 0.0) || !std::isfinite(mi->samplePeriods[k])) {
      rsim::set_error(S, "sample time " + std::to_string(k) + " has an invalid period");
      return;
    }
  }

  // Time and sample times at the start.
  g_state.hitCount.assign(static_cast<size_t>(mi->numSampleTimes), 0);
  for (int k = 0; k < mi->numSampleTimes; ++k) {
    mi->taskTimes[k] = mi->startTime;
    if (mi->samplePeriods[k] > 0.0) {
      // first hit at or after the start time
      double n = std::ceil((mi->startTime - mi->sampleOffsets[k]) / mi->samplePeriods[k]);
      if (!(n > 0)) n = 0;
      g_state.hitCount[k] = static_cast<int64_t>(n);
      if (n > 0 && mi->sampleOffsets[k] + (n - 1) * mi->samplePeriods[k] >=
                       mi->startTime - hit_tolerance(mi->startTime))
        --g_state.hitCount[k];
      mi->nextSampleHitTimes[k] = next_hit_time(mi, k);
    }
  }
  mi->tLastMajorOutput = mi->startTime;

  rsim::EngineModel model;
  model.num_states = mi->numContStates;
  model.x = mi->contStates;
  model.num_zero_crossings = si->numZcSignals;
  model.context = S;
  model.outputs = engine_outputs;
  model.derivatives = engine_derivatives;
  model.zero_crossings = si->numZcSignals > 0 ? engine_zero_crossings : nullptr;
  model.reset_request = &mi->solverNeedsReset;

  rsim::EngineSettings settings;
  settings.start_time = mi->startTime;
  settings.stop_time = mi->stopTime;
  settings.rel_tol = mi->relTol;
  settings.abs_tol.assign(mi->absTol, mi->absTol + mi->numContStates);
  settings.initial_step = mi->stepSize;
  settings.max_step = mi->maxStep;
  settings.min_step = mi->minStep;
  settings.max_consecutive_min_steps = si->maxConsecutiveMinStep;
  settings.max_num_min_steps = mi->maxNumMinSteps;
  settings.zc_step_rel_tol = si->consecutiveZcsStepRelTol;
  settings.max_consecutive_zcs = si->maxConsecutiveZcs;
  settings.refine = mi->refineFactor;
  settings.output_times.assign(mi->outputTimes, mi->outputTimes + mi->numOutputTimes);
  settings.output_times_only = mi->outputTimesOnly != 0;
  try {
    g_state.engine = std::make_unique<rsim::Engine>(model, settings);
  } catch (const std::exception& e) {
    rsim::set_error(S, e.what());
  }
}

void rsimCreateSolverData(SimRecord* S, const char* /*jacobianPatternFile*/) {
  // ode23 needs no Jacobian pattern; the engine made in rsimInitializeEngine holds its data.
  if (!g_state.engine) rsim::set_error(S, "the solver engine was not initialised");
}

void rsimInstallAllHandlers(SimRecord* /*S*/, void (*/*stopLogging*/)(SimRecord*), double timeLimit) {
  g_state.timeLimit = timeLimit;
  g_state.started = std::chrono::steady_clock::now();
  for (HandledSignal& h : g_handled) {
    // A closed terminal stops the run as SIGTERM does, unless the run was started to outlive
    // its terminal (nohup): then SIGHUP stays ignored.
    struct sigaction now {};
    if (h.signal == SIGHUP && ::sigaction(SIGHUP, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) {
      h.before = SIG_IGN;
      continue;
    }
    h.before = std::signal(h.signal, on_stop_signal);
  }
}

void rsimUninstallNonfatalHandlers() {
  for (const HandledSignal& h : g_handled) std::signal(h.signal, h.before == SIG_ERR ? SIG_DFL : h.before);
}

void rsimUpdateDiscreteTaskTimesAndSampleHits(SimRecord* S) {
  SimModelInfo* mi = S->mdlInfo;
  const double t = mi->taskTimes[0];
  for (int k = 0; k < mi->numSampleTimes; ++k) {
    const int32_t task = mi->sampleTimeTaskIds[k];
    if (mi->samplePeriods[k] == 0.0) {  // continuous, also when fixed in minor steps
      mi->sampleHits[task] = 1;
      mi->taskTimes[task] = t;
      continue;
    }
    const double next = next_hit_time(mi, k);
    if (t >= next - hit_tolerance(next)) {
      mi->sampleHits[task] = 1;
      mi->taskTimes[task] = next;
      // one hit per major step; later hits already passed are skipped
      do {
        ++g_state.hitCount[k];
      } while (next_hit_time(mi, k) <= t + hit_tolerance(t));
    } else {
      mi->sampleHits[task] = 0;
    }
    mi->nextSampleHitTimes[k] = next_hit_time(mi, k);
  }
}

void rsimUpdateTimingEngineAndSolverStopTime(SimRecord* S) {
  SimModelInfo* mi = S->mdlInfo;
  double limit = mi->stopTime;
  for (int k = 0; k < mi->numSampleTimes; ++k)
    if (mi->samplePeriods[k] > 0.0) limit = std::fmin(limit, mi->nextSampleHitTimes[k]);
  g_state.solverStopTime = limit;
}

void rsimAdvanceSolver(SimRecord* S) {
  SimModelInfo* mi = S->mdlInfo;
  if (!g_state.engine) {
    rsim::set_error(S, "the solver engine was not initialised");
    return;
  }
  // The time limit is checked before the solver moves, so that the state stays the one of the
  // major step just serviced and logged.
  if (g_state.timeLimit > 0.0) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - g_state.started).count();
    if (elapsed > g_state.timeLimit) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "the run exceeded its time limit of %g s (at t = %.17g)", g_state.timeLimit,
                    mi->taskTimes[0]);
      rsim::set_error(S, buf);
      return;
    }
  }
  try {
    const double t = g_state.engine->advance(g_state.solverStopTime);
    mi->majorTimeStep = true;
    mi->taskTimes[0] = t;
    copy_counters();
    if (g_state.engine->output_due() && mi->outputTimesOnly == 0) log_refined_points(S);
  } catch (const std::bad_alloc&) {
    mi->majorTimeStep = true;
    copy_counters();
    rsim::set_out_of_memory(S);
  } catch (const std::exception& e) {
    mi->majorTimeStep = true;
    copy_counters();
    rsim::set_error(S, e.what());
  }
}

void rsimTerminateEngine(SimRecord* /*S*/, int /*status*/) {
  copy_counters();
  g_state.engine.reset();
}
