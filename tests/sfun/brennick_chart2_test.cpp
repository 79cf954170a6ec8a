// Chart 2 (specific volume) through the plug-in: its results against the solve written out
// from the equation of state, and the debugger and coverage calls of one step.
#include <cmath>

#include "brennick_fixture.hpp"

namespace brennick_test {
namespace {

// The specific-volume solve, written out on its own: residual of the Martin-Hou equation and
// the sign-product bisection on z in [0.008, 1].
struct Solve {
  double v;
  int passes;
  std::vector<std::pair<bool, bool>> branches;  // per pass: product < 0, product > 0
};

// The tests compare against this with exact equality, so the grouping of the terms matters: a
// rearrangement that is equal on paper can change the last bits of a residual and of the result.
Solve solve(double Tc_in, double P) {
  const double T = Tc_in + 273.15, Tr = T / 374.21;
  const double R = 8.14892e-4, e1 = -0.00140114, e2 = 2.19433e-6, e3 = -6.7358e-10, e4 = -4.668e-12;
  const double f1 = 1.63714e-6, f2 = -2.7886e-9, f4 = 1.02574e-14, g1 = -0.0269555, g2 = 2.67772e-5,
               g4 = 1.69513e-10, b = 2.99628e-4;
  // z is the volume less b, which is why b is added only at the end.
  auto res = [&](double z) {
    return P - (R * T) / z - ((e1 + f1 * T) + g1 * std::exp(-5.475 * Tr)) / (z * z) -
           ((e2 + f2 * T) + g2 * std::exp(-5.475 * Tr)) / (z * z * z) - e3 / (z * z * z * z) -
           ((e4 + f4 * T) + g4 * std::exp(-5.475 * Tr)) / (z * z * z * z * z);
  };
  Solve s{0, 0, {}};
  double hi = 1, lo = 0.008, z = 0;
  // The width starts at 0.992 and halves in each pass. After 26 passes it is about 1.48e-8, after
  // 27 about 7.4e-9, so the loop makes 27 passes unless it breaks out early.
  while (hi - lo >= 1e-8) {
    const double mid = (hi + lo) / 2;
    // A negative product means the residual changes sign between lo and mid, so the root lies in
    // the lower half and hi moves down; a positive one moves lo up.
    const double p = res(mid) * res(lo);
    s.branches.emplace_back(p < 0, p > 0);
    if (p < 0)
      hi = mid;
    else if (p > 0)
      lo = mid;
    // The result is the last midpoint tried, not the middle of the final interval.
    z = mid;
    ++s.passes;
    // A product that is zero or NaN moves neither end, so without this exit the width would stay
    // the same and the loop would never finish.
    if (!(p < 0) && !(p > 0)) break;
  }
  s.v = z + b;
  return s;
}

class Chart2 : public BrennickTest {
 protected:
  // The base fixture comes first, as add_block and start work on what it sets up. Each test then
  // begins with a started chart 2 block.
  void SetUp() override {
    BrennickTest::SetUp();
    block = &add_block(2);
    start(*block);
  }
  // Runs one outputs call with temperature in degC on the first port and pressure in bar on the
  // second, and returns the first output.
  double evaluate(double T, double P) {
    block->set_inputs({T, P});
    outputs(*block);
    EXPECT_EQ(model.error(), nullptr);
    return block->out[0];
  }
  sftest::Block* block = nullptr;
};

TEST_F(Chart2, VolumeOfTheVapourIsTheMidpointOfThe27thPassPlusTheCovolume) {
  model.set_tracing(true);
  for (auto [T, P] : {std::pair{20.0, 5.0}, {-10.0, 1.5}, {60.0, 12.0}}) {
    model.trace.clear();
    const Solve want = solve(T, P);
    // Checked before the comparison: the poll count expected below holds only if the reference
    // solve did not break out early.
    ASSERT_EQ(want.passes, 27);
    // Exact equality on purpose: the chart must do the same arithmetic, not merely come close.
    EXPECT_EQ(evaluate(T, P), want.v) << T << " " << P;
    EXPECT_EQ(model.trace_of("sf_poll_user_interrupt").size(), 27u);
  }
  // The reference shares its constants with the chart, so a constant wrong in both would go
  // unnoticed above; this checks the size of the result independently.
  EXPECT_NEAR(evaluate(20, 5), 0.0437, 0.002) << "about 0.044 m3/kg at 20 degC and 5 bar";
}

TEST_F(Chart2, WithoutARootTheLowerEndClimbsToTheTop) {
  // At this pressure the residual stays positive at each midpoint, so each product is positive and
  // only lo moves. The last midpoint is 1 - 0.992 / 2^27, about 7.4e-9 below 1.
  const Solve want = solve(20, 1000);
  for (const auto& [negative, positive] : want.branches) ASSERT_TRUE(positive && !negative);
  const double v = evaluate(20, 1000);
  EXPECT_EQ(v, want.v);
  // The top is approached but not reached, so the bound is strict; 1e-7 below it leaves ample room
  // for that gap.
  EXPECT_LT(v, 1 + 2.99628e-4);
  EXPECT_GT(v, 1 + 2.99628e-4 - 1e-7);
}

// The reference solve is no help here: with NaN it breaks in its first pass and returns 0.504 plus
// the covolume, a plain number.
TEST_F(Chart2, NaNInputGivesNaNAndTheStepEnds) {
  model.set_tracing(true);
  for (auto [T, P] : {std::pair{std::nan(""), 5.0}, {20.0, std::nan("")}}) {
    // A known number beforehand shows that the NaN was written by this step and not left from the
    // previous input.
    block->out[0] = 0;
    EXPECT_TRUE(std::isnan(evaluate(T, P)));
    EXPECT_EQ(model.trace_of("sf_debug_verify_state_consistency").size(), 1u) << "the step ran to its end";
    // The count above is for one step, so the trace must start empty for the next input.
    model.trace.clear();
  }
}

TEST_F(Chart2, OneStepMakesTheLineHooksAndDecisionsOfTheBlockInOrder) {
  const double T = 20, P = 5;
  const Solve s = solve(T, P);
  model.time = 0.75;
  model.set_tracing(true);
  evaluate(T, P);

  // Expected: what the block's MATLAB text announces, statement by statement.
  std::vector<std::string> want;
  auto line = [&](int n) { want.push_back("line " + std::to_string(n)); };
  auto dec = [&](int kind, int index, int value) {
    want.push_back("decision " + std::to_string(kind) + " " + std::to_string(index) + " " + std::to_string(value));
  };
  // The entry decision of the function precedes its first line.
  dec(0, 0, 0);
  for (int n : {3, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 24, 25, 26, 27, 28}) line(n);
  for (const auto& [negative, positive] : s.branches) {
    // Condition true: one more pass.
    dec(3, 0, 1);
    for (int n : {29, 30, 31, 32, 33, 34, 35, 37}) line(n);
    dec(1, 0, negative);
    if (!negative) {
      line(39);
      // The second condition is tested only when the first was false, so a pass with a negative
      // product records no decision 1 1.
      dec(1, 1, positive);
      if (positive) line(40);
    } else {
      line(38);
    }
    line(42);
    // The loop head is announced again at the end of each pass, before the poll and before the
    // next loop decision.
    line(28);
    want.push_back("poll");
  }
  // The loop ends with its condition false, recorded once.
  dec(3, 0, 0);
  line(46);
  // The negative number follows the last line as the final hook.
  line(-46);

  std::vector<std::string> got;
  // These three leading numbers are not fixed by the test, so they are read from one call and then
  // required of all the others.
  const std::vector<double> e0 = model.trace_of("sf_debug_verify_state_consistency").at(0).args;
  const double m = e0[0], c = e0[1], i = e0[2];
  for (const auto& e : model.trace) {
    if (e.op == "sf_debug_line_hook") {
      // Argument 5 is compared with itself and so left open here; its value is checked through the
      // order of got. The decision check treats its arguments 3, 6 and 7 the same way.
      EXPECT_EQ(e.args, (std::vector<double>{m, c, i, 0, -1, e.args[5], 0.75, 0}));
      got.push_back("line " + std::to_string(static_cast<int>(e.args[5])));
    } else if (e.op == "sf_cov_record_decision") {
      EXPECT_EQ(e.args, (std::vector<double>{m, c, i, e.args[3], 0, 1, e.args[6], e.args[7]}));
      got.push_back("decision " + std::to_string(static_cast<int>(e.args[3])) + " " +
                    std::to_string(static_cast<int>(e.args[6])) + " " + std::to_string(static_cast<int>(e.args[7])));
    } else if (e.op == "sf_poll_user_interrupt") {
      got.push_back("poll");
    }
  }
  EXPECT_EQ(got, want);
}

TEST_F(Chart2, TheGatewayFramesTheStepWithItsEntryCallsAndSymbolScope) {
  model.time = 1.5;
  // A value the solve would not give. It turns up in the second signal range below, which shows
  // that the output is recorded before the step overwrites it.
  block->out[0] = -2;
  model.set_tracing(true);
  evaluate(20, 5);
  std::vector<std::string> frame;
  std::vector<double> readonly, writable;
  for (const auto& e : model.trace) {
    if (e.op == "sf_debug_add_readonly_symbol") readonly.push_back(e.args[0]);
    if (e.op == "sf_debug_add_writable_symbol") writable.push_back(e.args[0]);
    // These calls are left out of the frame: lines, decisions and polls have their own test, and
    // the symbols are checked separately below.
    if (e.op == "sf_debug_line_hook" || e.op == "sf_cov_record_decision" || e.op == "sf_poll_user_interrupt" ||
        e.op == "sf_debug_add_readonly_symbol" || e.op == "sf_debug_add_writable_symbol")
      continue;
    frame.push_back(e.op);
  }
  EXPECT_EQ(frame, (std::vector<std::string>{"sf_debug_event_hook", "sf_cov_record_signal_range",
                                             "sf_cov_record_signal_range", "sf_cov_record_signal_range",
                                             "sf_debug_event_hook", "sf_debug_enter_symbol_scope",
                                             "sf_debug_leave_symbol_scope", "sf_debug_event_hook",
                                             "sf_debug_verify_state_consistency"}));
  // The three hooks differ only in argument 5, which goes 0, 3, 999; 1.5 is the model time.
  const auto hooks = model.trace_of("sf_debug_event_hook");
  const double m = hooks[0].args[0], c = hooks[0].args[1], i = hooks[0].args[2];
  EXPECT_EQ(hooks[0].args, (std::vector<double>{m, c, i, 1, 1, 0, 1, -1, 0, 0, 1.5, 1})) << "chart entry";
  EXPECT_EQ(hooks[1].args, (std::vector<double>{m, c, i, 1, 1, 3, 1, -1, 0, 0, 1.5, 1}));
  EXPECT_EQ(hooks[2].args, (std::vector<double>{m, c, i, 1, 1, 999, 1, -1, 0, 0, 1.5, 1}));
  const auto ranges = model.trace_of("sf_cov_record_signal_range");
  EXPECT_EQ(ranges[0].args, (std::vector<double>{m, c, i, 0, 20}));
  EXPECT_EQ(ranges[1].args, (std::vector<double>{m, c, i, 1, -2}));
  EXPECT_EQ(ranges[2].args, (std::vector<double>{m, c, i, 2, 5}));
  // 27 symbols in the scope: the 12 read-only and 15 writable ones counted below.
  EXPECT_EQ(model.trace_of("sf_debug_enter_symbol_scope").at(0).args, (std::vector<double>{0, 27, 27}));
  // Tc R e3 f1 f2 f4 g1 g2 g4 k T P are read-only; the others writable; all in table order.
  EXPECT_EQ(readonly, (std::vector<double>{0, 1, 4, 6, 7, 8, 9, 10, 11, 13, 24, 25}));
  EXPECT_EQ(writable.size(), 15u);
}

}  // namespace
}  // namespace brennick_test
