// One step of each block body with the silent frame, on typical inputs.
#include <benchmark/benchmark.h>

#include <array>

#include "hp/blocks/brennick.hpp"
#include "hp/blocks/silent_frame.hpp"
#include "hp/blocks/variants/quessark.hpp"
#include "hp/blocks/variants/tolvaine.hpp"
#include "hp/refrigerant/bisection.hpp"

namespace {

using namespace hp::blocks;

template <class B>
void BM_Step(benchmark::State& state, std::array<double, std::size(B::inputs)> in) {
  std::array<double, std::size(B::outputs)> out{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(in.data());
    SilentFrame f(in.data(), out.data());
    run_step<B>(f, 0);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void BM_CircuitSuctionState(benchmark::State& state) {
  double P = 3, h = 400;
  for (auto _ : state) {
    benchmark::DoNotOptimize(P);
    SilentFrame f(nullptr, nullptr);
    benchmark::DoNotOptimize(hp::refrigerant::suction_state(f, P, h, 0.07, 313.15, 273.15));
  }
}

template <class B>
void add(const char* name, std::array<double, std::size(B::inputs)> in) {
  benchmark::RegisterBenchmark(name, [in](benchmark::State& state) { BM_Step<B>(state, in); });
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
  return 0;
}();

}  // namespace

BENCHMARK(BM_CircuitSuctionState);
