/*
 * Builds the surroundings of a runtime test and checks that the test leaves nothing behind. A
 * single static chart holds the log, the actions and the chart info; the slots write to it, and
 * attach_chart hangs its info on the block's record. SetUp has to clear this shared state before
 * each test, because it outlives the fixture.
 */
#include "runtime_fixture.hpp"

namespace rt {

FakeChart& chart() {
  static FakeChart c;
  return c;
}

namespace {

// The name is a template argument, which needs an array with static storage; a string literal is
// not accepted there.
template <const char* Name>
void slot(void*) {
  chart().log.push_back(Name);
  auto it = chart().actions.find(Name);
  // A test that touches an entry with operator[] leaves an empty function, and calling that would
  // throw.
  if (it != chart().actions.end() && it->second) it->second();
}

constexpr char kGateway[] = "gateway";
constexpr char kInitialize[] = "initialize";
constexpr char kTerminate[] = "terminate";
constexpr char kEnable[] = "enable";
constexpr char kDisable[] = "disable";

mxArray* get_sim_state(SimRecord*) {
  chart().log.push_back("getSimState");
  auto it = chart().actions.find("getSimState");
  if (it != chart().actions.end()) it->second();
  return mxCreateDoubleScalar(42);
}

void set_sim_state(SimRecord*, const mxArray* st) {
  chart().log.push_back("setSimState " + std::to_string(mxGetScalar(st)));
}

int mdl_rtw(SimRecord*) {
  chart().log.push_back("mdlRTW");
  auto it = chart().actions.find("mdlRTW");
  if (it != chart().actions.end()) it->second();
  return chart().rtwAnswer;
}

}  // namespace

SfChartInfo full_chart_info() {
  SfChartInfo ci{};
  ci.stepEveryCall = 1;
  ci.chartInstance = &chart();
  ci.gateway = &slot<kGateway>;
  ci.initialize = &slot<kInitialize>;
  ci.terminate = &slot<kTerminate>;
  ci.enable = &slot<kEnable>;
  ci.disable = &slot<kDisable>;
  ci.getSimState = get_sim_state;
  ci.setSimState = set_sim_state;
  ci.mdlRTW = mdl_rtw;
  return ci;
}

std::string run_in_call(const std::function<void()>& fn) { return sftest::run_in_scope(kModule, fn); }

void RuntimeTest::SetUp() {
  arrays_before_ = mathost::live_arrays();
  fakeglue::reset();
  chart() = FakeChart{};
  // The debugger registry also outlives a test; shutting it down makes machine numbers start at 0
  // again.
  sf_debug_shutdown();
  matlab.blocks[7.0] = {"Brennick", 2, "SPEC2"};
}

void RuntimeTest::TearDown() {
  sf_debug_shutdown();
  while (mathost::lock_count(kModule) > 0) run_in_call([] { mexUnlock(); });
  mathost::fail_allocation(0);
  EXPECT_EQ(mathost::live_arrays(), arrays_before_) << "arrays left behind";
}

void RuntimeTest::attach_chart() {
  fakeglue::install_all(&block.rec);
  chart().info = full_chart_info();
  block.rec.userData = &chart().info;
}

}  // namespace rt
