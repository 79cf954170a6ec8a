// The host's road through the Brennick plug-in: blocks started, evaluated and ended, the
// machine's start and end, the outputs rule, failures at start and in the block step.
#include <array>
#include <cmath>

#include "brennick_fixture.hpp"
#include "hp/blocks/brennick.hpp"
#include "hp/blocks/silent_frame.hpp"
#include "mwmathutil.h"

namespace brennick_test {
namespace {

// The host's scalar functions, so that the reference runs on the same arithmetic.
struct HostMath {
  static double pow(double x, double y) { return muDoubleScalarPower(x, y); }
  static double exp(double x) { return muDoubleScalarExp(x); }
  static double log(double x) { return muDoubleScalarLog(x); }
};

// The input array takes its size from the body's own input list and starts at zero. The copy
// checks no length, so in must not hold more values than the body has inputs.
template <int N>
std::vector<double> reference(const std::vector<double>& in) {
  using Body = typename hp::blocks::brennick::Chart<N>::Body;
  std::array<double, std::size(Body::inputs)> a{};
  std::copy(in.begin(), in.end(), a.begin());
  const auto out = hp::blocks::evaluate<Body, HostMath>(a);
  return std::vector<double>(out.begin(), out.end());
}

using Road = BrennickTest;

// Every chart's gateway reads its inputs and writes its outputs in port order: the plug-in's
// results are those of the block bodies run on their own.
TEST_F(Road, EveryChartEvaluatesItsBlockThroughTheHostRoad) {
  // The expected results come through a plain function pointer, so that instances of reference for
  // different N fit into one table.
  struct Case {
    int chart;
    std::vector<double> in;
    std::vector<double> (*expected)(const std::vector<double>&);
  };
  const Case cases[] = {
      {1, {2900, 45, 3.2, 400, 0.06, 1, 2}, reference<1>},
      {2, {20, 5}, reference<2>},
      {3, {15, 430, 0.02, 500, 0.8}, reference<3>},
      {4, {12}, reference<4>},
      {5, {30, 6, 0.04}, reference<5>},
      {6, {0.02, 400, 250, 0.7}, reference<6>},
      {7, {3, 405, 0.07, 40, 0}, reference<7>},
      {8, {1.5}, reference<8>},
      {9, {25}, reference<9>},
  };
  // Blocks are not terminated between cases, so by the last one all nine instances are alive in
  // the same machine; TearDown ends them.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "chart " << c.chart);
    sftest::Block& b = add_block(c.chart);
    start(b);
    // The row must be no longer than the chart's input list, because std::copy writes as many
    // values as it is given.
    std::copy(c.in.begin(), c.in.end(), b.in.begin());
    outputs(b);
    ASSERT_EQ(model.error(), nullptr) << model.error();
    const std::vector<double> want = c.expected(c.in);
    ASSERT_EQ(b.out.size(), want.size());
    // Exact equality is intended: the reference uses the same muDoubleScalar functions, so a
    // difference in the last bit already means another order of operations or a port mixed up. The
    // message counts outputs from 1, as ports are.
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(b.out[k], want[k]) << "output " << k + 1;
  }
}

TEST_F(Road, OneBlockRegistersWithTheMachineAndEndsIt) {
  sftest::Block& b = add_block(2);
  model.set_tracing(true);
  EXPECT_EQ(sf_sfun_initializer_called(), 0);
  // The calls are made one by one instead of through start, so that the state between them can be
  // checked.
  call(b, SS_CALL_MDL_INITIALIZE_SIZES);
  call(b, SS_CALL_MDL_SET_WORK_WIDTHS);
  EXPECT_EQ(b.rec.methods.outputs, sfc_sf_mdlOutputs) << "generic methods installed";
  EXPECT_EQ(b.rec.methods.derivatives, nullptr) << "emptied again by the chart";
  call(b, SS_CALL_MDL_START);
  ASSERT_EQ(model.error(), nullptr);
  ASSERT_NE(b.rec.userData, nullptr);
  EXPECT_EQ(sf_sfun_initializer_called(), 1);
  EXPECT_EQ(mathost::lock_count(kModule), 1);

  // The machine first, then the chart instance (its description follows: tests/sfun/debug).
  std::vector<std::string> ops;
  // The second condition keeps a short trace from being read past its end; the comparison below
  // then fails on the missing names.
  for (std::size_t k = 0; k < 4 && k < model.trace.size(); ++k) ops.push_back(model.trace[k].op);
  EXPECT_EQ(ops, (std::vector<std::string>{"sf_debug_register_machine", "sf_debug_store_event_thresholds",
                                           "sf_debug_store_data_threshold", "sf_debug_register_chart_instance"}));
  EXPECT_EQ(model.trace[0].args, (std::vector<double>{0, 9, 0, 0, 0}));
  EXPECT_EQ(model.trace[3].args, (std::vector<double>{0, 2, 1, 1, 3, 0, 0, 0, 0, 0}));

  // The trace is emptied before each call under test, so the size and the first entry speak for
  // that call alone.
  model.trace.clear();
  call(b, SS_CALL_MDL_INITIALIZE_CONDITIONS);
  ASSERT_EQ(model.trace.size(), 1u);
  EXPECT_EQ(model.trace[0].op, "sf_debug_reset_instance_animation");

  model.trace.clear();
  // This is the only block, so its terminate does everything at once: it drops the instance, ends
  // the machine, gives back the lock and sends the single shutdown.
  terminate(b);
  EXPECT_EQ(b.rec.userData, nullptr);
  EXPECT_EQ(sf_sfun_initializer_called(), 0);
  EXPECT_EQ(mathost::lock_count(kModule), 0);
  ASSERT_EQ(model.trace.size(), 1u);
  EXPECT_EQ(model.trace[0].op, "sf_debug_shutdown");
}

TEST_F(Road, TwoBlocksOfOneChartShareOneMachineStartAndEnd) {
  sftest::Block& a = add_block(2, "first");
  sftest::Block& b = add_block(2, "second");
  model.set_tracing(true);
  start(a);
  start(b);
  // Both starts are in the trace at this point: one machine registration, but two chart instances.
  EXPECT_EQ(model.trace_of("sf_debug_register_machine").size(), 1u);
  ASSERT_EQ(model.trace_of("sf_debug_register_chart_instance").size(), 2u);
  EXPECT_EQ(model.trace[0].op, "sf_debug_register_machine") << "the machine registers before any chart";

  // Each instance passes its own numbers to its hooks; the chart number is the chart's.
  a.set_inputs({20, 5});
  b.set_inputs({20, 5});
  model.trace.clear();
  outputs(a);
  // The trace holds only one block's step here, so the first match belongs to it. If none was
  // recorded, at(0) throws and the test fails.
  const std::vector<double> first = model.trace_of("sf_debug_verify_state_consistency").at(0).args;
  model.trace.clear();
  outputs(b);
  const std::vector<double> second = model.trace_of("sf_debug_verify_state_consistency").at(0).args;
  // Argument 1 is the chart number, equal for two blocks of chart 2; argument 2 is the instance
  // number, which has to tell them apart.
  EXPECT_EQ(first[1], second[1]);
  EXPECT_NE(first[2], second[2]);

  model.trace.clear();
  // The order of the following steps is the point of the test. Ending a shuts the machine down
  // although b is still there; b must then evaluate without an error, and its own terminate must
  // not send a second shutdown.
  terminate(a);
  EXPECT_EQ(model.trace_of("sf_debug_shutdown").size(), 1u);
  EXPECT_EQ(sf_sfun_initializer_called(), 0) << "the machine ends at the first terminate";
  EXPECT_NE(b.rec.userData, nullptr) << "while the other block's instance still exists";
  outputs(b);
  EXPECT_EQ(model.error(), nullptr);
  model.trace.clear();
  terminate(b);
  EXPECT_TRUE(model.trace_of("sf_debug_shutdown").empty());
  EXPECT_EQ(b.rec.userData, nullptr);
}

TEST_F(Road, AMachineEndedIsInitialisedAfreshByTheNextStart) {
  sftest::Block& b = add_block(4);
  model.set_tracing(true);
  // Holds the flag before and after each start and once at the end: two runs give 0, 1, 0, 1 and
  // the last reading adds 0.
  std::vector<int> called;
  for (int run = 0; run < 2; ++run) {
    called.push_back(sf_sfun_initializer_called());
    start(b);
    called.push_back(sf_sfun_initializer_called());
    terminate(b);
  }
  called.push_back(sf_sfun_initializer_called());
  EXPECT_EQ(called, (std::vector<int>{0, 1, 0, 1, 0}));
  // The trace is not cleared inside the loop, so the counts cover both runs.
  EXPECT_EQ(model.trace_of("sf_debug_register_machine").size(), 2u);
  EXPECT_EQ(model.trace_of("sf_debug_shutdown").size(), 2u);
}

TEST_F(Road, CodeGenerationStartRegistersNothingWithTheDebugger) {
  sftest::Block& b = add_block(8);
  // The mode has to be set before start, since that is the call in which machine and instance
  // would register.
  model.set_mode(SS_SIMMODE_CODE_GENERATION);
  model.set_tracing(true);
  matlab.optimization = {{8, table(8).specialization, 1, 1, 0, 1, 2}};
  start(b);
  EXPECT_EQ(sf_sfun_initializer_called(), 1);
  EXPECT_TRUE(model.trace_of("sf_debug_register_machine").empty());
  EXPECT_TRUE(model.trace_of("sf_debug_register_chart_instance").empty());
  // The step still calls its hooks in this mode. With no registration to hand out numbers, they
  // carry zeros.
  b.set_inputs({2});
  outputs(b);
  const auto lines = model.trace_of("sf_debug_line_hook");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].args[1], 0) << "chart number stays 0";
  EXPECT_EQ(lines[0].args[2], 0) << "instance number stays 0";
}

TEST_F(Road, OutputsRunTheGatewayByTheSampleTime) {
  struct Case {
    double period;
    bool major;
    bool runs;
  };
  // Only one combination skips the gateway: a positive period at a minor step, here 0.1 with major
  // false. Periods of -1 and 0 run at major and minor steps alike.
  const Case cases[] = {{-1, true, true}, {-1, false, true}, {0, true, true},
                        {0, false, true}, {0.1, true, true}, {0.1, false, false}};
  for (const Case& c : cases) {
    sftest::Block& b = add_block(8);
    b.period = c.period;
    start(b);
    b.set_inputs({2});
    // The value -1 marks an output as unwritten. For input 2 the first output is something else,
    // so a changed value proves that the gateway ran.
    b.out = {-1, -1};
    model.info.isMajorStep = c.major;
    outputs(b);
    EXPECT_EQ(b.out[0] != -1, c.runs) << "period " << c.period << " major " << c.major;
    // Put back before the next case, whose block starts under the same model.
    model.info.isMajorStep = 1;
  }
}

TEST_F(Road, ChartSixFramesItsStepInsideTheGatewayInTheSameOrder) {
  sftest::Block& b = add_block(6);
  start(b);
  // Tracing begins after start, so entry 0 is the first thing the step itself does.
  model.set_tracing(true);
  b.set_inputs({0.02, 400, 250, 0.7});
  outputs(b);
  std::vector<std::string> head;
  // Nine entries reach from the chart entry to the function's scope: one event hook, six signal
  // ranges for two outputs and four inputs, a second event hook and the scope entry.
  for (std::size_t k = 0; k < 9 && k < model.trace.size(); ++k) head.push_back(model.trace[k].op);
  EXPECT_EQ(head, (std::vector<std::string>{"sf_debug_event_hook", "sf_cov_record_signal_range",
                                            "sf_cov_record_signal_range", "sf_cov_record_signal_range",
                                            "sf_cov_record_signal_range", "sf_cov_record_signal_range",
                                            "sf_cov_record_signal_range", "sf_debug_event_hook",
                                            "sf_debug_enter_symbol_scope"}));
  EXPECT_EQ(model.trace[0].args[5], 0) << "chart entry";
  EXPECT_EQ(model.trace[7].args[5], 3) << "entering the MATLAB function";
  EXPECT_EQ(model.trace[7].args[6], 5) << "object number N - 1";
  EXPECT_EQ(model.trace.back().op, "sf_debug_verify_state_consistency");
  EXPECT_EQ(b.out, reference<6>({0.02, 400, 250, 0.7}));
}

TEST_F(Road, SignalRangesSeeThePreviousStepsOutputs) {
  sftest::Block& b = add_block(4);  // data 0 is the output T, data 1 the input P
  start(b);
  model.set_tracing(true);
  // Ranges are recorded before the chart computes, so the first step must report this -7 and the
  // second step the result of the first. Two signals over two steps make the four records;
  // argument 3 is the data number and argument 4 the value.
  b.out = {-7};
  b.set_inputs({3});
  outputs(b);
  const double t1 = b.out[0];
  b.set_inputs({6});
  outputs(b);
  const auto ranges = model.trace_of("sf_cov_record_signal_range");
  ASSERT_EQ(ranges.size(), 4u);
  EXPECT_EQ(ranges[0].args[3], 0);
  EXPECT_EQ(ranges[0].args[4], -7) << "the host's initial output value";
  EXPECT_EQ(ranges[1].args[3], 1);
  EXPECT_EQ(ranges[1].args[4], 3);
  EXPECT_EQ(ranges[2].args[4], t1) << "the output of the step before";
  EXPECT_EQ(ranges[3].args[4], 6);
}

TEST_F(Road, AllocationFailureAtStartIsTheModelsError) {
  sftest::Block& b = add_block(2);
  call(b, SS_CALL_MDL_INITIALIZE_SIZES);
  call(b, SS_CALL_MDL_SET_WORK_WIDTHS);
  // Armed only after the first two calls, so that the failure falls into start.
  mathost::fail_allocation(1);
  const auto r = call(b, SS_CALL_MDL_START);
  EXPECT_FALSE(r.matlabError);
  EXPECT_STREQ(model.error(), "Could not allocate memory for chart instance.");
  EXPECT_EQ(b.rec.userData, nullptr);
  EXPECT_EQ(mathost::lock_count(kModule), 0);
  EXPECT_EQ(sf_sfun_initializer_called(), 1) << "the machine's initialisation stands";
  // Cleared so that the later check concerns terminate alone. With userData null there is no
  // instance to free, yet terminate must still end the machine.
  model.clear_error();
  terminate(b);
  EXPECT_EQ(model.error(), nullptr);
  EXPECT_EQ(sf_sfun_initializer_called(), 0);
}

TEST_F(Road, ADomainErrorEndsTheStepAndLeavesTheOutputs) {
  sftest::Block& b = add_block(9);  // saturation pressure: above Tc the power has a negative base
  start(b);
  // A value put there beforehand shows whether the failing step wrote its output.
  b.out = {-5};
  b.set_inputs({150});
  model.set_tracing(true);
  const auto r = call(b, SS_CALL_MDL_OUTPUTS);
  EXPECT_FALSE(r.matlabError);
  EXPECT_STREQ(model.error(), sftest::kPowerDomainText);
  EXPECT_EQ(b.out[0], -5);
  // The missing scope exit and consistency check show that the step was broken off in the middle
  // and did not run on to its end.
  EXPECT_TRUE(model.trace_of("sf_debug_leave_symbol_scope").empty());
  EXPECT_TRUE(model.trace_of("sf_debug_verify_state_consistency").empty());

  // The same block, not a fresh one, must give the right result again after the error.
  model.clear_error();
  b.set_inputs({25});
  outputs(b);
  EXPECT_EQ(model.error(), nullptr);
  EXPECT_EQ(b.out[0], reference<9>({25})[0]);
}

TEST_F(Road, AUserStopEndsTheStepWithoutAnError) {
  sftest::Block& b = add_block(2);
  start(b);
  b.out = {-3};
  b.set_inputs({20, 5});
  // Set after start, so only the step meets the request, and taken back before TearDown terminates
  // the block. The -3 must survive because the step ends before its output is written.
  model.info.stopRequested = 1;
  outputs(b);
  model.info.stopRequested = 0;
  EXPECT_EQ(model.error(), nullptr);
  EXPECT_EQ(b.out[0], -3);
}

TEST_F(Road, TheCondenserShowsThreeValuesEveryStep) {
  sftest::Block& b = add_block(3);
  start(b);
  b.set_inputs({15, 430, 0.02, 500, 0.8});
  outputs(b);
  outputs(b);
  char expected[256];
  // For the first input, 15, the two values are 2 * 15^2 = 450 and 67 * 15 + 8 = 1013. The format
  // prints them without a decimal point.
  std::snprintf(expected, sizeof expected, "HP =\n0\nans =\n%.17g\nans =\n%.17g\n",
                2 * muDoubleScalarPower(15, 2), 67 * 15.0 + 8);
  // Two steps print the same text twice, with three display calls in each.
  EXPECT_EQ(matlab.console, std::string(expected) + expected);
  EXPECT_EQ(matlab.dispCalls, 6);
}

}  // namespace
}  // namespace brennick_test
