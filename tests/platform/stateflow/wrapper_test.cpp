// The S-function wrapper: command and host calls, the flag dispatch, the error guards and the
// generic methods' use of the callback record.
#include <string>

#include "runtime_fixture.hpp"

namespace rt {
namespace {

using Wrapper = RuntimeTest;

// A call whose argument is a command text is no host call: it passes the hook and ends in the
// router, which does not know the command here. The exact log also proves that neither the machine
// initializer nor a dispatch ran.
TEST_F(Wrapper, CommandCallGoesToTheRouterAndInstallsNothing) {
  const auto r = sftest::call_command(mexFunction, kModule, 0, {mxCreateString("sf_get_check_sum")});
  EXPECT_TRUE(r.matlabError);
  EXPECT_EQ(r.message, "Unsuccessful command.");
  EXPECT_EQ(fakeglue::state().log, (std::vector<std::string>{"hook", "router"}));
}

// Each case breaks one precondition of a host call and leaves the rest valid: four right-hand
// arguments, a flag that is a real, non-empty numeric scalar within int range, and a block record
// in plhs[1].
TEST_F(Wrapper, MalformedHostCallsAreMatlabErrorsNotCrashes) {
  struct Case {
    const char* what;
    int nrhs;
    // Made when the table is built and owned by nobody until the loop wraps it in an Array, so
    // each flag is freed once.
    mxArray* flag;
    bool withRecord;
  };
  const Case cases[] = {
      {"three arguments", 3, mxCreateDoubleScalar(104), true},
      {"flag as text", 4, mxCreateString("104"), true},
      {"NaN flag", 4, mxCreateDoubleScalar(mxGetNaN()), true},
      {"flag beyond int", 4, mxCreateDoubleScalar(1e12), true},
      {"empty flag", 4, mxCreateDoubleMatrix(0, 0, mxREAL), true},
      {"complex flag", 4, mxCreateDoubleMatrix(1, 1, mxCOMPLEX), true},
      {"no record", 4, mxCreateDoubleScalar(104), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sftest::Array flag(c.flag);
    const mxArray* prhs[4] = {nullptr, nullptr, nullptr, flag.get()};
    // The host hands over the block record disguised as an mxArray pointer in the second output
    // slot, together with nlhs of -1. A null there is the case without a record.
    mxArray* plhs[2] = {nullptr, c.withRecord ? reinterpret_cast<mxArray*>(&block.rec) : nullptr};
    // mexFunction is called directly here, not through call_method, so the test must open the call
    // scope itself.
    mathost::CallScope scope(kModule);
    EXPECT_THROW(mexFunction(-1, plhs, c.nrhs, prhs), mathost::MatlabError);
  }
  // A malformed call is reported by the exception alone. Nothing is written to the model's error
  // status, even in the cases that do pass a record.
  EXPECT_EQ(model.error(), nullptr);
}

// Two starting values are needed. From all ones, merely OR-ing 3 into the field would leave it all
// ones, so the field must be cleared first; from zero, any other bit the method set would show up.
TEST_F(Wrapper, InitializeSizesWritesThreeIntoTheSimStateFieldOnly) {
  block.rec.flags = 0xFFFFFFFFu;
  call(SS_CALL_MDL_INITIALIZE_SIZES);
  EXPECT_EQ(block.rec.flags, (0xFFFFFFFFu & ~SS_SIMSTATE_FIELD_MASK) | (3u << SS_SIMSTATE_FIELD_SHIFT));
  block.rec.flags = 0;
  call(SS_CALL_MDL_INITIALIZE_SIZES);
  EXPECT_EQ(block.rec.flags, 3u << SS_SIMSTATE_FIELD_SHIFT);
}

TEST_F(Wrapper, SimStateIsServedOnlyWhileTheFieldHoldsThree) {
  // With a chart attached, the refusals below can only come from the field value, not from a
  // missing instance.
  attach_chart();
  for (uint32_t field : {0u, 2u, 15u}) {
    block.rec.flags = field << SS_SIMSTATE_FIELD_SHIFT;
    model.clear_error();
    call(SS_CALL_MDL_GET_SIM_STATE);
    EXPECT_STREQ(model.error(), "Unexpected call to mdlGetSimState");
    model.clear_error();
    call(SS_CALL_MDL_SET_SIM_STATE);
    EXPECT_STREQ(model.error(), "Unexpected call to mdlSetSimState");
  }
  // The refused calls were stopped in the wrapper: the chart's own state methods were not reached.
  EXPECT_TRUE(chart().log.empty());

  // Initialize sizes writes the three that opens the way to the state methods for the rest of the
  // test.
  call(SS_CALL_MDL_INITIALIZE_SIZES);
  model.set_generic_requests(true);
  model.clear_error();
  {
    // The host takes the state over from the exchange member before the call's scope ends.
    sftest::Array f(mxCreateDoubleScalar(SS_CALL_MDL_GET_SIM_STATE));
    // The host call is spelled out because call() would close its scope before returning, and the
    // state array, a temporary of that scope, would be gone before the test could take it.
    const mxArray* prhs[4] = {nullptr, nullptr, nullptr, f.get()};
    mxArray* plhs[2] = {nullptr, reinterpret_cast<mxArray*>(&block.rec)};
    mathost::CallScope scope(kModule);
    mexFunction(-1, plhs, 4, prhs);
    ASSERT_NE(model.info.simStateExchange, nullptr);
    EXPECT_EQ(mathost::ownership(model.info.simStateExchange), mathost::Ownership::temporary);
    // Claiming removes the array from the scope's ownership. Without it the scope would destroy
    // the array on exit and the Array below would free it a second time.
    mathost::claim(model.info.simStateExchange);
  }
  // This owner has to outlive the set call below, which reads the same array through the exchange
  // member.
  sftest::Array state(model.info.simStateExchange);
  EXPECT_EQ(mxGetScalar(state.get()), 42);
  ASSERT_EQ(model.requests_of(152).size(), 1u);
  ASSERT_FALSE(call(SS_CALL_MDL_SET_SIM_STATE).matlabError);
  // The 42 that the chart handed out comes back to it unchanged, which shows both directions use
  // the same exchange member.
  EXPECT_EQ(chart().log, (std::vector<std::string>{"getSimState", "setSimState 42.000000"}));
  EXPECT_EQ(model.error(), nullptr);
}

TEST_F(Wrapper, EmptyMethodSlotsAreReportedAsUnexpectedCalls) {
  // Otherwise the set work widths call in the table would fill the method slots, and the cases
  // after it would find methods instead of empty slots.
  fakeglue::state().installAtSetWorkWidths = false;
  // Methods with a name are reported by name; flag 125 stands for those without one, which are
  // reported by number.
  const std::pair<int, const char*> cases[] = {
      {SS_CALL_MDL_INITIALIZE_SAMPLE_TIMES, "Unexpected call to mdlInitializeSampleTimes"},
      {SS_CALL_MDL_INITIALIZE_CONDITIONS, "Unexpected call to mdlInitializeConditions"},
      {SS_CALL_MDL_OUTPUTS, "Unexpected call to mdlOutputs"},
      {SS_CALL_MDL_DERIVATIVES, "Unexpected call to mdlDerivatives"},
      {SS_CALL_MDL_TERMINATE, "Unexpected call to mdlTerminate"},
      {SS_CALL_MDL_SET_WORK_WIDTHS, "Unexpected call to mdlSetWorkWidths"},
      {SS_CALL_MDL_START, "Unexpected call to mdlStart"},
      {SS_CALL_MDL_PROCESS_PARAMETERS, "Unexpected call to mdlProcessParameters"},
      {SS_CALL_MDL_RTW, "Unexpected call to mdlRTW"},
      {SS_CALL_MDL_ENABLE, "Unexpected call to mdlEnable"},
      {SS_CALL_MDL_DISABLE, "Unexpected call to mdlDisable"},
      {125, "Unexpected call to the method of flag 125"},
  };
  for (const auto& [flag, text] : cases) {
    model.clear_error();
    // An empty slot is the model's error, not an exception: the call itself returns normally.
    const auto r = call(flag);
    EXPECT_FALSE(r.matlabError) << flag;
    EXPECT_STREQ(model.error(), text) << flag;
  }
}

// The chart's mdlRTW answers 0 when it could not write a name-value pair; in code generation
// that is the model's error. Outside code generation 0 is its answer for writing nothing.
TEST_F(Wrapper, AFailedMdlRtwInCodeGenerationIsTheModelsError) {
  attach_chart();
  const struct {
    int mode;
    int answer;
    const char* error;
  } cases[] = {
      {SS_SIMMODE_CODE_GENERATION, 0,
       "mdlRTW of block 'Brennick/Specific volume' could not write its code-generation information."},
      {SS_SIMMODE_CODE_GENERATION, 1, nullptr},
      {SS_SIMMODE_NORMAL, 0, nullptr},
      {SS_SIMMODE_EXTERNAL, 0, nullptr},
  };
  for (const auto& c : cases) {
    model.set_mode(c.mode);
    chart().rtwAnswer = c.answer;
    chart().log.clear();
    model.clear_error();
    const auto r = call(SS_CALL_MDL_RTW);
    EXPECT_FALSE(r.matlabError);
    // The chart's method runs in each mode; the mode only decides how its answer is read.
    EXPECT_EQ(chart().log, std::vector<std::string>{"mdlRTW"});
    // EXPECT_STREQ treats two null pointers as equal and a null and a text as different, so the
    // nullptr rows demand that no error was set at all.
    EXPECT_STREQ(model.error(), c.error) << "mode " << c.mode << ", answer " << c.answer;
  }
}

// Here the slot is filled, unlike in the test of empty slots, and the installed method itself
// reports the call, with its own text.
TEST_F(Wrapper, InitializeSampleTimesIsNeverToBeCalled) {
  fakeglue::install_all(&block.rec);
  call(SS_CALL_MDL_INITIALIZE_SAMPLE_TIMES);
  EXPECT_STREQ(model.error(), "mdlInitializeSampleTimes in sfc_sf should never be called directly");
}

// ---- error guards ----------------------------------------------------------------------------

using Guards = RuntimeTest;

TEST_F(Guards, FatalErrorsInGuardedMethodsBecomeTheModelsErrorText) {
  attach_chart();
  // These three slots borrow the gateway function, so an action registered under "gateway" raises
  // its error inside them too.
  chart().info.derivatives = chart().info.gateway;
  chart().info.extModeExec = chart().info.gateway;
  chart().info.flag108Slot = chart().info.gateway;
  const std::pair<int, const char*> cases[] = {{SS_CALL_MDL_INITIALIZE_CONDITIONS, "initialize"},
                                               {SS_CALL_MDL_OUTPUTS, "gateway"},
                                               {SS_CALL_MDL_ENABLE, "enable"},
                                               {SS_CALL_MDL_DISABLE, "disable"},
                                               {SS_CALL_MDL_DERIVATIVES, "gateway"},
                                               {SS_CALL_MDL_EXT_MODE_EXEC, "gateway"},
                                               {SS_CALL_MDL_FLAG108, "gateway"}};
  for (const auto& [flag, slot] : cases) {
    // The init capture copies flag, since a lambda cannot portably capture a structured binding
    // directly. The number in the text ties each error to its own call.
    chart().actions[slot] = [flag = flag] { sf_raise_fatal_error("failure %d in %s", flag, "slot"); };
    model.clear_error();
    const auto r = call(flag);
    EXPECT_FALSE(r.matlabError) << flag;
    // The null check comes first because building a std::string from a null pointer is undefined.
    EXPECT_EQ(model.error() ? std::string(model.error()) : "", "failure " + std::to_string(flag) + " in slot");
    EXPECT_EQ(block.rec.errorStatus, nullptr) << "reported on the root record, not the block's";
    // Four of the cases share the "gateway" action, so a leftover would fire in a later case with
    // the wrong flag number.
    chart().actions.clear();
  }
  EXPECT_EQ(chart().info.initialized, 0u) << "a failed initialize is not marked done";
}

// The counterpart of the guarded methods: here the fatal error leaves mexFunction as a MATLAB
// error with the same text, and the model's error status stays null.
TEST_F(Guards, FatalErrorsOutsideTheGuardsEndTheCallAsMatlabErrors) {
  attach_chart();
  // The SimState field must hold three, or the get call below would be refused before it reached
  // the chart.
  call(SS_CALL_MDL_INITIALIZE_SIZES);
  // Set work widths and process parameters reach the chart through the dispatcher, so their
  // failure is raised here and carries the method number, 111 or 118. The other three call chart
  // slots directly.
  fakeglue::state().onDispatch = [](SimRecord*, unsigned m) -> int {
    sf_raise_fatal_error("dispatch %u failed", m);
  };
  chart().actions["mdlRTW"] = [] { sf_raise_fatal_error("rtw failed"); };
  chart().actions["terminate"] = [] { sf_raise_fatal_error("terminate failed"); };
  chart().actions["getSimState"] = [] { sf_raise_fatal_error("state failed"); };
  const std::pair<int, const char*> cases[] = {{SS_CALL_MDL_SET_WORK_WIDTHS, "dispatch 111 failed"},
                                               {SS_CALL_MDL_PROCESS_PARAMETERS, "dispatch 118 failed"},
                                               {SS_CALL_MDL_RTW, "rtw failed"},
                                               {SS_CALL_MDL_GET_SIM_STATE, "state failed"},
                                               {SS_CALL_MDL_TERMINATE, "terminate failed"}};
  for (const auto& [flag, text] : cases) {
    const auto r = call(flag);
    EXPECT_TRUE(r.matlabError) << flag;
    EXPECT_EQ(r.message, text);
    EXPECT_EQ(model.error(), nullptr);
  }
}

// A stop is not a failure: the poll leaves the gateway by unwinding, and the guard ends the method
// without writing an error.
TEST_F(Guards, UserStopEndsAGuardedMethodWithoutAnErrorText) {
  attach_chart();
  chart().actions["gateway"] = [this] {
    // No stop is requested yet, so this poll must return.
    sf_poll_user_interrupt(&block.rec);
    chart().log.push_back("after first poll");
    model.info.stopRequested = 1;
    sf_poll_user_interrupt(&block.rec);
    // Must stay unreached; the log below would show it.
    chart().log.push_back("after second poll");
  };
  const auto r = call(SS_CALL_MDL_OUTPUTS);
  EXPECT_FALSE(r.matlabError);
  EXPECT_EQ(model.error(), nullptr);
  EXPECT_EQ(chart().log, (std::vector<std::string>{"gateway", "after first poll"}));
}

TEST_F(Guards, FatalMessagesAreCutTo4096Bytes) {
  attach_chart();
  // 5000 characters exceed the limit, so the first SF_FATAL_MESSAGE_MAX must survive and the rest
  // be dropped; the limit counts text only, not the terminator.
  const std::string longText(5000, 'x');
  chart().actions["gateway"] = [&] { sf_raise_fatal_error("%s", longText.c_str()); };
  call(SS_CALL_MDL_OUTPUTS);
  ASSERT_NE(model.error(), nullptr);
  EXPECT_EQ(std::string(model.error()), std::string(SF_FATAL_MESSAGE_MAX, 'x'));
}

TEST_F(Guards, MethodsNeedingAChartInstanceReportItsAbsence) {
  // The methods are installed but no chart is attached, so userData is null when they run.
  fakeglue::install_all(&block.rec);
  call(SS_CALL_MDL_OUTPUTS);
  ASSERT_NE(model.error(), nullptr);
  EXPECT_NE(std::string(model.error()).find("mdlOutputs called for block 'Brennick/Specific volume'"),
            std::string::npos);
  // The same absence surfaces differently: outputs is guarded and sets the model's error, mdlRTW
  // is not and ends as a MATLAB error.
  const auto r = call(SS_CALL_MDL_RTW);
  EXPECT_TRUE(r.matlabError);
}

// ---- start, initialize, terminate --------------------------------------------------------------

using Lifecycle = RuntimeTest;

TEST_F(Lifecycle, StartInitialisesTheMachineDispatchesAndLocksOnce) {
  fakeglue::install_all(&block.rec);
  block.rec.userData = &block;  // stale: start clears it
  SimRecord* seen = nullptr;
  // Runs before the dispatch, and must already find the stale pointer cleared.
  fakeglue::state().onInitializer = [&](SimRecord* S) {
    seen = S;
    EXPECT_EQ(S->userData, nullptr);
  };
  // Plays the chart's start: it attaches the instance through userData and answers 1, meaning the
  // method was handled.
  fakeglue::state().onDispatch = [](SimRecord* S, unsigned) {
    chart().info = full_chart_info();
    S->userData = &chart().info;
    return 1;
  };
  EXPECT_FALSE(call(SS_CALL_MDL_START).matlabError);
  EXPECT_EQ(seen, &block.rec);
  EXPECT_EQ(fakeglue::state().log, (std::vector<std::string>{"hook", "initializer", "dispatch 117"}));
  EXPECT_NE(block.rec.options & (1u << 21), 0u);
  EXPECT_EQ(mathost::lock_count(kModule), 1);
  // A second start must not raise the count, because the single terminate below has to bring it
  // back to 0.
  call(SS_CALL_MDL_START);
  EXPECT_EQ(mathost::lock_count(kModule), 1) << "locked only when not locked already";

  call(SS_CALL_MDL_INITIALIZE_CONDITIONS);
  // The mark is set once initialize has returned; a failing one leaves it 0, as the guard test
  // shows.
  EXPECT_EQ(chart().info.initialized, 1u);

  // Drops the entries of the starts, so that the log below holds terminate's calls only.
  fakeglue::state().log.clear();
  call(SS_CALL_MDL_TERMINATE);
  EXPECT_EQ(chart().log, (std::vector<std::string>{"initialize", "terminate"}));
  EXPECT_EQ(block.rec.userData, nullptr);
  EXPECT_EQ(fakeglue::state().log, (std::vector<std::string>{"hook", "terminator"}));
  EXPECT_EQ(mathost::lock_count(kModule), 0);
}

// The lock follows a successful dispatch. If it came earlier, a failed start would leave the
// plug-in locked in memory.
TEST_F(Lifecycle, FailedStartLeavesThePluginUnlocked) {
  fakeglue::install_all(&block.rec);
  fakeglue::state().onDispatch = [](SimRecord*, unsigned) -> int { sf_raise_fatal_error("no chart"); };
  call(SS_CALL_MDL_START);
  EXPECT_STREQ(model.error(), "no chart");
  EXPECT_EQ(mathost::lock_count(kModule), 0);
  // Terminate still has to work after a failed start: with userData null it skips the chart but
  // runs the machine terminator.
  call(SS_CALL_MDL_TERMINATE);
  EXPECT_TRUE(chart().log.empty()) << "no terminate slot without an instance";
  EXPECT_EQ(fakeglue::state().log.back(), "terminator");
}

TEST_F(Lifecycle, BypassSkipsStartAndTerminate) {
  attach_chart();
  fakeglue::state().bypass = true;
  call(SS_CALL_MDL_START);
  call(SS_CALL_MDL_TERMINATE);
  // One hook per call and nothing else: no initializer, dispatch or terminator.
  EXPECT_EQ(fakeglue::state().log, (std::vector<std::string>{"hook", "hook"}));
  // Start would have cleared this pointer and set bit 21 of the options; both are untouched.
  EXPECT_EQ(block.rec.userData, &chart().info);
  EXPECT_EQ(block.rec.options, 0u);
}

// ---- the outputs rule --------------------------------------------------------------------------

TEST_F(RuntimeTest, OutputsRuleFollowsTheFirstSampleTimePeriod) {
  struct Case {
    double period;
    bool major;
    bool atLastMajorTime;
    uint32_t stepEveryCall;
    bool optionalSlots;
    bool directStep;
    std::vector<std::string> expected;
  };
  using V = std::vector<std::string>;
  // Period -1 (inherited) runs the gateway in a major step or when stepEveryCall is set; 0
  // (continuous) in each step; 0.1 in major steps only, even with stepEveryCall at 1. In the
  // continuous rows preStep comes first, or preStepSameTime in a minor step at the last major
  // time, and postStep follows in major steps only. A filled direct step slot suppresses these
  // extras.
  const Case cases[] = {
      {-1, true, false, 1, false, false, V{"gateway"}},
      {-1, false, false, 1, false, false, V{"gateway"}},
      {-1, false, false, 0, false, false, V{}},
      {-1, true, false, 0, false, false, V{"gateway"}},
      {0, true, false, 1, false, false, V{"gateway"}},
      {0, false, true, 1, false, false, V{"gateway"}},
      {0, true, false, 1, true, false, V{"preStep", "gateway", "postStep"}},
      {0, false, false, 1, true, false, V{"preStep", "gateway"}},
      {0, false, true, 1, true, false, V{"preStepSameTime", "gateway"}},
      {0, true, false, 1, true, true, V{"gateway"}},
      {0.1, true, false, 1, false, false, V{"gateway"}},
      {0.1, false, false, 1, false, false, V{}},
  };
  attach_chart();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "period " << c.period << " major " << c.major << " slots "
                                    << c.optionalSlots << " direct " << c.directStep);
    // Assigning in place keeps the address, so the block's userData stays valid. It also wipes
    // info, hence the fill afterwards.
    chart() = FakeChart{};
    chart().info = full_chart_info();
    chart().info.stepEveryCall = c.stepEveryCall;
    if (c.optionalSlots) {
      // The slots are plain function pointers, so their lambdas cannot capture; a static is
      // reachable without capture and is aimed at the current log each round.
      static std::vector<std::string>* log = nullptr;
      log = &chart().log;
      chart().info.preStep = [](void*) { log->push_back("preStep"); };
      chart().info.preStepSameTime = [](void*) { log->push_back("preStepSameTime"); };
      chart().info.postStep = [](void*) { log->push_back("postStep"); };
    }
    // Its presence alone changes the outcome; calling it fails the test.
    if (c.directStep) chart().info.directStepSlot = [](void*) { FAIL() << "direct step slot is only tested"; };
    block.period = c.period;
    model.info.isMajorStep = c.major;
    model.time = 0.5;
    // 0.5 equals the model time and makes a same-time step; 0.25 makes time look advanced.
    model.info.lastMajorTime = c.atLastMajorTime ? 0.5 : 0.25;
    call(SS_CALL_MDL_OUTPUTS);
    EXPECT_EQ(chart().log, c.expected);
    EXPECT_EQ(model.error(), nullptr);
  }
}

}  // namespace
}  // namespace rt
