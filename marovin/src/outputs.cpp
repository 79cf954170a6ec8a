// Outputs of the Marovin model: the motor's currents and supply, the circuit and the power
// measurement (in their own files), then the disconnection system and the derivatives.
#include <mwmathutil.h>

#include "marovin/marovin.h"
#include "marovin_internal.h"

namespace {

// Latch with set input s and reset input r, from the truth table at b[q] (Q column) and
// b[notQ] (not-Q column); row = 4 Qprev + 2 S + R.
void latch(bool qPrev, bool s, bool r, int q, int notQ, bool& outQ, bool& outNotQ) {
  const int row = 4 * static_cast<int>(qPrev) + 2 * static_cast<int>(s) + static_cast<int>(r);
  outQ = rtP.b[q + row];
  outNotQ = rtP.b[notQ + row];
}

}  // namespace

void Marovin_outputs(int32_t /*tid*/) {
  SimRecord* S = &Marovin_record;
  const SimModelInfo* mi = S->mdlInfo;
  Marovin_BlockIO& B = Marovin_blockIO;
  Marovin_DWork& D = Marovin_dwork;
  const Marovin_ContStates& x = Marovin_contStates;
  const double* p = rtP.p;
  const bool* b = rtP.b;

  marovin::OutputsCall c{};
  c.major = mi->majorTimeStep;
  c.hit1 = simIsSampleHit(S, 1);
  c.hit2 = simIsSampleHit(S, 2);
  c.t = mi->taskTimes[0];

  // Currents, supply, branch voltages and line current.
  c.psiMq = p[9] * x.x1 + p[7] * x.x0;
  const double mainCurrentPu = (x.x1 - c.psiMq) * p[10];
  c.psiMd = p[14] * x.x3 + p[12] * x.x2;
  B.auxCurrent = (x.x3 - c.psiMd) * p[15];
  B.mainCurrent = p[17] * mainCurrentPu;
  B.auxLineCurrent = (p[16] * B.auxCurrent) * p[17];
  B.supplyVoltage = p[18] * muDoubleScalarSin(p[20] * c.t + p[21]) + p[19];
  c.mainVoltage = p[22] * B.supplyVoltage;
  c.auxSupplyVoltage = p[23] * B.supplyVoltage;
  c.measuredVoltage = p[24] * B.supplyVoltage;
  c.lineCurrent = p[25] * B.mainCurrent + p[26] * B.auxLineCurrent;

  // Delay2: the evaporating pressure of the last 0.1 s hit.
  if (c.hit2) B.evaporatingPressure = D.delay2State;

  // Speed and electromagnetic torque.
  B.speedPu = x.x4;
  c.Te = p[34] * (p[33] * ((x.x2 - c.psiMd) * p[32] * x.x0) - (x.x0 - c.psiMq) * p[30] * x.x2 * p[31]);
  B.speedRpm = (p[37] * B.speedPu) * p[40];

  marovin::circuit_outputs(c);
  marovin::power_measurement(c);
  B.evaporatingPressureNext = p[83] * B.condensingPressure;

  // Rotor d-axis flux derivative, with the negated speed w.
  const double w = p[86] * B.speedPu;
  B.dRotorFluxD = (p[85] * c.psiMd - x.x0 * w * p[87] - p[88] * x.x2) * p[89];

  // Absolute value of the auxiliary current, its sign mode held between major steps.
  if (c.major) D.absMode = B.auxCurrent >= 0.0 ? 1 : 0;
  B.auxCurrentAbs = D.absMode > 0 ? B.auxCurrent : -B.auxCurrent;

  // Disconnection logic: two relationals and two latches, at every major step.
  if (c.hit1) {
    const bool latchBPrev = D.latchB_memory;
    D.r1Result = p[90] > B.auxCurrentAbs;
    const bool latchAPrev = D.latchA_memory;
    D.r2Result = B.speedPu >= p[91];
    latch(latchAPrev, D.r2Result, false, 3, 11, B.latchA_Q, B.latchA_notQ);
    latch(latchBPrev, D.r1Result && B.latchA_Q, false, 19, 27, B.latchB_Q, B.latchB_notQ);
    B.auxWindingOpen = (b[0] && B.latchB_Q) || (B.latchB_Q && !b[35] && !b[36]);
    B.capacitorPresent = b[37] || b[0];
  }

  // Capacitor branch and auxiliary-winding voltage.
  const double branchCurrent = B.capacitorPresent ? B.auxCurrent : 0.0;
  if (c.hit1) B.secondBranchSelected = b[37] && B.latchB_Q;
  double auxVoltage;
  if (B.auxWindingOpen) {
    auxVoltage = p[3] * B.dRotorFluxD;
  } else {
    double branchDrop = 0.0;
    if (B.capacitorPresent) branchDrop = (B.secondBranchSelected ? p[1] : p[0]) * branchCurrent + x.x10;
    auxVoltage = p[2] * c.auxSupplyVoltage - branchDrop;
  }

  // Stator and rotor flux derivatives, capacitor and mechanics.
  B.dAuxFlux = (p[84] * c.psiMd + auxVoltage - p[93] * x.x3) * p[94];
  B.dMainFlux = (p[95] * c.psiMq + p[96] * c.mainVoltage - p[97] * x.x1) * p[98];
  B.dRotorFluxQ = (w * x.x2 * p[100] + p[99] * c.psiMq - p[101] * x.x0) * p[102];
  B.dCapacitorVoltage = p[103] * ((B.secondBranchSelected ? p[5] : p[4]) * branchCurrent);
  B.dSpeed = (c.Te - p[104] * B.compressorTorque - p[105] * B.speedPu) * p[106];
  B.dAngle = p[107] * B.speedPu;
}
