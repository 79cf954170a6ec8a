// Coverage counts per instance, with coverage switched on in the host: how often each if and
// while came out true and false, the function entries, and the range of each datum's values as
// the gateway hands them over. With coverage off (the host's default) nothing is counted.
#include "debug_host.hpp"

namespace debug_test {
namespace {

class Coverage : public DebugHost {
 protected:
  Coverage() : DebugHost("Quessark") {}
  void SetUp() override {
    DebugHost::SetUp();
    sim->set_coverage(true);
  }
  ArrayPtr coverage(const simhost::Block& b) { return answer({"coverage", b.spec().path}); }
};

TEST_F(Coverage, WithCoverageOffTheScriptIsRegisteredAndNothingCounted) {
  sim->set_coverage(false);
  simhost::Block& b = block(7);  // suction state: seven ifs, three whiles, seven data
  start(b);
  ASSERT_TRUE(step(b, {3, 405, 0.07, 40, 0}).ok());
  ASSERT_TRUE(step(b, {2.5, 400, 0.08, 30, -10}).ok());
  ArrayPtr cov = coverage(b);
  EXPECT_EQ(num(cov.get(), 0, "functionEntries"), 0);
  for (const char* kind : {"ifs", "whiles"}) {
    const mxArray* list = sub(cov.get(), 0, kind);
    ASSERT_EQ(count(list), std::string(kind) == "ifs" ? 7u : 3u) << "registered";
    for (std::size_t j = 0; j < count(list); ++j) {
      EXPECT_EQ(num(list, j, "trueCount"), 0) << kind << " " << j;
      EXPECT_EQ(num(list, j, "falseCount"), 0) << kind << " " << j;
    }
  }
  const mxArray* ranges = sub(cov.get(), 0, "ranges");
  ASSERT_EQ(count(ranges), 7u);
  for (std::size_t k = 0; k < count(ranges); ++k) EXPECT_EQ(num(ranges, k, "count"), 0) << "datum " << k;
}

TEST_F(Coverage, TheMotorIfCountsTrueWhenTheSetPointIsAboveTheWaterTemperature) {
  simhost::Block& b = block(8);  // inputs Tm, Teau, Tcons
  start(b);
  ASSERT_TRUE(step(b, {2, 40, 55}).ok());
  ASSERT_TRUE(step(b, {2, 40, 50}).ok());
  ASSERT_TRUE(step(b, {2, 60, 50}).ok());
  ArrayPtr cov = coverage(b);
  const mxArray* ifs = sub(cov.get(), 0, "ifs");
  EXPECT_EQ(num(ifs, 0, "trueCount"), 2);
  EXPECT_EQ(num(ifs, 0, "falseCount"), 1);
  EXPECT_EQ(num(cov.get(), 0, "functionEntries"), 3);
}

TEST_F(Coverage, WhileAndIfCountsAreThoseTheStepsReported) {
  simhost::Block& b = block(7);  // suction state: three nested loops, seven ifs
  start(b);
  sim->set_tracing(true);
  ASSERT_TRUE(step(b, {3, 405, 0.07, 40, 0}).ok());
  ASSERT_TRUE(step(b, {2.5, 400, 0.08, 30, -10}).ok());
  // The counts from the trace of sf_cov_record_decision: [kind][index][outcome].
  double counted[4][8][2] = {};
  for (const auto& e : variant_test::events(*sim, "sf_cov_record_decision"))
    ++counted[int(e.args[3])][int(e.args[6])][int(e.args[7])];
  ArrayPtr cov = coverage(b);
  for (int kind : {1, 3}) {
    const mxArray* list = sub(cov.get(), 0, kind == 1 ? "ifs" : "whiles");
    ASSERT_EQ(count(list), kind == 1 ? 7u : 3u);
    for (std::size_t j = 0; j < count(list); ++j) {
      EXPECT_EQ(num(list, j, "trueCount"), counted[kind][j][1]) << "kind " << kind << " index " << j;
      EXPECT_EQ(num(list, j, "falseCount"), counted[kind][j][0]) << "kind " << kind << " index " << j;
    }
  }
  EXPECT_GT(num(sub(cov.get(), 0, "whiles"), 0, "trueCount"), 0) << "the outer search ran";
  EXPECT_EQ(num(sub(cov.get(), 0, "whiles"), 0, "falseCount"), 2) << "one exit per step";
  EXPECT_EQ(num(cov.get(), 0, "functionEntries"), 2);
}

TEST_F(Coverage, SignalRangesSpanTheValuesHandedOverAndSkipNaN) {
  simhost::Block& b = block(2);  // specific volume: data 0 T (in 0), 1 v (out 1), 2 P (in 1)
  start(b);
  ArrayPtr before = coverage(b);
  const mxArray* none = sub(before.get(), 0, "ranges");
  ASSERT_EQ(count(none), 3u);
  EXPECT_EQ(num(none, 0, "count"), 0);
  EXPECT_EQ(count(sub(none, 0, "min")), 0u) << "no value seen yet";

  ASSERT_TRUE(step(b, {20, 5}).ok());
  const double v1 = b.output(1);
  ASSERT_TRUE(step(b, {-5, 2}).ok());
  ASSERT_TRUE(step(b, {35, 8}).ok());
  step(b, {std::nan(""), 8});  // a NaN input is no value of the range
  ArrayPtr cov = coverage(b);
  const mxArray* r = sub(cov.get(), 0, "ranges");
  EXPECT_EQ(text(r, 0, "name"), "T");
  EXPECT_EQ(num(r, 0, "count"), 3);
  EXPECT_EQ(num(r, 0, "min"), -5);
  EXPECT_EQ(num(r, 0, "max"), 35);
  EXPECT_EQ(num(r, 2, "min"), 2);
  EXPECT_EQ(num(r, 2, "max"), 8);
  // The output's range sees the value left by the step before (0 at the first).
  EXPECT_EQ(num(r, 1, "min"), 0);
  EXPECT_GE(num(r, 1, "max"), v1);
  EXPECT_EQ(num(r, 1, "count"), 4);
}

TEST_F(Coverage, EachInstanceCountsForItself) {
  simhost::Block& a = block(8);
  simhost::Block& b = another_block(8, " (2)");
  start(a);
  start(b);
  ASSERT_TRUE(step(a, {2, 40, 55}).ok());
  ASSERT_TRUE(step(b, {2, 60, 50}).ok());
  ASSERT_TRUE(step(b, {2, 60, 50}).ok());
  ArrayPtr ca = coverage(a), cb = coverage(b);
  EXPECT_EQ(num(sub(ca.get(), 0, "ifs"), 0, "trueCount"), 1);
  EXPECT_EQ(num(sub(ca.get(), 0, "ifs"), 0, "falseCount"), 0);
  EXPECT_EQ(num(sub(cb.get(), 0, "ifs"), 0, "trueCount"), 0);
  EXPECT_EQ(num(sub(cb.get(), 0, "ifs"), 0, "falseCount"), 2);
}

}  // namespace
}  // namespace debug_test
