/*
 * Builds chart blocks, sends them through the host's method calls and returns the plug-in's global
 * state to zero after each test. A block is stored in blocks and entered in matlab.blocks under
 * one handle, and its method calls go through call, which checks for arrays left over. Teardown
 * depends on its order: instances first, then the machine, with the array count compared last.
 */
#include "brennick_fixture.hpp"

namespace brennick_test {

void BrennickTest::SetUp() { arrays_before_ = mathost::live_arrays(); }

void BrennickTest::TearDown() {
  // Leave the plug-in as freshly loaded for the next test: every block terminated, the
  // machine ended, no cached optimisation information, no lock.
  model.set_tracing(false);
  // A block already terminated by its test has null userData and is skipped.
  for (auto& b : blocks)
    if (b->rec.userData) terminate(*b);
  // Still set when a start initialised the machine but left no instance.
  if (sf_sfun_initializer_called()) sf_sfun_terminator();
  Brennick_unload_optimization_info();
  while (mathost::lock_count(kModule) > 0) message_of([] { mexUnlock(); });
  mathost::fail_allocation(0);
  blocks.clear();
  EXPECT_EQ(mathost::live_arrays(), arrays_before_) << "arrays left behind";
}

sftest::Block& BrennickTest::add_block(int chart, const std::string& name) {
  const sfun::ChartTable& t = table(chart);
  const double handle = next_handle_++;
  const std::string path = "Brennick/" + (name.empty() ? "chart " + std::to_string(chart) : name);
  // The vector holds pointers, so returned references survive later additions.
  blocks.push_back(std::make_unique<sftest::Block>(model, path, handle, t.inputs, t.outputs));
  matlab.blocks[handle] = {"Brennick", static_cast<double>(chart), t.specialization};
  return *blocks.back();
}

sftest::CallResult BrennickTest::call(sftest::Block& b, int flag) {
  const sftest::CallResult r = sftest::call_method(mexFunction, kModule, b, flag);
  EXPECT_EQ(r.temporariesLeft, 0u) << "flag " << flag << " left arrays to its call";
  return r;
}

void BrennickTest::start(sftest::Block& b) {
  for (int flag : {SS_CALL_MDL_INITIALIZE_SIZES, SS_CALL_MDL_SET_WORK_WIDTHS, SS_CALL_MDL_START,
                   SS_CALL_MDL_INITIALIZE_CONDITIONS}) {
    const auto r = call(b, flag);
    // A failed ASSERT returns from start only; the calling test goes on.
    ASSERT_FALSE(r.matlabError) << r.message;
    ASSERT_EQ(model.error(), nullptr) << model.error();
  }
}

std::string message_of(const std::function<void()>& fn) { return sftest::run_in_scope(kModule, fn); }

}  // namespace brennick_test
