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

}  // namespace marovin
