// The host with the real Brennick plug-in (build/bin/Brennick_sfun.mexa64), as a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "mathost.h"
#include "simhost/matlab_functions.h"
#include "simhost/simulation.h"

namespace {

using simhost::Block;
using simhost::Simulation;

// Runs charts of the real plug-in inside a Simulation and checks outputs, console text, errors and
// trace events. The fixture opens the simulation, skips when the plug-in is not built, and at the
// end compares the live arrays and the plug-in's lock count with their starting state. Tests add a
// block by chart number, then either let evaluate take it through its methods or call the methods
// by hand where the state between two calls matters. The plug-in and its cached information
// outlive a simulation, so tests that fill that cache also have to empty it with a start and a
// terminate.
class Brennick : public ::testing::Test {
protected:
    void SetUp() override {
        const auto paths = simhost::Paths::defaults();
        if (!std::filesystem::exists(paths.plugin_dir / "Brennick_sfun.mexa64"))
            GTEST_SKIP() << "Brennick_sfun.mexa64 is not built";
        // Counted before the simulation is opened, so an array the simulation makes and fails to
        // free shows up as a difference in TearDown.
        baseline_ = mathost::live_arrays();
        sim_ = Simulation::open("Brennick", paths);
    }
    void TearDown() override {
        // GoogleTest calls TearDown after a skipped SetUp too; sim_ is then still null and there
        // is no baseline to compare with.
        if (!sim_) return;
        // The simulation goes first: it still owns arrays, and a block that was started but not
        // terminated keeps the plug-in locked until then.
        sim_.reset();
        EXPECT_EQ(mathost::live_arrays(), baseline_) << "arrays left alive";
        EXPECT_EQ(mathost::lock_count("Brennick_sfun"), 0) << "the plug-in is still locked";
    }

    std::unique_ptr<Simulation> sim_;
    std::size_t baseline_ = 0;
};

TEST_F(Brennick, EveryChartRunsTheWholeRoad) {
    // Each entry is a chart number and its input values in port order; the number of values has to
    // match the chart's input ports.
    const std::vector<std::pair<int, std::vector<double>>> runs = {
        {1, {2900, 20, 2.5, 400, 0.08, 30, 1}}, {2, {20, 5}}, {3, {20, 300, 0.02, 500, 0.8}},
        {4, {5}}, {5, {20, 5, 0.042}}, {6, {0.02, 400, 250, 0.8}},
        {7, {2.5, 400, 0.08, 30, -10}}, {8, {2}}, {9, {20}},
    };
    simhost::ConsoleCapture console;  // the condenser shows values on the console
    for (const auto& [chart, inputs] : runs) {
        Block& block = sim_->add_block(chart);
        const auto result = sim_->evaluate(block, inputs);
        ASSERT_TRUE(result.error.ok()) << "chart " << chart << ": " << result.error.message;
        ASSERT_EQ(result.outputs.size(), block.spec().outputs.size());
        for (double v : result.outputs) EXPECT_TRUE(std::isfinite(v)) << "chart " << chart;
        // The road ends with terminate, so the instance pointer stored at start must be gone
        // again.
        EXPECT_EQ(block.record().userData, nullptr) << "chart " << chart;
    }
}

TEST_F(Brennick, TheCondenserShowsItsValuesOnTheConsole) {
    simhost::ConsoleCapture console;
    Block& condenser = sim_->add_block(3);
    const auto result = sim_->evaluate(condenser, std::vector<double>{15.5, 300, 0.02, 500, 0.8});
    ASSERT_TRUE(result.error.ok()) << result.error.message;
    // HP = 0, then 2 * Tee^2 = 480.5 and 67 * Tee + 8 = 1046.5, as MATLAB shows them.
    EXPECT_EQ(console.text(), "HP =\n     0\nans =\n  480.5000\nans =\n   1.0465e+03\n");
    EXPECT_EQ(result.outputs[0], 0);
}

TEST_F(Brennick, ADomainErrorEndsTheStepAndLeavesTheOutputs) {
    Block& pressure = sim_->add_block(9);
    // A marker the step would not produce by itself: if -7 is still there afterwards, the failing
    // step left the output alone. Output ports count from 1 here, while result.outputs counts from
    // 0.
    pressure.set_output(1, -7);
    const auto result = sim_->evaluate(pressure, std::vector<double>{150});
    // 104 is the outputs call and 107 the terminate call. The error belongs to the first, yet the
    // road still goes on to the second, because the block had been started.
    EXPECT_EQ(result.error.flag, 104);
    EXPECT_EQ(result.error.message, simhost::message_text("Coder:toolbox:power_domainError"));
    EXPECT_EQ(pressure.output(1), -7);
    EXPECT_EQ(result.flags.back(), 107) << "the started block was not terminated";
}

TEST_F(Brennick, AUserStopEndsTheBisectionWithoutAnError) {
    sim_->set_tracing(true);
    int polls = 0;
    // The observer runs in the middle of the step, at each trace event, so the stop arrives while
    // the bisection is looping. It needs tracing switched on.
    sim_->set_trace_observer([&](const simhost::TraceEvent& e) {
        if (e.op == "sf_poll_user_interrupt" && ++polls == 5) sim_->request_stop();
    });
    Block& volume = sim_->add_block(2);
    const auto result = sim_->evaluate(volume, std::vector<double>{20, 5});
    EXPECT_TRUE(result.error.ok()) << result.error.message;
    // Exactly 5 shows that the loop ended at the poll that saw the stop; a sixth poll would have
    // raised the count.
    EXPECT_EQ(polls, 5);
    EXPECT_EQ(result.outputs, std::vector<double>{0}) << "a stopped step wrote its output";
}

// The trace observer is the debugger side. A stop it asks for at the step's first line hook ends
// the step there, in a chart with loops as in one without: no output written, no state-consistency
// check, no error. A stop pending before the step keeps its poll-only meaning: a chart without
// loops then runs its whole step.
TEST_F(Brennick, AStopAskedForAtALineHookEndsTheStepThere) {
    struct Case {
        int chart;
        std::vector<double> inputs;
        bool polls;  // the step has a loop
    };
    const Case cases[] = {
        {2, {20, 5}, true},
        {1, {2900, 20, 2.5, 400, 0.08, 30, 1}, false},
        {6, {0.02, 400, 250, 0.8}, false},  // the step's frame stands in the gateway
    };
    // Counts the events of one kind since the trace was last cleared, hence the clear_trace before
    // the run that is measured.
    auto count = [&](const std::string& op) {
        return std::count_if(sim_->trace().begin(), sim_->trace().end(),
                             [&](const simhost::TraceEvent& e) { return e.op == op; });
    };
    sim_->set_tracing(true);
    for (const Case& c : cases) {
        SCOPED_TRACE("chart " + std::to_string(c.chart));
        Block& b = sim_->add_block(c.chart);
        const int nout = b.spec().num_outputs();
        std::vector<double> before;
        // Gives each port its own negative marker, -1, -2 and so on, so that a write to a single
        // port is noticed and can be told from the others.
        for (int k = 1; k <= nout; ++k) before.push_back(-k);
        auto reset_outputs = [&] {
            for (int k = 1; k <= nout; ++k) b.set_output(k, before[k - 1]);
        };

        // An undisturbed run comes first. Its outputs are the reference for the charts that must
        // ignore a pending stop at the end of the pass.
        const auto whole = sim_->evaluate(b, c.inputs);
        ASSERT_TRUE(whole.error.ok()) << whole.error.message;

        reset_outputs();
        sim_->clear_trace();
        sim_->set_trace_observer([&](const simhost::TraceEvent& e) {
            // Asks again at every line hook, so a count of 1 below means that the step did not
            // reach a second one.
            if (e.op == "sf_debug_line_hook") sim_->request_stop();
        });
        const auto stopped = sim_->evaluate(b, c.inputs);
        sim_->set_trace_observer(nullptr);
        // A stop request stays set until it is withdrawn; left standing, it would reach into the
        // next evaluation.
        sim_->request_stop(false);
        EXPECT_TRUE(stopped.error.ok()) << stopped.error.message;
        EXPECT_EQ(stopped.outputs, before) << "a stopped step wrote its outputs";
        EXPECT_EQ(count("sf_debug_line_hook"), 1);
        EXPECT_EQ(count("sf_poll_user_interrupt"), 0);
        EXPECT_EQ(count("sf_debug_verify_state_consistency"), 0);

        reset_outputs();
        simhost::EvalHooks pending;
        // This hook runs after the earlier methods and before the outputs call, so the stop is
        // already pending when the step begins. The default MethodResult counts as success and
        // lets the road go on.
        pending.before_outputs = [&](Block&) {
            sim_->request_stop();
            return simhost::MethodResult{};
        };
        const auto polled = sim_->evaluate(b, c.inputs, pending);
        sim_->request_stop(false);
        EXPECT_TRUE(polled.error.ok()) << polled.error.message;
        // Chart 2 polls in its loop, sees the stop and keeps its marker outputs. Charts 1 and 6 do
        // not poll, so they must give the same values as the undisturbed run.
        EXPECT_EQ(polled.outputs, c.polls ? before : whole.outputs);
    }
}

TEST_F(Brennick, CodeGenerationAsksForTheOptimisationInformation) {
    sim_->set_mode(simhost::SimMode::code_generation);
    // The answer the plug-in will get for chart 2. The 0 has to come back in two places: in the
    // block's flags and as the value of request 31.
    sim_->optimization(2).inlinable = 0;
    Block& volume = sim_->add_block(2);
    ASSERT_TRUE(volume.initialize_sizes().ok());
    const auto widths = volume.set_work_widths();
    ASSERT_TRUE(widths.ok()) << widths.message;
    EXPECT_EQ(sim_->optimization_queries(), 1);
    EXPECT_TRUE(volume.record().flags & (1u << 14)) << "a chart that is not inlinable";
    bool request31 = false;
    for (const auto& r : sim_->requests()) request31 = request31 || (r.code == 31 && r.ival == 0);
    EXPECT_TRUE(request31);

    // Without this start and terminate the next set_work_widths would find the cached information,
    // make no query and so miss the failure set below.
    ASSERT_TRUE(volume.start().ok());
    ASSERT_TRUE(volume.terminate().ok());  // the chart's terminate drops the machine's cached information
    sim_->set_optimization_failure(simhost::OptimizationFailure::error);
    const auto failed = volume.set_work_widths();
    EXPECT_EQ(failed.source, simhost::ErrorSource::matlab_error);
    EXPECT_EQ(failed.message, "Stateflow Internal Error: \nError calling preload_infomatman_for_rtw_optimization_info.\n");
}

// The plug-in stays loaded when a simulation ends, and with it the machine's cached optimisation
// information: the next simulation in the process finds it without a query. A chart's terminate
// drops it.
TEST_F(Brennick, TheOptimisationInformationOutlivesASimulation) {
    auto set_work_widths = [](Simulation& sim) -> Block& {
        sim.set_mode(simhost::SimMode::code_generation);
        Block& b = sim.add_block(2);
        EXPECT_TRUE(b.initialize_sizes().ok());
        const auto r = b.set_work_widths();
        EXPECT_TRUE(r.ok()) << r.message;
        return b;
    };
    // Taken out of the fixture so that it can be destroyed in mid-test; sim_ is null until the
    // second simulation is opened.
    std::unique_ptr<Simulation> first = std::move(sim_);
    set_work_widths(*first);
    EXPECT_EQ(first->optimization_queries(), 1);
    first.reset();  // its block never started, so no chart terminated

    sim_ = Simulation::open("Brennick", simhost::Paths::defaults());
    Block& b = set_work_widths(*sim_);
    // The counter belongs to the new simulation, so 0 means that the plug-in answered from what it
    // had kept.
    EXPECT_EQ(sim_->optimization_queries(), 0) << "the first simulation's information is still held";
    ASSERT_TRUE(b.start().ok());
    ASSERT_TRUE(b.terminate().ok());
    ASSERT_TRUE(b.set_work_widths().ok());
    EXPECT_EQ(sim_->optimization_queries(), 1) << "dropped by the terminate, asked for again";
    // Empties the cache once more. Otherwise a later test in the same process that expects one
    // query would count none.
    ASSERT_TRUE(b.start().ok());
    ASSERT_TRUE(b.terminate().ok());
}

TEST_F(Brennick, AFailedCodeGenerationWriteIsTheModelsError) {
    sim_->set_mode(simhost::SimMode::code_generation);
    Block& b = sim_->add_block(8);
    // The braced list is evaluated from left to right, so the three methods run in their required
    // order, and all of them have run before the first result is checked.
    for (auto r : {b.initialize_sizes(), b.set_work_widths(), b.start()}) ASSERT_TRUE(r.ok()) << r.message;
    sim_->install_rtw_writer(false);  // nothing to write to: the name-value pair fails
    const auto failed = b.rtw();
    EXPECT_EQ(failed.source, simhost::ErrorSource::error_status);
    EXPECT_EQ(failed.message,
              "mdlRTW of block '" + b.spec().path + "' could not write its code-generation information.");
    sim_->install_rtw_writer(true);
    const auto written = b.rtw();
    EXPECT_TRUE(written.ok()) << written.message;
    // One pair, not two: the refused attempt before it recorded nothing.
    ASSERT_EQ(sim_->rtw_pairs().size(), 1u);
    EXPECT_EQ(sim_->rtw_pairs()[0].name, "StateflowChartType");
    ASSERT_TRUE(b.terminate().ok());
}

}  // namespace
