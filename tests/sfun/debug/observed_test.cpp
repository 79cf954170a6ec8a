// A step runs with every hook going to the runtime only while the host observes it (tracing or
// coverage on, or a debugger attached); otherwise the hooks are left out and the searches take
// what they already hold. Either way every chart of the three plug-ins gives the same outputs to
// the bit, the same error and the same console text.
#include <cstring>

#include "debug_host.hpp"

namespace debug_test {
namespace {

// Each inner vector holds one step's values, one per input port, so its width has to match the
// chart. The rows run in order on one block, so a step that ends in an error leaves the outputs of
// the row before it in place.
struct ChartInputs {
  const char* model;
  int chart;
  std::vector<std::vector<double>> inputs;
};

// GoogleTest finds this by argument-dependent lookup and prints it in failure messages; without it
// the parameter would be shown as raw bytes.
void PrintTo(const ChartInputs& r, std::ostream* os) { *os << r.model << " chart " << r.chart; }

// The third row makes the power's base negative: the Quessark tests compute HP as 0.255 * Tee +
// 3.667, which for Tee = -20 is -1.433, and expect the domain error there.
const std::vector<std::vector<double>> kCompressor{{1450, 20, 3, 400, 0.07, 30, 2}, {2900, 45, 3.2, 400, 0.06, 1, 2},
                                                   {1450, -20, 3, 400, 0.07, 30, 2}};
const std::vector<std::vector<double>> kVolume{{10, 3}, {20, 5}, {-5, 2}, {10, 1e6}};
const std::vector<std::vector<double>> kSaturation{{3}, {12}, {0.5}, {60}};
const std::vector<std::vector<double>> kEnthalpy{{10, 3, 0.07}, {30, 6, 0.04}, {-273.15, 3, 0.07}, {-274, 3, 0.07}};
const std::vector<std::vector<double>> kEvaporator{{0.01, 400, 250, 0.9}, {0.02, 400, 250, 0.7}};
const std::vector<std::vector<double>> kSuction{
    {3, 400, 0.07, 40, 0}, {2.5, 400, 0.08, 30, -10}, {0.5, 405, 0.07, 40, 0}, {3, 400, 0.07, 0, 0},
    {3, 1000, 0.07, 60, 0}, {3, 400, 0.07, 40, -300}};
// 150 degC: the power's base is negative, a domain error.
const std::vector<std::vector<double>> kSaturationPressure{{0}, {25}, {150}};

// The first input row of a chart must run without an error, because the pending-stop test uses
// only that row and expects an empty message. Chart numbers are those of each plug-in: Tolvaine
// has a chart 10 and no chart 8, and Quessark's charts 3 and 8 take other port counts than
// Brennick's.
const ChartInputs kRows[] = {
    {"Brennick", 1, kCompressor},
    {"Brennick", 2, kVolume},
    {"Brennick", 3, {{20, 430, 0.01, 500, 0.9}, {15, 430, 0.02, 500, 0.8}}},
    {"Brennick", 4, kSaturation},
    {"Brennick", 5, kEnthalpy},
    {"Brennick", 6, kEvaporator},
    {"Brennick", 7, kSuction},
    {"Brennick", 8, {{2}, {1.5}}},
    {"Brennick", 9, kSaturationPressure},
    {"Tolvaine", 1, kCompressor},
    {"Tolvaine", 2, kVolume},
    {"Tolvaine", 3, {{20, 430, 0.01, 500, 0.9}, {-23.7, 430, 0.01, 500, 0.9}}},
    {"Tolvaine", 4, kSaturation},
    {"Tolvaine", 5, kEnthalpy},
    {"Tolvaine", 6, kEvaporator},
    {"Tolvaine", 7, kSuction},
    {"Tolvaine", 9, kSaturationPressure},
    {"Tolvaine", 10, {{2}, {1.5}}},
    {"Quessark", 1, kCompressor},
    {"Quessark", 2, kVolume},
    {"Quessark", 3, {{0, 430, 0.01, 0.9}, {0, 430, -1, 0.9}}},
    {"Quessark", 4, kSaturation},
    {"Quessark", 5, kEnthalpy},
    {"Quessark", 6, kEvaporator},
    {"Quessark", 7, kSuction},
    {"Quessark", 8, {{2, 40, 50}, {2, 50, 50}}},
    {"Quessark", 9, kSaturationPressure},
};

// At most one reason to observe is on at a time, so a difference points to a single switch; none
// is the reference run.
enum class Observer { none, trace, coverage, debugger };

// What a step leaves behind that must not depend on the observer. An empty error means that the
// step reported none.
struct Outcome {
  std::vector<double> outputs;
  std::string error;
  std::string console;
};

// Compares the representation and not the value: a NaN matches a NaN of the same bits, which ==
// would deny, and +0 differs from -0, which == would let pass.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class ObservedOrNot : public DebugHost, public ::testing::WithParamInterface<ChartInputs> {
 protected:
  ObservedOrNot() : DebugHost(GetParam().model) {}
  // Runs even when the test body was left early. A sink still installed then could refer to an
  // Outcome that no longer exists.
  void TearDown() override {
    mathost::set_console_sink(nullptr);
    DebugHost::TearDown();
  }

  // Runs one step under one observer. The three switches are all written from the same value, so
  // none is left over from an earlier run, and all are off again with the trace emptied before the
  // next one.
  Outcome run(simhost::Block& b, const std::vector<double>& inputs, Observer observer) {
    sim->set_tracing(observer == Observer::trace);
    sim->set_coverage(observer == Observer::coverage);
    sim->set_debugger_attached(observer == Observer::debugger);
    Outcome o;
    // The sink appends to the local Outcome by reference, so it has to be removed before this
    // method returns.
    mathost::set_console_sink([&](std::string_view text) { o.console += text; });
    const simhost::MethodResult r = step(b, inputs);
    mathost::set_console_sink(nullptr);
    o.error = r.message;
    o.outputs = b.outputs();
    sim->set_tracing(false);
    sim->set_coverage(false);
    sim->set_debugger_attached(false);
    sim->clear_trace();
    return o;
  }
};

// Every input row runs four times on the same block: quiet first, then under each observer. If a
// row ends in an error, the outputs compared are those left by earlier steps, so a run that writes
// before failing in only one of the modes shows up here.
TEST_P(ObservedOrNot, TheStepGivesTheSameResults) {
  simhost::Block& b = block(GetParam().chart);
  start(b);
  for (const std::vector<double>& in : GetParam().inputs) {
    const Outcome quiet = run(b, in, Observer::none);
    for (Observer observer : {Observer::trace, Observer::coverage, Observer::debugger}) {
      const char* how = observer == Observer::trace ? "traced" : observer == Observer::coverage ? "covered" : "debugged";
      SCOPED_TRACE(testing::Message() << how << ", input " << testing::PrintToString(in));
      const Outcome seen = run(b, in, observer);
      EXPECT_EQ(seen.error, quiet.error);
      EXPECT_EQ(seen.console, quiet.console);
      // The sizes must agree before the loop, which indexes both vectors by the quiet run's size.
      ASSERT_EQ(seen.outputs.size(), quiet.outputs.size());
      for (std::size_t k = 0; k < quiet.outputs.size(); ++k)
        EXPECT_TRUE(same_bits(seen.outputs[k], quiet.outputs[k]))
            << "output " << k + 1 << ": " << seen.outputs[k] << " against " << quiet.outputs[k];
    }
  }
}

// A stop the host asks for before the step ends it at its first interrupt poll, observed or not:
// a chart with a loop writes no output and reports no error; a chart without one runs its whole
// step. The traced step tells which charts poll.
TEST_P(ObservedOrNot, AStopPendingBeforeTheStepEndsItAtTheFirstPoll) {
  simhost::Block& b = block(GetParam().chart);
  start(b);
  const std::vector<double>& in = GetParam().inputs.front();
  // The undisturbed step gives the values a chart without a poll must reproduce, and also the
  // number of outputs.
  const Outcome whole = run(b, in, Observer::none);
  const int nout = static_cast<int>(whole.outputs.size());
  // Presets output k to -k, so that an untouched output can be told from a written one, then runs
  // one step with the stop already requested.
  auto stopped = [&](Observer observer, bool* polled) {
    for (int k = 1; k <= nout; ++k) b.set_output(k, -k);
    sim->request_stop();
    sim->set_tracing(observer == Observer::trace);
    mathost::set_console_sink([](std::string_view) {});
    const simhost::MethodResult r = step(b, in);
    mathost::set_console_sink(nullptr);
    // The polls are read from the trace, so this has to come before the trace is cleared and means
    // something only with tracing on; the quiet call passes null and skips it.
    if (polled) *polled = !variant_test::events(*sim, "sf_poll_user_interrupt").empty();
    sim->set_tracing(false);
    sim->clear_trace();
    // Withdraws the request, so that it does not carry over into a later step.
    sim->request_stop(false);
    return Outcome{b.outputs(), r.message, ""};
  };
  // Set by the traced run, which therefore goes first; the quiet run is then held to the same
  // expectation.
  bool polls = false;
  const Outcome traced = stopped(Observer::trace, &polls);
  const Outcome quiet = stopped(Observer::none, nullptr);
  std::vector<double> untouched;
  for (int k = 1; k <= nout; ++k) untouched.push_back(-k);
  for (const Outcome* o : {&traced, &quiet}) {
    SCOPED_TRACE(o == &traced ? "traced" : "quiet");
    EXPECT_EQ(o->error, "");
    // A chart with two outputs that polls must still show {-1, -2}; one that never polls must
    // match the whole step to the bit.
    if (polls) {
      EXPECT_EQ(o->outputs, untouched) << "a stopped step wrote its outputs";
    } else {
      ASSERT_EQ(o->outputs.size(), whole.outputs.size());
      for (int k = 0; k < nout; ++k) EXPECT_TRUE(same_bits(o->outputs[k], whole.outputs[k])) << "output " << k + 1;
    }
  }
}

// Model and chart number together make each test name unique, for example Brennick_chart1.
INSTANTIATE_TEST_SUITE_P(EveryChart, ObservedOrNot, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<ChartInputs>& p) {
                           return std::string(p.param.model) + "_chart" + std::to_string(p.param.chart);
                         });

}  // namespace
}  // namespace debug_test
