// libmwmathutil stand-in: plain libm semantics (see mwmathutil.h).
#include "mwmathutil.h"

#include <cmath>

extern "C" {

// Scalar double math with C linkage; most functions forward straight to the standard library,
// while sign and mod add their own rules for NaN, zero and mixed signs.
double muDoubleScalarPower(double x, double y) { return std::pow(x, y); }
double muDoubleScalarExp(double x) { return std::exp(x); }
double muDoubleScalarLog(double x) { return std::log(x); }
double muDoubleScalarSqrt(double x) { return std::sqrt(x); }
double muDoubleScalarSin(double x) { return std::sin(x); }
double muDoubleScalarCos(double x) { return std::cos(x); }
double muDoubleScalarAtan2(double y, double x) { return std::atan2(y, x); }
double muDoubleScalarAbs(double x) { return std::fabs(x); }
double muDoubleScalarFloor(double x) { return std::floor(x); }
double muDoubleScalarCeil(double x) { return std::ceil(x); }
double muDoubleScalarRound(double x) { return std::round(x); }

double muDoubleScalarSign(double x)
{
    // NaN fails both comparisons below, so without this test it would come out as 0.0.
    if (std::isnan(x)) return x;
    if (x > 0.0) return 1.0;
    if (x < 0.0) return -1.0;
    return 0.0;
}

// fmax and fmin return the other operand when just one is NaN.
double muDoubleScalarMax(double x, double y) { return std::fmax(x, y); }
double muDoubleScalarMin(double x, double y) { return std::fmin(x, y); }

double muDoubleScalarMod(double x, double y)
{
    // fmod by zero would give NaN.
    if (y == 0.0) return x;
    double r = std::fmod(x, y);
    // fmod takes the sign of x; adding y moves a nonzero remainder to y's sign: (-7, 3) gives -1,
    // then 2.
    if (r != 0.0 && ((r < 0.0) != (y < 0.0))) r += y;
    return r;
}

double muDoubleScalarRem(double x, double y) { return std::fmod(x, y); }
bool muDoubleScalarIsNaN(double x) { return std::isnan(x); }
bool muDoubleScalarIsInf(double x) { return std::isinf(x); }

}  // extern "C"
