// Observed or not, a step gives the same results. An observed frame (here the recording frame)
// runs every statement with its hooks; in a frame nobody observes (the silent frame) the
// searches take the evaluations they already hold and exp(-k Tr) once per temperature. Every
// body runs its table of cases, and inputs drawn across and beyond its range, both ways: the
// outputs must be the same doubles, and a domain error the same error. The math calls of the
// searches show that the quiet frame saves what it should.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hp/blocks/brennick.hpp"
#include "hp/blocks/counting_math.hpp"
#include "hp/blocks/variants/quessark.hpp"
#include "hp/blocks/variants/tolvaine.hpp"
#include "hp/refrigerant/bisection.hpp"
#include "support.hpp"

using namespace hp::blocks;
using namespace hp::blocks::test;
namespace rf = hp::refrigerant;

namespace {

// Deterministic draws: uniform in [lo, hi], and now and then a value no range holds.
class Draws {
 public:
  double uniform(double lo, double hi) { return lo + (hi - lo) * (static_cast<double>(next() >> 11) * 0x1p-53); }
  double input(double lo, double hi) {
    switch (next() % 40) {
      case 0: return kNaN;
      case 1: return kInf;
      case 2: return -kInf;
      case 3: return 0.0;
      case 4: return -uniform(0, 2 * (hi - lo));
      default: return uniform(lo, hi);
    }
  }

 private:
  std::uint64_t next() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return state_ ^ (state_ >> 29);
  }
  std::uint64_t state_ = 0x9e3779b97f4a7c15u;
};

struct Range {
  double lo, hi;
};

struct BodyCases {
  const char* body;
  std::function<void(const std::vector<double>&)> check;
  std::vector<Range> ranges;            // one per input, for the drawn cases
  std::vector<std::vector<double>> cases;  // the body's own cases
  int draws;
};

void PrintTo(const BodyCases& c, std::ostream* os) { *os << c.body; }

// The body observed (recorded) and quiet, compared by expect_quiet_as_recorded.
template <class B>
void observed_and_quiet(const std::vector<double>& in) {
  RecordingFrame f(in, 8, kUnwritten);
  std::optional<DomainError> error;
  try {
    run_step<B>(f, 0);
  } catch (const RecordedDomainError& e) {
    error = e.kind;
  }
  expect_quiet_as_recorded<B>(in, f, error);
}

const Range kPressure{0.5, 20}, kTemperature{-40, 100}, kEnthalpy{200, 480}, kVolume{0.01, 0.3};
const std::vector<double> kCompressor{1450, 20, 3, 400, 0.07, 30, 2};

const BodyCases kBodies[] = {
    {"compressor", observed_and_quiet<Compressor>,
     {{-500, 3000}, kTemperature, kPressure, kEnthalpy, kVolume, {1, 60}, {0.1, 5}},
     {kCompressor, {0, 20, 3, 400, 0.07, 30, 2}, {1450, 20, -3, 400, 0.07, 30, 2}, {1450, 20, 0, 400, 0.07, 30, 2},
      {1450, -20, 3, 400, 0.07, 30, 2}, {kNaN, 20, 3, 400, 0.07, 30, 2}},
     300},
    {"specific volume", observed_and_quiet<SpecificVolume>,
     {kTemperature, kPressure},
     {{10, 3}, {-10, 1.5}, {20, 5}, {-5, 2}, {10, 1e6}, {kNaN, 3}, {10, kNaN}, {kInf, 3}, {-300, 3}},
     300},
    {"condenser", observed_and_quiet<Condenser>,
     {kTemperature, kEnthalpy, {-0.02, 0.05}, {0, 1000}, {0, 1}},
     {{20, 430, 0.01, 500, 0.9}, {-3.5, 430, 0.0, 500, 0.9}, {20, 430, 0.01, 0, 0.9}, {20, 430, 0, 0, 0.9}},
     300},
    {"saturation temperature", observed_and_quiet<SaturationTemperature>,
     {{-5, 60}},
     {{3}, {12.5}, {1}, {0.5}, {-7}, {40.6}, {60}, {kNaN}, {kInf}},
     300},
    {"enthalpy", observed_and_quiet<Enthalpy>,
     {kTemperature, kPressure, kVolume},
     {{10, 3, 0.07}, {-273.15, 3, 0.07}, {-274, 3, 0.07}, {10, 3, 2.99628e-4}, {kNaN, 3, 0.07}},
     300},
    {"evaporator", observed_and_quiet<Evaporator>,
     {{-0.02, 0.05}, kEnthalpy, kEnthalpy, {0, 1}},
     {{0.01, 400, 250, 0.9}, {0.02, 400, 250, 0}, {-0.02, 400, 250, 0.5}},
     300},
    {"suction state", observed_and_quiet<SuctionState>,
     {kPressure, kEnthalpy, kVolume, {-20, 80}, {-50, 40}},
     {{3, 400, 0.07, 40, 0}, {2.5, 400, 0.08, 30, -10}, {0.5, 405, 0.07, 40, 0}, {3, 400, 0.07, 0, 0},
      {3, 1000, 0.07, 60, 0}, {3, 400, 0.0123, 20, 20}, {3, 400, 0.07, kNaN, 0}, {3, kNaN, 0.07, 30, 0},
      {kNaN, 400, 0.07, 30, 0}, {3, 400, 0.07, kInf, 0}, {3, 400, 0.07, 40, -300}, {3, 400, 0.07, -280, -300},
      {3, 400, 0.07, 1e13, 1e13 - 0.002}, {0.5, 400, 0.07, 10.0015, 10}},
     80},
    {"motor", observed_and_quiet<Motor>, {{-1, 10}}, {{2}, {0}, {-1}}, 300},
    {"saturation pressure", observed_and_quiet<SaturationPressure>,
     {{-60, 110}},
     {{0}, {45}, {101.06}, {101.07}, {-273.15}, {kInf}, {150}},
     300},
    {"tolvaine compressor", observed_and_quiet<TolvaineCompressor>,
     {{-500, 3000}, kTemperature, kPressure, kEnthalpy, kVolume, {1, 60}, {0.1, 5}},
     {kCompressor, {1450, 20, 3, 400, 0.07, 4, 2}, {1450, 20, 3, 400, 0.07, 2, 2}},
     300},
    {"tolvaine condenser", observed_and_quiet<TolvaineCondenserBody>,
     {kTemperature, kEnthalpy, {-0.02, 0.05}, {0, 1000}, {0, 1}},
     {{0, 430, 0.01, 500, 0.9}, {-23.7, 430, 0.01, 500, 0.9}},
     300},
    {"clamped enthalpy", observed_and_quiet<ClampedEnthalpy>,
     {kTemperature, kPressure, kVolume},
     {{10, 3, 0.07}, {-273.15, 3, 0.07}, {-274, 3, 0.07}, {kNaN, 3, 0.07}},
     300},
    {"quessark compressor", observed_and_quiet<QuessarkCompressor>,
     {{-500, 3000}, kTemperature, kPressure, kEnthalpy, kVolume, {1, 60}, {0.1, 5}},
     {kCompressor, {2900, 35, 2.5, 395, 0.09, 10, 1}, {1450, 20, 0, 400, 0.07, 30, 2}},
     300},
    {"quessark condenser", observed_and_quiet<QuessarkCondenserBody>,
     {kTemperature, kEnthalpy, {-0.02, 0.05}, {0, 1}},
     {{0, 430, 0.01, 0.9}, {0, 430, -1, 0.9}},
     300},
    {"quessark motor", observed_and_quiet<QuessarkMotor>,
     {{-1, 10}, {0, 80}, {0, 80}},
     {{2, 40, 50}, {2, 50, 50}, {2, kNaN, 50}},
     300},
};

class QuietFrames : public ::testing::TestWithParam<BodyCases> {};

TEST_P(QuietFrames, SameResultsObservedOrNot) {
  const BodyCases& c = GetParam();
  for (const auto& in : c.cases) {
    SCOPED_TRACE(testing::Message() << "case " << testing::PrintToString(in));
    c.check(in);
  }
  Draws draws;
  for (int n = 0; n < c.draws; ++n) {
    std::vector<double> in;
    for (const Range& r : c.ranges) in.push_back(draws.input(r.lo, r.hi));
    SCOPED_TRACE(testing::Message() << "drawn " << testing::PrintToString(in));
    c.check(in);
    if (::testing::Test::HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryBody, QuietFrames, ::testing::ValuesIn(kBodies),
                         [](const ::testing::TestParamInfo<BodyCases>& p) {
                           std::string name = p.param.body;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

// The silent frame as an observed one: what the Marovin circuit's searches compute as written.
template <class Math = StdMath>
class BasicLiteralSilentFrame : public BasicSilentFrame<Math> {
 public:
  using BasicSilentFrame<Math>::BasicSilentFrame;
  static constexpr bool quiet = false;
};
using LiteralSilentFrame = BasicLiteralSilentFrame<>;
static_assert(quiet_frame<SilentFrame> && !quiet_frame<LiteralSilentFrame> && !quiet_frame<RecordingFrame>);

// The entry points of the Marovin circuit, domain errors ignored as there: the same values,
// and the same domain errors met, as the searches written out.
TEST(QuietFrames, CircuitSearchesAsWritten) {
  Draws draws;
  for (int n = 0; n < 400; ++n) {
    const double P = draws.input(1, 20), h = draws.input(200, 480), v = draws.input(0.01, 0.3);
    const double upper = draws.input(250, 350), lower = n % 3 == 0 ? draws.input(-50, 400) : draws.input(200, 330);
    SCOPED_TRACE(testing::Message() << "P " << P << " h " << h << " v " << v << " bounds " << lower << " " << upper);
    SilentFrame quiet(nullptr, nullptr);
    LiteralSilentFrame literal(nullptr, nullptr);
    const rf::SuctionState a = rf::suction_state(quiet, P, h, v, upper, lower);
    const rf::SuctionState b = rf::suction_state(literal, P, h, v, upper, lower);
    EXPECT_TRUE(same_double(a.T, b.T)) << a.T << " against " << b.T;
    EXPECT_TRUE(same_double(a.v, b.v)) << a.v << " against " << b.v;
    EXPECT_TRUE(same_double(rf::saturation_temperature_kelvin(quiet, P), rf::saturation_temperature_kelvin(literal, P)));
    const double T = upper, Tr = T / rf::kR134a.Tc;
    EXPECT_TRUE(same_double(rf::solve_specific_volume(quiet, P, T, Tr), rf::solve_specific_volume(literal, P, T, Tr)));
    EXPECT_EQ(quiet.domain_errors, literal.domain_errors);
    if (::testing::Test::HasFailure()) break;
  }
}

// What the quiet frame saves, in the math calls of a search: its results alone would not show a
// saving that stops saving. A pass evaluates its midpoint and its lower end; from the second
// pass on the quiet frame holds the lower end's evaluation, so a search of n passes makes n + 1
// evaluations where the observed frame makes 2n. And it takes exp(-k Tr) once per temperature:
// for all the residuals of a volume solve and, in the suction search, the enthalpy there.
//   saturation residual: four powers and one exp
//   volume solve: observed, one exp per residual (2 per pass); quiet, one exp
//   suction temperature: a volume solve, then an enthalpy (one log; observed, one exp more)
using Counting = CountingMath<>;

std::string text(const MathCalls& c) {
  return "pow " + std::to_string(c.pow) + ", exp " + std::to_string(c.exp) + ", log " + std::to_string(c.log);
}

// The math calls of `run`, in the quiet or the observed silent frame on the inputs `in`.
template <class Run>
std::function<MathCalls(bool)> counted(std::vector<double> in, Run run) {
  return [in, run](bool observed) {
    std::vector<double> out(8);
    Counting::calls = {};
    if (observed) {
      BasicLiteralSilentFrame<Counting> f(in.data(), out.data());
      run(f);
    } else {
      BasicSilentFrame<Counting> f(in.data(), out.data());
      run(f);
    }
    return Counting::calls;
  };
}

template <class B>
std::function<MathCalls(bool)> step(std::vector<double> in) {
  return counted(std::move(in), [](auto& f) { run_step<B>(f, 0); });
}

TEST(QuietFrames, SearchesEvaluateEachPointOnce) {
  constexpr long kVolumePasses = 27;      // 0.992 halved below 1e-8
  constexpr long kSaturationPasses = 38;  // 274.21 K halved below 1e-9 K
  constexpr long kSuctionPasses = 16;     // 40 K halved below 0.001 K
  constexpr long kSuctionExps = 2 * kVolumePasses + 1;  // per temperature, observed
  const struct {
    const char* what;
    std::function<MathCalls(bool)> count;
    MathCalls quiet, observed;
  } cases[] = {
      {"specific volume", step<SpecificVolume>({10, 3}), {0, 1, 0}, {0, 2 * kVolumePasses, 0}},
      {"saturation temperature", step<SaturationTemperature>({3}),
       {4 * (kSaturationPasses + 1), kSaturationPasses + 1, 0}, {4 * 2 * kSaturationPasses, 2 * kSaturationPasses, 0}},
      {"suction state", step<SuctionState>({3, 400, 0.07, 40, 0}), {0, kSuctionPasses + 1, kSuctionPasses + 1},
       {0, 2 * kSuctionPasses * kSuctionExps, 2 * kSuctionPasses}},
      {"the circuit's suction search",
       counted({}, [](auto& f) { rf::suction_state(f, 3.0, 400.0, 0.07, 313.15, 273.15); }),
       {0, kSuctionPasses + 1, kSuctionPasses + 1}, {0, 2 * kSuctionPasses * kSuctionExps, 2 * kSuctionPasses}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(c.count(true)), text(c.observed)) << c.what << ", observed";
    EXPECT_EQ(text(c.count(false)), text(c.quiet)) << c.what << ", quiet";
  }
}

}  // namespace
