// The refrigerant circuit ("Circuit Frigorifique"): three 0.1 s Delay outputs and seven
// computations of the R-134a cycle, evaluated in their groups (every call, major steps,
// 0.1 s hits).  The shared refrigerant equations run with the silent frame: no hooks, no
// interrupt polls, and no domain checks (powers and logarithms give their IEEE results).
// Nothing observes them, so the searches take the evaluations they already hold.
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

// Heat-source temperature in kelvin.
double source_temperature() { return rtP.p[42] + rf::kCelsiusOffset; }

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

}  // namespace

namespace marovin {

void circuit_outputs(const OutputsCall& c) {
  Marovin_BlockIO& B = Marovin_blockIO;
  Marovin_DWork& D = Marovin_dwork;
  Frame f(nullptr, nullptr);

  if (c.hit2) B.massFlowDelayed = D.delayState;

  if (c.hit1) {
    // Specific volume at the heat-source temperature and the evaporating pressure.
    D.volumeEvent = -1;
    const double T = source_temperature();
    const double Tr = T / rf::kR134a.Tc;
    const double z = rf::solve_specific_volume(f, floored_pressure(B.evaporatingPressure), T, Tr);
    B.evapOutletVolume = z + rf::kR134a.b;

    // Enthalpy there: the evaporator's maximal outlet enthalpy.
    D.enthalpyEvent = -1;
    const double v = B.evapOutletVolume;
    B.evapMaxEnthalpy = rf::real_gas_enthalpy(f, rf::kR134a, T, Tr, floored_pressure(B.evaporatingPressure), v,
                                              v - rf::kR134a.b);
  }

  if (c.hit2) B.evapInletEnthalpy = D.delay1State;

  if (c.hit1) {
    D.evaporatorEvent = -1;
    const auto out = hp::blocks::evaluate<hp::blocks::Evaporator, ProgramMath>(
        {B.massFlowDelayed, B.evapMaxEnthalpy, B.evapInletEnthalpy, rtP.p[44]});
    B.evaporatorHeat = out[0];
    B.evapOutletEnthalpy = out[1];
  }

  if (c.hit2) {
    // Saturation temperature at the evaporating pressure, in kelvin.
    D.tsatEvent = -1;
    B.saturationTemperature = rf::saturation_temperature_kelvin(f, floored_pressure(B.evaporatingPressure));
  }

  if (c.hit1) {
    // Suction state between the saturation temperature and the heat-source temperature.
    D.suctionEvent = -1;
    const rf::SuctionState s = rf::suction_state(f, floored_pressure(B.evaporatingPressure), B.evapOutletEnthalpy,
                                                 B.evapOutletVolume, source_temperature(), B.saturationTemperature);
    B.suctionTemperature = s.T;
    B.suctionVolume = s.v;
  }

  D.compressorEvent = -1;
  compressor(B);
  D.condenserEvent = -1;
  condenser(B);
}

}  // namespace marovin
