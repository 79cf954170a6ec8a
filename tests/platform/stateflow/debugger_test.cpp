// The debugger registry and coverage of the runtime on their own: registrations that do not
// fit the chart's counts are internal errors, the data threshold, the recorder's answers for
// instances it does not cover, and the command interface without a debugger.
#include <functional>

#include "runtime_fixture.hpp"

namespace rt {
namespace {

// Null or a non-char array gives "", so a missing field shows up as a failed comparison instead of
// a crash. The buffer is one longer than the element count because mxGetString also writes a
// terminating null.
std::string text_of(const mxArray* a) {
  if (!a || !mxIsChar(a)) return {};
  std::vector<char> buf(mxGetNumberOfElements(a) + 1);
  mxGetString(a, buf.data(), buf.size());
  return buf.data();
}

class Registry : public RuntimeTest {
 protected:
  // A machine with chart 2 (one state, one transition, three data), covered, with a script of
  // length 100, one if and one while; the host counts the model's coverage.
  void SetUp() override {
    RuntimeTest::SetUp();
    // Recording depends on this flag even after the registrations below:
    // WithCoverageOffTheRecordersKeepTheConditionAndCountNothing clears it later and expects every
    // count to stay zero.
    model.info.coverageEnabled = 1;
    m = sf_debug_register_machine("Brennick", "sfun", 0, 9, 0, 0, 0);
    // The call fills c and i, which the coverage registrations below and the tests pass back with
    // m, so it has to come before them.
    sf_debug_register_chart_instance(m, 2, 1, 1, 3, 0, 0, 0, 0, 0, &c, &i, "Brennick/chart 2", &block.rec);
    sf_cov_register_chart(m, c, i, 0, 0, 0, 0);
    sf_cov_register_script(m, c, i, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0);
    sf_cov_register_script_function(m, c, i, 0, 0, "eML_blk_kernel", 0, -1, 100);
  }
  uint32_t m = 0, c = 0, i = 0;

  // <M>_sfun("sf_debug_api", command, args...) answered by the runtime; its answer or null.
  mxArray* api(std::vector<mxArray*> args) {
    // The command word goes in front, so callers pass only the command and its arguments.
    args.insert(args.begin(), mxCreateString("sf_debug_api"));
    mxArray* out[1] = {nullptr};
    // The return value says only whether the call was taken as a debugger command; a command that
    // was taken may still leave out[0] null.
    const int answered = sf_debug_api_call(1, out, static_cast<int>(args.size()),
                                           const_cast<const mxArray**>(args.data()));
    EXPECT_EQ(answered, 1);
    return out[0];
  }
};

// Indexes start at zero, so the count itself is the first value refused: datum 3 of three, state 1
// of one, if 1 of one. Of the bad spans, 10 to 5 runs backwards, 101 passes the script's length of
// 100, and 15 falls before 20.
TEST_F(Registry, RegistrationsOutsideTheChartsCountsAreInternalErrors) {
  sftest::Block other(model, "Brennick/Other", 8.0, 2, 1);
  const struct {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"data number within the chart's data count", [&] { sf_debug_register_data_item(m, c, 3, 1, 1, 0, "x"); }},
      {"data number within the chart's data count", [&] { sf_debug_register_data_address(m, c, i, -1, nullptr, 0); }},
      {"state number within the chart's state count", [&] { sf_debug_describe_state(m, c, 1, 0, 2); }},
      {"decision index within the script's count", [&] { sf_cov_register_if(m, c, i, 0, 1, 1, 0, 1, -1, 2); }},
      {"a coverage span inside the script and in order", [&] { sf_cov_register_if(m, c, i, 0, 1, 0, 10, 5, -1, 20); }},
      {"a coverage span inside the script and in order", [&] { sf_cov_register_while(m, c, i, 0, 1, 0, 10, 20, 101); }},
      {"a coverage span inside the script and in order", [&] { sf_cov_register_if(m, c, i, 0, 1, 0, 10, 20, 15, 30); }},
      {"script 0 registered before its contents", [&] { sf_cov_register_if(m, c, i, 1, 1, 0, 0, 1, -1, 2); }},
      {"an instance has the counts of its chart",
       [&] {
         // Chart 2 is registered again for a second block, now with four data where the first
         // instance gave three.
         uint32_t c2 = 0, i2 = 0;
         sf_debug_register_chart_instance(m, 2, 1, 1, 4, 0, 0, 0, 0, 0, &c2, &i2, "x", &other.rec);
       }},
      // The machine's nine charts registered, then a tenth.
      {"chart count of the machine",
       [&] {
         uint32_t c2 = 0, i2 = 0;
         // Chart 2 is already there from SetUp, so files 1 and 3 to 9 bring the machine to nine
         // charts and file 10 is the one refused.
         for (uint32_t file : {1, 3, 4, 5, 6, 7, 8, 9, 10})
           sf_debug_register_chart_instance(m, file, 1, 1, 3, 0, 0, 0, 0, 0, &c2, &i2, "x", &other.rec);
       }},
  };
  // Each case has its own call scope, and the whole error text is compared, so a case stopped by a
  // different check fails.
  for (const auto& k : cases)
    EXPECT_EQ(run_in_call(k.call), std::string("Stateflow Internal Error: \nAssertion failed: ") + k.what + ".\n");
}

TEST_F(Registry, DataNumbersAreTakenLessTheMachinesDataThreshold) {
  // With a threshold of 2 the chart's three data are numbered 2 to 4. Number 4 becomes index 4 - 2
  // = 2; taken as it stands it would be outside the count.
  sf_debug_store_data_threshold(m, 2);
  EXPECT_EQ(run_in_call([&] {
              sf_debug_register_data_item(m, c, 2, 1, 1, 0, "T");  // datum 0
              sf_debug_register_data_item(m, c, 4, 1, 1, 0, "P");  // datum 2
              mxArray* list = api({mxCreateString("data_list"), mxCreateString("Brennick/chart 2")});
              ASSERT_NE(list, nullptr);
              EXPECT_EQ(text_of(mxGetField(list, 0, "name")), "T");
              EXPECT_EQ(text_of(mxGetField(list, 2, "name")), "P");
            }),
            "");
}

TEST_F(Registry, TheRecorderKeepsItsConditionAndCountsOnlyCoveredInstances) {
  sftest::Block other(model, "Brennick/Other", 8.0, 2, 1);
  uint32_t c2 = 0, i2 = 0;
  // The counts match those of the first instance, so chart 2 accepts this one; it gets no
  // sf_cov_register calls and therefore stays uncovered.
  sf_debug_register_chart_instance(m, 2, 1, 1, 3, 0, 0, 0, 0, 0, &c2, &i2, "Brennick/Other", &other.rec);
  for (int cond : {0, 1}) {
    EXPECT_EQ(sf_cov_record_decision(m, c2, i2, 1, 0, 1, 0, cond), cond) << "not covered";
    EXPECT_EQ(sf_cov_record_decision(m, c, 7, 1, 0, 1, 0, cond), cond) << "no such instance";
    EXPECT_EQ(sf_cov_record_decision(m, c, i, 1, 0, 1, 5, cond), cond) << "no such if";
    // This is the only call of the four that counts. It runs once with 0 and once with 1, which
    // gives the one true and one false expected below.
    EXPECT_EQ(sf_cov_record_decision(m, c, i, 1, 0, 1, 0, cond), cond);
  }
  sf_cov_record_signal_range(m, c, i, 9, 1.0);  // no such datum: nothing
  EXPECT_EQ(run_in_call([&] {
              mxArray* cov = api({mxCreateString("coverage"), mxCreateString("Brennick/chart 2")});
              ASSERT_NE(cov, nullptr);
              const mxArray* ifs = mxGetField(cov, 0, "ifs");
              EXPECT_EQ(mxGetScalar(mxGetField(ifs, 0, "trueCount")), 1);
              EXPECT_EQ(mxGetScalar(mxGetField(ifs, 0, "falseCount")), 1);
              // This call ends the lambda with the error that run_in_call returns, so it must come
              // after the checks on the covered instance.
              mxArray* none = api({mxCreateString("coverage"), mxCreateString("Brennick/Other")});
              (void)none;
            }),
            "Block 'Brennick/Other' has registered no coverage.");
}

TEST_F(Registry, WithCoverageOffTheRecordersKeepTheConditionAndCountNothing) {
  model.info.coverageEnabled = 0;
  for (int cond : {0, 1}) EXPECT_EQ(sf_cov_record_decision(m, c, i, 1, 0, 1, 0, cond), cond);
  // Kind 0 records a function entry, where kind 1 above records an if; functionEntries below must
  // stay 0 despite this call.
  EXPECT_EQ(sf_cov_record_decision(m, c, i, 0, 0, 1, 0, 0), 0);
  sf_cov_record_signal_range(m, c, i, 0, 1.0);
  EXPECT_EQ(run_in_call([&] {
              mxArray* cov = api({mxCreateString("coverage"), mxCreateString("Brennick/chart 2")});
              ASSERT_NE(cov, nullptr);
              const mxArray* ifs = mxGetField(cov, 0, "ifs");
              ASSERT_EQ(mxGetNumberOfElements(ifs), 1u) << "the registration stands";
              EXPECT_EQ(mxGetScalar(mxGetField(ifs, 0, "trueCount")), 0);
              EXPECT_EQ(mxGetScalar(mxGetField(ifs, 0, "falseCount")), 0);
              EXPECT_EQ(mxGetScalar(mxGetField(cov, 0, "functionEntries")), 0);
              EXPECT_EQ(mxGetScalar(mxGetField(mxGetField(cov, 0, "ranges"), 0, "count")), 0);
            }),
            "");
}

TEST_F(Registry, AScopeFillsItsIndexMapWithinItsCapacityAndShowsItsVariables) {
  const char* names[] = {"a", "b", "c"};
  double values[3] = {1.5, 2.5, 3.5};
  // The starting value 7 is neither a position expected below nor -1, so an entry left unwritten
  // would be noticed.
  int32_t map[2] = {7, 7};  // room for two entries only
  sf_debug_enter_symbol_scope(0, 3, 2, names, map);
  sf_debug_add_readonly_symbol(&values[2], 2, nullptr);
  sf_debug_add_writable_symbol(&values[0], 0, nullptr, nullptr);
  // The map goes from name index to position in the order of adding. "c" was added first and takes
  // position 0, "a" second and takes 1, so map[0] is 1. "b" was never added, hence -1. "c" has
  // name index 2, beyond the two entries, so its position is not written to the map, though the
  // symbol is still listed.
  EXPECT_EQ(map[0], 1);
  EXPECT_EQ(map[1], -1);
  EXPECT_EQ(run_in_call([&] {
              mxArray* list = api({mxCreateString("symbols")});
              ASSERT_EQ(mxGetNumberOfElements(list), 2u);
              EXPECT_EQ(text_of(mxGetField(list, 0, "name")), "c");
              EXPECT_EQ(text_of(mxGetField(list, 1, "name")), "a");
            }),
            "");
  sf_debug_leave_symbol_scope();
  // Once the scope is left, the same command ends in an error instead of answering with an empty
  // list.
  EXPECT_NE(run_in_call([&] { api({mxCreateString("symbols")}); }).find("No step is open"), std::string::npos);
}

using NoDebugger = RuntimeTest;

TEST_F(NoDebugger, TheCommandsAnswerWithoutAValueAndRegistrationsDoNothing) {
  EXPECT_EQ(run_in_call([] {
              mxArray* args[] = {mxCreateString("sf_debug_api"), mxCreateString("instances")};
              mxArray* out[1] = {nullptr};
              EXPECT_EQ(sf_debug_api_call(1, out, 2, const_cast<const mxArray**>(args)), 1);
              EXPECT_EQ(out[0], nullptr);
              // The array still holds two arguments, but the count passed is 1, so the call is not
              // taken as a command.
              EXPECT_EQ(sf_debug_api_call(1, out, 1, const_cast<const mxArray**>(args)), 0) << "one argument";
              // The first word must match in full; a longer word that merely begins with
              // sf_debug_api is refused.
              mxArray* longer[] = {mxCreateString("sf_debug_api_x"), mxCreateString("instances")};
              EXPECT_EQ(sf_debug_api_call(1, out, 2, const_cast<const mxArray**>(longer)), 0) << "another word";
            }),
            "");
  // The value 5 shows whether the registration writes to its outputs; without a debugger it
  // returns 0 and c keeps its value.
  uint32_t c = 5, i = 5;
  EXPECT_EQ(sf_debug_register_chart_instance(0, 2, 1, 1, 3, 0, 0, 0, 0, 0, &c, &i, "p", &block.rec), 0);
  sf_cov_register_chart(0, 0, 0, 0, 0, 0, 0);
  sf_debug_register_data_address(0, 0, 0, 99, nullptr, 0);  // nothing to check against: no effect
  // The condition comes back unchanged even though no machine, chart or instance is registered.
  EXPECT_EQ(sf_cov_record_decision(0, 0, 0, 1, 0, 1, 0, 1), 1);
  EXPECT_EQ(c, 5u);
}

}  // namespace
}  // namespace rt
