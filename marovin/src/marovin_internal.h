// Pieces shared by the model's own source files.
#pragma once

#include "marovin/marovin.h"

namespace marovin {

// One of the four transport delays: its buffer pointers and ring in the work data, the
// signal it records and its two parameters.
struct TransportDelay {
  double** values;
  double** times;
  tdelay_ring* ring;
  const double* input;
  double delay;
  double initialOutput;
};

// Transport delay k (0..3) records x6..x9 through vSinIntegral .. iCosIntegral.
TransportDelay transport_delay(int k);

// What one outputs call knows of its step, and the quantities its sections hand on within
// the call (never stored).
struct OutputsCall {
  bool major;            // major time step
  bool hit1;             // sample time 1 runs (every major step)
  bool hit2;             // sample time 2 runs (0.1 s hits)
  double t;              // time of the continuous task
  double psiMq, psiMd;   // mutual flux linkages
  double mainVoltage, auxSupplyVoltage, measuredVoltage, lineCurrent;
  double Te;             // electromagnetic torque, pu
};

// The refrigerant circuit from the Delay output to the condenser block.
void circuit_outputs(const OutputsCall& c);
// Forgets the inputs of the major group's last runs, so that each of its blocks runs at its
// next due step; registration calls it when it clears the block signals.
void circuit_forget_last_runs();
// Whether a major-group block whose inputs are those of its last run keeps its outputs (the
// default) or runs again; tests compare the two.
void circuit_keep_outputs(bool on);
// The Fourier measurement of the fundamental voltage and current and the active power.
void power_measurement(const OutputsCall& c);

}  // namespace marovin
