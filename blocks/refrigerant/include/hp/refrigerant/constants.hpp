// R-134a constant sets. Every value is the decimal literal converted to the nearest double.
#pragma once

namespace hp::refrigerant {

// Refrigerant constant set: critical point, gas constant, Martin-Hou equation of state,
// ideal-gas heat capacity and enthalpy offset. Member names are the block variable names, so a
// block's own variable set can stand in for this struct in the equations (the blocks assign
// these values to their variables at the top of their step).
struct R134a {
  double Tc = 374.21;      // K, critical temperature
  double Pc = 40.59;       // bar, critical pressure
  double R = 8.14892e-4;   // bar m3/(kg K)
  double e1 = -0.00140114;
  double e2 = 2.19433e-6;
  double e3 = -6.7358e-10;
  double e4 = -4.668e-12;
  double f1 = 1.63714e-6;
  double f2 = -2.7886e-9;
  double f4 = 1.02574e-14;
  double g1 = -0.0269555;
  double g2 = 2.67772e-5;
  double g4 = 1.69513e-10;
  double b = 2.99628e-4;   // m3/kg, co-volume: z = v - b
  double k = 5.475;
  double d1 = 0.249202;
  double d2 = 0.00245251;
  double d3 = -1.6565e-6;
  double d4 = 8.91048e-10;
  double d5 = -6.96764;
  double Ho = 295.57;      // kJ/kg
};

inline constexpr R134a kR134a{};

// A block's statement "name = <value of the constant set>" on `line`, as an entry of its table
// of constant statements (hp::blocks::ConstantStatement<Vars>): ties the variable to the
// constant of the same name.
#define HP_R134A(line, name) {line, &Vars::name, ::hp::refrigerant::kR134a.name}

// The gas constant in energy units, as the compressor uses it.
inline constexpr double kCompressorR = 0.0814892;  // kJ/(kg K)

// Vapour-pressure constant set (saturation temperature and pressure).
struct VapourPressure {
  double a1g = -7.7069;
  double a2g = 2.4932;
  double a3g = -2.9212;
  double a4g = -3.8684;
  double a5g = 0.46898;
  double a6g = -8.336e-5;
  double b1 = 1.5158;
  double b2 = 1.9907;
  double b3 = 4.3798;
  double b4 = 1.7461;
  double Tc = 374.21;
  double Pc = 40.59;
};

inline constexpr VapourPressure kVapourPressure{};

// Compressor values derived from the ideal-gas heat capacity at 306 K; computing them in this
// order from ideal_gas_cp(306) gives exactly these doubles.
inline constexpr double kCompressorT = 306;
inline constexpr double kCompressorCp = 0.8473228168220911;       // ideal_gas_cp(306)
inline constexpr double kCompressorGamma = 1.1064058800893963;    // cp / (cp - R)
inline constexpr double kCompressorInvGamma = 0.9038274452402595; // 1 / gam
inline constexpr double kCompressorGammaM1 = 0.10640588008939633; // gam - 1

// Bisection tolerances.
inline constexpr double kVolumeTolerance = 1e-8;         // on z, m3/kg
inline constexpr double kSaturationTolerance = 1e-9;     // K
inline constexpr double kSuctionTolerance = 0.001;       // K

inline constexpr double kCelsiusOffset = 273.15;

}  // namespace hp::refrigerant
