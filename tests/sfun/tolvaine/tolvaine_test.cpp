// Tolvaine_sfun under the host: its chart set (no chart 8, the motor as chart 10), the
// debugger object numbers, the machine name, and the three changed blocks as the plug-in runs
// them.
#include <cmath>

#include "brennick_tables.hpp"
#include "hp/blocks/brennick.hpp"
#include "hp/blocks/variants/tolvaine.hpp"
#include "model_host.hpp"
#include "tolvaine_tables.hpp"

namespace variant_test {
namespace {

class Tolvaine : public ModelHost {
 protected:
  Tolvaine() : ModelHost("Tolvaine") {}
};

std::string chart_name_error(const std::string& path) {
  return "The chart name " + path + " is not present in the compiled state machine. Cannot continue simulation.";
}

// ---- chart set, object numbers, machine ---------------------------------------------------------

TEST_F(Tolvaine, EveryChartRunsItsBlockAndReportsItsPositionToTheDebugger) {
  struct Case {
    int chart, object;
    std::vector<double> in;
  };
  const Case cases[] = {
      {1, 0, {2900, 45, 3.2, 400, 0.06, 30, 2}}, {2, 1, {20, 5}}, {3, 2, {15, 430, 0.02, 500, 0.8}},
      {4, 3, {12}},  {5, 4, {30, 6, 0.04}},  {6, 5, {0.02, 400, 250, 0.7}}, {7, 6, {3, 405, 0.07, 40, 0}},
      {9, 7, {25}},  {10, 8, {1.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "chart " << c.chart);
    expect_chart_road<hp::blocks::tolvaine::Charts>(c.chart, c.in);
    const auto machine = events(*sim, "sf_debug_register_machine");
    ASSERT_EQ(machine.size(), 1u);
    EXPECT_EQ(machine[0].args.at(1), 9) << "the machine registers nine charts";
    // The gateway's chart entry (tag 0), the step's entry and exit (3, 999): all one object.
    std::vector<double> tags;
    for (const auto& e : events(*sim, "sf_debug_event_hook")) {
      tags.push_back(e.args.at(5));
      EXPECT_EQ(e.args.at(6), c.object) << "tag " << e.args.at(5);
    }
    EXPECT_EQ(tags, (std::vector<double>{0, 3, 999}));
  }
}

TEST_F(Tolvaine, ChartTenIsBrennicksMotorUnderItsOwnNumber) {
  EXPECT_EQ(run(10, {2.5}), reference<hp::blocks::Motor>({2.5}));

  // Code generation: the optimisation queries ask for chart 10 (there is no entry for 8),
  // and the block record carries Brennick chart 8's S-function check sum.
  sim->set_mode(simhost::SimMode::code_generation);
  simhost::Block& motor = block(10);
  ASSERT_TRUE(motor.initialize_sizes().ok());
  const auto widths = motor.set_work_widths();
  ASSERT_TRUE(widths.ok()) << widths.message;
  EXPECT_EQ(sim->optimization_queries(), 1);
  const sfun::ChartTable& b8 = sfun::chart_of(Brennick_chart_tables, 8);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(motor.record().checksum[w], b8.sfunChecksum[w]);
  EXPECT_STREQ(sfun::chart_of(Tolvaine_chart_tables, 10).specialization, b8.specialization);
  ASSERT_TRUE(motor.start().ok());
  ASSERT_TRUE(motor.terminate().ok());  // drops the machine's cached optimisation information
}

TEST_F(Tolvaine, ABlockOfChartEightGetsNoChart) {
  simhost::BlockSpec spec = *sim->model().find_chart(10);
  spec.chart = 8;
  spec.handle = 299.5;
  spec.path = "Tolvaine/Motor as chart 8";
  spec.checksum.clear();  // past the host's port check: the plug-in's own refusal
  simhost::Block& b = sim->add_block(spec);
  const auto r = sim->evaluate(b, std::vector<double>{1.5});
  EXPECT_EQ(r.error.flag, SS_CALL_MDL_SET_WORK_WIDTHS);
  EXPECT_EQ(r.error.source, simhost::ErrorSource::matlab_error);
  EXPECT_EQ(r.error.message, chart_name_error(spec.path));
  EXPECT_EQ(b.record().checksum[0], 0u) << "no chart method ran";
  const auto start = b.start();
  EXPECT_EQ(start.message, chart_name_error(spec.path));
  EXPECT_EQ(b.record().userData, nullptr);
}

// A block that MATLAB names as another machine's is not this plug-in's, even where the two
// models share the chart number and the block.
TEST_F(Tolvaine, EachPluginRefusesTheOthersMachine) {
  sim.reset();
  struct Case {
    const char* plugin;
    const char* model;
    int chart;
  };
  for (const Case& c : {Case{"Tolvaine", "Brennick", 2}, Case{"Tolvaine", "Brennick", 8},
                        Case{"Brennick", "Tolvaine", 2}, Case{"Brennick", "Tolvaine", 10}}) {
    SCOPED_TRACE(testing::Message() << c.plugin << " with " << c.model << " chart " << c.chart);
    simhost::Simulation other(simhost::Plugin::open(c.plugin, paths().plugin_dir),
                              simhost::load_model(c.model, paths()));
    simhost::BlockSpec spec = *other.model().find_chart(c.chart);
    spec.checksum.clear();  // past the host's port check: the plug-in's own refusal
    simhost::Block& b = other.add_block(spec);
    const auto r = other.evaluate(b, std::vector<double>(b.spec().inputs.size(), 1.0));
    EXPECT_EQ(r.error.flag, SS_CALL_MDL_SET_WORK_WIDTHS);
    EXPECT_EQ(r.error.message, chart_name_error(b.spec().path));
  }
}

// ---- the changed blocks ------------------------------------------------------------------------

TEST_F(Tolvaine, TheCompressorSweepsCylinderLessClearance) {
  // cyl = 2 Vpmh sweeps Vpmh: what Brennick's law gives for cyl = 3 Vpmh, but for the torque,
  // which the lower efficiency makes larger.
  const std::vector<double> got = run(1, {2900, 45, 3.2, 400, 0.06, 4, 2});
  const std::vector<double> brennick = reference<hp::blocks::Compressor>({2900, 45, 3.2, 400, 0.06, 6, 2});
  EXPECT_EQ(got[0], brennick[0]) << "P";
  EXPECT_EQ(got[2], brennick[2]) << "h2";
  EXPECT_EQ(got[3], brennick[3]) << "qmff";
  EXPECT_GT(std::fabs(got[1]), std::fabs(brennick[1])) << "Tm";

  // cyl = Vpmh sweeps nothing: nv, qmff and h2 go infinite or NaN, without an error.
  simhost::Block& c = block(1);
  c.set_output(3, -1);
  c.set_output(4, -1);
  const std::vector<double> none = run(1, {2900, 45, 3.2, 400, 0.06, 2, 2});
  EXPECT_TRUE(std::isfinite(none[0])) << "the work does not use the swept volume";
  EXPECT_FALSE(std::isfinite(none[2])) << "h2 written";
  EXPECT_FALSE(std::isfinite(none[3])) << "qmff written";
}

TEST_F(Tolvaine, TheCondenserGivesItsHighPressureAndShowsNothing) {
  simhost::ConsoleCapture console;
  sim->set_tracing(true);
  for (double Tee : {0.0, 15.0, -30.0}) {
    SCOPED_TRACE(Tee);
    sim->clear_trace();
    const std::vector<double> in{Tee, 430, 0.02, 500, 0.8};
    const std::vector<double> got = run(3, in);
    const std::vector<double> brennick = reference<hp::blocks::Condenser>(in);
    EXPECT_EQ(got[0], 0.232 * Tee + 5.497);
    EXPECT_EQ(std::vector<double>(got.begin() + 1, got.end()), std::vector<double>(brennick.begin() + 1, brennick.end()));
    EXPECT_EQ(lines(*sim), (std::vector<int>{3, 5, 7, 9, 11, 12, 13, 17, -17})) << "one statement on line 5";
  }
  EXPECT_EQ(run(3, {0, 430, 0.02, 500, 0.8})[0], 5.497);
  EXPECT_LT(run(3, {-23.7, 430, 0.02, 500, 0.8})[0], 0);
  EXPECT_EQ(console.text(), "");
}

TEST_F(Tolvaine, TheEnthalpyIsLimitedTo500) {
  // At 3 bar and 0.07 m3/kg these temperatures give, before the limit, exactly 500, the next
  // value above it and 500.0001 (checked against the Brennick block first).
  const double exact = 126.81895214328975, above = 126.81895214328976, ten_thousandth = 126.81906634137894;
  const auto unlimited = [](double T) { return reference<hp::blocks::Enthalpy>({T, 3, 0.07})[0]; };
  ASSERT_EQ(unlimited(exact), 500);
  ASSERT_GT(unlimited(above), 500);
  ASSERT_NEAR(unlimited(ten_thousandth), 500.0001, 1e-9);
  ASSERT_EQ(unlimited(-273.15), kInf);

  struct Case {
    double T, H;
    int decision;
  };
  sim->set_tracing(true);
  for (const Case& c : {Case{ten_thousandth, 500, 1}, Case{above, 500, 1}, Case{exact, 500, 0},
                        Case{-273.15, 500, 1}, Case{kNaN, kNaN, 0}, Case{30, unlimited(30), 0}}) {
    SCOPED_TRACE(testing::Message() << "T = " << c.T);
    sim->clear_trace();
    const double H = run(5, {c.T, 3, 0.07}).at(0);
    if (std::isnan(c.H))
      EXPECT_TRUE(std::isnan(H));
    else
      EXPECT_EQ(H, c.H);
    EXPECT_EQ(decisions(*sim), (std::vector<std::string>{"0.0=0", "1.0=" + std::to_string(c.decision)}));
    const std::vector<int> l = lines(*sim);
    const std::vector<int> tail = c.decision ? std::vector<int>{39, 40, 41, -41} : std::vector<int>{39, 40, -41};
    EXPECT_EQ(std::vector<int>(l.end() - static_cast<long>(tail.size()), l.end()), tail);
  }

  // Below absolute zero the logarithm fails before the limit: the output keeps its value.
  simhost::Block& b = block(5);
  b.set_output(1, -1);
  const auto r = sim->evaluate(b, std::vector<double>{-274, 3, 0.07});
  EXPECT_EQ(r.error.message, simhost::message_text("Coder:toolbox:log_domainError"));
  EXPECT_EQ(b.output(1), -1);
}

}  // namespace
}  // namespace variant_test
