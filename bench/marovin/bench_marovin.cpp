// Benchmarks of the Marovin program: a full 2.0 s run, and one outputs call in a major and
// in a minor time step, and in a major step at a 0.1 s hit that gives the circuit new inputs.
// The model's inputs are its records and parameters, which the calls read from memory; each
// entry first checks that its body gives the stated result for them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "marovin/marovin.h"
#include "rsim/nonfinite.h"
#include "rsim/rsim.h"
#include "stated_result.hpp"

namespace {

// The model started and brought to a running state (0.2 s simulated), for single calls; the
// entries of single calls leave it so. A full run ends it (end_prepared), and the next single
// call prepares it again.
bool g_prepared = false;

void end_prepared() {
  if (g_prepared) Marovin_terminate();
  g_prepared = false;
}

void prepare() {
  if (g_prepared) return;
  g_prepared = true;
  const std::string out = "/tmp/bench_marovin_prep_" + std::to_string(::getpid()) + ".mat";
  std::vector<std::string> args = {"Marovin", "-tf", "0.2", "-o", out};
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  rsim_main(static_cast<int>(argv.size()), argv.data(), rsim_model);
  std::remove(out.c_str());
  // rsim_main ended the model; start it again at the state it reached
  const Marovin_ContStates x = Marovin_contStates;
  const Marovin_DWork d = Marovin_dwork;
  sim_init_nonfinite();
  Marovin_register();
  Marovin_sizes();
  Marovin_sample_times();
  Marovin_record.mdlInfo->taskTimes[0] = 0.2;
  Marovin_start();
  Marovin_contStates = x;
  Marovin_dwork.delay2State = d.delay2State;
  Marovin_record.mdlInfo->majorTimeStep = true;
  Marovin_outputs(0);
}

void BM_FullRun(benchmark::State& state) {
  end_prepared();
  const std::string out = "/tmp/bench_marovin_" + std::to_string(::getpid()) + ".mat";
  std::vector<std::string> args = {"Marovin", "-o", out};
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  const auto run = [&] { return rsim_main(static_cast<int>(argv.size()), argv.data(), rsim_model); };
  // Stated result: the speed (per unit) and the evaporating pressure at the stop time.
  if (run() != 0) {
    state.SkipWithError("run failed");
  } else if (bench::gives_stated_result(state, std::array{Marovin_contStates.x4, Marovin_blockIO.evaporatingPressure},
                                        std::array{0.97611324156008616, 4.391179999999999})) {
    for (auto _ : state) {
      if (run() != 0) state.SkipWithError("run failed");
    }
  }
  const RsimRunStats& s = rsimRunStats();
  state.counters["major_steps"] = static_cast<double>(s.majorSteps);
  state.counters["outputs_calls"] = static_cast<double>(s.majorOutputsCalls + s.minorOutputsCalls);
  state.counters["minor_outputs_calls"] = static_cast<double>(s.minorOutputsCalls);
  state.counters["solver_resets"] = static_cast<double>(s.solverResets);
  std::remove(out.c_str());
}
BENCHMARK(BM_FullRun)->Unit(benchmark::kMillisecond);

// One call at 0.2005 s; `stated`: the speed derivative it gives.
void outputs_call(benchmark::State& state, bool major, double stated) {
  prepare();
  SimModelInfo* mi = Marovin_record.mdlInfo;
  mi->majorTimeStep = major;
  mi->sampleHits[2] = 0;
  mi->taskTimes[0] = 0.2005;
  Marovin_outputs(0);
  if (!bench::gives_stated_result(state, std::array{Marovin_blockIO.dSpeed}, std::array{stated})) return;
  for (auto _ : state) {
    Marovin_outputs(0);
    benchmark::DoNotOptimize(Marovin_blockIO.dSpeed);
  }
}

// A major step between 0.1 s hits: the major group's inputs are those of its last run.
void BM_MajorOutputs(benchmark::State& state) { outputs_call(state, true, 1.7207294203848851); }
void BM_MinorOutputs(benchmark::State& state) { outputs_call(state, false, 1.7207294203848851); }
BENCHMARK(BM_MajorOutputs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MinorOutputs)->Unit(benchmark::kMicrosecond);

// A major step at a 0.1 s hit whose evaporating pressure alternates between two values, so
// that every block of the circuit meets new inputs and runs.
void BM_MajorOutputsAtHitWithNewInputs(benchmark::State& state) {
  prepare();
  SimModelInfo* mi = Marovin_record.mdlInfo;
  mi->majorTimeStep = true;
  mi->sampleHits[2] = 1;
  mi->taskTimes[0] = 0.2005;
  double& pressure = Marovin_dwork.delay2State;
  const double pressures[2] = {pressure, 0.9 * pressure};
  // At the lower pressure: the pressure the blocks see and the suction temperature found.
  pressure = pressures[1];
  Marovin_outputs(0);
  if (bench::gives_stated_result(state, std::array{Marovin_blockIO.evaporatingPressure, Marovin_blockIO.suctionTemperature},
                                 std::array{0.9 * 4.391179999999999, 289.04943238325154})) {
    int k = 0;
    for (auto _ : state) {
      pressure = pressures[k ^= 1];
      Marovin_outputs(0);
      benchmark::DoNotOptimize(Marovin_blockIO.dSpeed);
    }
  }
  // Back at the first pressure, whichever the last call had: the other entries find the
  // circuit as prepare() left it.
  pressure = pressures[0];
  Marovin_outputs(0);
  mi->sampleHits[2] = 0;
}
BENCHMARK(BM_MajorOutputsAtHitWithNewInputs)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
