// The runtime's services: chart-method dispatch, optimisation queries, the debugger registry,
// the step hooks and the trace, the MATLAB-call and array helpers.
#include <cmath>
#include <cstring>
#include <functional>

#include "runtime_fixture.hpp"

namespace rt {
namespace {

// ---- chart-method dispatch ---------------------------------------------------------------------

using Dispatch = RuntimeTest;

// Two host calls give four sfprivate calls, specialization first and chart number second in each
// pair. Numbers read as std::to_string prints them, so handle 7.0 is "7.000000". The last argument
// of the specialization query is 1 while work widths are set and 0 while parameters are processed.
TEST_F(Dispatch, AsksSfprivateAndHandsMachineChartAndSpecializationOn) {
  fakeglue::install_all(&block.rec);
  call(SS_CALL_MDL_SET_WORK_WIDTHS);
  call(SS_CALL_MDL_PROCESS_PARAMETERS);
  using S = std::vector<std::string>;
  EXPECT_EQ(matlab.sfprivateCalls,
            (std::vector<S>{S{"get_sfun_block_specialization", "7.000000", "1.000000"},
                            S{"get_machine_and_chart_file_number", "7.000000"},
                            S{"get_sfun_block_specialization", "7.000000", "0.000000"},
                            S{"get_machine_and_chart_file_number", "7.000000"}}));
  const auto& d = fakeglue::state().dispatches;
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].machine, "Brennick");
  EXPECT_EQ(d[0].chartFileNumber, 2);
  EXPECT_EQ(d[0].specialization, "SPEC2");
  EXPECT_EQ(d[0].method, 111u);
  EXPECT_EQ(d[1].method, 118u);
}

// The same failure surfaces in two ways. While work widths are set it is thrown as a MATLAB error;
// at start the call returns normally and the text is found on the model instead.
TEST_F(Dispatch, ADispatchNobodyTakesIsTheChartNameError) {
  fakeglue::install_all(&block.rec);
  fakeglue::state().onDispatch = [](SimRecord*, unsigned) { return 0; };
  const char* text =
      "The chart name Brennick/Specific volume is not present in the compiled state machine. Cannot continue "
      "simulation.";
  const auto r = call(SS_CALL_MDL_SET_WORK_WIDTHS);
  EXPECT_TRUE(r.matlabError);
  EXPECT_EQ(r.message, text);
  EXPECT_FALSE(call(SS_CALL_MDL_START).matlabError);
  EXPECT_STREQ(model.error(), text);
}

// Truncation goes towards zero, so 2.9 gives 2 and -3.7 gives -3, where rounding down would give
// -4. NaN and the two values of size 1e12 do not fit an int and end as chart 0.
TEST_F(Dispatch, ChartFileNumbersAreTruncatedAndNonNumbersNameNoChart) {
  fakeglue::install_all(&block.rec);
  const std::pair<double, int> cases[] = {{2.9, 2}, {-3.7, -3}, {std::nan(""), 0}, {1e12, 0}, {-1e12, 0}};
  for (const auto& [given, taken] : cases) {
    matlab.blocks[7.0].chartFileNumber = given;
    // Dispatches pile up over the loop, so they are cleared to make entry 0 the one of this round.
    fakeglue::state().dispatches.clear();
    call(SS_CALL_MDL_SET_WORK_WIDTHS);
    ASSERT_EQ(fakeglue::state().dispatches.size(), 1u);
    EXPECT_EQ(fakeglue::state().dispatches[0].chartFileNumber, taken) << given;
  }
}

// The lookup comes before the dispatch, so when it fails the dispatcher must not have been reached
// at all. The original MATLAB text has to survive inside the fatal error.
TEST_F(Dispatch, FailingSfprivateIsAFatalError) {
  fakeglue::install_all(&block.rec);
  matlab.sfprivateFails = true;
  const auto r = call(SS_CALL_MDL_SET_WORK_WIDTHS);
  EXPECT_TRUE(r.matlabError);
  EXPECT_NE(r.message.find("sfprivate failed on purpose"), std::string::npos);
  EXPECT_TRUE(fakeglue::state().dispatches.empty());
}

// ---- optimisation information ------------------------------------------------------------------

using Optimization = RuntimeTest;

// An empty answer and a raised error must end in the same text, so the caller cannot tell them
// apart.
TEST_F(Optimization, PreloadAsksSfAndFailsOnErrorsOrEmptyAnswers) {
  matlab.optimization = {{2, "SPEC2", 1, 1, 0, 2, 1}};
  EXPECT_EQ(run_in_call([] {
              mxArray* info = sf_preload_optimization_info("Brennick", "Brennick");
              EXPECT_TRUE(mxIsStruct(info));
              // The answer belongs to the caller, who destroys it; otherwise the array count in
              // TearDown would not match.
              mxDestroyArray(info);
            }),
            "");
  const char* text = "Stateflow Internal Error: \nError calling preload_infomatman_for_rtw_optimization_info.\n";
  matlab.sfAnswersEmpty = true;
  EXPECT_EQ(run_in_call([] { sf_preload_optimization_info("Brennick", "Brennick"); }), text);
  // The empty-answer switch stays on, but the fake checks for failure first, so this call does
  // take the error path.
  matlab.sfFails = true;
  EXPECT_EQ(run_in_call([] { sf_preload_optimization_info("Brennick", "Brennick"); }), text);
}

TEST_F(Optimization, QueriesLookTheChartUpByNumberAndCheckCounts) {
  // The rows differ in each value that is queried, so reading the wrong row shows up: chart 1 is
  // not inlinable and chart 2 is.
  matlab.optimization = {{1, "A", 0, 0, 0, 7, 4}, {2, "SPEC2", 1, 3, 1, 2, 1}};
  run_in_call([&] {
    mxArray* info = sf_preload_optimization_info("Brennick", "Brennick");
    SimRecord* S = &block.rec;
    EXPECT_EQ(sf_query_chart_inlinable(S, "SPEC2", info, 2), 1);
    EXPECT_EQ(sf_query_chart_inlinable(S, "A", info, 1), 0);
    EXPECT_EQ(sf_query_optimization_property(S, "SPEC2", info, 2, "RTWCG"), 3);
    EXPECT_NO_THROW(sf_apply_expressionable_inputs(S, "SPEC2", info, 2, 2));
    EXPECT_NO_THROW(sf_apply_reusable_outputs(S, "SPEC2", info, 2, 1));
    // Catches the error inside the call scope, so that several failing queries can follow each
    // other on one info array and the array is still destroyed at the end.
    auto message = [](const std::function<void()>& fn) {
      try {
        fn();
      } catch (const std::exception& e) {
        return std::string(e.what());
      }
      return std::string();
    };
    EXPECT_NE(message([&] { sf_query_chart_inlinable(S, "X", info, 9); }).find("Chart 9 is not in the optimization"),
              std::string::npos);
    // No row has the specialization "X", yet the complaint is about the property: the row was
    // found by the chart number 2 alone.
    EXPECT_NE(message([&] { sf_query_optimization_property(S, "X", info, 2, "noSuchProperty"); })
                  .find("Chart 2 has no 'noSuchProperty'"),
              std::string::npos);
    // The apply calls compare the chart's own count with the table. Chart 2 has 2 expressionable
    // inputs there, so 2 passed above and 3 is an error that names both numbers.
    EXPECT_NE(message([&] { sf_apply_expressionable_inputs(S, "SPEC2", info, 2, 3); })
                  .find("Chart 2 has 2 expressionableInputs in the optimization information, 3 in the chart"),
              std::string::npos);
    EXPECT_NE(message([&] { sf_apply_reusable_outputs(S, "SPEC2", info, 2, 2); }).find("reusableOutputs"),
              std::string::npos);
    mxDestroyArray(info);
  });
}

// ---- debugger registry -------------------------------------------------------------------------

using Debugger = RuntimeTest;

// Registering a chart instance before any machine is a quiet no-op that returns 0. The value 77 is
// one the registry would not hand out here, so finding it unchanged proves that the outputs were
// left alone.
TEST_F(Debugger, MachineRegistrationInitialisesTheDebuggerAndShutdownEndsIt) {
  EXPECT_EQ(sf_debug_is_initialized(), 0);
  uint32_t c = 77, i = 77;
  EXPECT_EQ(sf_debug_register_chart_instance(0, 2, 1, 1, 3, 0, 0, 0, 0, 0, &c, &i, "p", &block.rec), 0);
  EXPECT_EQ(c, 77u) << "nothing written while the debugger is not initialised";

  EXPECT_EQ(sf_debug_register_machine("Brennick", "sfun", 0, 9, 0, 0, 0), 0u);
  // Machine numbers count up from 0 in the order of registration, and the number returned is what
  // later chart registrations pass in.
  EXPECT_EQ(sf_debug_register_machine("Other", "sfun", 0, 1, 0, 0, 0), 1u);
  EXPECT_EQ(sf_debug_is_initialized(), 1);
  sf_debug_shutdown();
  EXPECT_EQ(sf_debug_is_initialized(), 0);
  EXPECT_EQ(sf_debug_register_machine("Brennick", "sfun", 0, 9, 0, 0, 0), 0u) << "fresh after a shutdown";
}

// Two blocks share chart file 4, and the first block also registers for chart file 2. The return
// values 0, 1 and 0 show that instances are counted per chart, not per machine. Chart numbers are
// compared only for equality, since they need not match the file numbers.
TEST_F(Debugger, ChartInstancesGetTheirChartAndInstanceNumbers) {
  const uint32_t m = sf_debug_register_machine("Brennick", "sfun", 0, 9, 0, 0, 0);
  sftest::Block other(model, "Brennick/Second", 8.0, 2, 1);
  // The outputs start at 9 so that a number which was never written does not look like a first
  // slot, 0.
  uint32_t c1 = 9, i1 = 9, c2 = 9, i2 = 9, c3 = 9, i3 = 9;
  EXPECT_EQ(sf_debug_register_chart_instance(m, 4, 1, 1, 2, 0, 0, 0, 0, 0, &c1, &i1, "a", &block.rec), 0);
  EXPECT_EQ(sf_debug_register_chart_instance(m, 4, 1, 1, 2, 0, 0, 0, 0, 0, &c2, &i2, "b", &other.rec), 1);
  EXPECT_EQ(sf_debug_register_chart_instance(m, 2, 1, 1, 3, 0, 0, 0, 0, 0, &c3, &i3, "c", &block.rec), 0);
  EXPECT_EQ(c1, c2);
  EXPECT_NE(i1, i2);
  EXPECT_NE(c3, c1);
  EXPECT_EQ(sf_debug_chart_count(m), 2);
  EXPECT_EQ(sf_debug_instance_count(m, c1), 2);
  // The same block registering again keeps its slot.
  uint32_t c4 = 0, i4 = 0;
  sf_debug_register_chart_instance(m, 4, 1, 1, 2, 0, 0, 0, 0, 0, &c4, &i4, "b", &other.rec);
  EXPECT_EQ(i4, i2);
  EXPECT_EQ(sf_debug_instance_count(m, c1), 2);
}

// ---- step hooks and the trace ------------------------------------------------------------------

using Trace = RuntimeTest;

// Covers one call of each hook and checks that the trace holds exactly the numeric arguments.
// Pointers such as names, map and the block record are left out, so the symbol scope reports 0, 3,
// 3 and the poll reports nothing.
TEST_F(Trace, HooksReportTheirNumericArgumentsInOrder) {
  attach_chart();
  model.set_tracing(true);
  int32_t map[3] = {7, 7, 7};
  const char* names[] = {"a", "b", "c"};
  int decision = -1;
  // The hooks are called from the gateway so that a step of this block is under way when they
  // report.
  chart().actions["gateway"] = [&] {
    sf_debug_event_hook(1, 2, 3, 1, 1, 0, 5, -1, 0, 0, 0.25, 1);
    sf_cov_record_signal_range(1, 2, 3, 4, 2.5);
    sf_debug_enter_symbol_scope(0, 3, 3, names, map);
    // Symbols get their positions in the order they are added. Index 2 comes first and takes
    // position 0, index 0 comes next and takes position 1, and index 1 is not added and keeps its
    // -1.
    sf_debug_add_readonly_symbol(nullptr, 2, nullptr);
    sf_debug_add_writable_symbol(nullptr, 0, nullptr, nullptr);
    decision = sf_cov_record_decision(1, 2, 3, 3, 0, 1, 0, 1);
    sf_debug_line_hook(1, 2, 3, 0, -1, -46, 0.25, 0);
    sf_poll_user_interrupt(&block.rec);
    sf_debug_leave_symbol_scope();
    sf_debug_verify_state_consistency(1, 2, 3);
  };
  call(SS_CALL_MDL_OUTPUTS);
  using A = std::vector<double>;
  const std::vector<std::pair<std::string, A>> expected = {
      {"sf_debug_event_hook", A{1, 2, 3, 1, 1, 0, 5, -1, 0, 0, 0.25, 1}},
      {"sf_cov_record_signal_range", A{1, 2, 3, 4, 2.5}},
      {"sf_debug_enter_symbol_scope", A{0, 3, 3}},
      {"sf_debug_add_readonly_symbol", A{2}},
      {"sf_debug_add_writable_symbol", A{0}},
      {"sf_cov_record_decision", A{1, 2, 3, 3, 0, 1, 0, 1}},
      {"sf_debug_line_hook", A{1, 2, 3, 0, -1, -46, 0.25, 0}},
      {"sf_poll_user_interrupt", A{}},
      {"sf_debug_leave_symbol_scope", A{}},
      {"sf_debug_verify_state_consistency", A{1, 2, 3}},
  };
  // The sizes must match before the loop indexes both lists, so a mismatch stops the test here.
  ASSERT_EQ(model.trace.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(model.trace[k].op, expected[k].first);
    EXPECT_EQ(model.trace[k].args, expected[k].second) << expected[k].first;
  }
  EXPECT_EQ(decision, 1);
  // The debugger filled the index map: -1 on entry, then each symbol's position.
  EXPECT_EQ(map[0], 1);
  EXPECT_EQ(map[1], -1);
  EXPECT_EQ(map[2], 0);
}

// The decision hook sits inside a condition of the chart, so it has to hand the condition back
// even when nobody is tracing. The condition is the last argument: 0 gives 0 and 1 gives 1. The
// initial -1 shows whether the gateway ran.
TEST_F(Trace, WithoutASinkHooksReturnAtOnceAndDecisionsKeepTheirCondition) {
  attach_chart();
  int results[2] = {-1, -1};
  chart().actions["gateway"] = [&] {
    sf_debug_line_hook(0, 0, 0, 0, -1, 3, 0, 0);
    results[0] = sf_cov_record_decision(0, 0, 0, 1, 0, 1, 0, 0);
    results[1] = sf_cov_record_decision(0, 0, 0, 1, 0, 1, 1, 1);
  };
  call(SS_CALL_MDL_OUTPUTS);
  EXPECT_TRUE(model.trace.empty());
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 1);
}

// The host's debugger side watches the trace and asks for a stop while one step hook reports:
// that hook ends the step, as the interrupt poll does (no error text). A stop pending before
// the hook is called is the poll's alone: the hook returns.
const char* g_stop_at = "";

// Takes the place of the recording sink, so nothing is added to the model's trace in this test.
// The context is the model, because its constructor stores itself there. The names are compared by
// content, not by pointer.
void stop_at_hook(void* ctx, const char* op, int, const double*) {
  if (std::string(op) == g_stop_at) static_cast<sftest::Model*>(ctx)->info.stopRequested = 1;
}

// Each hook runs twice. With no stop pending, the sink sets the flag during the report and the
// gateway must not get past the hook. With the flag already set, the same report changes nothing
// and the gateway must run on.
TEST_F(Trace, AStopAskedForWhileAStepHookReportsEndsTheStepThere) {
  attach_chart();
  model.info.trace = stop_at_hook;
  int32_t map[1] = {0};
  const char* names[] = {"a"};
  const std::vector<std::pair<const char*, std::function<void()>>> hooks = {
      {"sf_debug_event_hook", [] { sf_debug_event_hook(0, 0, 0, 1, 1, 3, 0, -1, 0, 0, 0, 1); }},
      {"sf_debug_line_hook", [] { sf_debug_line_hook(0, 0, 0, 0, -1, 4, 0, 0); }},
      {"sf_debug_enter_symbol_scope", [&] { sf_debug_enter_symbol_scope(0, 1, 1, names, map); }},
      {"sf_debug_add_writable_symbol", [] { sf_debug_add_writable_symbol(nullptr, 0, nullptr, nullptr); }},
      {"sf_debug_add_readonly_symbol", [] { sf_debug_add_readonly_symbol(nullptr, 0, nullptr); }},
      {"sf_debug_leave_symbol_scope", [] { sf_debug_leave_symbol_scope(); }},
      {"sf_cov_record_decision", [] { sf_cov_record_decision(0, 0, 0, 1, 0, 1, 0, 1); }},
      {"sf_cov_record_signal_range", [] { sf_cov_record_signal_range(0, 0, 0, 0, 1.5); }},
      {"sf_debug_verify_state_consistency", [] { sf_debug_verify_state_consistency(0, 0, 0); }},
  };
  for (const auto& entry : hooks) {
    const char* const op = entry.first;
    const auto& hook = entry.second;
    for (const bool pendingBefore : {false, true}) {
      SCOPED_TRACE(std::string(op) + (pendingBefore ? ", stop pending before" : ", stop asked for at the hook"));
      g_stop_at = op;
      // Has to be set in each round, since the sink leaves the flag at 1 after the round before.
      model.info.stopRequested = pendingBefore ? 1 : 0;
      chart().log.clear();
      // The hook is captured by reference, which holds because the step runs within this round of
      // the loop.
      chart().actions["gateway"] = [&] {
        hook();
        chart().log.push_back("after the hook");
      };
      const auto r = call(SS_CALL_MDL_OUTPUTS);
      EXPECT_FALSE(r.matlabError);
      EXPECT_EQ(model.error(), nullptr);
      const std::vector<std::string> ended{"gateway"}, ran{"gateway", "after the hook"};
      // The second entry is the evidence: it is logged only if the hook returned to the gateway.
      EXPECT_EQ(chart().log, pendingBefore ? ran : ended);
    }
  }
  model.info.stopRequested = 0;
  // This pointer is a global and would otherwise keep its value after the test.
  g_stop_at = "";
}

// ---- MATLAB calls and arrays -------------------------------------------------------------------

using MatlabCalls = RuntimeTest;

// Walks the path a chart takes for a domain error: build the identifier, turn it into a message
// object, then raise it. The dimensions 1 by 29 are the length of the identifier, and the
// temporary that holds them lives until the end of the call.
TEST_F(MatlabCalls, TypedCallsTrapMatlabErrorsAsFatalErrorsWithTheirText) {
  EXPECT_EQ(run_in_call([] {
              mxArray* id = sf_mx_from_c_data("id", "Coder:toolbox:log_domainError", SF_CHAR, 0, 0, 0, 2,
                                              std::array<mwSize, 2>{1, 29}.data());
              // The holders free both arrays while the exception unwinds, so the failing call
              // leaves none behind.
              sftest::Array hold(id);
              sftest::Array msg(sf_matlab_call_typed("message", 1, 1, SF_ARG_ARRAY, id));
              sf_matlab_call_typed("error", 0, 1, SF_ARG_ARRAY, msg.get());
            }),
            sftest::kLogDomainText);
  EXPECT_NE(run_in_call([] { sf_matlab_call_typed("noSuchFunction", 0, 1, SF_ARG_DOUBLE, 1.0); }).find("noSuchFunction"),
            std::string::npos);
}

// The text is formatted once and then passed on as data. "100%% %d" with 5 becomes "100% 5", and
// the single percent sign that remains must not be read as a format again.
TEST_F(MatlabCalls, PrintFormatsAndWritesThroughFprintf) {
  EXPECT_EQ(run_in_call([] { sf_matlab_print("%s =\n", "HP"); }), "");
  EXPECT_EQ(run_in_call([] { sf_matlab_print("100%% %d\n", 5); }), "");
  EXPECT_EQ(matlab.console, "HP =\n100% 5\n");
}

// Zero dimensions with a null pointer make a 1 by 1 array. With dimensions given, their product
// sets how much is read, here 1 times 3 characters.
TEST_F(MatlabCalls, FromCDataMakesArraysOfTheGivenType) {
  run_in_call([] {
    const double d = 2.5;
    sftest::Array a(sf_mx_from_c_data("y", &d, SF_DOUBLE, 0, 0, 0, 0, nullptr));
    EXPECT_TRUE(mxIsDouble(a.get()));
    EXPECT_EQ(mxGetM(a.get()), 1u);
    EXPECT_EQ(mxGetN(a.get()), 1u);
    EXPECT_EQ(mxGetScalar(a.get()), 2.5);
    const uint8_t u = 200;
    sftest::Array b(sf_mx_from_c_data("y", &u, SF_UINT8, 0, 0, 0, 0, nullptr));
    EXPECT_TRUE(mxIsUint8(b.get()));
    EXPECT_EQ(mxGetScalar(b.get()), 200);
    const mwSize dims[2] = {1, 3};
    sftest::Array c(sf_mx_from_c_data("y", "abc", SF_CHAR, 0, 0, 0, 2, dims));
    char buf[8];
    mxGetString(c.get(), buf, sizeof buf);
    EXPECT_STREQ(buf, "abc");
    // A nonzero fourth argument is refused with an exception instead of giving an array.
    EXPECT_THROW(sf_mx_from_c_data("y", &d, SF_DOUBLE, 1, 0, 0, 0, nullptr), std::exception);
  });
}

// The live count shows who frees what. After the first call the source is gone and only the
// duplicate remains, so the count is one above the start. The second call also drops the old
// value, so the count stays there although a new array came in.
TEST_F(MatlabCalls, AssignCopyKeepsADuplicateAndDestroysTheRest) {
  run_in_call([] {
    const std::size_t before = mathost::live_arrays();
    mxArray* var = nullptr;
    mxArray* first = mxCreateDoubleScalar(1);
    sf_mx_assign_copy(&var, first, 0);
    EXPECT_NE(var, first);
    EXPECT_EQ(mxGetScalar(var), 1);
    EXPECT_EQ(mathost::live_arrays(), before + 1);
    sf_mx_assign_copy(&var, mxCreateDoubleScalar(2), 1);
    EXPECT_EQ(mxGetScalar(var), 2);
    EXPECT_EQ(mathost::live_arrays(), before + 1);
    // The last argument of 1 makes the kept array persistent, so the end of a MEX call does not
    // reclaim it.
    EXPECT_EQ(mathost::ownership(var), mathost::Ownership::persistent);
    sf_mx_assign_copy(&var, var, 0);  // the same array: kept as it is
    EXPECT_EQ(mxGetScalar(var), 2);
    mxDestroyArray(var);
    EXPECT_EQ(mathost::live_arrays(), before);
  });
}

}  // namespace
}  // namespace rt
