// The Tolvaine and Quessark variant blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "hp/blocks/variants/quessark.hpp"
#include "hp/blocks/variants/tolvaine.hpp"
#include "support.hpp"

using namespace hp::blocks;
using namespace hp::blocks::test;
using Kind = RecordedEvent::Kind;

// ---- compressors ----------------------------------------------------------------------------

TEST(TolvaineCompressorBlock, SweptVolume) {
  // Here cyl = 4 and Vpmh = 2, so the volumes differ by (4 - 2) / 1000000. The plain Compressor,
  // given the same inputs below, has no difference at all.
  const auto twice = record<TolvaineCompressor>({1450, 20, 3, 400, 0.07, 4, 2});
  EXPECT_EQ(twice.final_values.at("Vpmb") - twice.final_values.at("Vpmh"), 2.0 / 1000000);
  EXPECT_TRUE(std::isfinite(twice.output_value(4)));
  const auto brennick = record<Compressor>({1450, 20, 3, 400, 0.07, 4, 2});
  EXPECT_EQ(brennick.final_values.at("Vpmb") - brennick.final_values.at("Vpmh"), 0.0);

  // With equal volumes the difference is 0: nv and outputs 3 and 4 must become non-finite, yet no
  // domain error may be recorded on the way.
  const auto same = record<TolvaineCompressor>({1450, 20, 3, 400, 0.07, 2, 2});  // cyl = Vpmh
  EXPECT_TRUE(same.of_kind(Kind::domain_error).empty());
  EXPECT_FALSE(std::isfinite(same.final_values.at("nv")));
  EXPECT_FALSE(std::isfinite(same.output_value(3)));
  EXPECT_FALSE(std::isfinite(same.output_value(4)));
}

TEST(TolvaineCompressorBlock, EfficiencyLowerByFiveHundredths) {
  const auto t = record<TolvaineCompressor>({1450, 20, 3, 400, 0.07, 30, 2});
  const auto b = record<Compressor>({1450, 20, 3, 400, 0.07, 30, 2});
  // A tolerance is needed because both efficiencies are rounded before they are subtracted.
  EXPECT_NEAR(b.final_values.at("neff") - t.final_values.at("neff"), 0.05, 1e-15);
}

TEST(QuessarkCompressorBlock, VolumeLaw) {
  const auto f = record<QuessarkCompressor>({1450, 20, 3, 400, 0.07, 10, 1});
  // This variant adds the two volumes, (10 + 1) / 1000000, so the difference checked next is cyl
  // alone, 10 / 1000000 = 1e-5, up to rounding.
  EXPECT_EQ(f.final_values.at("Vpmb"), (10.0 + 1.0) / 1000000);
  EXPECT_NEAR(f.final_values.at("Vpmb") - f.final_values.at("Vpmh"), 1e-5, 1e-20);
}

TEST(QuessarkCompressorBlock, ZeroSuctionPressure) {
  // BP = 0: HP/BP = +Inf, its power with exponent -1/gam is 0, and no error is raised.
  const auto f = record<QuessarkCompressor>({1450, 20, 0, 400, 0.07, 30, 2});
  EXPECT_TRUE(f.of_kind(Kind::domain_error).empty());
  const auto& v = f.final_values;
  // The first term vanishes because the power and BP are both 0, which leaves Wtot = -Vpmh * HP.
  // HP must be finite: with an infinite HP, HP * 0.0 would be NaN and the comparison would fail.
  EXPECT_EQ(v.at("Wtot"), (v.at("Vpmb") * 1.1064058800893963) / 0.10640588008939633 * (v.at("HP") * 0.0 - 0.0) -
                              v.at("Vpmh") * (v.at("HP") - 0.0));
  // A negative third input is not used as it stands: -2 must give exactly the outputs of 1,
  // whereas 0 above goes through unchanged.
  EXPECT_EQ(run<QuessarkCompressor>({1450, 20, -2, 400, 0.07, 30, 2}), run<QuessarkCompressor>({1450, 20, 1, 400, 0.07, 30, 2}));
}

TEST(QuessarkCompressorBlock, StoppedAndDomainError) {
  const auto running = run<QuessarkCompressor>({1450, 20, 3, 400, 0.07, 30, 2});
  const auto stopped = run<QuessarkCompressor>({0, 20, 3, 400, 0.07, 30, 2});
  // The vector from run counts from zero, so a first input of 0 clears outputs 1 and 4 and must
  // leave outputs 2 and 3 exactly as in the running case.
  EXPECT_EQ(stopped[0], 0.0);
  EXPECT_EQ(stopped[3], 0.0);
  EXPECT_EQ(stopped[1], running[1]);
  EXPECT_EQ(stopped[2], running[2]);
  // Only the sign of the second input differs from the running case, and that alone must raise the
  // power error in both variants.
  expect_domain_error<QuessarkCompressor>({1450, -20, 3, 400, 0.07, 30, 2}, DomainError::power);
  expect_domain_error<TolvaineCompressor>({1450, -20, 3, 400, 0.07, 30, 2}, DomainError::power);
}

// ---- condensers -----------------------------------------------------------------------------

TEST(TolvaineCondenserBlock, HighPressureLawWithoutDisplay) {
  for (double Tee : {0.0, 20.0, -30.0}) {
    const auto t = record<TolvaineCondenserBody>({Tee, 430, 0.01, 500, 0.9});
    const auto b = record<Condenser>({Tee, 430, 0.01, 500, 0.9});
    // Only output 1 has a law of its own: Tee = 20 gives 4.64 + 5.497 = 10.137, and Tee = -30
    // gives -1.463. Outputs 2 to 4 must equal those of the plain Condenser bit for bit.
    EXPECT_EQ(t.output_value(1), 0.232 * Tee + 5.497);
    for (int k = 2; k <= 4; ++k) EXPECT_EQ(t.output_value(k), b.output_value(k));
    EXPECT_TRUE(t.of_kind(Kind::display).empty());
    // The 19 characters include the space after L9, so a longer line number starting with 9 would
    // not match.
    EXPECT_EQ(t.trace_text().substr(0, 19), "D0.0=0 L3 L5 L7 L9 ");
  }
  EXPECT_EQ(run<TolvaineCondenserBody>({0, 430, 0.01, 500, 0.9})[0], 5.497);
  // The law crosses zero near Tee = -23.69, so -23.7 gives about -0.0014: a negative result is
  // passed on, not cut off at 0.
  EXPECT_LT(run<TolvaineCondenserBody>({-23.7, 430, 0.01, 500, 0.9})[0], 0);
}

TEST(QuessarkCondenserBlock, ThreeOutputs) {
  // This block lacks the Condenser's fourth input (500) and its third output, so output 3 here is
  // compared with output 4 there.
  const auto q = record<QuessarkCondenserBody>({0, 430, 0.01, 0.9});
  const auto b = record<Condenser>({0, 430, 0.01, 500, 0.9});
  EXPECT_EQ(q.output_value(1), 5.497);
  EXPECT_EQ(q.output_value(2), b.output_value(2));
  EXPECT_EQ(q.output_value(3), b.output_value(4));
  EXPECT_EQ(q.output_value(4), kUnwritten);  // no fourth port
  EXPECT_EQ(q.trace_text(), "D0.0=0 L3 L5 L7 L9 L11 L12 D1.0=1 L13 L-15");
  // A third input of -1 makes the second decision false: the step takes L15 instead of L13 and
  // output 3 is 0, while output 2 does not change.
  const auto idle = record<QuessarkCondenserBody>({0, 430, -1, 0.9});
  EXPECT_EQ(idle.output_value(3), 0.0);
  EXPECT_EQ(idle.output_value(2), b.output_value(2));
  EXPECT_EQ(idle.trace_text(), "D0.0=0 L3 L5 L7 L9 L11 L12 D1.0=0 L15 L-15");
}

// ---- enthalpy clamp -------------------------------------------------------------------------

TEST(EnthalpyClamp, ValuesAtTheLimit) {
  struct Case {
    double H, want;
    const char* trace;
  };
  // The limit is strict: 500 itself is not assigned again, as D1.0=0 without L41 shows. NaN fails
  // the comparison and so passes through, as does -Inf.
  for (const Case& c : {Case{500.0001, 500, "L40 D1.0=1 L41"}, Case{500, 500, "L40 D1.0=0"},
                        Case{kInf, 500, "L40 D1.0=1 L41"}, Case{kNaN, kNaN, "L40 D1.0=0"},
                        Case{-kInf, -kInf, "L40 D1.0=0"}}) {
    // The clamp reads and writes only v.H, so the frame needs no inputs and serves to record the
    // trace.
    RecordingFrame f({});
    EnthalpySymbols::Vars v;
    v.H = c.H;
    EnthalpyClamp500::apply(f, v);
    // An ordinary comparison would fail for the NaN case, since NaN is not equal to itself.
    EXPECT_TRUE(same_double(v.H, c.want)) << c.H;
    EXPECT_EQ(f.trace_text(), c.trace) << c.H;
  }
}

TEST(EnthalpyClamp, InTheBlock) {
  const auto zero = record<ClampedEnthalpy>({-273.15, 3, 0.07});  // H = +Inf before the clamp
  EXPECT_EQ(zero.output_value(1), 500);
  const auto t = zero.trace();
  // The last five events show that the clamp runs after L39 and before the closing L-41.
  EXPECT_EQ(std::vector<std::string>(t.end() - 5, t.end()),
            (std::vector<std::string>{"L39", "L40", "D1.0=1", "L41", "L-41"}));
  // Below the limit the clamp must not alter a single bit of the plain Enthalpy result.
  EXPECT_EQ(run<ClampedEnthalpy>({10, 3, 0.07}), run<Enthalpy>({10, 3, 0.07}));
  EXPECT_TRUE(std::isnan(run<ClampedEnthalpy>({kNaN, 3, 0.07})[0]));
  // Just below -273.15 the step ends in a log error; the clamp does not turn that into 500.
  expect_domain_error<ClampedEnthalpy>({-274, 3, 0.07}, DomainError::log);
}

// ---- Quessark motor -------------------------------------------------------------------------

TEST(QuessarkMotorBlock, RunningCondition) {
  struct Case {
    double Tm, Teau, Tcons;
    bool runs;
  };
  // The motor runs only while Teau is strictly below Tcons; equality or a NaN on either side stops
  // it. Tm = 0 does not stop it.
  for (const Case& c : {Case{2, 40, 50, true}, Case{0, 40, 50, true}, Case{2, 50, 50, false}, Case{2, 60, 50, false},
                        Case{2, kNaN, 50, false}, Case{2, 40, kNaN, false}}) {
    const auto f = record<QuessarkMotor>({c.Tm, c.Teau, c.Tcons});
    if (c.runs) {
      EXPECT_EQ(f.trace_text(), "D0.0=0 L3 D1.0=1 L4 L5 L-8");
      // For Tm = 2 this is 1496 - 25.92 = 1470.08.
      EXPECT_EQ(f.output_value(2), 1496 - 12.96 * c.Tm);
    } else {
      EXPECT_EQ(f.trace_text(), "D0.0=0 L3 D1.0=0 L7 L8 L-8");
      EXPECT_EQ(f.output_value(1), 0.0);
      EXPECT_EQ(f.output_value(2), 0.0);
    }
  }
  // Output 1 is 0 here although the motor runs, so it is output 2 that tells this case from a
  // stopped motor.
  EXPECT_EQ(run<QuessarkMotor>({0, 40, 50}), (std::vector<double>{0, 1496}));
}
