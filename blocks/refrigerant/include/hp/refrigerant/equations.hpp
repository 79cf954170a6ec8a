// R-134a property equations.
//
// Each equation is a template over the frame F (for the host's exp / log / pow and the domain
// errors) and over a constant set C: kR134a / kVapourPressure, or a block's own variable set,
// whose members carry the same names and values. Every operation is evaluated in the order
// written; powers of z are repeated multiplications or divisions as stated per equation.
#pragma once

#include "hp/blocks/frame.hpp"
#include "hp/refrigerant/constants.hpp"

namespace hp::refrigerant {

// Reduced temperature.
template <class C>
inline double reduced_temperature(const C& c, double T) {
  return T / c.Tc;
}

// X = exp(-k Tr), the temperature factor of the Martin-Hou g terms and of the real-gas part of
// the enthalpy. An equation evaluates it once and uses it in every term that has it: the same
// Tr gives the same double, so its value is that of the term written out each time.
struct Decay {
  double X;
};

template <class F, class C>
inline Decay decay(F& f, const C& c, double Tr) {
  return {f.exp(-c.k * Tr)};
}

// The temperature terms of the Martin-Hou residual at T, with X = exp(-k Tr) given: R T and the
// numerators of the 1/z^2, 1/z^3 and 1/z^5 terms, each as the residual forms it.
struct MartinHouTerms {
  double RT, n2, n3, n5;
};

template <class C>
inline MartinHouTerms martin_hou_terms(const C& c, double T, Decay d) {
  const double X = d.X;
  return {c.R * T, (c.e1 + c.f1 * T) + c.g1 * X, (c.e2 + c.f2 * T) + c.g2 * X, (c.e4 + c.f4 * T) + c.g4 * X};
}

// Martin-Hou pressure at (T, z = v - b) subtracted from P (bar), from the terms at T:
//   P - (R T)/z - ((e1 + f1 T) + g1 X)/z^2 - ((e2 + f2 T) + g2 X)/z^3 - e3/z^4 - ((e4 + f4 T) + g4 X)/z^5,
// left to right, powers of z by repeated multiplication.
template <class C>
inline double martin_hou_residual(const C& c, double P, const MartinHouTerms& t, double z) {
  return P - t.RT / z - t.n2 / (z * z) - t.n3 / (z * z * z) - c.e3 / (z * z * z * z) - t.n5 / (z * z * z * z * z);
}

// The same at the reduced temperature Tr: one residual evaluation, one exp(-k Tr).
template <class F, class C>
inline double martin_hou_residual(F& f, const C& c, double P, double T, double Tr, double z) {
  return martin_hou_residual(c, P, martin_hou_terms(c, T, decay(f, c, Tr)), z);
}

// Ideal-gas heat capacity, kJ/(kg K). ideal_gas_cp(306) = 0.8473228168220911.
template <class C>
inline double ideal_gas_cp(const C& c, double T) {
  return c.d1 + c.d2 * T + c.d3 * (T * T) + c.d4 * (T * T * T) + c.d5 / T;
}

inline double ideal_gas_cp(double T) { return ideal_gas_cp(kR134a, T); }

// Real-gas enthalpy, kJ/kg, summed left to right, with X = exp(-k Tr) given. No d4 term and no
// f terms. ln T through the domain-checked logarithm (T < 0 raises the log domain error; T = 0
// gives d5 * -Inf = +Inf).
template <class F, class C>
inline double real_gas_enthalpy(F& f, const C& c, double T, double Tr, Decay d, double P, double v, double z) {
  const double X = d.X;
  const double lnT = hp::blocks::checked_log(f, T);
  return c.Ho + 100 * (P * v - c.R * T) + c.d1 * T + (c.d2 * T * T) / 2 + (c.d3 * T * T * T) / 3 +
         c.d5 * lnT +
         100 * (c.e1 / z + (c.e2 / 2) / z / z + (c.e3 / 3) / z / z / z + (c.e4 / 4) / z / z / z / z +
                (X * (1 + c.k * Tr)) * (c.g1 / z + (c.g2 / 2) / z / z + (c.g4 / 4) / z / z / z / z));
}

// The same at the reduced temperature Tr: one enthalpy, one exp(-k Tr).
template <class F, class C>
inline double real_gas_enthalpy(F& f, const C& c, double T, double Tr, double P, double v, double z) {
  return real_gas_enthalpy(f, c, T, Tr, decay(f, c, Tr), P, v, z);
}

// Saturation pressure / Pc at the reduced temperature Tr. The four powers of 1 - Tr are
// domain-checked: Tr > 1 raises the power domain error at the first one.
template <class F, class C>
inline double saturation_pressure_ratio(F& f, const C& c, double Tr) {
  const double p1 = hp::blocks::checked_pow(f, 1 - Tr, c.b1);
  const double p2 = hp::blocks::checked_pow(f, 1 - Tr, c.b2);
  const double p3 = hp::blocks::checked_pow(f, 1 - Tr, c.b3);
  const double p4 = hp::blocks::checked_pow(f, 1 - Tr, c.b4);
  return f.exp((c.a1g * (1 - Tr) + c.a2g * p1 + c.a3g * p2 + c.a4g * p3 + c.a5g * p4 + c.a6g) / Tr);
}

}  // namespace hp::refrigerant
