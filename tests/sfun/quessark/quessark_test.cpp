// Quessark_sfun under the host: the changed ports of charts 3 and 8 along the host road, the
// motor block's running condition, and the compressor's volume and work laws as the plug-in
// runs them.
#include <cmath>

#include "hp/blocks/brennick.hpp"
#include "hp/blocks/variants/quessark.hpp"
#include "model_host.hpp"
#include "quessark_tables.hpp"

namespace variant_test {
namespace {

class Quessark : public ModelHost {
 protected:
  Quessark() : ModelHost("Quessark") {}
};

// ---- ports along the host road ------------------------------------------------------------------

TEST_F(Quessark, EveryChartRunsItsBlockWithItsOwnPortsAndData) {
  struct Case {
    int chart, data;
    std::vector<double> in;
  };
  const Case cases[] = {
      {1, 11, {2900, 45, 3.2, 400, 0.06, 30, 2}}, {2, 3, {20, 5}}, {3, 7, {15, 430, 0.02, 0.8}},
      {4, 2, {12}}, {5, 4, {30, 6, 0.04}}, {6, 6, {0.02, 400, 250, 0.7}}, {7, 7, {3, 405, 0.07, 40, 0}},
      {8, 5, {2, 40, 50}}, {9, 2, {25}},
  };
  simhost::ConsoleCapture console;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "chart " << c.chart);
    expect_chart_road<hp::blocks::quessark::Charts>(c.chart, c.in);
    const auto instance = events(*sim, "sf_debug_register_chart_instance");
    EXPECT_EQ(instance.at(0).args.at(4), c.data) << "one datum per port";
    EXPECT_EQ(events(*sim, "sf_cov_record_signal_range").size(), static_cast<std::size_t>(c.data));
    for (const auto& e : events(*sim, "sf_debug_event_hook")) EXPECT_EQ(e.args.at(6), c.chart - 1);
  }
  EXPECT_EQ(console.text(), "") << "no Quessark block shows anything";
}

// The gateway hands the data to signal-range coverage in data order, inputs and outputs
// interleaved; outputs still hold the previous step's values there.
TEST_F(Quessark, SignalRangesFollowTheDataOrderOfTheChangedCharts) {
  struct Case {
    int chart;
    std::vector<double> in, outputs_before;
    std::vector<double> ranges;
  };
  const Case cases[] = {
      // Tee, HP, h2, qmff, h3, Pcond, eff
      {3, {15, 430, 0.02, 0.8}, {-1, -2, -3}, {15, -1, 430, 0.02, -2, -3, 0.8}},
      // Tm, P, N, Teau, Tcons
      {8, {2, 40, 50}, {-1, -2}, {2, -1, -2, 40, 50}},
  };
  sim->set_tracing(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "chart " << c.chart);
    simhost::Block& b = block(c.chart);
    for (std::size_t k = 0; k < c.outputs_before.size(); ++k) b.set_output(static_cast<int>(k) + 1, c.outputs_before[k]);
    sim->clear_trace();
    run(c.chart, c.in);
    std::vector<double> values, data;
    for (const auto& e : events(*sim, "sf_cov_record_signal_range")) {
      data.push_back(e.args.at(3));
      values.push_back(e.args.at(4));
    }
    EXPECT_EQ(values, c.ranges);
    for (std::size_t k = 0; k < data.size(); ++k) EXPECT_EQ(data[k], static_cast<double>(k));
  }
}

TEST_F(Quessark, CodeGenerationMarksTheChangedChartsPortCounts) {
  sim->set_mode(simhost::SimMode::code_generation);
  struct Case {
    int chart, inputs, outputs;
  };
  for (const Case& c : {Case{3, 4, 3}, Case{8, 3, 2}}) {
    SCOPED_TRACE(testing::Message() << "chart " << c.chart);
    simhost::Block& b = block(c.chart);
    ASSERT_TRUE(b.initialize_sizes().ok());
    // The runtime checks the counts the chart applies against the optimisation information:
    // the chart's true counts, or one input more.
    sim->optimization(c.chart).expressionable_inputs = c.inputs + 1;
    const auto wrong = b.set_work_widths();
    EXPECT_EQ(wrong.source, simhost::ErrorSource::matlab_error);
    EXPECT_NE(wrong.message.find("expressionableInputs"), std::string::npos) << wrong.message;
    ASSERT_TRUE(b.start().ok());
    ASSERT_TRUE(b.terminate().ok());  // drops the machine's cached optimisation information

    sim->optimization(c.chart).expressionable_inputs = c.inputs;
    sim->optimization(c.chart).reusable_outputs = c.outputs;
    const auto widths = b.set_work_widths();
    ASSERT_TRUE(widths.ok()) << widths.message;
    for (int k = 0; k < c.inputs; ++k) EXPECT_EQ(b.record().inputs[k].options & 0x6u, 0x2u) << "port " << k;
    const sfun::ChartTable& t = sfun::chart_of(Quessark_chart_tables, c.chart);
    for (int w = 0; w < 4; ++w) EXPECT_EQ(b.record().checksum[w], t.sfunChecksum[w]);
    ASSERT_TRUE(b.start().ok());
    ASSERT_TRUE(b.terminate().ok());
  }
}

TEST_F(Quessark, ABlockWithFewerPortsThanItsChartIsAClearError) {
  simhost::BlockSpec spec = *sim->model().find_chart(3);
  spec.inputs.pop_back();  // no eff
  spec.handle = 399.5;
  spec.path = "Quessark/Condenser without eff";
  spec.checksum.clear();  // past the host's port check: the plug-in's own error
  simhost::Block& b = sim->add_block(spec);
  b.set_output(1, -1);
  const auto r = sim->evaluate(b, std::vector<double>{15, 430, 0.02});
  // The debugger registration at start asks the host for every input's signal: the host
  // reports the missing port there, before any step runs.
  EXPECT_EQ(r.error.flag, SS_CALL_MDL_START);
  EXPECT_EQ(r.error.message, "Invalid input port index or unconnected input port");
  EXPECT_EQ(b.output(1), -1);
}

// ---- the motor's running condition ---------------------------------------------------------------

TEST_F(Quessark, TheMotorRunsOnlyWhileTheSetPointIsAboveTheWater) {
  struct Case {
    double Tm, Teau, Tcons;
    bool runs;
  };
  sim->set_tracing(true);
  for (const Case& c : {Case{2, 40, 50, true}, Case{0, 40, 50, true}, Case{2, 50, 50, false},
                        Case{2, 60, 50, false}, Case{2, kNaN, 50, false}, Case{2, 40, kNaN, false}}) {
    SCOPED_TRACE(testing::Message() << c.Tm << " " << c.Teau << " " << c.Tcons);
    sim->clear_trace();
    const std::vector<double> out = run(8, {c.Tm, c.Teau, c.Tcons});
    EXPECT_EQ(lines(*sim), c.runs ? (std::vector<int>{3, 4, 5, -8}) : (std::vector<int>{3, 7, 8, -8}));
    EXPECT_EQ(decisions(*sim), (std::vector<std::string>{"0.0=0", c.runs ? "1.0=1" : "1.0=0"}));
    if (c.runs) {
      EXPECT_EQ(out[1], 1496 - 12.96 * c.Tm);
      EXPECT_EQ(out, reference<hp::blocks::QuessarkMotor>({c.Tm, c.Teau, c.Tcons}));
    } else {
      EXPECT_EQ(out, (std::vector<double>{0, 0}));
    }
  }
  EXPECT_EQ(run(8, {0, 40, 50}), (std::vector<double>{0, 1496}));
}

// ---- the compressor ---------------------------------------------------------------------------------

// The intake volume is (cyl + Vpmh) / 1e6: the flow, which depends on the volumes and not on the
// work law, is Brennick's for a cylinder larger by 2 Vpmh.
TEST_F(Quessark, TheCompressorTakesInCylinderPlusClearance) {
  const std::vector<double> got = run(1, {2900, 45, 3.2, 400, 0.06, 10, 1});
  EXPECT_EQ(got[3], reference<hp::blocks::Compressor>({2900, 45, 3.2, 400, 0.06, 12, 1})[3]);
  EXPECT_NE(got[3], reference<hp::blocks::Compressor>({2900, 45, 3.2, 400, 0.06, 10, 1})[3]);
  EXPECT_GT(got[3], 0);
}

// BP = 0 is not clamped: the ratio HP/BP is +Inf, its power 0, and the step ends without an error.
TEST_F(Quessark, TheCompressorAtZeroSuctionPressure) {
  const double N = 1450, Tee = 20, h1 = 400, v1 = 0.07, cyl = 30, Vpmh = 2;
  const std::vector<double> out = run(1, {N, Tee, 0, h1, v1, cyl, Vpmh});
  // Wtot = a (HP 0 - 0) - Vpmh (HP - 0) with HP and Vpmh in SI units.
  const double HP = (0.255 * Tee + 3.667) * 100000, a = (((cyl + Vpmh) / 1000000) * 1.1064058800893963) / 0.10640588008939633;
  const double Wtot = a * (HP * 0.0 - 0.0) - (Vpmh / 1000000) * (HP - 0.0);
  EXPECT_EQ(out[0], ((Wtot * N) / 60) / 1000) << "P";
  EXPECT_EQ(out[1], 0) << "Tm: the efficiency is -Inf";
  EXPECT_EQ(out[2], h1) << "h2";
  EXPECT_EQ(out[3], -kInf) << "qmff: the volumetric efficiency is -Inf";
}

TEST_F(Quessark, ACompressorDomainErrorLeavesTheOutputs) {
  simhost::Block& b = block(1);
  for (int k = 1; k <= 4; ++k) b.set_output(k, -k);
  const auto r = sim->evaluate(b, std::vector<double>{1450, -20, 3, 400, 0.07, 30, 2});  // HP < 0
  EXPECT_EQ(r.error.message, simhost::message_text("Coder:toolbox:power_domainError"));
  EXPECT_EQ(b.outputs(), (std::vector<double>{-1, -2, -3, -4}));
}

}  // namespace
}  // namespace variant_test
