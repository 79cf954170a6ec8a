// Variable-step solver engine of the rsim runtime: Bogacki-Shampine 3(2) ("ode23") with
// zero-crossing location and Simulink-like major/minor step semantics.
//
// The engine knows no model. The model side hands it the number of continuous states, the
// model's own state vector (integrated in place), the number of zero-crossing signals and
// three callbacks. The runtime drives it one major step at a time:
//
//   Engine engine(model, settings);           // t = settings.start_time
//   while (stop_time - t > |t| * 2^-52) {
//     // major step at t = engine.time(), state in model.x:
//     //   outputs(t, major = true), logging (refined points first, see refine_times()),
//     //   update; if the update changed states or anything the derivatives depend on
//     //   in a way the model does not signal itself, call engine.reset().
//     engine.advance(t_limit);                // t_limit: next forced major time
//   }                                         // (next discrete sample hit, stop time)
//   // final major step at the stop time (outputs, logging, update), no advance.
//
// advance() takes exactly ONE accepted integration step from t toward
// min(t + h, t_limit, next output time, stop time). It never passes that limit and lands on
// it exactly (the new time is the limit itself, not t + h) when it reaches it. Inside the
// step the engine evaluates the model only in minor steps. A step that needs fresh first-stage
// derivatives (the first step, after reset() or a reset request, after a crossing-shortened
// step) starts with derivatives(t) alone, relying on the runtime's major outputs at t; every
// other step reuses the previous step's last stage. For every further stage it writes the
// stage state into model.x, calls outputs(t, false) and then derivatives(t, dx). At the
// start of a step it calls zero_crossings(t) once (relying on the runtime's major outputs at
// t) to read the signals on the major-step side; after an accepted step it evaluates them at
// the step end. A signal crosses when it was nonzero at the step's start and is of the other
// sign or exactly zero at its end; NaN never counts. A signal that starts a step at exactly
// zero does not cross in that step, whatever its end value: its mode was settled at the major
// step where it reached zero (or at the start), so leaving zero is no new event, and a
// signal that reaches zero, stays there and leaves to the other side makes one event, where
// it reached zero. Every signal counts both directions. If any signal crossed, the engine
// locates the first crossing among all signals on the step's cubic Hermite interpolant
// (evaluating outputs(minor) and zero_crossings there) and shortens the step to end just
// after it: where the signal is strictly on the far side (or, for a signal that only reaches
// zero, on zero). The state there is the interpolant's value and the next step starts from
// fresh derivatives. A crossing onto zero exactly at the step's end ends the step there with
// no location. Two crossings in one step: the step ends at the first; the second is found by
// the next step. A signal that crosses twice within one step is not seen (as in any step-end
// test).
//
// Errors (bad settings, minimum-step and consecutive-zero-crossing limits, non-finite
// states or derivatives, an advance() with t_limit not after t) are thrown as EngineError
// with a complete message text. After an error the engine must not be advanced again.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace rsim {

// What the model side supplies. Capture-less lambdas convert to these function pointers.
struct EngineModel {
  int num_states = 0;           // number of continuous states (may be 0)
  double* x = nullptr;          // the model's state vector, num_states entries, integrated in place
  int num_zero_crossings = 0;   // number of zero-crossing signals (may be 0)
  void* context = nullptr;      // passed back to every callback

  // Model outputs at time t for the state now in x. The engine passes major = false only:
  // in minor steps the model holds its modes (the runtime calls the major outputs itself).
  void (*outputs)(void* context, double t, bool major) = nullptr;
  // State derivatives into dx (num_states entries), after outputs at the same t and state.
  void (*derivatives)(void* context, double t, double* dx) = nullptr;
  // Zero-crossing signals into zc (num_zero_crossings entries), after outputs at the same point.
  // May be null when num_zero_crossings is 0.
  void (*zero_crossings)(void* context, double t, double* zc) = nullptr;

  // Solver-reset request raised by the model (optional). The engine reads it at the start of
  // every advance(); when nonzero it clears it and the step starts from fresh derivatives
  // (derivatives(t) at the major-step point) instead of the last stage of the previous step.
  int* reset_request = nullptr;
};

struct EngineSettings {
  double start_time = 0.0;
  double stop_time = 10.0;      // may be +infinity
  double rel_tol = 1e-3;
  // Absolute tolerance: empty = 1e-6 for every state, one value = that value for every
  // state, otherwise one value per state.
  std::vector<double> abs_tol;
  // 0 = chosen by the engine from the initial derivatives; a value below the spacing of
  // doubles at the start time is refused (it could not advance the time).
  double initial_step = 0.0;
  // <= 0 means 'auto': (stop_time - start_time) / 50, or 0.2 when the stop time is infinite
  // or equal to the start time. +infinity means no limit (the span, when the stop time is
  // finite). With a finite stop time, a maximum step below the spacing of doubles at the
  // largest time of the run is refused: the time could not reach the stop time.
  double max_step = 0.0;
  // The minimum step near t is max(min_step, 16 * eps * max(|t|, max step)), eps = 2^-52
  // (the automatic maximum step in place of an unlimited one): 0 leaves only that eps-based
  // default.
  double min_step = 0.0;
  // A step that cannot meet the tolerances at the minimum step size is taken anyway
  // ("minimum-step violation"); more than this many in a row is an error.
  int max_consecutive_min_steps = 1;
  int max_num_min_steps = -1;   // total violations allowed; -1 = no limit
  // A crossing inside a step is located to tol = max(zc_step_rel_tol, 4 eps) * max(|ta|, |tb|)
  // ([ta, tb] the integration step): the step ends at most tol after it. A step that starts
  // at a crossing and ends at the next within 2 tol makes that crossing consecutive; more
  // than max_consecutive_zcs consecutive crossings (chattering) is an error.
  double zc_step_rel_tol = 2.8421709430404007e-13;
  int max_consecutive_zcs = 1000;
  int refine = 1;               // >= 1; refine - 1 extra interpolated output points per step
  std::vector<double> output_times;  // major steps are forced at these times
  bool output_times_only = false;    // log only at output times (refine is then ignored)
};

struct EngineCounters {
  std::int64_t steps = 0;               // accepted steps (calls of advance that returned)
  std::int64_t rejected_steps = 0;      // attempts rejected by the error test
  std::int64_t outputs_calls = 0;       // minor-step outputs calls made by the engine
  std::int64_t derivative_calls = 0;
  std::int64_t zero_crossing_calls = 0;
  std::int64_t zero_crossings = 0;      // steps ended by a located (or landed-on) crossing
  std::int64_t fresh_starts = 0;        // steps whose first stage was evaluated afresh
  std::int64_t min_step_violations = 0;
};

class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Engine {
 public:
  // Validates the model and settings (throws EngineError with the reason). Does not call the
  // model. The first advance() always starts from fresh derivatives.
  Engine(const EngineModel& model, const EngineSettings& settings);

  double time() const { return t_; }

  // One accepted step toward t_limit (see the file comment). Returns the new time().
  double advance(double t_limit);

  // Forces fresh derivatives at the start of the next step (state or model changed by the
  // runtime's major step). The model's reset_request flag has the same effect.
  void reset() { fresh_ = true; }

  // --- about the last accepted step ---
  double last_step_start() const { return t_prev_; }
  bool last_step_zero_crossing() const { return last_zc_; }   // ended at a crossing
  bool crossed(int signal) const;                             // that signal crossed in it
  // State on the last step's interpolant at t in [last_step_start(), time()] into x_out.
  void interpolate(double t, double* x_out) const;
  // Times strictly inside the last step at which the refine factor asks for extra output
  // points (refine - 1 of them, evenly spaced; none with output_times_only). Log them, with
  // interpolate(), before the major step at time().
  std::vector<double> refine_times() const;

  // --- output times ---
  bool is_output_time(double t) const;          // t is one of the listed output times
  bool output_due() const { return !settings_.output_times_only || is_output_time(t_); }

  // --- settings in force and counters ---
  double max_step() const { return hmax_; }
  double min_step_at(double t) const;           // minimum step size near time t
  double next_step_size() const { return h_; }  // proposal for the next step (0 = not yet chosen)
  const EngineSettings& settings() const { return settings_; }
  const EngineCounters& counters() const { return counters_; }

 private:
  void eval_derivatives(double t, double* dx);
  void eval_stage(double t, const double* y, double* dx);
  void eval_zero_crossings(double t, double* zc);
  double initial_step(double t);
  double locate_crossing(double ta, double tb, double& tol);
  void check_min_step_limits(double t, double h);

  EngineModel model_;
  EngineSettings settings_;
  EngineCounters counters_;
  std::vector<double> atol_;
  double hmax_ = 0.0;
  double hscale_ = 0.0;      // finite step scale: hmax_, or the automatic maximum step
  double t_ = 0.0;
  double t_prev_ = 0.0;
  double h_ = 0.0;           // step-size proposal for the next step
  bool fresh_ = true;        // next step needs fresh first-stage derivatives
  bool last_zc_ = false;
  int consecutive_zcs_ = 0;
  int consecutive_min_steps_ = 0;
  std::vector<double> output_times_;  // sorted

  // Last step's interpolation data: y0, y1 with slopes f0, f1 over [ta, tb] (the full
  // integration step; a crossing-shortened step ends inside it).
  double interp_ta_ = 0.0, interp_tb_ = 0.0;
  std::vector<double> y0_, y1_, f0_, f1_;
  std::vector<double> k1_, k2_, k3_, k4_, ystage_;
  std::vector<double> zc_ref_, zc_end_, zc_lo_, zc_hi_, zc_try_;
  std::vector<unsigned char> crossed_, strict_;
};

}  // namespace rsim
