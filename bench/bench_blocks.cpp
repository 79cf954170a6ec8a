// One step of each block body on typical inputs, with the host's math functions and their
// declarations (hp/blocks/host_math.hpp), as the plug-ins run them:
//   <block>           the bare body with the silent frame: nobody observes the step, so the
//                     searches take what they already hold
//   <block>_literal   the body as its statements are written: a frame that counts as observed,
//                     every statement and every call made, hooks that do nothing
// Built together with bench_host.cpp (the host_<block> entries: one outputs call through the
// whole host path) where the host is built, so that all three compare within one run, e.g.
//   bench_blocks --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
// (each entry then reports the minimum of its repetitions too).
// The counters give the exp calls and the math calls of one step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "hp/blocks/brennick.hpp"
#include "hp/blocks/host_math.hpp"
#include "hp/blocks/silent_frame.hpp"
#include "hp/blocks/variants/quessark.hpp"
#include "hp/blocks/variants/tolvaine.hpp"
#include "hp/refrigerant/bisection.hpp"

namespace {

using namespace hp::blocks;

// The literal frame: the silent frame's ports and math, but observed (no search takes what it
// holds). Its hooks do nothing; each is a compiler barrier, as a call into the runtime that
// returns at once would be, so every statement is made where it stands and no call is merged
// with another across statements. The symbols' addresses are handed to the barrier, as to the
// debugger.
class LiteralFrame : public HostSilentFrame {
 public:
  using HostSilentFrame::HostSilentFrame;
  static constexpr bool quiet = false;

  static void barrier() { asm volatile("" ::: "memory"); }
  void event_hook(int, int) { barrier(); }
  void enter_scope(const BodyFrame&) { barrier(); }
  void add_writable_symbol(double* p, int) { asm volatile("" : : "r"(p) : "memory"); }
  void add_readonly_symbol(double* p, int) { asm volatile("" : : "r"(p) : "memory"); }
  bool decision(int, int, bool cond) {
    barrier();
    return cond;
  }
  void line(int) { barrier(); }
  void poll() { barrier(); }
  void leave_scope() { barrier(); }
};
static_assert(StepFrame<LiteralFrame> && !quiet_frame<LiteralFrame> && quiet_frame<HostSilentFrame>);

// Counts the math calls of one step (run once, outside the timing).
struct CountingMath {
  static inline long exps = 0, calls = 0;
  static double pow(double x, double y) { return ++calls, HostMath::pow(x, y); }
  static double exp(double x) { return ++calls, ++exps, HostMath::exp(x); }
  static double log(double x) { return ++calls, HostMath::log(x); }
};

template <class Frame>
struct CountingFrame : Frame {
  using Frame::Frame;
  double pow(double x, double y) { return CountingMath::pow(x, y); }
  double exp(double x) { return CountingMath::exp(x); }
  double log(double x) { return CountingMath::log(x); }
};

template <class B, class Frame>
void BM_Step(benchmark::State& state, std::array<double, std::size(B::inputs)> in) {
  std::array<double, std::size(B::outputs)> out{};
  {
    CountingMath::exps = CountingMath::calls = 0;
    CountingFrame<Frame> f(in.data(), out.data());
    run_step<B>(f, 0);
    state.counters["exp_calls"] = static_cast<double>(CountingMath::exps);
    state.counters["math_calls"] = static_cast<double>(CountingMath::calls);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(in.data());
    Frame f(in.data(), out.data());
    run_step<B>(f, 0);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

// The Marovin circuit's entry of the suction search (no block around it).
void BM_CircuitSuctionState(benchmark::State& state) {
  double P = 3, h = 400;
  for (auto _ : state) {
    benchmark::DoNotOptimize(P);
    HostSilentFrame f(nullptr, nullptr);
    benchmark::DoNotOptimize(hp::refrigerant::suction_state(f, P, h, 0.07, 313.15, 273.15));
  }
}

// The fastest of the repetitions, beside the mean and median.
benchmark::internal::Benchmark* with_min(benchmark::internal::Benchmark* b) {
  return b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

template <class B>
void add(const std::string& name, std::array<double, std::size(B::inputs)> in) {
  with_min(benchmark::RegisterBenchmark(name.c_str(), [in](benchmark::State& s) { BM_Step<B, HostSilentFrame>(s, in); }));
  with_min(benchmark::RegisterBenchmark((name + "_literal").c_str(),
                                        [in](benchmark::State& s) { BM_Step<B, LiteralFrame>(s, in); }));
}

const int registered = [] {
  add<Compressor>("compressor", {1450, 20, 3, 400, 0.07, 30, 2});
  add<SpecificVolume>("specific_volume", {10, 3});
  add<Condenser>("condenser", {20, 430, 0.01, 500, 0.9});
  add<SaturationTemperature>("saturation_temperature", {3});
  add<Enthalpy>("enthalpy", {10, 3, 0.07});
  add<Evaporator>("evaporator", {0.01, 400, 250, 0.9});
  add<SuctionState>("suction_state", {3, 400, 0.07, 40, 0});
  add<Motor>("motor", {2});
  add<SaturationPressure>("saturation_pressure", {0});
  add<TolvaineCompressor>("tolvaine_compressor", {1450, 20, 3, 400, 0.07, 30, 2});
  add<TolvaineCondenserBody>("tolvaine_condenser", {20, 430, 0.01, 500, 0.9});
  add<ClampedEnthalpy>("clamped_enthalpy", {10, 3, 0.07});
  add<QuessarkCompressor>("quessark_compressor", {1450, 20, 3, 400, 0.07, 30, 2});
  add<QuessarkCondenserBody>("quessark_condenser", {20, 430, 0.01, 0.9});
  add<QuessarkMotor>("quessark_motor", {2, 40, 50});
  with_min(benchmark::RegisterBenchmark("circuit_suction_state", BM_CircuitSuctionState));
  return 0;
}();

}  // namespace
