// Chart-method dispatch by machine name and chart file number, and what the charts' set work
// widths, process parameters and mdlRTW tell the host.
#include <cstring>
#include <set>

#include "brennick_fixture.hpp"

namespace brennick_test {
namespace {

using DispatchTest = BrennickTest;

// The text is the same for each refused case, whatever machine and chart number were looked up, so
// it does not come from them.
const char* kChartNameError =
    "The chart name Brennick/chart 2 is not present in the compiled state machine. Cannot continue simulation.";

TEST_F(DispatchTest, ADispatchForAnotherMachineOrChartIsRefused) {
  struct Case {
    const char* machine;
    double chart;
  };
  // The machine name must match exactly, so another case or a trailing blank is refused; chart
  // numbers must lie in 1 to 9, so 0, 10 and -1 are refused.
  const Case cases[] = {{"Tolvaine", 2}, {"brennick", 2}, {"Brennick ", 2}, {"Brennick", 0},
                        {"Brennick", 10}, {"Brennick", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.machine << " " << c.chart);
    sftest::Block& b = add_block(2);
    // Replaces the answer that sfprivate gives for this block's handle, which is where the
    // dispatch gets its machine and chart from.
    matlab.blocks[b.rec.handle] = {c.machine, c.chart, table(2).specialization};
    call(b, SS_CALL_MDL_INITIALIZE_SIZES);
    // Set work widths is not guarded, so the refusal is a MATLAB error; the same refusal in start
    // below becomes the model's error.
    const auto r = call(b, SS_CALL_MDL_SET_WORK_WIDTHS);
    EXPECT_TRUE(r.matlabError);
    EXPECT_EQ(r.message, kChartNameError);
    EXPECT_EQ(b.rec.checksum[0], 0u) << "no chart method ran";
    model.clear_error();
    call(b, SS_CALL_MDL_START);
    EXPECT_STREQ(model.error(), kChartNameError);
    EXPECT_EQ(b.rec.userData, nullptr);
    // Destroys the block, so b must not be used after this.
    blocks.pop_back();
  }
}

TEST_F(DispatchTest, TheSpecializationTextDoesNotChooseTheChart) {
  sftest::Block& b = add_block(2);
  matlab.blocks[b.rec.handle].specialization = "somethingElse";
  call(b, SS_CALL_MDL_INITIALIZE_SIZES);
  EXPECT_FALSE(call(b, SS_CALL_MDL_SET_WORK_WIDTHS).matlabError);
  // The checksum of chart 2 was written, so the chart was found by machine name and number alone.
  EXPECT_EQ(b.rec.checksum[0], table(2).sfunChecksum[0]);
}

TEST_F(DispatchTest, AChartDispatcherRefusesOtherMethodsWithItsOwnText) {
  sftest::Block& b = add_block(2);
  // Calls the chart's dispatcher directly, without the machine dispatch, to reach its own refusal
  // of an unknown method.
  EXPECT_EQ(message_of([&] { c2_Brennick_method_dispatcher(&b.rec, 119, nullptr); }),
            "Stateflow Internal Error:\nError calling c2_Brennick_method_dispatcher.\nCan't handle method 119.\n");
  EXPECT_EQ(message_of([&] { c8_Brennick_method_dispatcher(&b.rec, 104, nullptr); }),
            "Stateflow Internal Error:\nError calling c8_Brennick_method_dispatcher.\nCan't handle method 104.\n");
  EXPECT_EQ(b.rec.options, 0u);
}

TEST_F(DispatchTest, MachineDispatchAnswersOnlyForItsNineCharts) {
  sftest::Block& b = add_block(2);
  // A number outside 1 to 9 is answered with 0 and no error; turning that into a message is left
  // to the caller.
  for (int n : {0, 10, -3}) EXPECT_EQ(Brennick_method_dispatcher(&b.rec, n, "", 111, nullptr), 0) << n;
  // Set work widths sets an option bit when a chart handles it, so zero proves that no chart ran.
  EXPECT_EQ(b.rec.options, 0u);
  for (int n = 1; n <= 9; ++n) {
    EXPECT_EQ(Brennick_method_dispatcher(&b.rec, n, "", 111, nullptr), 1);
    // Each round overwrites the checksum of the one before, so this shows that chart n itself
    // answered.
    EXPECT_EQ(b.rec.checksum[3], table(n).sfunChecksum[3]);
  }
}

// ---- set work widths ---------------------------------------------------------------------------

using WorkWidths = BrennickTest;

constexpr uint32_t bit(unsigned n) { return 1u << n; }

TEST_F(WorkWidths, NormalSimulationMarksTheBlockWithoutOptimisationQueries) {
  model.set_generic_requests(true);
  sftest::Block& b = add_block(1);
  // Only one of the two bits is set, so the check below catches a change to either.
  b.rec.flags = bit(8);  // bits 8 and 14 are left as they are
  // The first and the last of the seven input ports stand for all; only code generation may change
  // their options.
  for (auto& port : std::vector<SimInputPort*>{&b.rec.inputs[0], &b.rec.inputs[6]}) port->options = 0x4u;
  call(b, SS_CALL_MDL_SET_WORK_WIDTHS);
  // Bit 10 is the one added; 8 stays set and 14 stays clear.
  EXPECT_EQ(b.rec.flags & (bit(8) | bit(14) | bit(10)), bit(8) | bit(10));
  EXPECT_EQ(b.rec.options, bit(29));
  for (int w = 0; w < 4; ++w) EXPECT_EQ(b.rec.checksum[w], table(1).sfunChecksum[w]);
  EXPECT_EQ(b.rec.methods.derivatives, nullptr);
  EXPECT_EQ(b.rec.inputs[0].options, 0x4u);
  EXPECT_EQ(matlab.sfCalls, 0);
  EXPECT_TRUE(model.requests.empty()) << "request 197 only for a host that has its member";

  // A fresh block whose record has the member, so exactly one request 197 is expected, with a
  // pointer to a byte that holds 1.
  sftest::Block& c = add_block(1);
  int member = 0;
  c.rec.request197Member = &member;
  call(c, SS_CALL_MDL_SET_WORK_WIDTHS);
  ASSERT_EQ(model.requests.size(), 1u);
  EXPECT_EQ(model.requests[0].code, 197);
  EXPECT_EQ(model.requests[0].ival, 0);
  EXPECT_EQ(model.requests[0].pointee, 1);
}

TEST_F(WorkWidths, CodeGenerationMarksInlinableChartsAndTheirPorts) {
  model.set_mode(SS_SIMMODE_CODE_GENERATION);
  model.set_generic_requests(true);
  // After the specialization come inlinable, rtwcg, the gateway property, expressionable inputs
  // and reusable outputs. The port counts must fit the chart: 7 and 4 for chart 1, 1 and 2 for
  // chart 8.
  matlab.optimization = {{1, table(1).specialization, 1, 3, 1, 7, 4}, {8, table(8).specialization, 0, 0, 0, 1, 2}};
  sftest::Block& c1 = add_block(1);
  // 0x4 is to be replaced by 0x2, while the unrelated 0x100 must survive: 0x104 becomes 0x102.
  for (int k = 0; k < 7; ++k) c1.rec.inputs[k].options = 0x4u | 0x100u;
  // The opposite of the expected result, so that bit 14 must really be cleared and bit 8 set.
  c1.rec.flags = bit(14);
  call(c1, SS_CALL_MDL_SET_WORK_WIDTHS);
  EXPECT_EQ(model.error(), nullptr);
  std::vector<std::pair<int, int>> codes;
  for (const auto& q : model.requests) codes.emplace_back(q.code, q.ival);
  // The rtwcg value 3 is not passed on as it is: each request carries 1.
  EXPECT_EQ(codes, (std::vector<std::pair<int, int>>{{31, 1}, {92, 1}, {93, 1}, {98, 1}}));
  for (int k = 0; k < 7; ++k) EXPECT_EQ(c1.rec.inputs[k].options, 0x2u | 0x100u) << "port " << k;
  EXPECT_EQ(c1.rec.flags & (bit(8) | bit(14) | bit(10)), bit(8) | bit(10));
  EXPECT_EQ(sf_dwork_registration_count(), 1);

  // Chart 8 is not inlinable: no port touched, bit 14 set; the information is loaded once.
  model.requests.clear();
  sftest::Block& c8 = add_block(8);
  c8.rec.inputs[0].options = 0x4u;
  // Again the opposite of the result: a chart that is not inlinable clears bit 8 and sets bit 14.
  c8.rec.flags = bit(8);
  call(c8, SS_CALL_MDL_SET_WORK_WIDTHS);
  EXPECT_EQ(model.error(), nullptr);
  EXPECT_EQ(c8.rec.inputs[0].options, 0x4u);
  EXPECT_EQ(c8.rec.flags & (bit(8) | bit(14)), bit(14));
  EXPECT_EQ(model.requests_of(31).at(0).ival, 0);
  // Still one query after two charts: the second one found the information already loaded.
  EXPECT_EQ(matlab.sfCalls, 1);
  EXPECT_NE(Brennick_optimizationInfo, nullptr);
  // It has to be persistent, as a temporary would be destroyed at the end of the call that loaded
  // it, before the next chart reads it.
  EXPECT_EQ(mathost::ownership(Brennick_optimizationInfo), mathost::Ownership::persistent);

  // The first chart to terminate drops the information; the work-vector names go with each.
  start(c1);
  start(c8);
  terminate(c1);
  // Chart 8 is still running at this point, so its own terminate has to cope with information that
  // is already gone.
  EXPECT_EQ(Brennick_optimizationInfo, nullptr);
  terminate(c8);
  EXPECT_EQ(sf_dwork_registration_count(), 0);
}

TEST_F(WorkWidths, WithoutARequestCallbackThePropertyOfRequest98IsNotQueried) {
  model.set_mode(SS_SIMMODE_EXTERNAL);
  sftest::ChartOptimization info{2, table(2).specialization, 1, 0, 0, 2, 1};
  info.withGatewayField = false;  // querying it would be a fatal error
  matlab.optimization = {info};
  sftest::Block& b = add_block(2);
  const auto r = call(b, SS_CALL_MDL_SET_WORK_WIDTHS);
  EXPECT_FALSE(r.matlabError) << r.message;
  // Without the callback the ports are still marked; only the requests fall away.
  EXPECT_EQ(b.rec.inputs[1].options, 0x2u);

  // Makes the next call load the information afresh, still without the field. With a callback the
  // field is now queried, and the error names it.
  Brennick_unload_optimization_info();
  model.set_generic_requests(true);
  sftest::Block& c = add_block(2);
  const auto q = call(c, SS_CALL_MDL_SET_WORK_WIDTHS);
  EXPECT_TRUE(q.matlabError);
  EXPECT_NE(q.message.find("gatewayCannotBeInlinedMultipleTimes"), std::string::npos);
}

TEST_F(WorkWidths, FailingOrMismatchedOptimisationInformationIsAMatlabError) {
  model.set_mode(SS_SIMMODE_CODE_GENERATION);
  sftest::Block& b = add_block(1);
  matlab.sfFails = true;
  auto r = call(b, SS_CALL_MDL_SET_WORK_WIDTHS);
  EXPECT_EQ(r.message, "Stateflow Internal Error: \nError calling preload_infomatman_for_rtw_optimization_info.\n");
  // A failed load leaves the pointer null, so the next call tries again without an unload in
  // between.
  EXPECT_EQ(Brennick_optimizationInfo, nullptr);

  matlab.sfFails = false;
  matlab.optimization = {{1, table(1).specialization, 1, 0, 0, 6, 4}};  // chart 1 has 7 inputs
  r = call(b, SS_CALL_MDL_SET_WORK_WIDTHS);
  EXPECT_TRUE(r.matlabError);
  EXPECT_NE(r.message.find("Chart 1 has 6 expressionableInputs"), std::string::npos) << r.message;

  // The mismatched information was loaded all the same, and would be used again instead of the new
  // entry if it were not dropped.
  Brennick_unload_optimization_info();
  matlab.optimization = {{2, table(2).specialization, 1, 0, 0, 2, 1}};  // no entry for chart 1
  r = call(b, SS_CALL_MDL_SET_WORK_WIDTHS);
  EXPECT_NE(r.message.find("Chart 1 is not in the optimization information"), std::string::npos) << r.message;
}

// Two charts with the same specialization or checksum could not be told apart, so all nine must
// differ; checksums are compared as whole sets of four words.
TEST_F(WorkWidths, ChartIdentitiesAreFixedAndDistinct) {
  std::set<std::string> specs;
  std::set<std::vector<uint32_t>> sums;
  for (int n = 1; n <= 9; ++n) {
    const sfun::ChartTable& t = table(n);
    EXPECT_EQ(std::strlen(t.specialization), (n == 1 || n == 3) ? 21u : 22u) << n;
    specs.insert(t.specialization);
    sums.insert({t.sfunChecksum[0], t.sfunChecksum[1], t.sfunChecksum[2], t.sfunChecksum[3]});
  }
  EXPECT_EQ(specs.size(), 9u);
  EXPECT_EQ(sums.size(), 9u);
}

// ---- process parameters and mdlRTW -------------------------------------------------------------

TEST_F(BrennickTest, ProcessParametersRequestsTheSelectedParameters) {
  model.set_generic_requests(true);
  sftest::Block& b = add_block(5);
  // A parameter is requested when bit 1 of its first member is set: 2 and 0xF have it, 1 and 0 do
  // not, which leaves indices 0 and 2.
  SimRunTimeParam params[4] = {{2u, nullptr}, {1u, nullptr}, {0xFu, nullptr}, {0u, nullptr}};
  b.rec.numRunTimeParams = 4;
  b.rec.runTimeParams = params;
  call(b, SS_CALL_MDL_INITIALIZE_SIZES);
  call(b, SS_CALL_MDL_SET_WORK_WIDTHS);
  // Drops what the two calls before have requested, so that only the requests of process
  // parameters are counted.
  model.requests.clear();
  const auto r = call(b, SS_CALL_MDL_PROCESS_PARAMETERS);  // before any start: no instance
  EXPECT_FALSE(r.matlabError);
  std::vector<int> indices;
  for (const auto& q : model.requests_of(33)) indices.push_back(q.ival);
  EXPECT_EQ(indices, (std::vector<int>{0, 2}));
  // The method must work with an instance as well.
  start(b);
  EXPECT_FALSE(call(b, SS_CALL_MDL_PROCESS_PARAMETERS).matlabError);
}

TEST_F(BrennickTest, MdlRtwWritesTheChartTypeOnlyWhenGeneratingCode) {
  model.set_rtw_writer(true);
  sftest::Block& b = add_block(6);
  start(b);
  call(b, SS_CALL_MDL_RTW);
  EXPECT_TRUE(model.rtw.empty());
  // Ends the first run before the mode changes, so that the second start begins without an
  // instance.
  terminate(b);

  model.set_mode(SS_SIMMODE_CODE_GENERATION);
  // In this mode set work widths reads the optimisation information, so chart 6 needs an entry
  // with its port counts, 4 and 2.
  matlab.optimization = {{6, table(6).specialization, 1, 0, 0, 4, 2}};
  start(b);
  call(b, SS_CALL_MDL_RTW);
  // Exactly one pair is written in this mode; the normal run before it left the list empty.
  ASSERT_EQ(model.rtw.size(), 1u);
  EXPECT_EQ(model.rtw[0].kind, 1);
  EXPECT_EQ(model.rtw[0].name, "StateflowChartType");
  EXPECT_EQ(model.rtw[0].value, "Embedded MATLAB");
}

}  // namespace
}  // namespace brennick_test
