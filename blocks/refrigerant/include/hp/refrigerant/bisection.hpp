// The sign-product bisection and the three searches built on it: the specific-volume solve
// (on z), the saturation-temperature search (on T) and the suction-state search (outer on T,
// two specific-volume solves per pass).
//
// One pass evaluates the residual at the midpoint and at the lower end, then
//   if f(mid) * f(lo) < 0: hi = mid;  else if f(mid) * f(lo) > 0: lo = mid.
// The loop runs while hi - lo >= tolerance.
//
// Ending a stalled search. A pass whose product is exactly 0 or NaN leaves the bracket as it
// was (so does a pass whose midpoint rounds to the end it replaces, possible only for brackets
// a few ulps wide); the width test alone would then repeat that pass forever. Such a pass
// instead ends its loop:
//   - the pass runs to its end as usual (its last statement, the repeated line hook of the
//     while line and the interrupt poll), and the next loop test is reported to coverage as
//     false, which ends the loop;
//   - product exactly 0 (or an unchanged bracket): the result is formed as after a normal
//     last pass;
//   - product NaN: the value the search determines is NaN (z for a volume solve, Tmoy for the
//     saturation search, T and v for the suction search), so a NaN input never yields a
//     finite volume or temperature.
//
// The searches work on the block's own variables (V: the block's Vars, or one of the state
// structs below), so the debugger sees every intermediate value. Line numbers are those of the
// block that runs the search; frames without hooks ignore them.
//
// What a search takes instead of computing it again, in a frame nobody observes
// (hp::blocks::quiet_frame; an observed frame runs every statement as written):
//   - the evaluation at the lower end of a pass, when the pass before evaluated that same
//     point (see LowerEnd);
//   - exp(-k Tr) at one temperature: once for all the residuals of a volume solve and, in the
//     suction search, the enthalpy at that temperature; and with it the residual's temperature
//     terms (R T and the numerators), once for all the residuals of a volume solve.
// Each is the double the skipped statements would compute again (same inputs, same
// operations), and the variables read after a search hold what the statements leave there.
#pragma once

#include <cmath>
#include <limits>

#include "hp/blocks/frame.hpp"
#include "hp/refrigerant/constants.hpp"
#include "hp/refrigerant/equations.hpp"

namespace hp::refrigerant {

enum class PassOutcome {
  narrowed,   // the bracket changed: the loop goes on while it is wide enough
  stalled,    // product exactly 0, or the bracket did not change: the loop ends
  undefined,  // product NaN: the loop ends and the search's value is NaN
};

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The update rule of one pass. `line` is the line of the if (its decision is `if_index`); the
// assignment hi = mid stands on line + 1, the elseif on line + 2 (decision if_index + 1) and
// lo = mid on line + 3.
template <class F>
inline PassOutcome sign_product_update(F& f, int line, int if_index, double f_mid, double f_lo,
                                       double mid, double& lo, double& hi) {
  using hp::blocks::cov_if;
  f.line(line);
  if (cov_if(f, if_index, f_mid * f_lo < 0.0)) {
    f.line(line + 1);
    const double before = hi;
    hi = mid;
    return hi == before ? PassOutcome::stalled : PassOutcome::narrowed;
  }
  f.line(line + 2);
  if (cov_if(f, if_index + 1, f_mid * f_lo > 0.0)) {
    f.line(line + 3);
    const double before = lo;
    lo = mid;
    return lo == before ? PassOutcome::stalled : PassOutcome::narrowed;
  }
  return std::isnan(f_mid * f_lo) ? PassOutcome::undefined : PassOutcome::stalled;
}

// The loop: line hook of the while line, then per test a while decision; after each pass the
// while line's hook again and the interrupt poll. `pass` runs one pass and returns its outcome.
template <class F, class Pass>
inline void bisection_loop(F& f, int while_line, int while_index, const double& lo, const double& hi,
                           double tolerance, Pass&& pass) {
  f.line(while_line);
  bool open = true;
  while (hp::blocks::cov_while(f, while_index, open && hi - lo >= tolerance)) {
    open = pass() == PassOutcome::narrowed;
    f.line(while_line);
    f.poll();
  }
}

// The evaluation at the lower end of a pass, held from pass to pass in a frame nobody observes.
// A pass evaluates the midpoint, then the lower end. After a pass the lower end is either where
// it was, evaluated there by that pass, or that pass's midpoint, evaluated there by that pass
// too; so from the second pass on the lower end's evaluation is one already made at the same
// point with the same inputs and the same operations, and the pass takes it. E is what an
// evaluation yields: the residual, and whatever else the search reads from it afterwards. In an
// observed frame nothing is held and every pass evaluates both points.
template <class F, class E = double>
class LowerEnd {
 public:
  // The evaluation at the pass's lower end: `evaluate()` runs its statements and yields it;
  // when the evaluation at this point is held, `reuse(held)` runs in its place and the held one
  // is answered.
  template <class Evaluate, class Reuse>
  E at(Evaluate&& evaluate, Reuse&& reuse) {
    if constexpr (kHolds) {
      if (held_) {
        reuse(static_cast<const E&>(e_));
        return e_;
      }
      e_ = evaluate();
      held_ = true;
      return e_;
    } else {
      return evaluate();
    }
  }

  // After the update rule, given the lower end before and after it: a lower end moved to the
  // midpoint takes the midpoint's evaluation `mid`.
  void update(double lo_before, double lo_after, const E& mid) {
    if constexpr (kHolds) {
      if (lo_after != lo_before) e_ = mid;
    }
  }

 private:
  static constexpr bool kHolds = hp::blocks::quiet_frame<F>;
  E e_{};
  bool held_ = false;
};

// Where a search stands in its block. Both the volume solve and the saturation search are laid
// out alike, relative to `first`:
//   +0 hi = ...   +1 lo = ...   +2 value = start   +3 while   +4 mid = (hi + lo)/2
//   +5 set point to mid   +6 zer = residual   +7 f(mid) = zer   +8 set point to lo
//   +9 zer = residual   +10 f(lo) = zer   +12 .. +15 the update rule   +17 value after the pass
struct SearchLines {
  int first;
  int while_index;
  int if_index;  // decision of the "< 0" test; the "> 0" test is if_index + 1
};

// The block variables of a laid-out search.
struct SearchVars {
  double& hi;     // Zmax / Tmax
  double& lo;     // Zmin / Tmin
  double& mid;    // Zmoy / Tmoy
  double& zer;    // residual
  double& f_mid;  // fzmoy / zermax
  double& f_lo;   // fzmin / zermin
  double& value;  // z / Tmoy: the search's value
};

// The first three statements of a laid-out search: hi, lo and the value's start.
struct SearchStart {
  double hi, lo, value;
};

// A search laid out as SearchLines describes. `at(x)` makes the statements of lines +5 and +6 (set the point to x, return the residual
// there; the caller has announced line +5); `finish(outcome)` the statement of line +17.
template <class F, class At, class Finish>
inline void laid_out_search(F& f, const SearchLines& L, double tolerance, const SearchVars& s,
                            const SearchStart& start, At&& at, Finish&& finish) {
  const int l = L.first;
  f.line(l + 0);
  s.hi = start.hi;
  f.line(l + 1);
  s.lo = start.lo;
  f.line(l + 2);
  s.value = start.value;
  LowerEnd<F> lower;
  // The pass is the whole work of the loop: inlined, the search's values stay in registers.
  bisection_loop(f, l + 3, L.while_index, s.lo, s.hi, tolerance, [&]() __attribute__((always_inline)) {
    f.line(l + 4);
    s.mid = (s.hi + s.lo) / 2;
    f.line(l + 5);
    s.zer = at(s.mid, l + 6);
    f.line(l + 7);
    s.f_mid = s.zer;
    s.f_lo = lower.at(
        [&] {
          f.line(l + 8);
          s.zer = at(s.lo, l + 9);
          f.line(l + 10);
          return s.zer;
        },
        [](double) {});
    const double lo = s.lo;
    const PassOutcome out = sign_product_update(f, l + 12, L.if_index, s.f_mid, s.f_lo, s.mid, s.lo, s.hi);
    lower.update(lo, s.lo, s.f_mid);
    f.line(l + 17);
    finish(out);
    return out;
  });
}

// Specific-volume solve (the specific-volume block, lines 25-42; the suction-state block,
// lines 48-65 and 76-93). V holds Zmax, Zmin, z, Zmoy, zer, fzmoy, fzmin and the Martin-Hou
// constants. Returns z: the midpoint of the last pass (NaN after a NaN product). `d` is
// exp(-k Tr) at this Tr: a frame nobody observes forms the residual's temperature terms from it
// once and takes them for every residual; an observed frame evaluates each residual as written.
template <class F, class V>
inline double solve_specific_volume(F& f, V& v, double P, double T, double Tr, Decay d, const SearchLines& L) {
  MartinHouTerms terms{};
  if constexpr (hp::blocks::quiet_frame<F>) terms = martin_hou_terms(v, T, d);
  laid_out_search(
      f, L, kVolumeTolerance, {v.Zmax, v.Zmin, v.Zmoy, v.zer, v.fzmoy, v.fzmin, v.z}, {1, 0.008, 0},
      [&](double z, int residual_line) {
        v.z = z;
        f.line(residual_line);
        if constexpr (hp::blocks::quiet_frame<F>)
          return martin_hou_residual(v, P, terms, v.z);
        else
          return martin_hou_residual(f, v, P, T, Tr, v.z);
      },
      [&](PassOutcome out) { v.z = out == PassOutcome::undefined ? kNaN : v.Zmoy; });
  return v.z;
}

// exp(-k Tr) for the residuals of the searches at Tr: computed in a frame nobody observes,
// unused (left to each residual) in an observed one.
template <class F, class C>
inline Decay search_decay(F& f, const C& c, double Tr) {
  if constexpr (hp::blocks::quiet_frame<F>)
    return decay(f, c, Tr);
  else
    return {kNaN};
}

template <class F, class V>
inline double solve_specific_volume(F& f, V& v, double P, double T, double Tr, const SearchLines& L) {
  return solve_specific_volume(f, v, P, T, Tr, search_decay(f, v, Tr), L);
}

// Saturation-temperature search (the saturation-temperature block, lines 20-37). V holds the
// vapour-pressure constants, Pr, Tmax, Tmin, Tmoy, Tr, zer, zermax, zermin. Solves
// Pr - saturation_pressure_ratio(T / Tc) = 0 for T in [100, Tc] K; returns Tmoy in kelvin, the
// midpoint of the final bracket (NaN after a NaN product).
template <class F, class V>
inline double solve_saturation_temperature(F& f, V& v, const SearchLines& L) {
  laid_out_search(
      f, L, kSaturationTolerance, {v.Tmax, v.Tmin, v.Tmoy, v.zer, v.zermax, v.zermin, v.Tmoy}, {v.Tc, 100, 100},
      [&](double T, int residual_line) {
        v.Tr = T / v.Tc;
        f.line(residual_line);
        return v.Pr - saturation_pressure_ratio(f, v, v.Tr);
      },
      [&](PassOutcome out) { v.Tmoy = out == PassOutcome::undefined ? kNaN : (v.Tmax + v.Tmin) / 2; });
  return v.Tmoy;
}

// Suction-state search (the suction-state block, lines 37-105). V holds the refrigerant
// constants, the bounds T1max (upper) and T3 (lower) in kelvin, P, h, v and the outer and
// inner bisection variables. Finds T in [T3, T1max] with h = H(T, P), with a specific-volume
// solve at the midpoint and at the lower end of every pass. Afterwards v.T is the lower end
// evaluated in the last pass (0 when no pass ran) and v.v the volume solved there (the input v
// when no pass ran); both NaN after a NaN product.
inline constexpr SearchLines kSuctionMidVolumeLines{48, 1, 1};
inline constexpr SearchLines kSuctionLowVolumeLines{76, 2, 3};

// One temperature of a suction pass: T = `T` (line first - 3), Tr (first - 2), the volume
// solve from `first`, v = z + b (first + 21), and h - H(T, P, v) on line first + 23, returned.
template <class F, class V>
inline double suction_enthalpy_residual(F& f, V& v, double T, const SearchLines& volume) {
  f.line(volume.first - 3);
  v.T = T;
  f.line(volume.first - 2);
  v.Tr = v.T / v.Tc;
  const Decay d = search_decay(f, v, v.Tr);
  solve_specific_volume(f, v, v.P, v.T, v.Tr, d, volume);
  f.line(volume.first + 21);
  v.v = v.z + v.b;
  f.line(volume.first + 23);
  if constexpr (hp::blocks::quiet_frame<F>)
    return v.h - real_gas_enthalpy(f, v, v.T, v.Tr, d, v.P, v.v, v.z);
  else
    return v.h - real_gas_enthalpy(f, v, v.T, v.Tr, v.P, v.v, v.z);
}

// What the suction search holds of one temperature: h - H there and the volume solved there.
struct SuctionPoint {
  double zerh;
  double v;
};

template <class F, class V>
inline void suction_search(F& f, V& v) {
  f.line(37);
  v.Tmax = v.T1max;
  f.line(38);
  v.Tmin = v.T3;
  f.line(39);
  v.T = 0;
  LowerEnd<F, SuctionPoint> lower;
  bisection_loop(f, 41, 0, v.Tmin, v.Tmax, kSuctionTolerance, [&] {
    f.line(43);
    v.Tmoy = (v.Tmax + v.Tmin) / 2;
    v.zerhmax = suction_enthalpy_residual(f, v, v.Tmoy, kSuctionMidVolumeLines);
    const SuctionPoint mid{v.zerhmax, v.v};
    const SuctionPoint at_lo = lower.at(
        [&] { return SuctionPoint{suction_enthalpy_residual(f, v, v.Tmin, kSuctionLowVolumeLines), v.v}; },
        // T and v as the evaluation at the lower end leaves them (read after the search).
        [&](const SuctionPoint& held) {
          v.T = v.Tmin;
          v.v = held.v;
        });
    v.zerhmin = at_lo.zerh;
    const double lo = v.Tmin;
    const PassOutcome out = sign_product_update(f, 102, 5, v.zerhmax, v.zerhmin, v.Tmoy, v.Tmin, v.Tmax);
    lower.update(lo, v.Tmin, mid);
    if (out == PassOutcome::undefined) {
      v.T = kNaN;
      v.v = kNaN;
    }
    return out;
  });
  // A NaN bound makes the width test fail before any pass: the search then has no value, and
  // a NaN input must not come out as a finite temperature or volume.
  if (std::isnan(v.Tmax - v.Tmin)) {
    v.T = kNaN;
    v.v = kNaN;
  }
}

// ---- entry points without a block around them (the Marovin circuit) ------------------------
//
// These take plain values, keep the search variables in a local state and return the result.
// With hp::blocks::SilentFrame they make no hook calls and no domain checks take effect.

struct VolumeSolveState : R134a {
  double Zmax = 0, Zmin = 0, z = 0, Zmoy = 0, zer = 0, fzmoy = 0, fzmin = 0;
};

// z of the specific-volume solve at P (bar), T (K), Tr = T / Tc; v = z + b.
template <class F>
inline double solve_specific_volume(F& f, double P, double T, double Tr) {
  VolumeSolveState s;
  return solve_specific_volume(f, s, P, T, Tr, SearchLines{25, 0, 0});
}

struct SaturationSearchState : VapourPressure {
  double Pr = 0, Tmax = 0, Tmin = 0, Tmoy = 0, Tr = 0, zer = 0, zermax = 0, zermin = 0;
};

// Saturation temperature in kelvin (Tmoy of the final bracket) at the pressure P (bar); the
// caller applies any floor on P.
template <class F>
inline double saturation_temperature_kelvin(F& f, double P) {
  SaturationSearchState s;
  s.Pr = P / s.Pc;
  return solve_saturation_temperature(f, s, SearchLines{20, 0, 1});
}

struct SuctionSearchState : R134a {
  double P = 0, h = 0, v = 0, T1max = 0, T3 = 0;
  double Tmax = 0, Tmin = 0, T = 0, Tmoy = 0, Tr = 0;
  double Zmax = 0, Zmin = 0, z = 0, Zmoy = 0, zer = 0, fzmoy = 0, fzmin = 0;
  double zerhmax = 0, zerhmin = 0;
};

struct SuctionState {
  double T;  // K: lower end of the last pass; 0 when no pass ran
  double v;  // m3/kg at that temperature; the given v when no pass ran
};

// Suction state at P (bar), enthalpy h (kJ/kg), searching T between T_lower and T_upper (K).
template <class F>
inline SuctionState suction_state(F& f, double P, double h, double v, double T_upper, double T_lower) {
  SuctionSearchState s;
  s.P = P;
  s.h = h;
  s.v = v;
  s.T1max = T_upper;
  s.T3 = T_lower;
  suction_search(f, s);
  return {s.T, s.v};
}

}  // namespace hp::refrigerant
