// The Brennick block bodies: exact results against an independent reference, and the edge
// cases of each block.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "hp/blocks/brennick.hpp"
#include "hp/blocks/variants/quessark.hpp"
#include "hp/blocks/variants/tolvaine.hpp"
#include "hp/refrigerant/bisection.hpp"
#include "support.hpp"

using namespace hp::blocks;
using namespace hp::blocks::test;
using Kind = RecordedEvent::Kind;

namespace {


// Runs a body both with the recording frame and the silent frame; they must agree exactly.
template <class B>
std::vector<double> run_both(const std::vector<double>& in) {
  const auto recorded = run<B>(in);
  std::array<double, std::size(B::inputs)> a{};
  std::copy(in.begin(), in.end(), a.begin());
  const auto silent = evaluate<B>(a);
  for (std::size_t k = 0; k < silent.size(); ++k) EXPECT_TRUE(same_double(silent[k], recorded[k])) << "output " << k + 1;
  return recorded;
}

struct Golden {
  const char* label;
  std::function<std::vector<double>(const std::vector<double>&)> run;
  std::vector<double> in;
  std::vector<double> out;
};

void PrintTo(const Golden& c, std::ostream* os) { *os << c.label; }

class ExactResults : public ::testing::TestWithParam<Golden> {};

}  // namespace

// Values from tests/blocks/reference_values.py, an independent rendering of the formulas with
// the same order of operations: every output must be the same double.
TEST_P(ExactResults, SameDoubleAsReference) {
  const auto& c = GetParam();
  const auto got = c.run(c.in);
  ASSERT_EQ(got.size(), c.out.size());
  for (std::size_t k = 0; k < got.size(); ++k)
    EXPECT_TRUE(same_double(got[k], c.out[k])) << "output " << k + 1 << ": " << got[k] << " vs " << c.out[k];
}

INSTANTIATE_TEST_SUITE_P(
    Reference, ExactResults,
    ::testing::Values(
        Golden{"compressor", run_both<Compressor>, {1450.0, 20.0, 3.0, 400.0, 0.07, 30.0, 2.0},
               {0.2014416489787816, 2.0672595814806263, 427.3883303978019, 0.007355017485656913}},
        Golden{"tolvaine_compressor", run_both<TolvaineCompressor>, {1450.0, 20.0, 3.0, 400.0, 0.07, 30.0, 2.0},
               {0.21782132628678982, 2.4241296738076765, 427.30806736833614, 0.007976446057085484}},
        Golden{"quessark_compressor", run_both<QuessarkCompressor>, {1450.0, 20.0, 3.0, 400.0, 0.07, 30.0, 2.0},
               {0.23420100359479798, 2.6064188118209954, 427.2394066805873, 0.008597874628514055}},
        Golden{"quessark_compressor_2", run_both<QuessarkCompressor>, {2900.0, 35.0, 2.5, 395.0, 0.09, 10.0, 1.0},
               {0.18372542418562243, 0.8716243093274761, 443.752029207169, 0.003768569784139479}},
        Golden{"specific_volume", run_both<SpecificVolume>, {10.0, 3.0}, {0.07088455722782899}},
        Golden{"specific_volume_2", run_both<SpecificVolume>, {-10.0, 1.5}, {0.13573277328465266}},
        Golden{"condenser", run_both<Condenser>, {20.0, 430.0, 0.01, 500.0, 0.9},
               {0.0, 248.52297719985398, 23.122185338497136, 1.8147702280014602}},
        Golden{"saturation_temperature", run_both<SaturationTemperature>, {3.0}, {0.6729979435122004}},
        Golden{"saturation_temperature_2", run_both<SaturationTemperature>, {12.5}, {47.91151017528273}},
        Golden{"enthalpy", run_both<Enthalpy>, {10.0, 3.0, 0.07}, {405.37410381511984}},
        Golden{"evaporator", run_both<Evaporator>, {0.01, 400.0, 250.0, 0.9}, {1.35, 385.0}},
        Golden{"suction_state", run_both<SuctionState>, {3.0, 400.0, 0.07, 40.0, 0.0},
               {3.41552734375, 0.06863221643421935}},
        Golden{"motor", run_both<Motor>, {2.0}, {0.8363616268788684, 1470.1}},
        Golden{"saturation_pressure", run_both<SaturationPressure>, {0.0}, {2.9279330871178453}},
        Golden{"saturation_pressure_2", run_both<SaturationPressure>, {45.0}, {11.598564199212868}},
        Golden{"quessark_motor", run_both<QuessarkMotor>, {2.0, 40.0, 50.0}, {0.29903747467608954, 1470.08}}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- compressor -----------------------------------------------------------------------------

TEST(CompressorBlock, SuctionPressureClamp) {
  // A negative BP is replaced by 1 bar; BP = 0 is not clamped and gives non-finite results.
  EXPECT_EQ(run<Compressor>({1450, 20, -3, 400, 0.07, 30, 2}), run<Compressor>({1450, 20, 1, 400, 0.07, 30, 2}));
  const auto zero = record<Compressor>({1450, 20, 0, 400, 0.07, 30, 2});
  EXPECT_TRUE(zero.of_kind(Kind::domain_error).empty());
  EXPECT_EQ(zero.final_values.at("BP"), 0.0);
  EXPECT_EQ(zero.output_value(2), 0.0);     // Wtot / -Inf
  EXPECT_EQ(zero.output_value(4), -kInf);  // nv = -Inf
}

TEST(CompressorBlock, NoFlowOrPowerUnlessSpeedPositive) {
  const auto running = run<Compressor>({1450, 20, 3, 400, 0.07, 30, 2});
  for (double N : {0.0, -100.0, kNaN}) {
    const auto out = run<Compressor>({N, 20, 3, 400, 0.07, 30, 2});
    EXPECT_EQ(out[0], 0.0) << N;
    EXPECT_EQ(out[3], 0.0) << N;
    // Torque and discharge enthalpy do not depend on the speed.
    EXPECT_EQ(out[1], running[1]) << N;
    EXPECT_EQ(out[2], running[2]) << N;
  }
}

TEST(CompressorBlock, VolumesAndTorqueLiterals) {
  const auto f = record<Compressor>({1450, 20, 3, 400, 0.07, 30, 2});
  const auto& v = f.final_values;
  EXPECT_EQ(v.at("Vpmb"), (30.0 - 2.0) / 1000000);  // cyl - Vpmh, not cyl + Vpmh
  EXPECT_EQ(v.at("Vpmh"), 2.0 / 1000000);
  EXPECT_EQ(v.at("HP"), (0.255 * 20 + 3.667) * 100000);
  EXPECT_EQ(f.output_value(2), ((v.at("Wtot") / v.at("neff")) / 2) / 3.14);  // 3.14, not pi
  EXPECT_EQ(v.at("neff"), 0.85 - 0.004 * std::pow(v.at("HP") / v.at("BP") - 5, 2) -
                              0.5 / (v.at("HP") / v.at("BP") - 0.3));
}

TEST(CompressorBlock, NegativeHighPressureIsPowerDomainError) {
  expect_domain_error<Compressor>({1450, -20, 3, 400, 0.07, 30, 2}, DomainError::power);
}

// ---- specific volume ------------------------------------------------------------------------

TEST(SpecificVolumeBlock, TwentySevenPasses) {
  const auto f = record<SpecificVolume>({10, 3});
  EXPECT_EQ(f.polls(), 27);
  EXPECT_EQ(f.output_value(1), f.final_values.at("Zmoy") + 2.99628e-4);
  EXPECT_NE(f.final_values.at("z"), 0.0);
}

TEST(SpecificVolumeBlock, NoRootInBracketClimbsToTop) {
  // At 1e6 bar the residual is positive over the whole bracket: Zmin climbs towards 1.
  const auto f = record<SpecificVolume>({10, 1e6});
  EXPECT_EQ(f.polls(), 27);
  const double v = f.output_value(1);
  EXPECT_LT(v, 1 + 2.99628e-4);
  EXPECT_GT(v, 1 + 2.99628e-4 - 2e-8);
}

// ---- condenser ------------------------------------------------------------------------------

TEST(CondenserBlock, ConsoleDisplayEveryStep) {
  for (double Tee : {20.0, -3.5}) {
    const auto f = record<Condenser>({Tee, 430, 0.0, 500, 0.9});
    const auto shown = f.of_kind(Kind::display);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "HP");
    EXPECT_EQ(shown[0].value, 0.0);
    EXPECT_EQ(shown[1].text, "ans");
    EXPECT_EQ(shown[1].value, 2 * std::pow(Tee, 2));
    EXPECT_EQ(shown[2].text, "ans");
    EXPECT_EQ(shown[2].value, 67 * Tee + 8);
    // Four statements on line 5, each with its hook; each display follows its statement's hook.
    EXPECT_EQ(f.trace_text().substr(0, 24), "D0.0=0 L3 L5 L5 L5 L5 L7");
    EXPECT_EQ(f.output_value(1), 0.0);
  }
}

TEST(CondenserBlock, EffectivenessAndFlowEdges) {
  const double Tee = 20, h2 = 430;
  const auto full = record<Condenser>({Tee, h2, 0.01, 500, 1.0});
  EXPECT_EQ(full.output_value(2), full.final_values.at("h3max"));
  const auto none = run<Condenser>({Tee, h2, 0.01, 500, 0.0});
  EXPECT_EQ(none[1], h2);
  EXPECT_EQ(none[3], 0.0);
  for (double qmff : {0.0, -0.01, kNaN}) {
    const auto out = run<Condenser>({Tee, h2, qmff, 500, 0.9});
    EXPECT_EQ(out[3], 0.0) << qmff;
    EXPECT_EQ(out[2], Tee) << qmff;
  }
  EXPECT_EQ(run<Condenser>({Tee, h2, 0.01, 0, 0.9})[2], kInf);        // no water flow
  EXPECT_TRUE(std::isnan(run<Condenser>({Tee, h2, 0, 0, 0.9})[2]));   // 0/0
}

// ---- saturation temperature and pressure --------------------------------------------------

TEST(SaturationTemperatureBlock, ClampAndPasses) {
  const auto at1 = record<SaturationTemperature>({1});
  EXPECT_EQ(at1.polls(), 38);
  for (double P : {0.5, 0.0, -7.0}) EXPECT_EQ(run<SaturationTemperature>({P}), outputs_of<SaturationTemperature>(at1));
  EXPECT_EQ(at1.output_value(1), at1.final_values.at("Tmoy") - 273.15);
}

TEST(SaturationTemperatureBlock, AboveCriticalSaturationPressure) {
  // Above Pc exp(a6g) (about 40.587 bar) the residual is positive everywhere: T -> Tc.
  for (double P : {40.6, 60.0}) {
    const auto f = record<SaturationTemperature>({P});
    EXPECT_EQ(f.polls(), 38);
    const double T = f.output_value(1);
    EXPECT_LE(T, 374.21 - 273.15);
    EXPECT_GT(T, 374.21 - 273.15 - 1e-9);
  }
}

TEST(SaturationPressureBlock, CriticalPointAndAbsoluteZero) {
  EXPECT_EQ(101.06 + 273.15, 374.21);  // Tr = 1 exactly
  EXPECT_EQ(run<SaturationPressure>({101.06})[0], std::exp(-8.336e-5) * 40.59);
  expect_domain_error<SaturationPressure>({101.07}, DomainError::power);
  expect_domain_error<SaturationPressure>({kInf}, DomainError::power);
  const auto zero = record<SaturationPressure>({-273.15});
  EXPECT_EQ(zero.output_value(1), 0.0);
  EXPECT_TRUE(zero.of_kind(Kind::domain_error).empty());
}

// Saturation pressure, then saturation temperature, returns the temperature within 1e-9 K.
TEST(SaturationBlocks, RoundTrip) {
  for (double T : {-26.0, -10.0, 0.0, 0.6729979435122004, 25.0, 60.0, 95.0, 101.0}) {
    const double P = run<SaturationPressure>({T})[0];
    ASSERT_GE(P, 1.0) << T;
    EXPECT_NEAR(run<SaturationTemperature>({P})[0], T, 1e-9) << T;
  }
}

// ---- enthalpy -------------------------------------------------------------------------------

TEST(EnthalpyBlock, AbsoluteZeroAndBelow) {
  const auto zero = record<Enthalpy>({-273.15, 3, 0.07});
  EXPECT_EQ(zero.output_value(1), kInf);
  EXPECT_TRUE(zero.of_kind(Kind::domain_error).empty());
  expect_domain_error<Enthalpy>({-274, 3, 0.07}, DomainError::log);
  EXPECT_FALSE(std::isfinite(run<Enthalpy>({10, 3, 2.99628e-4})[0]));  // v = b: z = 0
}

TEST(EnthalpyBlock, SameFormulaAsSuctionState) {
  // The enthalpy block at the suction block's result gives back the enthalpy it matched.
  const auto s = run<SuctionState>({3, 400, 0.07, 40, 0});
  EXPECT_NEAR(run<Enthalpy>({s[0], 3, s[1]})[0], 400, 0.05);
}

// ---- evaporator and motor --------------------------------------------------------------------

TEST(EvaporatorBlock, Effectiveness) {
  EXPECT_EQ(run<Evaporator>({0.02, 400, 250, 0}), (std::vector<double>{0, 250}));
  EXPECT_EQ(run<Evaporator>({0.02, 400, 250, 1})[1], 400);
  EXPECT_LT(run<Evaporator>({-0.02, 400, 250, 0.5})[0], 0);
}

TEST(MotorBlock, ZeroTorqueAndPi) {
  EXPECT_EQ(run<Motor>({0}), (std::vector<double>{0, 1496}));
  const double Tm = 2, N = 1496 - 12.95 * Tm;
  const double poly = 0.004511 * std::pow(Tm, 5) - 0.0626 * std::pow(Tm, 4) + 0.3357 * std::pow(Tm, 3) -
                      0.905 * std::pow(Tm, 2) + 1.0198 * Tm + 0.12;
  EXPECT_EQ(run<Motor>({Tm})[0], ((((Tm * N) / 60) * 2) * 3.14) / poly / 1000);
  EXPECT_GT(run<Motor>({-1})[1], 1496);
}

// ---- suction state --------------------------------------------------------------------------

TEST(SuctionStateBlock, SearchThatDoesNotRun) {
  for (auto bounds : {std::pair{20.0, 20.0}, std::pair{10.0, 20.0}, std::pair{20.0, 19.9995}}) {
    const auto f = record<SuctionState>({3, 400, 0.0123, bounds.first, bounds.second});
    EXPECT_EQ(f.output_value(1), -273.15);
    EXPECT_EQ(f.output_value(2), 0.0123);
    EXPECT_EQ(f.polls(), 0);
  }
}

TEST(SuctionStateBlock, NaNBoundGivesNaNState) {
  for (auto bounds : {std::pair{kNaN, 0.0}, std::pair{20.0, kNaN}}) {
    const auto f = record<SuctionState>({3, 400, 0.0123, bounds.first, bounds.second});
    EXPECT_TRUE(std::isnan(f.output_value(1)));
    EXPECT_TRUE(std::isnan(f.output_value(2)));
    EXPECT_EQ(f.polls(), 0);
  }
}

TEST(SuctionStateBlock, LowPressureSearchedAtOneBar) {
  EXPECT_EQ(run<SuctionState>({0.2, 400, 0.07, 30, 0}), run<SuctionState>({1, 400, 0.07, 30, 0}));
}

TEST(SuctionStateBlock, ResultIsLowerEndOfLastPass) {
  const auto f = record<SuctionState>({3, 400, 0.07, 40, 0});
  const auto& v = f.final_values;
  // 40 K halved 16 times falls below 0.001 K; each outer pass runs two 27-pass volume solves.
  EXPECT_EQ(f.polls(), 16 + 16 * 2 * 27);
  // T1 is the lower end evaluated in the last pass, not the final midpoint.
  EXPECT_NE(v.at("T"), v.at("Tmoy"));
  EXPECT_EQ(v.at("T") - 273.15, f.output_value(1));
  // v1 is the volume solved at that same temperature.
  SilentFrame sf(nullptr, nullptr);
  const double z = hp::refrigerant::solve_specific_volume(sf, 3.0, v.at("T"), v.at("T") / 374.21);
  EXPECT_EQ(f.output_value(2), z + 2.99628e-4);
}

TEST(SuctionStateBlock, EnthalpyOutsideBracket) {
  // No temperature in [0, 60] degC reaches 1000 kJ/kg: Tmin climbs to Tmax.
  const auto f = record<SuctionState>({3, 1000, 0.07, 60, 0});
  const double T1 = f.output_value(1);
  EXPECT_LE(T1, 60 - 0.001);
  EXPECT_GT(T1, 60 - 0.002);
}

TEST(SuctionStateBlock, BelowAbsoluteZeroIsLogDomainError) {
  // The first midpoint is above 0 K, the lower end is not: the error comes at line 99.
  RecordingFrame f({3, 400, 0.07, 40, -300}, 8, kUnwritten);
  EXPECT_THROW(run_step<SuctionState>(f, 6), RecordedDomainError);
  const auto lines = f.lines();
  EXPECT_EQ(lines.back(), 99);
  expect_domain_error<SuctionState>({3, 400, 0.07, -280, -300}, DomainError::log);
}
