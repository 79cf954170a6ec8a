// Non-finite values of the program runtime, set up by sim_init_nonfinite() before
// anything else runs.
#pragma once

extern double rtInf;
extern double rtMinusInf;
extern double rtNaN;

void sim_init_nonfinite();
