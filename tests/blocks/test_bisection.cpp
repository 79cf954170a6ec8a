// The bisection searches: pass counts, the full hook and decision sequences of the looping
// blocks, and how stalled searches end (product exactly 0, NaN, an unchanging bracket).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "hp/blocks/brennick.hpp"
#include "hp/refrigerant/bisection.hpp"
#include "support.hpp"

using namespace hp::blocks;
using namespace hp::blocks::test;
namespace rf = hp::refrigerant;

namespace {

constexpr double kB = 2.99628e-4;

// A one-variable search over the shared loop and update rule: residual g on [lo, hi].
template <class G>
rf::PassOutcome synthetic_search(RecordingFrame& f, double lo, double hi, double tol, G g) {
  rf::PassOutcome last = rf::PassOutcome::narrowed;
  rf::bisection_loop(f, 10, 0, lo, hi, tol, [&] {
    const double mid = (hi + lo) / 2;
    last = rf::sign_product_update(f, 12, 0, g(mid), g(lo), mid, lo, hi);
    return last;
  });
  return last;
}

}  // namespace

// ---- the shared loop ------------------------------------------------------------------------

// A bracket as wide as the tolerance makes one more pass: 0 to 1 halves exactly, so its widths
// 1, 1/2, 1/4, ... meet a power-of-two tolerance exactly.
TEST(BisectionLoop, WidthEqualToTheToleranceMakesAPass) {
  const struct {
    double tol;
    int passes;
  } cases[] = {{0.25, 3}, {std::nextafter(0.25, 1.0), 2}, {1, 1}, {std::nextafter(1.0, 2.0), 0}};
  for (const auto& c : cases) {
    RecordingFrame f({});
    EXPECT_EQ(synthetic_search(f, 0, 1, c.tol, [](double x) { return x - 0.9; }), rf::PassOutcome::narrowed);
    EXPECT_EQ(f.polls(), c.passes) << "tolerance " << c.tol;
  }
}

TEST(BisectionLoop, StalledPassEndsLoop) {
  struct Case {
    const char* label;
    double lo, hi, tol;
    double (*g)(double);
    rf::PassOutcome outcome;
  };
  const Case cases[] = {
      {"root at midpoint", 0, 1, 1e-8, [](double x) { return x - 0.5; }, rf::PassOutcome::stalled},
      {"root at lower end", 0, 1, 1e-8, [](double x) { return x; }, rf::PassOutcome::stalled},
      {"nan residual", 0, 1, 1e-8, [](double) { return kNaN; }, rf::PassOutcome::undefined},
      {"zero times inf", 0, 1, 1e-8, [](double x) { return x == 0 ? 0.0 : kInf; }, rf::PassOutcome::undefined},
      // Two adjacent doubles: the midpoint rounds to an end, the bracket cannot change.
      {"one ulp wide", 1, std::nextafter(1.0, 2.0), 0, [](double x) { return x - 1.5; }, rf::PassOutcome::stalled},
  };
  for (const auto& c : cases) {
    RecordingFrame f({});
    EXPECT_EQ(synthetic_search(f, c.lo, c.hi, c.tol, c.g), c.outcome) << c.label;
    // One pass: both update tests, the while line again, the poll, then the loop test answers 0.
    const auto t = f.trace();
    EXPECT_EQ(f.polls(), 1) << c.label;
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(t.end() - 3, t.end()), (std::vector<std::string>{"L10", "P", "D3.0=0"}))
        << c.label;
  }
}

// The specific-volume solve with a residual that vanishes everywhere (a constant set of zeros):
// the first product is exactly 0, the loop ends, and z is that pass's midpoint.
TEST(BisectionLoop, VolumeSolveProductZeroKeepsMidpoint) {
  struct Zeros {
    double R = 0, e1 = 0, e2 = 0, e3 = 0, e4 = 0, f1 = 0, f2 = 0, f4 = 0, g1 = 0, g2 = 0, g4 = 0, k = 0;
    double Zmax = 0, Zmin = 0, z = 0, Zmoy = 0, zer = 0, fzmoy = 0, fzmin = 0;
  } v;
  RecordingFrame f({});
  EXPECT_EQ(rf::solve_specific_volume(f, v, 0.0, 300.0, 0.8, rf::SearchLines{25, 0, 0}), (1 + 0.008) / 2);
  EXPECT_EQ(f.polls(), 1);
  EXPECT_EQ(v.Zmin, 0.008);
  EXPECT_EQ(v.Zmax, 1.0);
}

// ---- stalled searches in the blocks ---------------------------------------------------------

// Saturation temperature: a pressure whose residual at the second midpoint is exactly 0 ends
// the search after two passes, with Tmoy the midpoint of the (unchanged) bracket.
TEST(StalledSearch, SaturationTemperatureProductZero) {
  SilentFrame sf(nullptr, nullptr);
  const double Tmid = (374.21 + (374.21 + 100) / 2) / 2;
  const double ratio = rf::saturation_pressure_ratio(sf, rf::kVapourPressure, Tmid / 374.21);
  double P = ratio * 40.59;
  while (P / 40.59 - ratio != 0) P = std::nextafter(P, 100.0);
  const auto f = record<SaturationTemperature>({P});
  EXPECT_EQ(f.polls(), 2);
  EXPECT_EQ(f.output_value(1), Tmid - 273.15);
}

// Suction state: an enthalpy met exactly at the first midpoint ends the outer search after one
// pass; the result is that pass's lower end (T3) and the volume there.
TEST(StalledSearch, SuctionStateProductZero) {
  SilentFrame sf(nullptr, nullptr);
  const double P = 3, Tmax = 30 + 273.15, Tmin = 0 + 273.15, T = (Tmax + Tmin) / 2;
  const double z = rf::solve_specific_volume(sf, P, T, T / 374.21);
  const double h = rf::real_gas_enthalpy(sf, rf::kR134a, T, T / 374.21, P, z + kB, z);
  const auto f = record<SuctionState>({P, h, 0.07, 30, 0});
  EXPECT_EQ(f.final_values.at("zerhmax"), 0.0);
  EXPECT_EQ(f.polls(), 1 + 2 * 27);
  EXPECT_EQ(f.output_value(1), Tmin - 273.15);
  const double zlow = rf::solve_specific_volume(sf, P, Tmin, Tmin / 374.21);
  EXPECT_EQ(f.output_value(2), zlow + kB);
}

// NaN inputs never give a finite volume or temperature, and the search ends at once.
TEST(StalledSearch, NaNInputs) {
  struct Case {
    const char* label;
    std::function<RecordingFrame()> run;
    int polls;
  };
  const Case cases[] = {
      {"volume NaN T", [] { return record<SpecificVolume>({kNaN, 3}); }, 1},
      {"volume NaN P", [] { return record<SpecificVolume>({10, kNaN}); }, 1},
      {"saturation NaN P", [] { return record<SaturationTemperature>({kNaN}); }, 1},
      {"suction NaN h", [] { return record<SuctionState>({3, kNaN, 0.07, 30, 0}); }, 1 + 2 * 27},
      {"suction NaN P", [] { return record<SuctionState>({kNaN, 400, 0.07, 30, 0}); }, 1 + 2 * 1},
      {"suction infinite bound", [] { return record<SuctionState>({3, 400, 0.07, kInf, 0}); }, -1},
  };
  for (const auto& c : cases) {
    const RecordingFrame f = c.run();
    if (c.polls >= 0) {
      EXPECT_EQ(f.polls(), c.polls) << c.label;
    }
    EXPECT_LT(f.polls(), 100) << c.label;
    for (const auto& e : f.of_kind(RecordedEvent::Kind::output)) EXPECT_TRUE(std::isnan(e.value)) << c.label;
    EXPECT_FALSE(f.of_kind(RecordedEvent::Kind::output).empty()) << c.label;
  }
}

// A bracket only a few ulps wide (temperatures near 1e13 K) cannot be halved: the search ends
// after its first pass instead of repeating it.
TEST(StalledSearch, SuctionBracketTooNarrowToHalve) {
  const auto f = record<SuctionState>({3, 400, 0.07, 1e13, 1e13 - 0.002});
  EXPECT_EQ(f.polls(), 1 + 2 * 27);
}

// The entry points of the Marovin circuit: same values as the blocks, NaN after a NaN search.
TEST(StalledSearch, CircuitEntryPoints) {
  SilentFrame sf(nullptr, nullptr);
  const double T = 10 + 273.15;
  EXPECT_EQ(rf::solve_specific_volume(sf, 3.0, T, T / 374.21) + kB, evaluate<SpecificVolume>({10, 3})[0]);
  EXPECT_EQ(rf::saturation_temperature_kelvin(sf, 3.0) - 273.15, evaluate<SaturationTemperature>({3})[0]);
  const auto s = rf::suction_state(sf, 3.0, 400.0, 0.07, 40 + 273.15, 0 + 273.15);
  const auto block = evaluate<SuctionState>({3, 400, 0.07, 40, 0});
  EXPECT_EQ(s.T - 273.15, block[0]);
  EXPECT_EQ(s.v, block[1]);
  const auto none = rf::suction_state(sf, 3.0, 400.0, 0.0123, 273.15, 280.0);
  EXPECT_EQ(none.T, 0.0);
  EXPECT_EQ(none.v, 0.0123);
  const auto nan = rf::suction_state(sf, 3.0, kNaN, 0.07, 40 + 273.15, 0 + 273.15);
  EXPECT_TRUE(std::isnan(nan.T));
  EXPECT_TRUE(std::isnan(nan.v));
  EXPECT_TRUE(std::isnan(rf::saturation_temperature_kelvin(sf, kNaN)));
  EXPECT_TRUE(std::isnan(rf::solve_specific_volume(sf, kNaN, T, T / 374.21)));
}

// ---- full hook and decision sequences ------------------------------------------------------

TEST(StepSequence, SpecificVolume) {
  for (double P : {3.0, kNaN}) {
    const auto f = record<SpecificVolume>({10, P});
    TraceWalker w(f.trace());
    EXPECT_FALSE(w.decision(0, 0));
    w.lines({3, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 24});
    EXPECT_EQ(walk_volume_solve(w, 25, 0, 0), std::isnan(P) ? 1 : 27);
    w.lines({46, -46});
    EXPECT_TRUE(w.at_end());
  }
}

TEST(StepSequence, SaturationTemperature) {
  const auto f = record<SaturationTemperature>({0.5});
  TraceWalker w(f.trace());
  EXPECT_FALSE(w.decision(0, 0));
  w.line(3);
  EXPECT_TRUE(w.decision(1, 0));
  w.lines({4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23});
  int passes = 0;
  while (w.decision(3, 0) && passes < 100) {
    ++passes;
    w.lines({24, 25, 26, 27, 28, 29, 30, 32});
    if (w.decision(1, 1)) {
      w.line(33);
    } else {
      w.line(34);
      if (w.decision(1, 2)) w.line(35);
    }
    w.lines({37, 23});
    w.poll();
  }
  EXPECT_EQ(passes, 38);
  w.lines({42, -42});
  EXPECT_TRUE(w.at_end());
}

// The suction-state block on a bracket of 0.0015 K: one outer pass with its two volume solves.
TEST(StepSequence, SuctionStateShortBracket) {
  const auto f = record<SuctionState>({0.5, 400, 0.07, 10.0015, 10});
  TraceWalker w(f.trace());
  EXPECT_FALSE(w.decision(0, 0));
  w.lines({4, 5, 6});
  EXPECT_TRUE(w.decision(1, 0));
  w.lines({7, 10, 11, 12, 13, 14, 15, 17, 19, 20, 21, 22, 24, 25, 26, 28, 29, 30, 32, 33, 35, 37, 38, 39, 41});
  int passes = 0;
  while (w.decision(3, 0) && passes < 10) {
    ++passes;
    w.lines({43, 45, 46});
    EXPECT_EQ(walk_volume_solve(w, 48, 1, 1), 27);
    w.lines({69, 71, 73, 74});
    EXPECT_EQ(walk_volume_solve(w, 76, 2, 3), 27);
    w.lines({97, 99, 102});
    if (w.decision(1, 5)) {
      w.line(103);
    } else {
      w.line(104);
      if (w.decision(1, 6)) w.line(105);
    }
    w.line(41);
    w.poll();
  }
  EXPECT_EQ(passes, 1);
  w.lines({109, 110, -110});
  EXPECT_TRUE(w.at_end());
}

// A block with an else branch, both ways.
TEST(StepSequence, CompressorBranches) {
  const std::string head = "D0.0=0 L4 L5 D1.0=0 L8 L9 L10 L11 L12 L14 L15 L17 L18 L20 L21 L23 L24 L26 L28 ";
  EXPECT_EQ(record<Compressor>({1450, 20, 3, 400, 0.07, 30, 2}).trace_text(),
            head + "D1.1=1 L29 L34 L35 L37 D1.2=1 L38 L43 L46 L-46");
  EXPECT_EQ(record<Compressor>({0, 20, 3, 400, 0.07, 30, 2}).trace_text(),
            head + "D1.1=0 L31 L34 L35 L37 D1.2=0 L40 L43 L46 L-46");
  EXPECT_EQ(record<Compressor>({1450, 20, -1, 400, 0.07, 30, 2}).trace_text().substr(0, 22), "D0.0=0 L4 L5 D1.0=1 L6");
}
