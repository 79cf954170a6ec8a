// Sim state of the plug-ins' charts through the host's get and set requests (flags 144, 145).
#include <algorithm>
#include <functional>
#include <map>

#include "brennick_sim_state.hpp"
#include "sim_state_fixture.hpp"

namespace simstate_test {
namespace {

// A missing field gives -1, which is no type or srcId these tests expect, so it shows up as a
// failed comparison and not as a crash.
double value_of(const mxArray* a) { return a ? mxGetScalar(a) : -1.0; }

struct OrderCase {
  const char* model;
  int chart;
  // One step with these inputs gives the outputs values to save before anything is restored.
  std::vector<double> inputs;
  // Must be as long as restore, because one index runs through both. For Brennick chart 3, {1, 4,
  // 3, 2} says that cell 1, counted from 0, belongs to output 4, so its restored value 4.25 has to
  // turn up there.
  std::vector<int> ports;       // output port of each output cell, in cell order
  std::vector<double> restore;  // values restored, in cell order
};

// GoogleTest finds this by its argument's namespace and shows the case by model and chart; without
// it a failing case would be printed as raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.model << " chart " << c.chart; }

// Charts whose cells do not stand in port order.
const OrderCase kOrderCases[] = {
    {"Brennick", 3, {20, 300, 0.02, 500, 0.8}, {1, 4, 3, 2}, {5.5, 4.25, 3.125, 250}},
    {"Brennick", 8, {2}, {2, 1}, {2900, 2.5}},
    {"Quessark", 3, {20, 300, 0.02, 0.8}, {1, 3, 2}, {5.497, 3, 250}},
};

class CellOrder : public SimStateTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(CellOrder, CellsFollowTheNamesAndGoBackToTheirPorts) {
  const OrderCase& c = GetParam();
  simhost::Block& block = started(c.model, c.chart);
  step(block, c.inputs);

  // Taken after the step, so the cells hold computed outputs and a cell from the wrong port can be
  // told apart by its value.
  const Seen seen = seen_by_raw2high(block);
  // One cell for each output and one for the flag, so 5 for Brennick chart 3 with its four
  // outputs.
  const std::size_t k = c.ports.size() + 1;
  ASSERT_TRUE(seen.raw && mxIsCell(seen.raw.get()));
  EXPECT_EQ(mxGetM(seen.raw.get()), k);
  EXPECT_EQ(mxGetN(seen.raw.get()), 1u) << "the raw state is a column";
  for (std::size_t i = 0; i < c.ports.size(); ++i) {
    const mxArray* cell = mxGetCell(seen.raw.get(), i);
    ASSERT_TRUE(cell && mxIsDouble(cell) && mxGetNumberOfElements(cell) == 1) << "cell " << i;
    // Cells count from 0 and ports from 1. The comparison is exact because saving copies the
    // double without computing on it.
    EXPECT_EQ(mxGetScalar(cell), block.output(c.ports[i])) << "cell " << i;
  }
  const mxArray* flag = mxGetCell(seen.raw.get(), k - 1);
  ASSERT_TRUE(flag && mxIsUint8(flag));
  EXPECT_EQ(mxGetScalar(flag), 0) << "no restore yet: the flag is 0";

  std::vector<ArrayPtr> cells;
  for (double v : c.restore) cells.push_back(dbl(v));
  // The flag goes last and as a uint8. It was 0 above, so a 1 afterwards can only come from this
  // restore.
  cells.push_back(u8(1));
  const ArrayPtr raw = column(std::move(cells));
  // The same block is restored that was saved, so the values from the step must give way to the
  // new ones.
  const simhost::MethodResult r = restore_raw(block, raw.get());
  ASSERT_TRUE(r.ok()) << r.message;
  for (std::size_t i = 0; i < c.ports.size(); ++i)
    EXPECT_EQ(block.output(c.ports[i]), c.restore[i]) << "cell " << i << " to output " << c.ports[i];
  EXPECT_EQ(flag_of(block), 1);
}

// Model and chart number together make the test's name, such as Brennick3; it must be unique in
// the suite and free of spaces.
INSTANTIATE_TEST_SUITE_P(Charts, CellOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.model) + std::to_string(info.param.chart); });

// The srcId of each output cell, in cell order, by Brennick chart (Tolvaine's chart 10 is
// Brennick's chart 8; Quessark's condenser has no Tse).
std::vector<double> source_ids(const std::string& model, int chart) {
  // This chart has three outputs where Brennick's has four, so it cannot share the table's entry.
  if (model == "Quessark" && chart == 3) return {5, 14, 11};
  static const std::map<int, std::vector<double>> brennick = {
      {1, {5, 11, 12, 13}}, {2, {5}}, {3, {5, 14, 13, 11}}, {4, {6}}, {5, {7}},
      {6, {5, 9}},          {7, {7, 11}}, {8, {6, 5}},      {9, {5}}};
  // A chart without an entry makes at() throw, which ends the test instead of comparing with an
  // empty list. Tolvaine's chart 10 looks up entry 8 and expects {6, 5}.
  return brennick.at(model == "Tolvaine" && chart == 10 ? 8 : chart);
}

// Every chart of every model: the high-level state names the outputs in ASCII order, then the
// flag; the raw state is a K x 1 column; sim_state_info carries the varInfo of those cells.
TEST_F(SimStateTest, EveryChartDescribesItsCellsInNameOrder) {
  for (const char* model : {"Brennick", "Tolvaine", "Quessark"}) {
    for (const simhost::BlockSpec& spec : sim(model).model().blocks) {
      // The loops run many charts in one test, so each failure needs the model and chart printed
      // with it.
      SCOPED_TRACE(std::string(model) + " chart " + std::to_string(spec.chart));
      // A copy, because sorting must not disturb the port order of the block's own specification.
      std::vector<std::string> expected = spec.outputs;
      std::sort(expected.begin(), expected.end());  // byte order: upper case first
      // Added after the sort because the flag stays last whatever the outputs are called. For
      // Brennick chart 2, sorting it in would put is_active_c2_Brennick before v.
      expected.push_back("is_active_c" + std::to_string(spec.chart) + "_" + model);

      simhost::Block& block = started(model, spec.chart);
      const Seen seen = seen_by_raw2high(block);
      ASSERT_TRUE(seen.raw && seen.info);
      EXPECT_EQ(mxGetM(seen.raw.get()), expected.size());
      EXPECT_EQ(mxGetN(seen.raw.get()), 1u);

      const mxArray* varInfo = mxGetField(seen.info.get(), 0, "varInfo");
      ASSERT_TRUE(varInfo && mxIsStruct(varInfo));
      // An ASSERT, since the loop below indexes varInfo by the expected count and must not run
      // past its end.
      ASSERT_EQ(mxGetNumberOfElements(varInfo), expected.size());
      ASSERT_EQ(mxGetNumberOfFields(varInfo), 4);
      const char* const fields[] = {"type", "srcId", "name", "auxInfo"};
      // The order of the fields counts here, not just their presence.
      for (int f = 0; f < 4; ++f) EXPECT_STREQ(mxGetFieldNameByNumber(varInfo, f), fields[f]);
      for (std::size_t i = 0; i < expected.size(); ++i) {
        const bool isFlag = i + 1 == expected.size();
        char name[64] = {};
        mxGetString(mxGetField(varInfo, i, "name"), name, sizeof name);
        EXPECT_EQ(name, expected[i]);
        EXPECT_EQ(value_of(mxGetField(varInfo, i, "type")), isFlag ? 8 : 1);
        // The flag has no source, hence 0. The table lists outputs only, so it is asked for an
        // entry just when the cell is not the flag.
        EXPECT_EQ(value_of(mxGetField(varInfo, i, "srcId")), isFlag ? 0 : source_ids(model, spec.chart).at(i));
        const mxArray* aux = mxGetField(varInfo, i, "auxInfo");
        EXPECT_TRUE(aux && mxIsEmpty(aux));
      }

      ArrayPtr high = high_state(block);
      // One more than the cells: chartChecksum comes first as field 0, which moves cell i to field
      // i + 1.
      ASSERT_EQ(mxGetNumberOfFields(high.get()), static_cast<int>(expected.size()) + 1);
      EXPECT_STREQ(mxGetFieldNameByNumber(high.get(), 0), "chartChecksum");
      for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(mxGetFieldNameByNumber(high.get(), static_cast<int>(i) + 1), expected[i]);
    }
  }
}

// chartChecksum is the chart check sum that "sf_get_check_sum" answers for the chart.
TEST_F(SimStateTest, SimStateInfoCarriesTheChartCheckSum) {
  for (int chart : {2, 3}) {
    simhost::Block& block = started("Brennick", chart);
    const Seen seen = seen_by_raw2high(block);
    const mxArray* checksum = mxGetField(seen.info.get(), 0, "chartChecksum");
    ASSERT_TRUE(checksum && mxIsDouble(checksum));
    ASSERT_EQ(mxGetM(checksum), 1u);
    ASSERT_EQ(mxGetN(checksum), 4u);

    // The chart is named by its number, so the plug-in can be asked directly, apart from any
    // running block.
    ArrayPtr args[] = {ArrayPtr(mxCreateString("sf_get_check_sum")), ArrayPtr(mxCreateString("chart")),
                       dbl(chart)};
    // These are borrowed pointers; args owns the arrays and has to stay alive until the command
    // has returned.
    const mxArray* argv[] = {args[0].get(), args[1].get(), args[2].get()};
    simhost::CommandResult answer = sim("Brennick").plugin().command(argv, 1);
    ASSERT_TRUE(answer.ok) << answer.error;
    // Compares the whole array, so class and size must agree as well as the four words.
    EXPECT_TRUE(same_array(checksum, answer.outputs[0].get())) << "chart " << chart;
  }
  // Only the info is kept from what was seen; the rest goes with the temporary at the end of the
  // statement.
  const ArrayPtr info2 = seen_by_raw2high(started("Brennick", 2)).info;
  const mxArray* varInfo = mxGetField(info2.get(), 0, "varInfo");
  EXPECT_EQ(value_of(mxGetField(varInfo, 0, "srcId")), 5);
}

// ---- restores that fail ----------------------------------------------------------------------

struct BadCell {
  const char* what;
  int chart;
  // A function and not an array, because the table is built before main starts; each test makes
  // its own array when it runs.
  std::function<ArrayPtr()> raw;
  std::string message;
  // Also the index of the failing cell, counted from 0: in RowForScalar cells 0 and 1 are good and
  // cell 2 is the row, so this is 2.
  int restored;  // output cells restored before the failing one
};

// Leaves out the function and the long message when a failing case is printed.
void PrintTo(const BadCell& c, std::ostream* os) { *os << c.what << ", chart " << c.chart; }

// The imaginary part is 2 and not 0, so the value is complex in content as well as in storage.
ArrayPtr complex_one() {
  ArrayPtr a(mxCreateDoubleMatrix(1, 1, mxCOMPLEX));
  mxGetPr(a.get())[0] = 1;
  mxGetPi(a.get())[0] = 2;
  return a;
}

// Each row spoils one cell. The text x is 1x1, so its class and not its size is the reason; the
// cell array is reported as not numeric instead of as a class mismatch. In TooFewCells v is
// restored first and the flag's cell is then missing, while NotACell already fails at v.
const BadCell kBadCells[] = {
    {"FlagAsDouble", 2, [] { return column([] { std::vector<ArrayPtr> v; v.push_back(dbl(0.125)); v.push_back(dbl(1)); return v; }()); },
     "Class mismatch for variable 'is_active_c2_Brennick'. Expected 'uint8', Actual 'double'.", 1},
    {"RowForScalar", 1, [] { std::vector<ArrayPtr> v; v.push_back(dbl(11)); v.push_back(dbl(12)); v.push_back(row({1, 2})); v.push_back(dbl(14)); v.push_back(u8(1)); return column(std::move(v)); },
     "Size mismatch for MATLAB expression 'h2'. Expected = 1x1 Actual = 1x2", 2},
    {"FirstCellRow", 2, [] { std::vector<ArrayPtr> v; v.push_back(row({1, 2})); v.push_back(u8(1)); return column(std::move(v)); },
     "Size mismatch for MATLAB expression 'v'. Expected = 1x1 Actual = 1x2", 0},
    {"Text", 2, [] { std::vector<ArrayPtr> v; v.push_back(ArrayPtr(mxCreateString("x"))); v.push_back(u8(1)); return column(std::move(v)); },
     "Class mismatch for variable 'v'. Expected 'double', Actual 'char'.", 0},
    {"Cell", 2, [] { std::vector<ArrayPtr> v; v.push_back(ArrayPtr(mxCreateCellMatrix(1, 1))); v.push_back(u8(1)); return column(std::move(v)); },
     "MATLAB expression 'v' is not numeric.\n", 0},
    {"Complex", 2, [] { std::vector<ArrayPtr> v; v.push_back(complex_one()); v.push_back(u8(1)); return column(std::move(v)); },
     "Assignment of complex data to noncomplex data 'v'.", 0},
    {"TooFewCells", 2, [] { std::vector<ArrayPtr> v; v.push_back(dbl(0.125)); return column(std::move(v)); },
     "Stateflow Internal Error: \nAssertion failed: no MATLAB array for 'is_active_c2_Brennick'.\n", 1},
    {"NotACell", 2, [] { return dbl(3); },
     "Stateflow Internal Error: \nAssertion failed: no MATLAB array for 'v'.\n", 0},
};

class FailingRestore : public SimStateTest, public ::testing::WithParamInterface<BadCell> {};

TEST_P(FailingRestore, StopsAtTheBadCellWithEarlierCellsWritten) {
  const BadCell& c = GetParam();
  simhost::Block& block = started("Brennick", c.chart);
  const int outputs = block.spec().num_outputs();
  // Each output gets its own negative number, -3 for port 3, so an output left alone can be told
  // from one that was written, and from one that got another port's value.
  for (int k = 1; k <= outputs; ++k) block.set_output(k, -k);
  // Kept until the end of the test, since the expected values are read from its cells after the
  // restore.
  const ArrayPtr raw = c.raw();
  const simhost::MethodResult r = restore_raw(block, raw.get());
  EXPECT_EQ(r.source, simhost::ErrorSource::matlab_error);
  EXPECT_EQ(r.message, c.message);

  // The plug-in's table lists the outputs in cell order with their ports. Charts count from 1 and
  // the table from 0.
  const auto& cells = Brennick_sim_state_tables[c.chart - 1];
  for (int i = 0; i < outputs; ++i) {
    const int port = cells.outputs[i].port;
    // For RowForScalar the first two cells give 11 and 12, and the remaining outputs still hold
    // the negative of their port. NotACell has 0 restored, so its array is never asked for a cell.
    const double expected = i < c.restored ? mxGetScalar(mxGetCell(raw.get(), i)) : -port;
    EXPECT_EQ(block.output(port), expected) << cells.outputs[i].name;
  }
  // The flag is the last cell, so an earlier failure never reaches it, and a flag of the wrong
  // class is refused before it is stored.
  EXPECT_EQ(flag_of(block), 0) << "the flag keeps its value";
}

INSTANTIATE_TEST_SUITE_P(Cells, FailingRestore, ::testing::ValuesIn(kBadCells),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(SimStateTest, ExtraCellsAreIgnored) {
  simhost::Block& block = started("Brennick", 2);
  std::vector<ArrayPtr> v;
  v.push_back(dbl(0.5));
  v.push_back(u8(1));
  // A text would be refused for its class if it were read, so success shows that the restore stops
  // after the two cells chart 2 needs.
  v.push_back(ArrayPtr(mxCreateString("ignored")));
  const ArrayPtr raw = column(std::move(v));
  ASSERT_TRUE(restore_raw(block, raw.get()).ok());
  EXPECT_EQ(block.output(1), 0.5);
  EXPECT_EQ(flag_of(block), 1);
}

// ---- the conversions fail -------------------------------------------------------------------

TEST_F(SimStateTest, AFailingHigh2RawChangesNothing) {
  simhost::Block& block = started("Brennick", 3);
  step(block, {20, 300, 0.02, 500, 0.8});
  std::vector<ArrayPtr> v;
  for (double x : {1.0, 2.0, 3.0, 4.0}) v.push_back(dbl(x));
  v.push_back(u8(1));
  const ArrayPtr raw = column(std::move(v));
  // A first good restore sets the flag to 1 and the outputs to values no step computed, so a later
  // reset or recomputation would be visible.
  ASSERT_TRUE(restore_raw(block, raw.get()).ok());
  const std::vector<double> before = block.outputs();

  // Without a raw array the conversion fails, and the plug-in must give up before it touches a
  // cell.
  const simhost::MethodResult r = restore_raw(block, nullptr);
  EXPECT_EQ(r.source, simhost::ErrorSource::matlab_error);
  EXPECT_EQ(r.message, "Stateflow Internal Error: \nError calling 'chart_simctx_high2raw'.\n");
  EXPECT_EQ(block.outputs(), before);
  EXPECT_EQ(flag_of(block), 1);
}

TEST_F(SimStateTest, AFailingRaw2HighFailsTheGetRequest) {
  simhost::Block& block = started("Brennick", 2);
  // Replaces the host's conversion by one that throws. Its text, no conversion, does not appear in
  // the result, where the plug-in reports the failed call in its own words.
  simhost::add_sfprivate_command("chart_simctx_raw2high", [](int, mxArray*[], auto) {
    throw mathost::MatlabError("test:raw2high", "no conversion");
  });
  const simhost::Block::SimState s = block.get_sim_state();
  EXPECT_EQ(s.result.source, simhost::ErrorSource::matlab_error);
  EXPECT_EQ(s.result.message, "Stateflow Internal Error: \nError calling 'chart_simctx_raw2high'.\n");
  // A failed request hands out no state, not even a partly filled one.
  EXPECT_FALSE(s.state);
}

TEST_F(SimStateTest, AVarInfoTheHostCannotDecodeFailsTheRequestBeforeAnyConversion) {
  simhost::Block& block = started("Brennick", 2);
  block.set_output(1, 3);
  int conversions = 0;
  // Counts its calls and sets no result; it is there to show whether the request gets as far as
  // the conversion.
  simhost::add_sfprivate_command("chart_simctx_high2raw", [&](int, mxArray*[], auto) { ++conversions; });
  // The call itself succeeds but answers a number where a structure array is due, and the plug-in
  // has to treat that as a failed decoding.
  simhost::add_sf_command("mxDecode", [](int, mxArray* plhs[], auto) { plhs[0] = mxCreateDoubleScalar(1); });
  const ArrayPtr state = dbl(1);
  const simhost::MethodResult r = block.set_sim_state(state.get());
  EXPECT_EQ(r.message, "Stateflow Internal Error: \nError calling 'mxDecode' for encoded struct array.\n");
  EXPECT_EQ(conversions, 0);
  EXPECT_EQ(block.output(1), 3);
}

TEST_F(SimStateTest, AStateOfAnotherChartIsRefused) {
  simhost::Block& volume = started("Brennick", 2);
  simhost::Block& pressure = started("Brennick", 9);
  // A marker value: if the foreign state were taken, the other chart's output would replace the 7.
  pressure.set_output(1, 7);
  // Both charts have one output and a flag, so the count of cells would fit; the refusal has to
  // come from what the state says about its chart.
  const ArrayPtr state = high_state(volume);
  const simhost::MethodResult r = pressure.set_sim_state(state.get());
  EXPECT_EQ(r.message, "Stateflow Internal Error: \nError calling 'chart_simctx_high2raw'.\n");
  EXPECT_EQ(pressure.output(1), 7);
}

// ---- what a request leaves as it was ----------------------------------------------------------

TEST_F(SimStateTest, TheHostsStateIsUntouchedByASetRequest) {
  simhost::Block& block = started("Brennick", 1);
  step(block, {2900, 20, 2.5, 400, 0.08, 30, 1});
  const ArrayPtr state = high_state(block);
  // The saved flag is 0, so it is raised here to make the restore of the flag visible at the end.
  set_field(state.get(), "is_active_c1_Brennick", u8(1));
  const ArrayPtr copy(mxDuplicateArray(state.get()));
  // Clears the outputs, because the block still holds the very values that were saved and a
  // restore that did nothing would pass.
  for (int k = 1; k <= 4; ++k) block.set_output(k, 0);

  const simhost::MethodResult r = block.set_sim_state(state.get());
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_TRUE(same_array(state.get(), copy.get()));
  // The plug-in may read the array but must not take it over; the ArrayPtr here still frees it.
  EXPECT_EQ(mathost::ownership(state.get()), mathost::Ownership::caller);
  // The expected value comes from the copy, so a change to the state itself could not hide a wrong
  // output. Tm is output 2 of this chart.
  EXPECT_EQ(block.output(2), mxGetScalar(mxGetField(copy.get(), 0, "Tm")));
  EXPECT_EQ(flag_of(block), 1);
}

TEST_F(SimStateTest, TwoBlocksOfOneChartSaveAndRestoreIndependently) {
  simhost::Block& a = started("Brennick", 2);
  simhost::Block& b = started("Brennick", 2);
  step(a, {20, 5});
  step(b, {60, 2});
  const double a_out = a.output(1), b_out = b.output(1);
  // With equal outputs the restore of b from a could not be told from no restore at all.
  ASSERT_NE(a_out, b_out);

  ArrayPtr state = high_state(a);
  set_field(state.get(), "is_active_c2_Brennick", u8(1));
  ASSERT_TRUE(b.set_sim_state(state.get()).ok());
  EXPECT_EQ(b.output(1), a_out);
  EXPECT_EQ(flag_of(b), 1);
  // Output and flag of a must not follow b, which would happen if the two blocks shared storage.
  EXPECT_EQ(a.output(1), a_out);
  EXPECT_EQ(flag_of(a), 0);
  step(b, {60, 2});
  EXPECT_EQ(b.output(1), b_out) << "the next step computes the outputs afresh";
  EXPECT_EQ(flag_of(b), 1) << "the restored flag stays until the next initialisation";
  ASSERT_TRUE(b.initialize_conditions().ok());
  EXPECT_EQ(flag_of(b), 0);
}

TEST_F(SimStateTest, NoRequestLeavesAnArrayAlive) {
  simhost::Block& block = started("Quessark", 8);
  step(block, {40, 20, 50});
  std::vector<ArrayPtr> v;
  v.push_back(dbl(1));
  // The bad cell is the second, so the request fails after one import has succeeded, where both
  // used and unused arrays have to be freed.
  v.push_back(ArrayPtr(mxCreateString("bad")));
  v.push_back(u8(0));
  const ArrayPtr bad = column(std::move(v));
  const std::vector<std::pair<const char*, std::function<void()>>> requests = {
      {"get", [&] { high_state(block); }},
      {"set", [&] { ArrayPtr s = high_state(block); EXPECT_TRUE(block.set_sim_state(s.get()).ok()); }},
      {"set with a bad cell", [&] { EXPECT_FALSE(restore_raw(block, bad.get()).ok()); }},
      {"set with a failing conversion", [&] { EXPECT_FALSE(restore_raw(block, nullptr).ok()); }},
      {"set with a malformed state", [&] { ArrayPtr d = dbl(1); EXPECT_FALSE(block.set_sim_state(d.get()).ok()); }},
  };
  for (const auto& [what, request] : requests) {
    // Counted anew for each request, so a leak is charged to the request that caused it. The array
    // bad exists before and after and cancels out.
    const std::size_t before = mathost::live_arrays();
    request();
    EXPECT_EQ(mathost::live_arrays(), before) << what;
  }
}

TEST_F(SimStateTest, RequestsOutsideTheAllowedFieldAreRefused) {
  simhost::Block& block = started("Brennick", 2);
  // Clears just the bits of the sim-state field and leaves the block's other flags; the block was
  // started normally, so the refusal comes from this change.
  block.record().flags &= ~SS_SIMSTATE_FIELD_MASK;
  const simhost::Block::SimState s = block.get_sim_state();
  EXPECT_EQ(s.result.message, "Unexpected call to mdlGetSimState");
}

}  // namespace
}  // namespace simstate_test
