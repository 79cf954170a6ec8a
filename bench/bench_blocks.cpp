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
// The counters give the exp calls and the math calls of one step. Each entry first checks that
// its step gives the stated outputs for its stated inputs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "hp/blocks/brennick.hpp"
#include "hp/blocks/counting_math.hpp"
#include "hp/blocks/host_math.hpp"
#include "hp/blocks/silent_frame.hpp"
#include "hp/blocks/variants/quessark.hpp"
#include "hp/blocks/variants/tolvaine.hpp"
#include "hp/refrigerant/bisection.hpp"
#include "stated_result.hpp"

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
using Counting = CountingMath<HostMath>;

template <class Frame>
struct CountingFrame : Frame {
  using Frame::Frame;
  double pow(double x, double y) { return Counting::pow(x, y); }
  double exp(double x) { return Counting::exp(x); }
  double log(double x) { return Counting::log(x); }
};

// A block's stated inputs and the outputs it gives for them.
template <class B>
struct StepCase {
  std::array<double, std::size(B::inputs)> in;
  std::array<double, std::size(B::outputs)> out;
};

template <class B, class Frame>
void BM_Step(benchmark::State& state, const StepCase<B>& c) {
  std::array<double, std::size(B::inputs)> in = c.in;
  std::array<double, std::size(B::outputs)> out{};
  {
    Counting::calls = {};
    CountingFrame<Frame> f(in.data(), out.data());
    run_step<B>(f, 0);
    state.counters["exp_calls"] = static_cast<double>(Counting::calls.exp);
    state.counters["math_calls"] = static_cast<double>(Counting::calls.total());
  }
  const auto step = [&] {
    bench::opaque(in.data());
    Frame f(in.data(), out.data());
    run_step<B>(f, 0);
    bench::opaque(out.data());
  };
  out = {};
  step();
  if (!bench::gives_stated_result(state, out, c.out)) return;
  for (auto _ : state) step();
}

// The Marovin circuit's entry of the suction search (no block around it): P, h, v, the upper
// and the lower bound, and the temperature and volume it finds.
void BM_CircuitSuctionState(benchmark::State& state) {
  std::array<double, 5> in = {3, 400, 0.07, 313.15, 273.15};
  std::array<double, 2> out{};
  const auto search = [&] {
    bench::opaque(in.data());
    HostSilentFrame f(nullptr, nullptr);
    const hp::refrigerant::SuctionState s = hp::refrigerant::suction_state(f, in[0], in[1], in[2], in[3], in[4]);
    out = {s.T, s.v};
    bench::opaque(out.data());
  };
  search();
  if (!bench::gives_stated_result(state, out, std::array{276.56552734374998, 0.068632216434219351})) return;
  for (auto _ : state) search();
}

// The fastest of the repetitions, beside the mean and median.
benchmark::internal::Benchmark* with_min(benchmark::internal::Benchmark* b) {
  return b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

template <class B>
void add(const std::string& name, const StepCase<B>& c) {
  with_min(benchmark::RegisterBenchmark(name.c_str(), [c](benchmark::State& s) { BM_Step<B, HostSilentFrame>(s, c); }));
  with_min(benchmark::RegisterBenchmark((name + "_literal").c_str(),
                                        [c](benchmark::State& s) { BM_Step<B, LiteralFrame>(s, c); }));
}

const int registered = [] {
  const std::array<double, 7> compressor_in{1450, 20, 3, 400, 0.07, 30, 2};
  add<Compressor>("compressor", {compressor_in,
                                 {0.20144164897878161, 2.0672595814806263, 427.38833039780189, 0.0073550174856569133}});
  add<SpecificVolume>("specific_volume", {{10, 3}, {0.070884557227828993}});
  add<Condenser>("condenser",
                 {{20, 430, 0.01, 500, 0.9}, {0, 248.52297719985398, 23.122185338497136, 1.8147702280014602}});
  add<SaturationTemperature>("saturation_temperature", {{3}, {0.67299794351220044}});
  add<Enthalpy>("enthalpy", {{10, 3, 0.07}, {405.37410381511984}});
  add<Evaporator>("evaporator", {{0.01, 400, 250, 0.9}, {1.3500000000000001, 385}});
  add<SuctionState>("suction_state", {{3, 400, 0.07, 40, 0}, {3.41552734375, 0.068632216434219351}});
  add<Motor>("motor", {{2}, {0.83636162687886839, 1470.0999999999999}});
  add<SaturationPressure>("saturation_pressure", {{0}, {2.9279330871178453}});
  add<TolvaineCompressor>("tolvaine_compressor",
                          {compressor_in,
                           {0.21782132628678982, 2.4241296738076765, 427.30806736833614, 0.0079764460570854838}});
  add<TolvaineCondenserBody>("tolvaine_condenser", {{20, 430, 0.01, 500, 0.9},
                                                    {10.137, 248.52297719985398, 23.122185338497136, 1.8147702280014602}});
  add<ClampedEnthalpy>("clamped_enthalpy", {{10, 3, 0.07}, {405.37410381511984}});
  add<QuessarkCompressor>("quessark_compressor",
                          {compressor_in,
                           {0.23420100359479798, 2.6064188118209954, 427.23940668058731, 0.0085978746285140552}});
  add<QuessarkCondenserBody>("quessark_condenser",
                             {{20, 430, 0.01, 0.9}, {10.137, 248.52297719985398, 1.8147702280014602}});
  add<QuessarkMotor>("quessark_motor", {{2, 40, 50}, {0.29903747467608954, 1470.0799999999999}});
  with_min(benchmark::RegisterBenchmark("circuit_suction_state", BM_CircuitSuctionState));
  return 0;
}();

}  // namespace
