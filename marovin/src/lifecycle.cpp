// Start, initial conditions, update, derivatives, zero crossings and terminate of the
// Marovin model.
#include "marovin/marovin.h"
#include "marovin/tdelay.h"
#include "marovin_internal.h"

// Carries the model through a run on the shared globals Marovin_dwork, Marovin_blockIO,
// Marovin_contStates and rtP. Start needs the record filled by Marovin_register; it builds the
// four delay buffers, then sets the initial states. At a major step Marovin_outputs must compute
// the block signals before update stores some of them for later steps. Derivatives and zero
// crossings likewise work from signals already computed.
const char* const Marovin_tdelay_alloc_error = "tdelay memory allocation error";

namespace {

constexpr int32_t kRingEntries = 2048;

}  // namespace

namespace marovin {

TransportDelay transport_delay(int k) {
  Marovin_DWork& D = Marovin_dwork;
  Marovin_BlockIO& B = Marovin_blockIO;
  double** const values[4] = {&D.tdelayValues1, &D.tdelayValues2, &D.tdelayValues3, &D.tdelayValues4};
  double** const times[4] = {&D.tdelayTimes1, &D.tdelayTimes2, &D.tdelayTimes3, &D.tdelayTimes4};
  const double* const inputs[4] = {&B.vSinIntegral, &B.vCosIntegral, &B.iSinIntegral, &B.iCosIntegral};
  // delay time and initial output of each delay in the parameter vector
  static const int kDelayParam[4] = {47, 50, 53, 56};
  // For k = 2 the delay is p[53] and the initial output p[54]; p[52] just before them starts x8.
  static const int kInitialParam[4] = {48, 51, 54, 57};
  return {values[k], times[k], &D.tdelayRing[k], inputs[k], rtP.p[kDelayParam[k]], rtP.p[kInitialParam[k]]};
}

}  // namespace marovin

void Marovin_start() {
  SimRecord* S = &Marovin_record;
  const double t = S->mdlInfo->taskTimes[0];
  for (int k = 0; k < 4; ++k) {
    marovin::TransportDelay d = marovin::transport_delay(k);
    // One allocation holds both columns: entries 0..2047 for values and 2048..4095 for times.
    double* block = tdelay_create_buffer(2, kRingEntries, static_cast<int32_t>(sizeof(double)));
    if (block == nullptr) {
      simSetErrorStatus(S, Marovin_tdelay_alloc_error);
      return;
    }
    d.ring->tail = 0;
    d.ring->head = 0;
    d.ring->last = 0;
    d.ring->bufferSize = kRingEntries;
    block[0] = d.initialOutput;
    block[kRingEntries] = t;
    *d.values = block;
    *d.times = block + kRingEntries;
    // Delays 0 and 1 feed the voltage root, 2 and 3 the current root; with its flag cleared,
    // neither root requests a solver reset at the first major step.
    if (k == 1) Marovin_dwork.sqrtVoltageFlag = 0;
    if (k == 3) Marovin_dwork.sqrtCurrentFlag = 0;
  }
  Marovin_initial_conditions();
}

void Marovin_initial_conditions() {
  const double* p = rtP.p;
  Marovin_ContStates& x = Marovin_contStates;
  Marovin_DWork& D = Marovin_dwork;
  x.x0 = p[6];
  x.x1 = p[8];
  x.x2 = p[11];
  x.x3 = p[13];
  x.x4 = p[29];
  x.x5 = p[35];
  x.x6 = p[46];
  x.x7 = p[49];
  x.x8 = p[52];
  x.x9 = p[55];
  x.x10 = p[92];
  // Outputs reads delay2State before the first update, so by default the first 0.1 s hit sees 3.4
  // bar from p[27].
  D.delay2State = p[27];
  D.delayState = p[41];
  D.delay1State = p[43];
  int32_t* const events[7] = {&D.tsatEvent,     &D.volumeEvent,    &D.evaporatorEvent, &D.suctionEvent,
                              &D.enthalpyEvent, &D.condenserEvent, &D.compressorEvent};
  uint8_t* const flags[7] = {&D.tsatFlag,     &D.volumeFlag,    &D.evaporatorFlag, &D.suctionFlag,
                             &D.enthalpyFlag, &D.condenserFlag, &D.compressorFlag};
  for (int i = 0; i < 7; ++i) {
    *events[i] = -1;
    *flags[i] = 0;
  }
  D.latchB_memory = rtP.b[1];
  D.latchA_memory = rtP.b[2];
}

void Marovin_update(int32_t /*tid*/) {
  SimRecord* S = &Marovin_record;
  Marovin_DWork& D = Marovin_dwork;
  const Marovin_BlockIO& B = Marovin_blockIO;

  if (simIsSampleHit(S, 2)) D.delay2State = B.evaporatingPressureNext;
  if (simIsSampleHit(S, 2)) {
    D.delayState = B.massFlow;
    D.delay1State = B.condOutletEnthalpy;
  }

  // One point per transport delay at this major step.
  const double t = S->mdlInfo->taskTimes[0];
  for (int k = 0; k < 4; ++k) {
    marovin::TransportDelay d = marovin::transport_delay(k);
    tdelay_ring& r = *d.ring;
    r.head = r.head < r.bufferSize - 1 ? r.head + 1 : 0;
    // A head that meets the tail means a full ring, where writing would overwrite the oldest
    // point. At t = 1.5 with a 0.02 s delay, reads still reach back to 1.48.
    if (r.head == r.tail) {
      if (!tdelay_advance_or_grow(r.bufferSize, r.tail, r.head, r.last, t - d.delay, *d.times, *d.values,
                                  nullptr, false, false, r.maxBufferSize)) {
        simSetErrorStatus(S, Marovin_tdelay_alloc_error);
        return;
      }
    }
    (*d.times)[r.head] = t;
    (*d.values)[r.head] = *d.input;
  }

  // The stored Q is Qprev at the next major step. Once latch A is set, default rows 4 and 6 both
  // give true, so it stays set when the speed falls.
  if (simIsSampleHit(S, 1)) {
    D.latchB_memory = B.latchB_Q;
    D.latchA_memory = B.latchA_Q;
  }
}

void Marovin_derivatives() {
  const Marovin_BlockIO& B = Marovin_blockIO;
  double* dx = Marovin_record.mdlInfo->derivatives;
  dx[0] = B.dRotorFluxQ;
  dx[1] = B.dMainFlux;
  dx[2] = B.dRotorFluxD;
  dx[3] = B.dAuxFlux;
  dx[4] = B.dSpeed;
  dx[5] = B.dAngle;
  dx[6] = B.vSinIntegrand;
  dx[7] = B.vCosIntegrand;
  dx[8] = B.iSinIntegrand;
  dx[9] = B.iCosIntegrand;
  dx[10] = B.dCapacitorVoltage;
}

// Each signal changes sign where the absolute-value mode or a relational of the outputs flips:
// speed 0.74 gives -0.01 in zc[2], 0.76 gives 0.01.
void Marovin_zero_crossings() {
  const Marovin_BlockIO& B = Marovin_blockIO;
  double* zc = Marovin_record.solverInfo->zcSignalVector;
  zc[0] = B.auxCurrent;
  zc[1] = B.auxCurrentAbs - rtP.p[90];
  zc[2] = B.speedPu - rtP.p[91];
}

// The times pointers set by start lie inside the same blocks as the values, so they are not freed
// separately.
void Marovin_terminate() {
  Marovin_DWork& D = Marovin_dwork;
  tdelay_free_buffer(D.tdelayValues1);
  tdelay_free_buffer(D.tdelayValues2);
  tdelay_free_buffer(D.tdelayValues3);
  tdelay_free_buffer(D.tdelayValues4);
}
