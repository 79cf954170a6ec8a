// One outputs call of each Brennick block through the whole host path (host record, mexFunction,
// the runtime's outputs method, the chart's gateway and its step), tracing and coverage off as
// the host has them by default, so the step runs with the quiet frame. bench_blocks holds these
// entries too, beside the same bodies with the silent frame, so that they compare within one run.
// The inputs reach the step through the block's record, as the host hands them; each entry
// first checks that the call gives the stated outputs for them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mathost.h"
#include "simhost/simulation.h"
#include "stated_result.hpp"

namespace {

struct Case {
  int chart;
  const char* name;
  std::vector<double> inputs;
  std::vector<double> outputs;  // what the block gives for the inputs
};

const std::vector<Case> kCases = {
    {1, "compressor", {1450, 20, 3, 400, 0.07, 30, 2},
     {0.20144164897878161, 2.0672595814806263, 427.38833039780189, 0.0073550174856569133}},
    {2, "specific_volume", {10, 3}, {0.070884557227828993}},
    {3, "condenser", {20, 430, 0.01, 500, 0.9}, {0, 248.52297719985398, 23.122185338497136, 1.8147702280014602}},
    {4, "saturation_temperature", {3}, {0.67299794351220044}},
    {5, "enthalpy", {10, 3, 0.07}, {405.37410381511984}},
    {6, "evaporator", {0.01, 400, 250, 0.9}, {1.3500000000000001, 385}},
    {7, "suction_state", {3, 400, 0.07, 40, 0}, {3.41552734375, 0.068632216434219351}},
    {8, "motor", {2}, {0.83636162687886839, 1470.0999999999999}},
    {9, "saturation_pressure", {0}, {2.9279330871178453}},
};

void BM_HostOutputs(benchmark::State& state, const Case& c) {
  mathost::set_console_sink([](std::string_view) {});  // the condenser prints every step
  auto sim = simhost::Simulation::open("Brennick");
  simhost::Block& b = sim->add_block(c.chart);
  for (auto r : {b.initialize_sizes(), b.set_work_widths(), b.start(), b.initialize_conditions()}) {
    if (!r.ok()) {
      state.SkipWithError(r.message.c_str());
      return;
    }
  }
  b.set_inputs(c.inputs);
  if (const auto first = b.outputs_method(); !first.ok()) {
    state.SkipWithError(first.message.c_str());
  } else if (bench::gives_stated_result(state, b.outputs(), c.outputs)) {
    for (auto _ : state) {
      auto r = b.outputs_method();
      benchmark::DoNotOptimize(r);
    }
  }
  b.terminate();
  mathost::set_console_sink(nullptr);
}

const int registered = [] {
  for (const Case& c : kCases)
    benchmark::RegisterBenchmark((std::string("host_") + c.name).c_str(),
                                 [&c](benchmark::State& s) { BM_HostOutputs(s, c); })
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
  return 0;
}();

}  // namespace
