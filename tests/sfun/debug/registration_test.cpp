// What every chart instance of the three plug-ins registers with the debugger and coverage:
// its chart number, data count, data items, script length, ifs, whiles and object number; the
// order of the registration; a chart known already; an instance initialised twice.
#include "debug_host.hpp"

namespace debug_test {
namespace {

// Filled by position in the tables below, so the order of the fields matters. The probe is a
// zero-based index into the data list; its scope is 1 for an input and 2 for an output.
struct ChartRow {
  const char* model;
  int chart;
  int data, length, ifs, whiles, object;
  int probe;  // a datum of the chart: its number, name and scope
  const char* probeName;
  int probeScope;
};

void PrintTo(const ChartRow& r, std::ostream* os) { *os << r.model << " chart " << r.chart; }
// The number alone is enough, since each plug-in has its own instantiation prefix in front of it.
std::string chart_name(const ::testing::TestParamInfo<ChartRow>& p) { return "chart" + std::to_string(p.param.chart); }

class EveryChart : public DebugHost, public ::testing::WithParamInterface<ChartRow> {
 protected:
  EveryChart() : DebugHost(GetParam().model) {}
};

// Checks one chart from three sides: the traced registration call, the debugger's answers about
// data and coverage, and the first hook of a step.
TEST_P(EveryChart, RegistersItsNumbersDataAndScript) {
  const ChartRow& row = GetParam();
  simhost::Block& b = block(row.chart);
  // Registration happens while the block starts, so tracing must be on before that.
  sim->set_tracing(true);
  start(b);

  const auto reg = variant_test::events(*sim, "sf_debug_register_chart_instance");
  ASSERT_EQ(reg.size(), 1u);
  // Only the chart number and the data count vary between charts. Chart 2 of Brennick, with 3
  // data, gives {0, 2, 1, 1, 3, 0, 0, 0, 0, 0}.
  EXPECT_EQ(reg[0].args, (std::vector<double>{0, double(row.chart), 1, 1, double(row.data), 0, 0, 0, 0, 0}));

  ArrayPtr data = answer({"data_list", b.spec().path});
  // Stops the test here on a wrong count, because the probe below indexes this list.
  ASSERT_EQ(count(data.get()), std::size_t(row.data));
  const std::size_t k = std::size_t(row.probe);
  EXPECT_EQ(text(data.get(), k, "name"), row.probeName);
  EXPECT_EQ(num(data.get(), k, "scope"), row.probeScope);
  // The input and output flags must agree with the scope: scope 1 gives 1 and 0, scope 2 gives 0
  // and 1.
  EXPECT_EQ(num(data.get(), k, "input"), row.probeScope == 1 ? 1 : 0);
  EXPECT_EQ(num(data.get(), k, "output"), row.probeScope == 2 ? 1 : 0);
  EXPECT_TRUE(mxIsLogical(sub(data.get(), k, "writable")));
  EXPECT_EQ(num(data.get(), k, "writable"), row.probeScope == 2 ? 1 : 0) << "outputs have a setter";

  ArrayPtr cov = answer({"coverage", b.spec().path});
  EXPECT_EQ(text(cov.get(), 0, "script"), "eML_blk_kernel");
  EXPECT_EQ(num(cov.get(), 0, "length"), row.length);
  // An elseif counts as an if of its own: Brennick's chart 2 has 2 ifs, the second being the
  // elseif of the first.
  EXPECT_EQ(count(sub(cov.get(), 0, "ifs")), std::size_t(row.ifs));
  EXPECT_EQ(count(sub(cov.get(), 0, "whiles")), std::size_t(row.whiles));

  // The chart-entry hook of the gateway names the chart's debugger object (whatever the step does).
  sim->clear_trace();
  // One value per input port of the block, so the same line serves charts of any width; the
  // outcome of the step is not looked at.
  step(b, std::vector<double>(b.spec().inputs.size(), 1.0));
  const auto hooks = variant_test::events(*sim, "sf_debug_event_hook");
  ASSERT_FALSE(hooks.empty());
  EXPECT_EQ(hooks[0].args.at(5), 0) << "chart entry";
  EXPECT_EQ(hooks[0].args.at(6), row.object);
}

// model, chart, data, script length, ifs, whiles, object number, probe datum.
INSTANTIATE_TEST_SUITE_P(Brennick, EveryChart,
                         ::testing::Values(ChartRow{"Brennick", 1, 11, 880, 3, 0, 0, 1, "P", 2},
                                           ChartRow{"Brennick", 2, 3, 1150, 2, 1, 1, 2, "P", 1},
                                           ChartRow{"Brennick", 3, 9, 405, 1, 0, 2, 8, "eff", 1},
                                           ChartRow{"Brennick", 4, 2, 895, 3, 1, 3, 0, "T", 2},
                                           ChartRow{"Brennick", 5, 4, 760, 0, 0, 4, 3, "H", 2},
                                           ChartRow{"Brennick", 6, 6, 179, 0, 0, 5, 5, "h1", 2},
                                           ChartRow{"Brennick", 7, 7, 2858, 7, 3, 6, 2, "T1", 2},
                                           ChartRow{"Brennick", 8, 3, 320, 0, 0, 7, 2, "N", 2},
                                           ChartRow{"Brennick", 9, 2, 445, 0, 0, 8, 1, "BP", 2}),
                         chart_name);
// The object number is the chart's zero-based place among the plug-in's charts, not its number
// less one: with no chart 8, chart 9 has object 7 and chart 10 has object 8.
INSTANTIATE_TEST_SUITE_P(Tolvaine, EveryChart,
                         ::testing::Values(ChartRow{"Tolvaine", 1, 11, 962, 3, 0, 0, 10, "Vpmh", 1},
                                           ChartRow{"Tolvaine", 2, 3, 1150, 2, 1, 1, 1, "v", 2},
                                           ChartRow{"Tolvaine", 3, 9, 371, 1, 0, 2, 4, "qveau", 1},
                                           ChartRow{"Tolvaine", 4, 2, 895, 3, 1, 3, 1, "P", 1},
                                           ChartRow{"Tolvaine", 5, 4, 851, 1, 0, 4, 2, "v", 1},
                                           ChartRow{"Tolvaine", 6, 6, 179, 0, 0, 5, 1, "Pevapo", 2},
                                           ChartRow{"Tolvaine", 7, 7, 2858, 7, 3, 6, 6, "v1", 2},
                                           ChartRow{"Tolvaine", 9, 2, 445, 0, 0, 7, 0, "T", 1},
                                           ChartRow{"Tolvaine", 10, 3, 320, 0, 0, 8, 1, "P", 2}),
                         chart_name);
// Charts 3 and 8 have data counts of their own, one datum per port: 4 inputs and 3 outputs make 7,
// 3 inputs and 2 outputs make 5. Charts 2, 4, 6, 7 and 9 have the same script lengths in all three
// plug-ins.
INSTANTIATE_TEST_SUITE_P(Quessark, EveryChart,
                         ::testing::Values(ChartRow{"Quessark", 1, 11, 945, 3, 0, 0, 8, "qmff", 2},
                                           ChartRow{"Quessark", 2, 3, 1150, 2, 1, 1, 0, "T", 1},
                                           ChartRow{"Quessark", 3, 7, 310, 1, 0, 2, 6, "eff", 1},
                                           ChartRow{"Quessark", 4, 2, 895, 3, 1, 3, 0, "T", 2},
                                           ChartRow{"Quessark", 5, 4, 851, 1, 0, 4, 0, "T", 1},
                                           ChartRow{"Quessark", 6, 6, 179, 0, 0, 5, 0, "qmff", 1},
                                           ChartRow{"Quessark", 7, 7, 2858, 7, 3, 6, 4, "T1max", 1},
                                           ChartRow{"Quessark", 8, 5, 223, 1, 0, 7, 4, "Tcons", 1},
                                           ChartRow{"Quessark", 9, 2, 445, 0, 0, 8, 1, "BP", 2}),
                         chart_name);

// Spans of single decisions: (model, chart, if or while, index) -> start, condition or header
// end, else start (-1 for a while), end.
struct SpanRow {
  // The positions are offsets in the chart's script. conditionEnd also holds the header end of a
  // while, and elseStart is -1 where there is no else.
  const char* model;
  int chart;
  bool isWhile;
  int index;
  int start, conditionEnd, elseStart, end;
};

void PrintTo(const SpanRow& r, std::ostream* os) {
  *os << r.model << " chart " << r.chart << (r.isWhile ? " while " : " if ") << r.index;
}
// One suite covers all three plug-ins, so the name needs the model as well as chart, kind and
// index, as in Brennick_chart2_while0.
std::string span_name(const ::testing::TestParamInfo<SpanRow>& p) {
  return std::string(p.param.model) + "_chart" + std::to_string(p.param.chart) + (p.param.isWhile ? "_while" : "_if") +
         std::to_string(p.param.index);
}

class Spans : public DebugHost, public ::testing::WithParamInterface<SpanRow> {
 protected:
  Spans() : DebugHost(GetParam().model) {}
};

// Looks up a single decision by its index in the coverage answer, which pins both the span and the
// order of registration.
TEST_P(Spans, AreRegisteredByIndexInTextOrder) {
  const SpanRow& row = GetParam();
  simhost::Block& b = block(row.chart);
  start(b);
  ArrayPtr cov = answer({"coverage", b.spec().path});
  // A borrowed pointer into the answer, so cov has to stay alive while the list is read.
  const mxArray* list = sub(cov.get(), 0, row.isWhile ? "whiles" : "ifs");
  const std::size_t j = std::size_t(row.index);
  ASSERT_LT(j, count(list));
  EXPECT_EQ(num(list, j, "start"), row.start);
  // The same position goes by a different field name for a while than for an if.
  EXPECT_EQ(num(list, j, row.isWhile ? "headerEnd" : "conditionEnd"), row.conditionEnd);
  // Only ifs are checked for an else; the -1 in a while's row is a filler that is not compared.
  if (!row.isWhile) {
    EXPECT_EQ(num(list, j, "elseStart"), row.elseStart);
  }
  EXPECT_EQ(num(list, j, "end"), row.end);
}

INSTANTIATE_TEST_SUITE_P(
    All, Spans,
    ::testing::Values(SpanRow{"Brennick", 2, false, 1, 1024, 1048, -1, 1048},  // the elseif of if 0
                      SpanRow{"Brennick", 2, true, 0, 437, 469, -1, 1116},
                      SpanRow{"Brennick", 7, false, 6, 2756, 2782, -1, 2782},
                      SpanRow{"Brennick", 7, true, 2, 1732, 1764, -1, 2411},
                      SpanRow{"Tolvaine", 1, false, 1, 582, 590, 617, 632},
                      SpanRow{"Tolvaine", 3, false, 0, 253, 263, 289, 311},
                      SpanRow{"Tolvaine", 5, false, 0, 750, 760, -1, 777},
                      SpanRow{"Quessark", 1, false, 2, 786, 794, 836, 858},
                      SpanRow{"Quessark", 3, false, 0, 243, 253, 279, 301},
                      SpanRow{"Quessark", 5, false, 0, 750, 760, -1, 777},
                      SpanRow{"Quessark", 8, false, 0, 46, 61, 197, 219}),
    span_name);

// Fixture for the tests that depend on the sequence of registration calls; ops() reduces the trace
// to its call names in the order they were made.
class Brennick : public DebugHost {
 protected:
  Brennick() : DebugHost("Brennick") {}
  std::vector<std::string> ops() const {
    std::vector<std::string> out;
    for (const auto& e : sim->trace()) out.push_back(e.op);
    return out;
  }
};

TEST_F(Brennick, TheFirstInstanceDescribesTheChartThenItsCoverageTypesAndAddresses) {
  simhost::Block& b = block(2);
  // The methods are called one by one instead of through start(), so that tracing can begin after
  // the work widths and the trace holds nothing but the calls of the block's start.
  ASSERT_TRUE(b.initialize_sizes().ok());
  ASSERT_TRUE(b.set_work_widths().ok());
  sim->set_tracing(true);
  ASSERT_TRUE(b.start().ok());
  // The order is part of the expectation, and the positions matter below: the data items stand at
  // 6 to 8, the script at 15, the ifs at 17 and 18 and the while at 19.
  std::vector<std::string> want = {
      "sf_debug_register_machine", "sf_debug_store_event_thresholds", "sf_debug_store_data_threshold",
      "sf_debug_register_chart_instance", "sf_debug_set_chart_flag", "sf_debug_set_chart_triple",
      "sf_debug_register_data_item", "sf_debug_register_data_item", "sf_debug_register_data_item",
      "sf_debug_describe_state", "sf_debug_alloc_chart_list", "sf_debug_set_chart_scalar", "sf_cov_register_chart",
      "sf_cov_register_state", "sf_cov_register_transition", "sf_cov_register_script",
      "sf_cov_register_script_function", "sf_cov_register_if", "sf_cov_register_if", "sf_cov_register_while",
      "sf_cov_alloc_transition_vectors", "sf_cov_set_transition_maps"};
  // One call for each of the chart's three data, with all the types before the first address; they
  // fill positions 22 to 24 and 25 to 27.
  for (int k = 0; k < 3; ++k) want.push_back("sf_debug_register_data_type_info");
  for (int k = 0; k < 3; ++k) want.push_back("sf_debug_register_data_address");
  EXPECT_EQ(ops(), want);

  using A = std::vector<double>;
  // The indices below are positions in the list of names above, so a call added or moved there
  // shifts them.
  const auto& t = sim->trace();
  EXPECT_EQ(t[6].args, (A{0, 0, 0, 1, 1, 0})) << "data 0 T: input";
  EXPECT_EQ(t[7].args, (A{0, 0, 1, 2, 0, 1})) << "data 1 v: output";
  EXPECT_EQ(t[15].args, (A{0, 0, 0, 0, 1, 1, 2, 0, 0, 0, 0, 1, 0, 0})) << "script: 1 function, 2 ifs, 1 while";
  // The last number is the script length, the same 1150 as in the chart's row of the table.
  EXPECT_EQ(t[16].args, (A{0, 0, 0, 0, 0, 0, -1, 1150}));
  // The first if has its condition from 974 to 994, its else at 1024 and its end at 1048. The else
  // position is where the elseif, registered as the next if, starts.
  EXPECT_EQ(t[17].args, (A{0, 0, 0, 0, 1, 0, 974, 994, 1024, 1048}));
  // The header runs from 437 to 469 and the loop ends at 1116, so both ifs lie inside its body.
  EXPECT_EQ(t[19].args, (A{0, 0, 0, 0, 1, 0, 437, 469, 1116}));
  EXPECT_EQ(t[20].args, (A{0, 0, 0, 0, 0, 0, 1, 0})) << "transition vectors";
  EXPECT_EQ(t[21].args, (A{0, 0, 0, 0, 0, 1, 0})) << "transition maps";
  EXPECT_EQ(t[22].args, (A{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0})) << "compiled properties of data 0";
}

TEST_F(Brennick, ASecondBlockOfAKnownChartRegistersOnlyItsInstance) {
  simhost::Block& a = block(3);
  simhost::Block& b = another_block(3, " (2)");
  // The first block starts untraced, so that the events counted below come from the second one
  // alone.
  start(a);
  sim->set_tracing(true);
  start(b);
  // Data items, transition maps and chart flags belong to the chart and are not registered again.
  // The coverage chart, the types and the addresses are registered for each instance, the last two
  // once for each of the 9 data.
  EXPECT_TRUE(variant_test::events(*sim, "sf_debug_register_data_item").empty());
  EXPECT_TRUE(variant_test::events(*sim, "sf_cov_set_transition_maps").empty());
  EXPECT_TRUE(variant_test::events(*sim, "sf_debug_set_chart_flag").empty());
  EXPECT_EQ(variant_test::events(*sim, "sf_cov_register_chart").size(), 1u);
  EXPECT_EQ(variant_test::events(*sim, "sf_debug_register_data_type_info").size(), 9u);
  EXPECT_EQ(variant_test::events(*sim, "sf_debug_register_data_address").size(), 9u);

  ArrayPtr list = answer({"instances"});
  ASSERT_EQ(count(list.get()), 2u) << "one chart, two instances";
  for (std::size_t e = 0; e < 2; ++e) {
    // This is the debugger's own number, 0 for the only chart registered so far; the number 3 used
    // by the plug-in appears as chartFileNumber.
    EXPECT_EQ(num(list.get(), e, "chart"), 0);
    EXPECT_EQ(num(list.get(), e, "instance"), double(e));
    EXPECT_EQ(num(list.get(), e, "chartFileNumber"), 3);
    EXPECT_EQ(num(list.get(), e, "dataCount"), 9);
  }
  EXPECT_EQ(text(list.get(), 1, "path"), b.spec().path);

  // Each instance shows its own block's values; by path or by numbers.
  a.set_input(0, 11.5);
  // No step runs between setting the inputs and asking, so the answers must show the values the
  // ports hold at that moment.
  b.set_input(0, 42.25);
  // The first query selects the instance by numbers and the datum by name.
  ArrayPtr first = answer({"data_get", std::vector<double>{0, 0, 0}, "Tee"});
  // The second selects the instance by path and the datum by number. The literal is 0.0 because a
  // plain 0 converts equally well to a null text pointer and to a double, which makes the Arg
  // ambiguous.
  ArrayPtr second = answer({"data_get", b.spec().path, 0.0});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(mxGetScalar(first.get()), 11.5);
  EXPECT_EQ(mxGetScalar(second.get()), 42.25);
}

TEST_F(Brennick, ABlockInitialisedTwiceRegistersOnceAndResetsItsAnimationTwice) {
  simhost::Block& b = block(5);
  sim->set_tracing(true);
  start(b);
  // start() has already initialised the conditions once, so this is the second time: the animation
  // is reset again, but the instance must not be registered again.
  ASSERT_TRUE(b.initialize_conditions().ok());
  EXPECT_EQ(variant_test::events(*sim, "sf_debug_register_chart_instance").size(), 1u);
  const auto resets = variant_test::events(*sim, "sf_debug_reset_instance_animation");
  ASSERT_EQ(resets.size(), 2u);
  EXPECT_EQ(resets[1].args, (std::vector<double>{0, 0, 0}));
}

}  // namespace
}  // namespace debug_test
