// The shared R-134a equations, the domain-checked power and logarithm, and the frames' domain
// error policies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "hp/blocks/brennick.hpp"
#include "hp/refrigerant/equations.hpp"
#include "support.hpp"

using namespace hp::blocks;
using namespace hp::blocks::test;
namespace rf = hp::refrigerant;

// Pins the R-134a equations to exact doubles and probes the edges of their domains. RecordingFrame
// turns a domain error into a thrown RecordedDomainError and keeps the event, so a test can check
// both; SilentFrame counts errors and follows the policy it is given. Constants are compared with
// EXPECT_EQ, so even a last-bit change from reordered arithmetic fails.
TEST(Equations, CompressorValuesAt306K) {
  const double cp = rf::ideal_gas_cp(306);
  EXPECT_EQ(cp, 0.8473228168220911);
  const double gam = cp / (cp - 0.0814892);
  EXPECT_EQ(gam, 1.1064058800893963);
  EXPECT_EQ(1 / gam, 0.9038274452402595);
  EXPECT_EQ(gam - 1, 0.10640588008939633);
  EXPECT_EQ(rf::kCompressorCp, cp);
  EXPECT_EQ(rf::kCompressorGamma, gam);
}

// The enthalpy divides the coefficients as it goes; these quotients are the literals it stands for.
TEST(Equations, DerivedEnthalpyLiterals) {
  const auto& c = rf::kR134a;
  EXPECT_EQ(c.e2 / 2, 1.097165e-6);
  EXPECT_EQ(c.e3 / 3, -2.2452666666666665e-10);
  EXPECT_EQ(c.e4 / 4, -1.167e-12);
  EXPECT_EQ(c.g2 / 2, 1.33886e-5);
  EXPECT_EQ(c.g4 / 4, 4.237825e-11);
  EXPECT_EQ(-c.k, -5.475);
}

TEST(Equations, SaturationPressureRatioAtAndAboveCriticalPoint) {
  RecordingFrame f({});
  EXPECT_EQ(rf::saturation_pressure_ratio(f, rf::kVapourPressure, 1.0), std::exp(-8.336e-5));
  // The next double above 1.0 must already raise the error, which leaves no tolerance around the
  // critical point.
  EXPECT_THROW(rf::saturation_pressure_ratio(f, rf::kVapourPressure, std::nextafter(1.0, 2.0)), RecordedDomainError);
  EXPECT_EQ(f.of_kind(RecordedEvent::Kind::domain_error).size(), 1u);
  EXPECT_TRUE(std::isnan(rf::saturation_pressure_ratio(f, rf::kVapourPressure, kNaN)));
}

TEST(Equations, EnthalpyAtAndBelowAbsoluteZero) {
  RecordingFrame f({});
  const double z = 0.07 - rf::kR134a.b;
  EXPECT_EQ(rf::real_gas_enthalpy(f, rf::kR134a, 0.0, 0.0, 3.0, 0.07, z), kInf);
  EXPECT_THROW(rf::real_gas_enthalpy(f, rf::kR134a, -1e-300, 0.0, 3.0, 0.07, z), RecordedDomainError);
}

TEST(Equations, CheckedPowerAndLog) {
  struct Case {
    double x;
    bool power_error, log_error;
  };
  // Negative zero and NaN are not below zero, so both must pass. For -infinity std::pow(x, 0.72)
  // would return +infinity quietly, yet the checked version has to raise.
  for (const Case& c : {Case{2.0, false, false}, Case{0.0, false, false}, Case{-0.0, false, false},
                        Case{kNaN, false, false}, Case{kInf, false, false}, Case{-1e-300, true, true},
                        Case{-kInf, true, true}}) {
    RecordingFrame f({});
    if (c.power_error) {
      EXPECT_THROW(checked_pow(f, c.x, 0.72), RecordedDomainError) << c.x;
    } else {
      // NaN never equals itself, so EXPECT_EQ would fail on the NaN case.
      EXPECT_TRUE(same_double(checked_pow(f, c.x, 0.72), std::pow(c.x, 0.72))) << c.x;
    }
    if (c.log_error) {
      EXPECT_THROW(checked_log(f, c.x), RecordedDomainError) << c.x;
    } else {
      EXPECT_TRUE(same_double(checked_log(f, c.x), std::log(c.x))) << c.x;
    }
  }
}

// The silent frame either lets a domain error pass (IEEE result) or raises it as an exception.
TEST(SilentFrame, DomainErrorPolicies) {
  const auto ignored = evaluate<SaturationPressure>({150});
  EXPECT_TRUE(std::isnan(ignored[0]));
  EXPECT_THROW(evaluate<SaturationPressure>({150}, SilentDomainErrors::raise), DomainErrorException);
  // -300 °C is -26.85 K, so the logarithm gets a negative argument. The sentinel in out shows
  // whether the step wrote its output before the throw.
  double in[3] = {-300, 3, 0.07}, out[1] = {kUnwritten};
  SilentFrame f(in, out, SilentDomainErrors::raise);
  try {
    run_step<Enthalpy>(f, 4);
    ADD_FAILURE() << "no domain error";
  } catch (const DomainErrorException& e) {
    EXPECT_EQ(e.kind, DomainError::log);
    EXPECT_STREQ(e.what(), "Coder:toolbox:log_domainError");
  }
  EXPECT_EQ(out[0], kUnwritten);
  // The error is counted under the raise policy too.
  EXPECT_EQ(f.domain_errors, 1);
}
