/*
 * Fills three globals that start at zero, so it must run before they are read.
 */
#include "rsim/nonfinite.h"

#include <limits>

double rtInf = 0.0;
double rtMinusInf = 0.0;
double rtNaN = 0.0;

void sim_init_nonfinite() {
  rtInf = std::numeric_limits<double>::infinity();
  rtMinusInf = -std::numeric_limits<double>::infinity();
  rtNaN = std::numeric_limits<double>::quiet_NaN();
}
