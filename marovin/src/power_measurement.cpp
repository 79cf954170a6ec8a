// Fourier measurement of the fundamental (50 Hz) voltage and current over the last 0.02 s:
// four running integrals read back through the transport delays, the two amplitudes, the
// phases and the active power.
#include <mwmathutil.h>

#include "marovin/marovin.h"
#include "marovin/tdelay.h"
#include "marovin_internal.h"

namespace {

// The running integral of delay k minus its value one delay ago.
double windowed(const marovin::OutputsCall& c, int k, double integral) {
  const SimModelInfo* mi = Marovin_record.mdlInfo;
  marovin::TransportDelay d = marovin::transport_delay(k);
  tdelay_ring& r = *d.ring;
  const bool minorAtLastOutput = !c.major && mi->tLastMajorOutput == c.t;
  const double delayed = tdelay_interpolate(c.t - d.delay, 0.0, *d.times, *d.values, r.bufferSize, r.last, r.tail,
                                            r.head, d.initialOutput, false, minorAtLastOutput);
  return integral - delayed;
}

// Square-root block: in minor steps a signed root, and a flag that makes the next major step
// raise the solver-reset request once.
double square_root_block(const marovin::OutputsCall& c, double u, int8_t& flag) {
  if (c.major) {
    if (flag != 0) {
      Marovin_record.mdlInfo->solverNeedsReset = 1;
      flag = 0;
    }
    return muDoubleScalarSqrt(u);
  }
  flag = 1;
  return u < 0.0 ? -muDoubleScalarSqrt(muDoubleScalarAbs(u)) : muDoubleScalarSqrt(u);
}

}  // namespace

namespace marovin {

void power_measurement(const OutputsCall& c) {
  Marovin_BlockIO& B = Marovin_blockIO;
  Marovin_DWork& D = Marovin_dwork;
  const Marovin_ContStates& x = Marovin_contStates;
  const double* p = rtP.p;
  const double t = c.t;

  B.vSinIntegral = x.x6;
  const double a = windowed(c, 0, B.vSinIntegral);
  B.vCosIntegral = x.x7;
  const double bq = windowed(c, 1, B.vCosIntegral);
  const double voltageAmplitude = square_root_block(c, bq * bq + a * a, D.sqrtVoltageFlag);

  B.iSinIntegral = x.x8;
  const double ci = windowed(c, 2, B.iSinIntegral);
  B.iCosIntegral = x.x9;
  const double d = windowed(c, 3, B.iCosIntegral);
  const double currentAmplitude = square_root_block(c, d * d + ci * ci, D.sqrtCurrentFlag);

  const double m = voltageAmplitude * currentAmplitude;
  const double phiV = p[58] * muDoubleScalarAtan2(bq, a);
  const double phiI = p[59] * muDoubleScalarAtan2(d, ci);
  B.activePower = (p[61] * (muDoubleScalarCos((phiV - phiI) * p[60]) * m)) * p[62];
  B.heatToPowerRatio = B.condenserHeat / B.activePower;

  const double ui = (p[63] * c.lineCurrent) * p[64];
  B.iSinIntegrand = (p[65] * muDoubleScalarSin(p[67] * t + p[68]) + p[66]) * ui;
  B.iCosIntegrand = ui * (p[69] * muDoubleScalarSin(p[71] * t + p[72]) + p[70]);
  const double uv = (p[73] * c.measuredVoltage) * p[74];
  B.vSinIntegrand = (p[75] * muDoubleScalarSin(p[77] * t + p[78]) + p[76]) * uv;
  B.vCosIntegrand = uv * (p[79] * muDoubleScalarSin(p[81] * t + p[82]) + p[80]);
}

}  // namespace marovin
