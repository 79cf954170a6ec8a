// The silent frame: no hooks, no coverage, no polls, no console; decisions return their
// condition. Ports are plain arrays given by the caller. The fastest way to run a block body
// (benchmarks, plain evaluation, and the Marovin circuit's computations). Nothing observes its
// steps (hp::blocks::quiet_frame), so the searches take what they already hold.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "hp/blocks/frame.hpp"

namespace hp::blocks {

// The scalar math functions of the standard library; a frame may substitute the host's own.
struct StdMath {
  static double pow(double x, double y) { return std::pow(x, y); }
  static double exp(double x) { return std::exp(x); }
  static double log(double x) { return std::log(x); }
};

// Thrown by a silent frame set to raise domain errors (see SilentDomainErrors::raise).
class DomainErrorException : public std::runtime_error {
 public:
  explicit DomainErrorException(DomainError e) : std::runtime_error(std::string(message_id(e))), kind(e) {}
  DomainError kind;
};

enum class SilentDomainErrors {
  ignore,  // the computation goes on with the IEEE result (the Marovin circuit has no checks)
  raise,   // throw DomainErrorException: the step ends, no output is written
};

template <class Math = StdMath>
class BasicSilentFrame {
 public:
  static constexpr bool quiet = true;

  BasicSilentFrame(const double* inputs, double* outputs, SilentDomainErrors errors = SilentDomainErrors::ignore)
      : in_(inputs), out_(outputs), errors_(errors) {}

  void fetch_ports(int, int) {}
  double input(int k) const { return in_[k]; }
  void output(int k, double value) { out_[k - 1] = value; }
  void event_hook(int, int) {}
  void enter_scope(const BodyFrame&) {}
  void add_writable_symbol(double*, int) {}
  void add_readonly_symbol(double*, int) {}
  bool decision(int, int, bool cond) { return cond; }
  void line(int) {}
  void poll() {}
  void leave_scope() {}
  void display(const char*, double) {}
  void domain_error(DomainError e) {
    ++domain_errors;
    if (errors_ == SilentDomainErrors::raise) throw DomainErrorException(e);
  }
  double pow(double x, double y) { return Math::pow(x, y); }
  double exp(double x) { return Math::exp(x); }
  double log(double x) { return Math::log(x); }

  int domain_errors = 0;  // domain errors met (ignored or raised)

 private:
  const double* in_;
  double* out_;
  SilentDomainErrors errors_;
};

using SilentFrame = BasicSilentFrame<StdMath>;
static_assert(StepFrame<SilentFrame>);

// Runs body B on the given inputs with a silent frame and returns its outputs (port 1 first).
template <class B, class Math = StdMath>
inline std::array<double, std::size(B::outputs)> evaluate(const std::array<double, std::size(B::inputs)>& in,
                                                          SilentDomainErrors errors = SilentDomainErrors::ignore) {
  std::array<double, std::size(B::outputs)> out{};
  BasicSilentFrame<Math> f(in.data(), out.data(), errors);
  run_step<B>(f, 0);
  return out;
}

}  // namespace hp::blocks
