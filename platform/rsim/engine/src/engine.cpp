// Bogacki-Shampine 3(2) integration with zero-crossing location; see rsim/engine.h.
//
// Step-size control follows the published ode23 algorithm (Shampine and Reichelt):
//  - error of a step: h * max_i |(E . k)_i| / max(atol_i, rtol * max(|y_i|, |ynew_i|)), accepted
//    when at most 1;
//  - after a first rejection the step shrinks by max(0.5, 0.8 * err^(-1/3)), after further
//    rejections of the same step by 0.5;
//  - after an accepted step with no rejection it grows by 0.8 * err^(-1/3), at most 5 times;
//    after a step that needed rejections the next one starts from the size that worked;
//  - a step within 10% of the limit time is stretched to land on it (never beyond max step).
#include "rsim/engine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace rsim {
namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

// Bogacki-Shampine tableau: stage nodes and weights; E = b(3rd order) - b(2nd order).
constexpr double kA21 = 1.0 / 2.0;
constexpr double kA32 = 3.0 / 4.0;
constexpr double kC2 = 1.0 / 2.0;
constexpr double kC3 = 3.0 / 4.0;
constexpr double kB1 = 2.0 / 9.0;
constexpr double kB2 = 1.0 / 3.0;
constexpr double kB3 = 4.0 / 9.0;
constexpr double kE1 = -5.0 / 72.0;
constexpr double kE2 = 1.0 / 12.0;
constexpr double kE3 = 1.0 / 9.0;
constexpr double kE4 = -1.0 / 8.0;

constexpr int kMaxLocateIterations = 500;

[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

void fail(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  throw EngineError(text);
}

// Sign class of a zero-crossing signal: -1, 0 or +1.
int sign_class(double v) { return (v > 0.0) - (v < 0.0); }

// A signal has crossed when it was nonzero at the step's start and is now of the other sign
// or exactly zero. A signal that starts the step at exactly zero had its mode settled at the
// major step where it reached zero (or at the start of the run): leaving zero, to either
// side, is no new event. NaN on either side never counts.
bool crosses(double ref, double v) {
  if (std::isnan(ref) || std::isnan(v) || ref == 0.0) return false;
  return sign_class(ref) != sign_class(v);
}

}  // namespace

Engine::Engine(const EngineModel& model, const EngineSettings& settings)
    : model_(model), settings_(settings) {
  const EngineSettings& s = settings_;
  if (model_.num_states < 0) fail("The number of continuous states (%d) is negative.", model_.num_states);
  if (model_.num_zero_crossings < 0)
    fail("The number of zero-crossing signals (%d) is negative.", model_.num_zero_crossings);
  if (model_.num_states > 0 && model_.x == nullptr) fail("The model supplies no state vector.");
  if (model_.outputs == nullptr || model_.derivatives == nullptr)
    fail("The model supplies no outputs or derivatives function.");
  if (model_.num_zero_crossings > 0 && model_.zero_crossings == nullptr)
    fail("The model has %d zero-crossing signals but no zero-crossing function.",
         model_.num_zero_crossings);
  if (!std::isfinite(s.start_time)) fail("The start time (%g) is not finite.", s.start_time);
  if (std::isnan(s.stop_time) || s.stop_time < s.start_time)
    fail("The stop time (%g) is before the start time (%g).", s.stop_time, s.start_time);
  if (!(s.rel_tol > 0.0) || !std::isfinite(s.rel_tol))
    fail("The relative tolerance (%g) must be a positive number.", s.rel_tol);
  // Below 100 eps the error test cannot be met in double precision.
  settings_.rel_tol = std::max(s.rel_tol, 100.0 * kEps);

  const auto n = static_cast<std::size_t>(model_.num_states);
  if (s.abs_tol.empty()) {
    atol_.assign(n, 1e-6);
  } else if (s.abs_tol.size() == 1) {
    atol_.assign(n, s.abs_tol[0]);
  } else if (s.abs_tol.size() == n) {
    atol_ = s.abs_tol;
  } else {
    fail("The absolute tolerance has %zu values; it needs 1 or one per state (%zu).",
         s.abs_tol.size(), n);
  }
  for (double a : s.abs_tol)
    if (!(a > 0.0) || !std::isfinite(a)) fail("An absolute tolerance (%g) is not a positive number.", a);

  if (std::isnan(s.max_step)) fail("The maximum step size (%g) is not a number.", s.max_step);
  const double span = s.stop_time - s.start_time;
  const bool finite_span = std::isfinite(span) && span > 0.0;
  const double auto_max_step = finite_span ? span / 50.0 : 0.2;
  if (s.max_step > 0.0) {
    // Infinity means no limit: no step is longer than the span of a bounded run anyway.
    hmax_ = std::isinf(s.max_step) && finite_span ? span : s.max_step;
  } else {
    hmax_ = auto_max_step;
  }
  // Without any limit (infinite step and span) the minimum step and the first step take the
  // automatic maximum step as their scale.
  hscale_ = std::isfinite(hmax_) ? hmax_ : auto_max_step;
  // A step below the spacing of doubles at the largest time of a bounded run could leave the
  // time standing still there; one at least that large advances it at every step.
  if (std::isfinite(s.stop_time)) {
    const double t_big = std::max(std::fabs(s.start_time), std::fabs(s.stop_time));
    const double spacing = std::nextafter(t_big, INFINITY) - t_big;
    if (hmax_ < spacing)
      fail("The maximum step size (%g) is below the spacing of doubles at time %.17g (%.17g): the time "
           "could not reach the stop time.",
           hmax_, t_big, spacing);
  }
  if (!(s.min_step >= 0.0) || !std::isfinite(s.min_step))
    fail("The minimum step size (%g) must be zero or a positive number.", s.min_step);
  if (s.min_step > hmax_)
    fail("The minimum step size (%g) is larger than the maximum step size (%g).", s.min_step, hmax_);
  if (!(s.initial_step >= 0.0) || !std::isfinite(s.initial_step))
    fail("The initial step size (%g) must be zero or a positive number.", s.initial_step);
  if (s.initial_step > 0.0) {
    const double spacing = std::nextafter(std::fabs(s.start_time), INFINITY) - std::fabs(s.start_time);
    if (s.initial_step < spacing)
      fail("The initial step size (%g) is below the spacing of doubles at the start time %.17g (%.17g): "
           "the first step could not advance the time.",
           s.initial_step, s.start_time, spacing);
  }
  if (s.max_consecutive_min_steps < 0)
    fail("The maximum number of consecutive minimum steps (%d) is negative.", s.max_consecutive_min_steps);
  if (s.max_num_min_steps < -1)
    fail("The maximum number of minimum steps (%d) must be -1 (no limit) or more.", s.max_num_min_steps);
  if (!(s.zc_step_rel_tol >= 0.0) || !(s.zc_step_rel_tol < 1.0))
    fail("The consecutive zero-crossing relative tolerance (%g) must be in [0, 1).", s.zc_step_rel_tol);
  if (s.max_consecutive_zcs < 1)
    fail("The maximum number of consecutive zero crossings (%d) must be at least 1.", s.max_consecutive_zcs);
  if (s.refine < 1) fail("The refine factor (%d) must be at least 1.", s.refine);
  for (double t : s.output_times)
    if (!std::isfinite(t)) fail("An output time (%g) is not finite.", t);
  output_times_ = s.output_times;
  std::sort(output_times_.begin(), output_times_.end());
  output_times_.erase(std::unique(output_times_.begin(), output_times_.end()), output_times_.end());

  t_ = t_prev_ = interp_ta_ = interp_tb_ = s.start_time;
  for (auto* v : {&y0_, &y1_, &f0_, &f1_, &k1_, &k2_, &k3_, &k4_, &ystage_}) v->assign(n, 0.0);
  const auto nz = static_cast<std::size_t>(model_.num_zero_crossings);
  for (auto* v : {&zc_ref_, &zc_end_, &zc_lo_, &zc_hi_, &zc_try_}) v->assign(nz, 0.0);
  crossed_.assign(nz, 0);
  strict_.assign(nz, 0);
  if (n > 0) std::copy(model_.x, model_.x + n, y0_.begin());
  y1_ = y0_;
}

bool Engine::crossed(int signal) const {
  return signal >= 0 && signal < model_.num_zero_crossings && crossed_[static_cast<std::size_t>(signal)] != 0;
}

double Engine::min_step_at(double t) const {
  return std::max({settings_.min_step, 16.0 * kEps * std::fabs(t), 16.0 * kEps * hscale_});
}

bool Engine::is_output_time(double t) const {
  return std::binary_search(output_times_.begin(), output_times_.end(), t);
}

void Engine::eval_derivatives(double t, double* dx) {
  ++counters_.derivative_calls;
  model_.derivatives(model_.context, t, dx);
}

void Engine::eval_stage(double t, const double* y, double* dx) {
  std::copy(y, y + model_.num_states, model_.x);
  ++counters_.outputs_calls;
  model_.outputs(model_.context, t, false);
  eval_derivatives(t, dx);
}

void Engine::eval_zero_crossings(double t, double* zc) {
  ++counters_.zero_crossing_calls;
  model_.zero_crossings(model_.context, t, zc);
}

void Engine::interpolate(double t, double* x_out) const {
  const std::size_t n = y0_.size();
  if (t <= interp_ta_ || interp_tb_ <= interp_ta_) {
    std::copy(y0_.begin(), y0_.end(), x_out);
    return;
  }
  if (t >= interp_tb_) {
    std::copy(y1_.begin(), y1_.end(), x_out);
    return;
  }
  // Cubic Hermite through (ta, y0, f0) and (tb, y1, f1): the continuous extension of the
  // Bogacki-Shampine step, third-order accurate.
  const double h = interp_tb_ - interp_ta_;
  const double s = (t - interp_ta_) / h;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = y1_[i] - y0_[i];
    const double c2 = 3.0 * d - h * (2.0 * f0_[i] + f1_[i]);
    const double c3 = h * (f0_[i] + f1_[i]) - 2.0 * d;
    x_out[i] = y0_[i] + s * (h * f0_[i] + s * (c2 + s * c3));
  }
}

std::vector<double> Engine::refine_times() const {
  std::vector<double> times;
  if (settings_.output_times_only || settings_.refine <= 1 || !(t_ > t_prev_)) return times;
  for (int k = 1; k < settings_.refine; ++k)
    times.push_back(t_prev_ + (t_ - t_prev_) * (static_cast<double>(k) / settings_.refine));
  return times;
}

double Engine::initial_step(double t) {
  const EngineSettings& s = settings_;
  double h;
  if (s.initial_step > 0.0) {
    h = s.initial_step;
  } else {
    // Step whose first-order term alone would use 0.8^3 of the tolerance of the 3rd-order
    // error estimate: h * |f0| / max(|y|, atol / rtol) <= 0.8 * rtol^(1/3).
    const double span = s.stop_time - s.start_time;
    h = (std::isfinite(span) && span > 0.0) ? std::min(hmax_, span) : hscale_;
    double rh = 0.0;
    for (std::size_t i = 0; i < y0_.size(); ++i) {
      const double w = std::max(std::fabs(y0_[i]), atol_[i] / s.rel_tol);
      rh = std::max(rh, std::fabs(k1_[i]) / w);
    }
    rh /= 0.8 * std::cbrt(s.rel_tol);
    if (h * rh > 1.0) h = 1.0 / rh;
  }
  return std::min(hmax_, std::max(h, min_step_at(t)));
}

double Engine::advance(double t_limit) {
  const EngineSettings& s = settings_;
  const double t = t_;
  if (!(t_limit > t) || !(s.stop_time > t))
    fail("The solver was asked to advance from time %.17g to time %.17g, which is not later "
         "(stop time %.17g).", t, t_limit, s.stop_time);
  double t_lim = std::min(t_limit, s.stop_time);
  const auto next_out = std::upper_bound(output_times_.begin(), output_times_.end(), t);
  if (next_out != output_times_.end()) t_lim = std::min(t_lim, *next_out);

  const int n = model_.num_states;
  const auto nz = static_cast<std::size_t>(model_.num_zero_crossings);
  if (model_.reset_request != nullptr && *model_.reset_request != 0) {
    *model_.reset_request = 0;
    fresh_ = true;
  }
  std::copy(model_.x, model_.x + n, y0_.begin());
  if (fresh_) {
    // The runtime's major outputs at t are in force: only the derivatives are needed.
    eval_derivatives(t, k1_.data());
    ++counters_.fresh_starts;
    fresh_ = false;
  }
  if (nz > 0) eval_zero_crossings(t, zc_ref_.data());
  if (h_ <= 0.0) h_ = initial_step(t);

  const double hmin = min_step_at(t);
  const double rtol = s.rel_tol;
  bool no_failed = true;
  bool clipped = false;
  double h = 0.0, h_unclipped = 0.0, t_new = t, err = 0.0;
  for (;;) {
    h = std::min(std::max(h_, hmin), hmax_);
    h_unclipped = h;
    const double dist = t_lim - t;
    clipped = h >= dist || (1.1 * h >= dist && dist <= hmax_);
    if (clipped) {
      t_new = t_lim;
      h = dist;
    } else {
      t_new = t + h;
      h = t_new - t;
    }
    if (!(h > 0.0))
      fail("At time %.17g the step size %.3g is too small to advance the time in double precision.",
           t, h_unclipped);

    for (int i = 0; i < n; ++i) ystage_[i] = y0_[i] + h * (kA21 * k1_[i]);
    eval_stage(t + kC2 * h, ystage_.data(), k2_.data());
    for (int i = 0; i < n; ++i) ystage_[i] = y0_[i] + h * (kA32 * k2_[i]);
    eval_stage(t + kC3 * h, ystage_.data(), k3_.data());
    for (int i = 0; i < n; ++i) y1_[i] = y0_[i] + h * (kB1 * k1_[i] + kB2 * k2_[i] + kB3 * k3_[i]);
    eval_stage(t_new, y1_.data(), k4_.data());

    err = 0.0;
    bool finite = true;
    for (int i = 0; i < n; ++i) {
      const double e = kE1 * k1_[i] + kE2 * k2_[i] + kE3 * k3_[i] + kE4 * k4_[i];
      const double w = std::max(atol_[i], rtol * std::max(std::fabs(y0_[i]), std::fabs(y1_[i])));
      const double ei = std::fabs(h * e) / w;
      if (!std::isfinite(ei) || !std::isfinite(y1_[i])) finite = false;
      err = std::max(err, ei);
    }
    if (!finite) err = std::numeric_limits<double>::infinity();

    if (err <= 1.0) {
      consecutive_min_steps_ = 0;
      break;
    }
    // h itself may differ from the proposal by rounding (t + h - t): test the proposal too.
    if (h_unclipped <= hmin || h <= hmin) {
      // The tolerances cannot be met at the smallest step allowed: take it anyway, within limits.
      if (!finite)
        fail("At time %.17g the state or its derivative is not finite (NaN or Inf); the solver "
             "cannot continue.", t);
      check_min_step_limits(t, h);
      break;
    }
    ++counters_.rejected_steps;
    if (no_failed) {
      no_failed = false;
      h_ = std::max(hmin, h * std::max(0.5, 0.8 / std::cbrt(err)));
    } else {
      h_ = std::max(hmin, 0.5 * h);
    }
  }

  // Next step size.
  double h_next = h;
  if (no_failed) {
    const double temp = 1.25 * std::cbrt(err);
    h_next = temp > 0.2 ? h / temp : 5.0 * h;
  }
  if (clipped) h_next = std::max(h_next, h_unclipped);  // a step cut short by the limit time
  h_ = std::min(h_next, hmax_);

  interp_ta_ = t;
  interp_tb_ = t_new;
  f0_ = k1_;
  f1_ = k4_;
  double t_end = t_new;
  const bool was_zc = last_zc_;
  last_zc_ = false;
  std::fill(crossed_.begin(), crossed_.end(), 0);
  if (nz > 0) {
    // The last stage's minor outputs are at (t_new, y1): the signals there are current.
    eval_zero_crossings(t_new, zc_end_.data());
    bool any = false, all_on_zero = true;
    for (std::size_t i = 0; i < nz; ++i) {
      if (crosses(zc_ref_[i], zc_end_[i])) {
        crossed_[i] = 1;
        any = true;
        if (zc_end_[i] != 0.0) all_on_zero = false;
      }
    }
    if (any) {
      // A crossing that lands exactly on the step's end needs no location.
      double tol = 0.0;
      if (!all_on_zero) t_end = locate_crossing(t, t_new, tol);
      last_zc_ = true;
      ++counters_.zero_crossings;
      if (was_zc && t_end - t <= 2.0 * tol) {
        ++consecutive_zcs_;
      } else {
        consecutive_zcs_ = 1;
      }
      if (consecutive_zcs_ > s.max_consecutive_zcs)
        fail("At time %.17g the simulation hit %d consecutive zero crossings (more than the "
             "maximum of %d), each within %.3g s of the last: the zero-crossing signals chatter, "
             "which would stall the simulation.",
             t_end, consecutive_zcs_, s.max_consecutive_zcs, 2.0 * tol);
    } else {
      consecutive_zcs_ = 0;
    }
  }

  if (t_end < t_new) {
    interpolate(t_end, model_.x);
    fresh_ = true;  // the last stage's derivative belongs to another point
  } else {
    std::copy(y1_.begin(), y1_.end(), model_.x);
    k1_.swap(k4_);  // first same as last
  }
  t_prev_ = t;
  t_ = t_end;
  ++counters_.steps;
  return t_;
}

double Engine::locate_crossing(double ta, double tb, double& tol) {
  const auto nz = zc_ref_.size();
  const double scale = std::max(std::fabs(ta), std::fabs(tb));
  tol = std::max({settings_.zc_step_rel_tol * scale, 4.0 * kEps * scale, DBL_MIN});
  double t_lo = ta, t_hi = tb;
  zc_lo_ = zc_ref_;
  zc_hi_ = zc_end_;
  // A signal that ends the full step strictly on the other side has crossed only where it is
  // strictly on the other side, so the step never ends on an exact zero of it: the next major
  // step sets its mode on the far side. Signals that end on zero, or did not cross by the
  // step's end, count reaching zero as well; a signal that started on zero never counts.
  for (std::size_t i = 0; i < nz; ++i)
    strict_[i] = sign_class(zc_ref_[i]) != 0 && sign_class(zc_end_[i]) == -sign_class(zc_ref_[i]);
  const auto hit = [this](std::size_t i, double v) {
    return strict_[i] ? !std::isnan(v) && sign_class(v) == -sign_class(zc_ref_[i]) : crosses(zc_ref_[i], v);
  };
  int last_side = 0, same_side = 0;
  for (int iter = 0; t_hi - t_lo > tol && iter < kMaxLocateIterations; ++iter) {
    // Earliest linear estimate among the signals that crossed in [t_lo, t_hi].
    double est = t_hi;
    for (std::size_t i = 0; i < nz; ++i) {
      if (!hit(i, zc_hi_[i])) continue;
      const double lo = zc_lo_[i], hi = zc_hi_[i];
      double e;
      if (hi == 0.0) {
        e = t_hi;
      } else if (lo == 0.0) {
        e = t_lo;
      } else {
        e = t_lo + (t_hi - t_lo) * (lo / (lo - hi));
      }
      est = std::min(est, e);
    }
    // Regula falsi keeps one end when the signal is curved: bisect after two moves of one end.
    if (same_side >= 2) est = t_lo + 0.5 * (t_hi - t_lo);
    est = std::min(std::max(est, t_lo + 0.5 * tol), t_hi - 0.5 * tol);

    interpolate(est, ystage_.data());
    std::copy(ystage_.begin(), ystage_.end(), model_.x);
    ++counters_.outputs_calls;
    model_.outputs(model_.context, est, false);
    eval_zero_crossings(est, zc_try_.data());
    bool any = false;
    for (std::size_t i = 0; i < nz && !any; ++i) any = hit(i, zc_try_[i]);
    const int side = any ? 1 : -1;
    same_side = side == last_side ? same_side + 1 : 1;
    last_side = side;
    if (any) {
      t_hi = est;
      zc_hi_.swap(zc_try_);
    } else {
      t_lo = est;
      zc_lo_.swap(zc_try_);
    }
  }
  for (std::size_t i = 0; i < nz; ++i) crossed_[i] = hit(i, zc_hi_[i]) ? 1 : 0;
  return t_hi;
}

void Engine::check_min_step_limits(double t, double h) {
  const EngineSettings& s = settings_;
  ++counters_.min_step_violations;
  ++consecutive_min_steps_;
  if (consecutive_min_steps_ > s.max_consecutive_min_steps)
    fail("At time %.17g the solver cannot meet the error tolerances (relative %g) without a step "
         "smaller than the minimum step size %.3g, for %d consecutive steps (more than the allowed "
         "%d). Try a smaller minimum step size or looser tolerances.",
         t, s.rel_tol, h, consecutive_min_steps_, s.max_consecutive_min_steps);
  if (s.max_num_min_steps >= 0 && counters_.min_step_violations > s.max_num_min_steps)
    fail("At time %.17g the solver cannot meet the error tolerances (relative %g) without a step "
         "smaller than the minimum step size %.3g; that happened %lld times (more than the allowed "
         "%d). Try a smaller minimum step size or looser tolerances.",
         t, s.rel_tol, h, static_cast<long long>(counters_.min_step_violations), s.max_num_min_steps);
}

}  // namespace rsim
