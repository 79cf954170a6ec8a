// A model for the engine tests: right-hand side, zero-crossing signals and major-step hook as
// lambdas, plus a runtime loop that drives the engine as the rsim runtime does.
#pragma once

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "rsim/engine.h"

namespace rsim::test {

struct OdeModel {
  using Rhs = std::function<void(double t, const double* x, double* dx)>;
  using Signals = std::function<void(double t, const double* x, double* zc)>;
  using Major = std::function<void(double t, const double* x)>;

  OdeModel(std::vector<double> x0, Rhs rhs, int nz = 0, Signals signals = {})
      : x(std::move(x0)), f(std::move(rhs)), g(std::move(signals)), num_zc(nz) {}

  std::vector<double> x;
  Rhs f;
  Signals g;
  int num_zc;
  Major on_major;        // called at the runtime's major outputs (mode choices, resets)
  int reset_request = 0;

  // Observations.
  double last_outputs_t = std::nan("");
  int derivatives_out_of_order = 0;  // derivatives at a time other than the last outputs
  int major_calls = 0;
  std::vector<double> major_times;

  EngineModel engine_model() {
    EngineModel m;
    m.num_states = static_cast<int>(x.size());
    m.x = x.data();
    m.num_zero_crossings = num_zc;
    m.context = this;
    m.outputs = [](void* c, double t, bool major) {
      auto* self = static_cast<OdeModel*>(c);
      self->last_outputs_t = t;
      if (major) {
        ++self->major_calls;
        self->major_times.push_back(t);
        if (self->on_major) self->on_major(t, self->x.data());
      }
    };
    m.derivatives = [](void* c, double t, double* dx) {
      auto* self = static_cast<OdeModel*>(c);
      if (t != self->last_outputs_t) ++self->derivatives_out_of_order;
      self->f(t, self->x.data(), dx);
    };
    if (num_zc > 0)
      m.zero_crossings = [](void* c, double t, double* zc) {
        auto* self = static_cast<OdeModel*>(c);
        self->g(t, self->x.data(), zc);
      };
    m.reset_request = &reset_request;
    return m;
  }

  void major_outputs(double t) { engine_model().outputs(this, t, true); }
};

// Runtime loop: major step (outputs), then one advance toward the next forced time (the next
// multiple of `sample` when positive, the stop time) until the stop time; a last major step
// at the stop time. `after_step` sees the engine after every advance.
inline void run(Engine& engine, OdeModel& model, double tf, double sample = 0.0,
                const std::function<void(const Engine&)>& after_step = {}) {
  while (tf - engine.time() > std::fabs(engine.time()) * 0x1p-52) {
    const double t = engine.time();
    model.major_outputs(t);
    double limit = tf;
    if (sample > 0.0) {
      double k = std::round(t / sample);
      if (k * sample <= t) k += 1.0;
      limit = std::min(limit, k * sample);
    }
    engine.advance(limit);
    if (after_step) after_step(engine);
  }
  model.major_outputs(engine.time());
}

inline EngineSettings settings_for(double tf, double rtol = 1e-3, double atol = 1e-6) {
  EngineSettings s;
  s.stop_time = tf;
  s.rel_tol = rtol;
  s.abs_tol = {atol};
  return s;
}

}  // namespace rsim::test
