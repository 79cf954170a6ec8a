// The refrigerant circuit ("Circuit Frigorifique"): three 0.1 s Delay outputs and seven
// computations of the R-134a cycle, evaluated in their groups (every call, major steps,
// 0.1 s hits).  The shared refrigerant equations run with the silent frame: no hooks, no
// interrupt polls, and no domain checks (powers and logarithms give their IEEE results).
// Nothing observes them, so the searches take the evaluations they already hold.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "hp/blocks/evaporator.hpp"
#include "hp/blocks/host_math.hpp"
#include "hp/blocks/silent_frame.hpp"
#include "hp/refrigerant/bisection.hpp"
#include "hp/refrigerant/constants.hpp"
#include "hp/refrigerant/equations.hpp"
#include "marovin/marovin.h"
#include "marovin_internal.h"

namespace {

namespace rf = hp::refrigerant;

// The program's scalar mathematics: the host's, with the plug-ins' declarations.
using ProgramMath = hp::blocks::HostMath;
using Frame = hp::blocks::BasicSilentFrame<ProgramMath>;

// Pressures below 1 bar enter the property blocks as 1 bar (NaN passes unchanged).
double floored_pressure(double P) { return P < 1.0 ? 1.0 : P; }

// The inputs of a block, in the order of its ports.
template <std::size_t N>
using Inputs = std::array<double, N>;

// A temperature in degrees Celsius (the heat-source temperature p42) in kelvin.
double kelvin(double celsius) { return celsius + rf::kCelsiusOffset; }

// Compressor with its fixed cylinder: Vpmb = 1.6956e-5 m3, Vpmh = 2.1195e-6 m3, swept volume
// Vpmb - Vpmh; gam = 1.1064058800893963.
constexpr double kSweptVolume = 1.4836500000000001e-5;           // Vpmb - Vpmh
constexpr double kClearanceVolume = 2.1195e-06;                   // Vpmh
constexpr double kWorkFactor = 0.00017630809582172064;           // Vpmb gam / (gam - 1)
constexpr double kClearanceRatio = 0.14285714285714285;          // Vpmh / (Vpmb - Vpmh)
constexpr double kMinusInverseGamma = -0.9038274452402595;       // -1 / gam

void compressor(Marovin_BlockIO& B) {
  const double N = B.speedRpm;
  const double Tee = rtP.p[28];
  const double HP = (0.255 * Tee + 3.667) * 100000;
  const double BP = B.evaporatingPressure * 100000;
  const double v1 = B.suctionVolume;
  const double Wtot =
      (HP * muDoubleScalarPower(HP / BP, kMinusInverseGamma) - BP) * kWorkFactor - (HP - BP) * kClearanceVolume;
  B.compressorPower = Wtot * N / 60 / 1000;
  const double nv = ((1 - muDoubleScalarPower(HP / BP, 0.72)) * kClearanceRatio + 1) * 0.9;
  B.massFlow = nv * kSweptVolume / v1 * N / 60;
  B.dischargeEnthalpy = Wtot / 1000 / nv / kSweptVolume * v1 + B.evapOutletEnthalpy;
  const double neff = 0.8 - 0.004 * muDoubleScalarPower(HP / BP - 5, 2) - 0.5 / (HP / BP - 0.3);
  B.compressorTorque = Wtot / neff / 2 / 3.14;
}

// Condenser: the high pressure follows the water inlet temperature; the heat given to the
// water is the compressor power plus the evaporator heat.
void condenser(Marovin_BlockIO& B) {
  const double Tee = rtP.p[28];
  const double qveau = rtP.p[45];
  const double P = B.compressorPower;
  const double Pevapo = B.evaporatorHeat;
  B.condensingPressure = 0.255 * Tee + 3.667;
  B.condOutletEnthalpy = B.dischargeEnthalpy - (P + Pevapo) / B.massFlow;
  B.waterOutletTemperature = (P + Pevapo) * 1000 / 4185 / (qveau / 3600) + Tee;
  B.condenserHeat = P + Pevapo;
}

// The blocks of the major group, each on its inputs in the order given.

// Block 2, specific volume at the heat-source temperature and the evaporating pressure.
// Inputs: p42, evaporatingPressure.
void specific_volume(const Inputs<2>& in) {
  Frame f(nullptr, nullptr);
  const double T = kelvin(in[0]);
  const double Tr = T / rf::kR134a.Tc;
  const double z = rf::solve_specific_volume(f, floored_pressure(in[1]), T, Tr);
  Marovin_blockIO.evapOutletVolume = z + rf::kR134a.b;
}

// Block 5, enthalpy there: the evaporator's maximal outlet enthalpy.
// Inputs: p42, evaporatingPressure, evapOutletVolume.
void enthalpy(const Inputs<3>& in) {
  Frame f(nullptr, nullptr);
  const double T = kelvin(in[0]);
  const double Tr = T / rf::kR134a.Tc;
  const double v = in[2];
  Marovin_blockIO.evapMaxEnthalpy =
      rf::real_gas_enthalpy(f, rf::kR134a, T, Tr, floored_pressure(in[1]), v, v - rf::kR134a.b);
}

// Block 3, evaporator. Inputs: massFlowDelayed, evapMaxEnthalpy, evapInletEnthalpy, p44.
void evaporator(const Inputs<4>& in) {
  const auto out = hp::blocks::evaluate<hp::blocks::Evaporator, ProgramMath>(in);
  Marovin_blockIO.evaporatorHeat = out[0];
  Marovin_blockIO.evapOutletEnthalpy = out[1];
}

// Block 4, suction state between the saturation temperature and the heat-source temperature.
// Inputs: evaporatingPressure, evapOutletEnthalpy, evapOutletVolume, p42, saturationTemperature.
void suction_state(const Inputs<5>& in) {
  Frame f(nullptr, nullptr);
  const rf::SuctionState s = rf::suction_state(f, floored_pressure(in[0]), in[1], in[2], kelvin(in[3]), in[4]);
  Marovin_blockIO.suctionTemperature = s.T;
  Marovin_blockIO.suctionVolume = s.v;
}

// The major group's last runs.  Its four blocks read only parameters, the signals that the
// 0.1 s hits set and each other's outputs, so between two hits every major step would run
// them again on the same inputs.  A block whose inputs are, bit for bit, those of its last run
// keeps the outputs that run wrote: nothing else writes them, and the circuit's blocks call no
// service that could see a run.  Bits, not values, are compared: a NaN matches only the same
// NaN, and -0 differs from +0.
template <std::size_t N>
struct LastRun {
  std::array<std::uint64_t, N> bits{};
  bool held = false;  // false until the block has run since registration
};

struct MajorGroupRuns {
  LastRun<2> volume;
  LastRun<3> enthalpy;
  LastRun<4> evaporator;
  LastRun<5> suction;
};
MajorGroupRuns g_lastRuns;
bool g_keepOutputs = true;

// A major-group block that is due: its event word is set, then its body runs on `in` unless
// `in` is what it last ran on.
template <std::size_t N>
void run_major_block(int32_t& event, LastRun<N>& last, const Inputs<N>& in, void (*body)(const Inputs<N>&)) {
  event = -1;
  const auto bits = std::bit_cast<std::array<std::uint64_t, N>>(in);
  if (g_keepOutputs && last.held && bits == last.bits) return;
  last.bits = bits;
  last.held = true;
  body(in);
}

}  // namespace

namespace marovin {

void circuit_forget_last_runs() { g_lastRuns = {}; }

void circuit_keep_outputs(bool on) { g_keepOutputs = on; }

void circuit_outputs(const OutputsCall& c) {
  Marovin_BlockIO& B = Marovin_blockIO;
  Marovin_DWork& D = Marovin_dwork;
  Frame f(nullptr, nullptr);

  if (c.hit2) B.massFlowDelayed = D.delayState;

  if (c.hit1) {
    run_major_block(D.volumeEvent, g_lastRuns.volume, {rtP.p[42], B.evaporatingPressure}, specific_volume);
    run_major_block(D.enthalpyEvent, g_lastRuns.enthalpy, {rtP.p[42], B.evaporatingPressure, B.evapOutletVolume},
                    enthalpy);
  }

  if (c.hit2) B.evapInletEnthalpy = D.delay1State;

  if (c.hit1) {
    run_major_block(D.evaporatorEvent, g_lastRuns.evaporator,
                    {B.massFlowDelayed, B.evapMaxEnthalpy, B.evapInletEnthalpy, rtP.p[44]}, evaporator);
  }

  if (c.hit2) {
    // Saturation temperature at the evaporating pressure, in kelvin.
    D.tsatEvent = -1;
    B.saturationTemperature = rf::saturation_temperature_kelvin(f, floored_pressure(B.evaporatingPressure));
  }

  if (c.hit1) {
    run_major_block(D.suctionEvent, g_lastRuns.suction,
                    {B.evaporatingPressure, B.evapOutletEnthalpy, B.evapOutletVolume, rtP.p[42],
                     B.saturationTemperature},
                    suction_state);
  }

  D.compressorEvent = -1;
  compressor(B);
  D.condenserEvent = -1;
  condenser(B);
}

}  // namespace marovin
