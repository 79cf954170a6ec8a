// A small model for runtime tests: a harmonic oscillator x0' = x1, x1' = -w2 x0 (two
// continuous states), a discrete counter of the hits of a 0.25 s sample time, and a zero
// crossing of x0.  Its behaviour can be bent by the test through ToyControl.
#pragma once

#include <string>
#include <vector>

#include "rsim/rsim.h"

struct ToyControl {
  const char* registrationError = nullptr;
  const char* startError = nullptr;
  double failUpdateAt = -1.0;  // the update at the first major step at or after this time fails
  double requestStopAt = -1.0;  // ... requests a stop
  bool terminated = false;
  std::vector<double> majorTimes;  // times of the outputs calls in major steps
  std::vector<double> discreteHits;  // task time of sample time 1 at its hits
};

extern ToyControl toy;
extern const RsimModelEntry toy_model;
// The toy's parameters: real {w2, x0(0)}, uint32 {7}, boolean {true}.
struct ToyParams {
  double p[2];
  uint32_t u[1];
  bool b[1];
};
extern ToyParams toyP;

// Runs the program on the toy model with the given arguments; returns the exit status and
// the standard error text.
int run_toy(const std::vector<std::string>& args, std::string* errText = nullptr);
