// The plug-in loader and the method driver, against the fake plug-in (fake_plugin.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mathost.h"
#include "mex.h"
#include "simhost/matlab_functions.h"
#include "simhost/simulation.h"

namespace {

using simhost::Block;
using simhost::ErrorSource;
using simhost::HostError;
using simhost::Simulation;

// Checks the host against the fake plug-in, whose behaviour is chosen by chart number. The Driver
// tests open a simulation with tracing on, run blocks through evaluate or method by method, and
// compare results, records and the trace the plug-in reports. The Commands tests leave the
// simulation out and talk to the loaded plug-in directly, starting from a fresh load because the
// host keeps a plug-in loaded between tests. Both fixtures count live arrays before and after, so
// a leak fails the test even when its own checks pass.
const simhost::Paths kFake{FAKE_PLUGIN_DIR, FAKE_MODELS_DIR};
const char* const kModule = "Fakemodel_sfun";

// Reads the flags from the plug-in's own reports, where the flag is the first argument of a
// "method" event. This is a second witness beside result.flags, which is the host's account of the
// same calls.
std::vector<double> method_flags(const Simulation& sim) {
    std::vector<double> flags;
    for (const auto& e : sim.trace())
        if (e.op == "method") flags.push_back(e.args.at(0));
    return flags;
}

class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        baseline_ = mathost::live_arrays();
        sim_ = Simulation::open("Fakemodel", kFake);
        // With tracing off the trace stays empty, and the tests that look for events would have
        // nothing to read.
        sim_->set_tracing(true);
    }
    void TearDown() override {
        // Destroying the simulation terminates blocks that are still started, which releases their
        // instances and the lock; the two checks below hold only after that.
        sim_.reset();
        EXPECT_EQ(mathost::live_arrays(), baseline_) << "arrays left alive";
        EXPECT_EQ(mathost::lock_count(kModule), 0) << "the plug-in is still locked";
    }

    Block& block(int chart) { return sim_->add_block(chart); }

    std::unique_ptr<Simulation> sim_;
    std::size_t baseline_ = 0;
};

TEST_F(Driver, TheRoadCallsEveryMethodInTheHostsOrder) {
    Block& adder = block(1);
    const auto result = sim_->evaluate(adder, std::vector<double>{2, 3});
    ASSERT_TRUE(result.error.ok()) << result.error.message;
    EXPECT_EQ(result.outputs, (std::vector<double>{5, 6}));
    // In order: initialize sizes, set work widths, start, initialize conditions, outputs,
    // terminate. Start must come before outputs, which refuses to run without an instance.
    EXPECT_EQ(result.flags, (std::vector<int>{0, 111, 117, 102, 104, 107}));
    EXPECT_EQ(method_flags(*sim_), (std::vector<double>{0, 111, 117, 102, 104, 107}));
    // Every host method call: nlhs -1, four arguments, the flag a real double scalar last,
    // the other three empty.
    for (const auto& e : sim_->trace()) {
        if (e.op != "method") continue;
        // The flag is compared with itself and so left free; the other four values are fixed. The
        // last is the summed element count of the first three arguments, 0 when all are empty.
        EXPECT_EQ(e.args, (std::vector<double>{e.args[0], -1, 4, 1, 0}));
    }
    EXPECT_EQ(adder.record().userData, nullptr);
    EXPECT_FALSE(adder.started());
    // What the plug-in wrote into the host's record stays there.
    EXPECT_EQ(adder.record().checksum[0], 1u);
    EXPECT_TRUE(adder.record().options & (1u << 29));
}

TEST_F(Driver, SfprivateNamesTheMachineAndChartOfTheBlock) {
    // A second block, added first, so that the lookup has to go by handle and cannot succeed by
    // taking the first or the only block.
    block(2);
    Block& adder = block(1);
    EXPECT_TRUE(adder.set_work_widths().ok());
    // Stands in for a running plug-in call. Nothing below destroys the arrays it makes, so leaving
    // this scope has to free them or the count in TearDown would be off.
    mathost::CallScope scope("test");
    mxArray* out[2] = {nullptr, nullptr};
    mxArray* args[2] = {mxCreateString("get_machine_and_chart_file_number"), mxCreateDoubleScalar(1.5)};
    mexCallMATLAB(2, out, 2, args, "sfprivate");
    char name[32];
    mxGetString(out[0], name, sizeof name);
    EXPECT_STREQ(name, "Fakemodel");
    EXPECT_EQ(mxGetScalar(out[1]), 1);
    mxArray* spec = nullptr;
    mxArray* spec_args[3] = {mxCreateString("get_sfun_block_specialization"), mxCreateDoubleScalar(1.5),
                             mxCreateDoubleScalar(1)};
    mexCallMATLAB(1, &spec, 3, spec_args, "sfprivate");
    mxGetString(spec, name, sizeof name);
    EXPECT_STREQ(name, "adder-spec");
    // No block has the handle 77. As the call is made without a trap, the MATLAB error reaches the
    // test as a C++ exception.
    args[1] = mxCreateDoubleScalar(77);
    EXPECT_THROW(mexCallMATLAB(2, out, 2, args, "sfprivate"), mathost::MatlabError);
    mxArray* bad[1] = {mxCreateString("no_such_command")};
    EXPECT_THROW(mexCallMATLAB(1, out, 1, bad, "sfprivate"), mathost::MatlabError);
}

// One way for a block to fail and what the host must report about it. The message is searched for
// the text, so a fragment is enough.
struct FailureCase {
    int chart;
    std::vector<double> inputs;
    // Flag of the method that fails; -1 where the plug-in's description of the chart is refused,
    // which is not the failure of a method call.
    int failed_flag;
    ErrorSource source;
    std::string text;  // expected in the message
    bool terminated;   // the road terminated the block after the failure
};

TEST_F(Driver, ReportsEveryKindOfBlockError) {
    // Chart 3 reports through the root record, chart 7 lets an exception out, and chart 6 writes
    // 99 into its input count. Chart 8 answers with 3 inputs where the description has 1. For
    // chart 9 the check-sum text does not match, so the plug-in returns an empty matrix.
    const FailureCase cases[] = {
        {3, {-1}, 104, ErrorSource::error_status, simhost::message_text("Coder:toolbox:log_domainError"), true},
        {7, {1}, 104, ErrorSource::host, "C++ exception escape: the fake block failed", true},
        {6, {1}, 0, ErrorSource::host, "changed the host's port or sample-time tables", false},
        {8, {1}, -1, ErrorSource::host, "gives chart 8 1 inputs and 2 outputs, the plug-in 3 and 2", false},
        {9, {1}, -1, ErrorSource::host, "does not know the check-sum text of chart 9", false},
    };
    // All cases share one simulation, so an error left in the root record by one would spoil the
    // next; the last checks of the loop guard against that.
    for (const auto& c : cases) {
        sim_->clear_trace();
        Block& b = block(c.chart);
        const auto result = sim_->evaluate(b, c.inputs);
        EXPECT_EQ(result.error.flag, c.failed_flag) << "chart " << c.chart;
        EXPECT_EQ(result.error.source, c.source) << "chart " << c.chart;
        EXPECT_NE(result.error.message.find(c.text), std::string::npos) << "chart " << c.chart << ": " << result.error.message;
        EXPECT_TRUE(result.outputs.empty());
        // The road may fail before it has called a method, and back() on an empty vector is
        // undefined, so emptiness is tested first and counts as not terminated.
        EXPECT_EQ(!result.flags.empty() && result.flags.back() == 107, c.terminated) << "chart " << c.chart;
        EXPECT_EQ(b.output(1), 0) << "an output changed by a failing step";
        // Matters for chart 6, where the plug-in has overwritten this count with 99 and the host
        // must put the described number back.
        EXPECT_EQ(b.record().numInputPorts, b.spec().num_inputs()) << "the host's record was not restored";
        EXPECT_EQ(b.record().errorStatus, nullptr);
        EXPECT_EQ(sim_->root().errorStatus, nullptr);
    }
}

TEST_F(Driver, ReportsTheBlocksOwnErrorStatusAndUnguardedMatlabErrors) {
    Block& reader = block(5);
    // The checked accessor now gives null and leaves its text in the block's own record. Chart 5
    // then returns without a word, so the host has to look there as well as in the root record.
    reader.disconnect_input(0);
    auto result = sim_->evaluate(reader, std::vector<double>{1});
    EXPECT_EQ(result.error.source, ErrorSource::error_status);
    EXPECT_EQ(result.error.message, "Invalid input port index or unconnected input port");

    Block& adder = block(1);
    // The plug-in raises a MATLAB error here instead of filling a record, so the source differs
    // although the host returns both in the same kind of result.
    const auto params = adder.process_parameters();
    EXPECT_EQ(params.source, ErrorSource::matlab_error);
    EXPECT_EQ(params.flag, 118);
    EXPECT_EQ(params.message, "Fakemodel_sfun: process parameters refused.");
}

TEST_F(Driver, AllocationFailureAtStartIsTheBlocksError) {
    Block& adder = block(1);
    ASSERT_TRUE(adder.initialize_sizes().ok());
    ASSERT_TRUE(adder.set_work_widths().ok());
    // Makes the plug-in's allocation of its instance fail, for this one call. Start clears the
    // user data before it allocates and locks after it, so a failure must leave a null pointer and
    // no lock.
    const auto failed = adder.start({.fail_allocation = 1});
    EXPECT_EQ(failed.source, ErrorSource::error_status);
    EXPECT_EQ(failed.message, "Could not allocate memory for chart instance.");
    EXPECT_EQ(adder.record().userData, nullptr);
    EXPECT_EQ(mathost::lock_count(kModule), 0);
    // Terminate has to accept a block without an instance, since this one never got any.
    EXPECT_TRUE(adder.terminate().ok());
    EXPECT_TRUE(adder.start().ok()) << "the injected failure outlived its call";
    EXPECT_NE(adder.record().userData, nullptr);
    // The block is left started on purpose of the count; the fixture's teardown destroys the
    // simulation, which terminates it and brings the lock back to 0.
    EXPECT_EQ(mathost::lock_count(kModule), 1);
}

TEST_F(Driver, OptimisationInformationOnlyOutsideNormalSimulation) {
    Block& adder = block(1);
    ASSERT_TRUE(adder.set_work_widths().ok());
    // The simulation starts in normal mode, where set work widths skips the query and request 31
    // altogether.
    EXPECT_EQ(sim_->optimization_queries(), 0);
    EXPECT_TRUE(sim_->requests().empty());

    sim_->set_mode(simhost::SimMode::code_generation);
    sim_->optimization(1).inlinable = 0;
    // Leaves only the events of the next call, so the "opt" event read below is the one made with
    // inlinable at 0.
    sim_->clear_trace();
    ASSERT_TRUE(adder.set_work_widths().ok());
    EXPECT_EQ(sim_->optimization_queries(), 1);
    std::vector<double> opt;
    for (const auto& e : sim_->trace())
        if (e.op == "opt") opt = e.args;
    EXPECT_EQ(opt, (std::vector<double>{0, 1, 0, 2, 2}));  // inlinable, RTWCG, gateway, ports of chart 1
    ASSERT_EQ(sim_->requests().size(), 1u);
    EXPECT_EQ(sim_->requests()[0].code, 31);
    // Request 31 carries the inlinable value, so the 0 set above travels from the host's answer
    // through the plug-in and back to the host.
    EXPECT_EQ(sim_->requests()[0].ival, 0);
    EXPECT_EQ(sim_->requests()[0].block, "Fakemodel/Adder");

    sim_->set_mode(simhost::SimMode::external);
    sim_->set_optimization_failure(simhost::OptimizationFailure::error);
    auto result = adder.set_work_widths();
    EXPECT_EQ(result.source, ErrorSource::matlab_error);
    EXPECT_NE(result.message.find("not available"), std::string::npos) << result.message;
    // Here the query raises no error but its answer has no chart list; the plug-in notices that
    // and raises its own message, unlike the case above, where the host's error comes through.
    sim_->set_optimization_failure(simhost::OptimizationFailure::empty);
    result = adder.set_work_widths();
    EXPECT_EQ(result.message, "Stateflow Internal Error: \nError calling preload_infomatman_for_rtw_optimization_info.\n");
}

TEST_F(Driver, GenericRequestsAreRecordedOrSkipped) {
    Block& adder = block(1);
    // The plug-in makes request 197 only if the record has this member, and passes a byte of 1 by
    // pointer. In normal mode it is the sole request of the call.
    adder.set_request197_member(true);
    ASSERT_TRUE(adder.set_work_widths().ok());
    ASSERT_EQ(sim_->requests().size(), 1u);
    EXPECT_EQ(sim_->requests()[0].code, 197);
    EXPECT_EQ(sim_->requests()[0].byte, 1);

    // Without the callback the plug-in sees handle 0: sfprivate then answers for the block
    // whose method is running.
    sim_->install_generic_request(false);
    sim_->clear_requests();
    sim_->clear_trace();
    ASSERT_TRUE(adder.set_work_widths().ok());
    EXPECT_TRUE(sim_->requests().empty());
    ASSERT_FALSE(sim_->trace().empty());
    // The first event is the method call itself, reported before any work is done; the chart
    // number follows once sfprivate has answered.
    EXPECT_EQ(sim_->trace()[1].op, "chart");
    EXPECT_EQ(sim_->trace()[1].args, std::vector<double>{1});
}

TEST_F(Driver, SimStateGoesThroughTheExchangeMember) {
    Block& reader = block(5);
    // Called one by one and stopped short of terminate, because the sim state can be read and
    // written only while the instance exists.
    for (int flag : {0, 111, 117, 102}) ASSERT_TRUE(reader.call(flag).ok()) << flag;
    reader.set_input(0, 7.25);
    ASSERT_TRUE(reader.outputs_method().ok());

    // The plug-in builds a cell of two, the first output and its active byte, and hands it over in
    // the exchange member. Chart 5 copies its input, so the first element must be 7.25.
    auto saved = reader.get_sim_state();
    ASSERT_TRUE(saved.result.ok()) << saved.result.message;
    ASSERT_TRUE(mxIsCell(saved.state.get()));
    EXPECT_EQ(mxGetScalar(mxGetCell(saved.state.get(), 0)), 7.25);
    // The array was made inside the plug-in's call, where temporaries are freed on return, so the
    // host must have taken it over for it to be usable here.
    EXPECT_EQ(mathost::ownership(saved.state.get()), mathost::Ownership::caller);
    ASSERT_FALSE(sim_->requests().empty());
    EXPECT_EQ(sim_->requests().back().code, 152);
    EXPECT_TRUE(sim_->requests().back().has_pointer);

    *mxGetPr(mxGetCell(saved.state.get(), 0)) = -1.5;
    // The saved value has just been changed to -1.5, which differs from the 7.25 still on the
    // port, so the output shows that the state was really written back.
    ASSERT_TRUE(reader.set_sim_state(saved.state.get()).ok());
    EXPECT_EQ(reader.output(1), -1.5);
    EXPECT_EQ(mxGetScalar(mxGetCell(saved.state.get(), 0)), -1.5) << "the host's state was changed";
    // The exchange member is cleared after the call and keeps no pointer to a state whose owner
    // may free it.
    EXPECT_EQ(sim_->info().simStateExchange, nullptr);

    // The plug-in sets this field to 3 at initialize sizes and refuses the sim state calls for any
    // other value; clearing the mask makes it 0.
    reader.record().flags &= ~SS_SIMSTATE_FIELD_MASK;  // the block no longer allows sim state
    auto refused = reader.get_sim_state();
    EXPECT_EQ(refused.result.message, "Unexpected call to mdlGetSimState");
    EXPECT_EQ(refused.state, nullptr);
    EXPECT_TRUE(reader.terminate().ok());
}

TEST_F(Driver, AUserStopEndsTheStepWithoutAnError) {
    Block& stopper = block(4);
    int polls = 0;
    sim_->set_trace_observer([&](const simhost::TraceEvent& e) {
        // The plug-in reports each poll before it looks at the stop flag. A request made at the
        // third report is therefore seen in that same pass, the loop returns without writing, and
        // the output stays 0.
        if (e.op == "poll" && ++polls == 3) sim_->request_stop();
    });
    auto result = sim_->evaluate(stopper, {});
    EXPECT_TRUE(result.error.ok()) << result.error.message;
    EXPECT_EQ(result.outputs, std::vector<double>{0});
    EXPECT_EQ(polls, 3);

    // The request would otherwise persist and end the second run at its first poll. With it
    // withdrawn, all 10 passes are made and their number is the output.
    sim_->request_stop(false);
    sim_->set_trace_observer(nullptr);
    result = sim_->evaluate(stopper, {});
    EXPECT_EQ(result.outputs, std::vector<double>{10});
}

TEST_F(Driver, TracingOffReportsNothing) {
    sim_->set_tracing(false);
    Block& adder = block(1);
    EXPECT_TRUE(sim_->evaluate(adder, std::vector<double>{1, 1}).error.ok());
    EXPECT_TRUE(sim_->trace().empty());
}

TEST_F(Driver, ConsoleDisplayOfABlock) {
    // Must exist before the step runs, as it collects what is printed from here on.
    simhost::ConsoleCapture console;
    Block& display = block(2);
    const auto result = sim_->evaluate(display, std::vector<double>{2.5});
    ASSERT_TRUE(result.error.ok()) << result.error.message;
    // The first line comes from fprintf with the name x, the second from disp of the input 2.5 in
    // MATLAB's short format.
    EXPECT_EQ(console.text(), "x =\n    2.5000\n");
}

TEST_F(Driver, CodeGenerationWriterIsReachedOnlyWhenGeneratingCode) {
    Block& adder = block(1);
    // In normal mode the plug-in returns from this method without writing, so success and an empty
    // list belong together.
    EXPECT_TRUE(adder.rtw().ok());
    EXPECT_TRUE(sim_->rtw_pairs().empty());
    sim_->set_mode(simhost::SimMode::code_generation);
    EXPECT_TRUE(adder.rtw().ok());
    ASSERT_EQ(sim_->rtw_pairs().size(), 1u);
    EXPECT_EQ(sim_->rtw_pairs()[0].name, "StateflowChartType");
    EXPECT_EQ(sim_->rtw_pairs()[0].value, "Embedded MATLAB");
    EXPECT_EQ(sim_->rtw_pairs()[0].kind, 1);
}

TEST_F(Driver, BlockHandlesAreUniqueAndPortsChecked) {
    Block& adder = block(1);
    // A second block from the same description would have the same handle, and handles are how
    // sfprivate finds a block. The twin below gets its own handle and path and is accepted.
    EXPECT_THROW(block(1), HostError);
    simhost::BlockSpec twin = adder.spec();
    twin.handle = 21.5;
    twin.path = "Fakemodel/Adder twin";
    Block& second = sim_->add_block(twin);
    EXPECT_TRUE(sim_->evaluate(second, std::vector<double>{4, 5}).error.ok());
    // Inputs count from 0 and outputs from 1. The adder has two of each, so input 2, output 0 and
    // output 3 each lie just outside the range.
    EXPECT_THROW(adder.set_input(2, 1), HostError);
    EXPECT_THROW(adder.output(0), HostError);
    EXPECT_THROW(adder.output(3), HostError);
    // One value for two input ports is reported in the result, whereas a wrong port number throws.
    EXPECT_FALSE(sim_->evaluate(adder, std::vector<double>{1}).error.ok());
    EXPECT_THROW(sim_->add_block(99), HostError);
}

// A block makes the arguments of its method calls once. Repeated calls leave nothing behind,
// what a call makes and does not keep is freed when it returns, and an argument a call takes
// from the block (destroys, places in a container, makes persistent; the flag's array too) is
// made anew: every call gets three empty doubles and its flag.
TEST_F(Driver, MethodCallArgumentsAreMadeOncePerBlock) {
    Block& taker = block(10);
    // Ends with a first outputs call, so that the count taken next already includes the instance
    // and the arguments the block keeps.
    for (int flag : {0, 111, 117, 102, 104}) ASSERT_TRUE(taker.call(flag).ok());
    const std::size_t held = mathost::live_arrays();
    // Zeros after a taking call check that the block has recovered; repeats such as 3, 3 and 4, 4
    // check that an argument made anew can be taken again.
    for (double take : {0.0, 0.0, 1.0, 0.0, 2.0, 0.0, 3.0, 3.0, 1.0, 2.0, 0.0, 4.0, 0.0, 4.0, 4.0, 0.0}) {
        SCOPED_TRACE(testing::Message() << "take " << take);
        taker.set_input(0, take);
        sim_->clear_trace();
        const auto r = taker.outputs_method();
        ASSERT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(taker.output(1), take);
        // The trace was cleared in this pass, so the first event belongs to this call: flag 104 as
        // a real double scalar, and no elements in the other three arguments.
        EXPECT_EQ(sim_->trace().at(0).args, (std::vector<double>{104, -1, 4, 1, 0}));
        // After a taking call the count may differ for a while: with 3, the persistent array lives
        // on until the next outputs call frees it. A call that takes nothing must be back at the
        // starting count.
        if (take == 0) {
            EXPECT_EQ(mathost::live_arrays(), held);
        }
    }
    EXPECT_TRUE(taker.terminate().ok());
    EXPECT_EQ(mathost::live_arrays(), held);
}

TEST_F(Driver, DestroyingASimulationTerminatesStartedBlocks) {
    Block& adder = block(1);
    // Stops after start, so the block holds an instance and a lock that nothing in the test
    // releases.
    for (int flag : {0, 111, 117}) ASSERT_TRUE(adder.call(flag).ok());
    EXPECT_EQ(mathost::lock_count(kModule), 1);
    // The fixture resets again at teardown, which does nothing to a pointer that is already null.
    sim_.reset();
    EXPECT_EQ(mathost::lock_count(kModule), 0);
}

// ---- loader and command calls --------------------------------------------------------------

class Commands : public ::testing::Test {
protected:
    // Unloading also runs the exit function, which frees an array kept by an earlier test. It
    // returns false when nothing is loaded, so the first test may call it too.
    void SetUp() override {
        // Each test starts from a fresh load: the host keeps a plug-in loaded across tests.
        simhost::Plugin::unload("Fakemodel", kFake.plugin_dir);
        plugin_ = simhost::Plugin::open("Fakemodel", kFake.plugin_dir);
        // Taken after the load, so arrays made by loading are not counted. A test that makes the
        // plug-in keep an array must raise this number by 1.
        baseline_ = mathost::live_arrays();
    }
    void TearDown() override { EXPECT_EQ(mathost::live_arrays(), baseline_) << "arrays left alive"; }

    // The argument list is passed by value and owns the arrays until the call is over; the plug-in
    // sees plain pointers. Asking for one output, not -1, is what makes the plug-in treat this as
    // a command and not as a method call.
    simhost::CommandResult command(std::vector<simhost::ArrayPtr> args) {
        std::vector<const mxArray*> argv;
        for (auto& a : args) argv.push_back(a.get());
        return plugin_->command(argv, 1);
    }
    static simhost::ArrayPtr text(const char* s) { return simhost::ArrayPtr(mxCreateString(s)); }
    static simhost::ArrayPtr num(double v) { return simhost::ArrayPtr(mxCreateDoubleScalar(v)); }

    std::shared_ptr<simhost::Plugin> plugin_;
    std::size_t baseline_ = 0;
};

TEST_F(Commands, LoaderRefusesWhatIsNotAKnownPlugin) {
    // Refused because of the name itself: path parts, an empty name and a space. A well-formed
    // name without a plug-in fails as well, in the lines after.
    for (const char* name : {"../plugins/Fakemodel", "Fakemodel/../Fakemodel", "", "a b"})
        EXPECT_THROW(simhost::Plugin::open(name, kFake.plugin_dir), HostError) << name;
    EXPECT_THROW(simhost::Plugin::open("Ghost", kFake.plugin_dir), HostError);
    EXPECT_THROW(Simulation::open("Ghost", kFake), HostError);
    EXPECT_THROW(Simulation::open("Nope", kFake), HostError);
    EXPECT_EQ(simhost::Plugin::open("Fakemodel", kFake.plugin_dir), plugin_) << "one library per file";
    EXPECT_EQ(plugin_->module(), "Fakemodel_sfun");
}

TEST_F(Commands, AnswersBelongToTheCaller) {
    auto echo = command([] {
        std::vector<simhost::ArrayPtr> a;
        a.push_back(text("echo"));
        a.push_back(num(5));
        a.push_back(text("abc"));
        return a;
    }());
    ASSERT_TRUE(echo.ok) << echo.error;
    ASSERT_EQ(echo.outputs.size(), 1u);
    // Three arguments went in and the command word is not echoed, which leaves 3 - 1 = 2 elements.
    EXPECT_EQ(mxGetNumberOfElements(echo.outputs[0].get()), 2u);
    EXPECT_EQ(mathost::ownership(echo.outputs[0].get()), mathost::Ownership::caller);

    // An input handed back and an array the plug-in keeps come back as copies.
    simhost::ArrayPtr input = num(3);
    // The raw pointer is released into the list and picked up again by the owner declared next,
    // which frees it at the end of the test.
    const mxArray* argv[] = {text("input_back").release(), input.get()};
    simhost::ArrayPtr word(const_cast<mxArray*>(argv[0]));
    auto back = plugin_->command(argv, 1);
    ASSERT_TRUE(back.ok);
    // The plug-in returns the very pointer it was given. If the host passed that on, input and
    // back would both free the same array.
    EXPECT_NE(back.outputs[0].get(), input.get());
    EXPECT_EQ(mxGetScalar(back.outputs[0].get()), 3);

    std::vector<simhost::ArrayPtr> keep;
    keep.push_back(text("keep"));
    auto kept1 = command(std::move(keep));
    // A vector that has been moved from has an unspecified content, so it is cleared before it is
    // filled again.
    keep.clear();
    keep.push_back(text("keep"));
    auto kept2 = command(std::move(keep));
    ASSERT_TRUE(kept1.ok && kept2.ok);
    // Both calls return the same kept array, so two different pointers show that each caller got a
    // copy of its own to free.
    EXPECT_NE(kept1.outputs[0].get(), kept2.outputs[0].get());
    EXPECT_EQ(mxGetScalar(kept2.outputs[0].get()), 42);
    baseline_ += 1;  // the plug-in's own persistent array
}

// The host keeps a plug-in loaded when its last user lets go, so what it keeps lives on; an
// explicit unload, refused while the plug-in is in use or locked, runs its exit function.
TEST_F(Commands, APluginStaysLoadedUntilItIsUnloaded) {
    auto keep = [&] {
        std::vector<simhost::ArrayPtr> a;
        a.push_back(text("keep"));
        return command(std::move(a));
    };
    ASSERT_TRUE(keep().ok);
    // The copy handed out is freed with the temporary result in the line above, so what remains is
    // the plug-in's own array.
    const std::size_t kept = mathost::live_arrays();
    EXPECT_EQ(kept, baseline_ + 1) << "the plug-in's own persistent array";

    plugin_.reset();
    plugin_ = simhost::Plugin::open("Fakemodel", kFake.plugin_dir);
    ASSERT_TRUE(keep().ok);
    EXPECT_EQ(mathost::live_arrays(), kept) << "the same library, which still holds its array";
    EXPECT_FALSE(simhost::Plugin::unload("Fakemodel", kFake.plugin_dir)) << "in use";
    // Gives up the last user, so that in the next attempt the lock alone can be the reason for the
    // refusal.
    plugin_.reset();
    {
        // Locks count per module; the scope makes this call act for the plug-in, as if it had
        // locked itself.
        mathost::CallScope scope(kModule);
        mexLock();
    }
    EXPECT_FALSE(simhost::Plugin::unload("Fakemodel", kFake.plugin_dir)) << "locked";
    {
        mathost::CallScope scope(kModule);
        mexUnlock();
    }
    EXPECT_TRUE(simhost::Plugin::unload("Fakemodel", kFake.plugin_dir));
    EXPECT_EQ(mathost::live_arrays(), baseline_) << "the exit function freed the array";
    EXPECT_FALSE(simhost::Plugin::unload("Fakemodel", kFake.plugin_dir)) << "no longer loaded";
    // A name with a path part gives false here, whereas opening it would throw.
    EXPECT_FALSE(simhost::Plugin::unload("../Fakemodel", kFake.plugin_dir));

    plugin_ = simhost::Plugin::open("Fakemodel", kFake.plugin_dir);
    ASSERT_TRUE(keep().ok);
    EXPECT_EQ(mathost::live_arrays(), baseline_ + 1) << "loaded afresh: a new array";
    baseline_ += 1;
}

TEST_F(Commands, ErrorsAreReturnedNotThrown) {
    // The host traps the MATLAB error and returns it with the identifier and the formatted text,
    // in which the 7 has replaced the %d.
    std::vector<simhost::ArrayPtr> args;
    args.push_back(text("error"));
    auto failed = command(std::move(args));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.identifier, "Fake:error");
    EXPECT_EQ(failed.error, "fake failure 7");
    EXPECT_TRUE(failed.outputs.empty() || !failed.outputs[0]);

    args.clear();
    args.push_back(text("sf_get_check_sum_and_more"));
    EXPECT_EQ(command(std::move(args)).error, "Unsuccessful command.");
    // With no arguments there is no command word; the plug-in takes it as empty and ends in the
    // same refusal.
    EXPECT_EQ(command({}).error, "Unsuccessful command.");
}

}  // namespace
