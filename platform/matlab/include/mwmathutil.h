/* mwmathutil.h - scalar mathematics (libmwmathutil stand-in), static library `mwmathutil`.
 * Plain libm semantics: Power = pow, Exp = exp, Log = log, Sqrt = sqrt, Sin, Cos,
 * Atan2, Abs = fabs, Floor, Ceil, Round = round (halves away from zero), Max = fmax,
 * Min = fmin (a NaN argument is ignored), Rem = fmod (rem(x,0) = NaN),
 * Mod: mod(x,0) = x, else fmod(x,y) moved by y to the sign of y when non-zero,
 * Sign: -1, 0 or 1 (NaN for NaN). Independent of libmx. */
#ifndef HP_PLATFORM_MATLAB_MWMATHUTIL_H
#define HP_PLATFORM_MATLAB_MWMATHUTIL_H

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

double muDoubleScalarPower(double x, double y);
double muDoubleScalarExp(double x);
double muDoubleScalarLog(double x);
double muDoubleScalarSqrt(double x);
double muDoubleScalarSin(double x);
double muDoubleScalarCos(double x);
double muDoubleScalarAtan2(double y, double x);
double muDoubleScalarAbs(double x);
double muDoubleScalarFloor(double x);
double muDoubleScalarCeil(double x);
double muDoubleScalarRound(double x);
double muDoubleScalarSign(double x);
double muDoubleScalarMax(double x, double y);
double muDoubleScalarMin(double x, double y);
double muDoubleScalarMod(double x, double y);
double muDoubleScalarRem(double x, double y);
bool muDoubleScalarIsNaN(double x);
bool muDoubleScalarIsInf(double x);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HP_PLATFORM_MATLAB_MWMATHUTIL_H */
