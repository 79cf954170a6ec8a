/*
 * Builds and compares small arrays, and drives blocks under the host so that tests can get, set
 * and inspect sim state. A block must come through started() before it is stepped or asked for its
 * state. The raw form shows only inside the sfprivate conversions, so two helpers replace a
 * conversion for one request and then put the host's own back. Those commands are registered
 * outside the fixture and would otherwise carry over into later tests.
 */
#include "sim_state_fixture.hpp"

#include <cstring>

namespace simstate_test {

simhost::Paths paths() { return simhost::Paths{HP_PLUGIN_DIR, HP_MODELS_DIR}; }

ArrayPtr dbl(double v) { return ArrayPtr(mxCreateDoubleScalar(v)); }

ArrayPtr u8(uint8_t v) {
  ArrayPtr a(mxCreateNumericMatrix(1, 1, mxUINT8_CLASS, mxREAL));
  *static_cast<uint8_t*>(mxGetData(a.get())) = v;
  return a;
}

ArrayPtr row(std::initializer_list<double> values) {
  ArrayPtr a(mxCreateDoubleMatrix(1, values.size(), mxREAL));
  std::copy(values.begin(), values.end(), mxGetPr(a.get()));
  return a;
}

ArrayPtr column(std::vector<ArrayPtr> cells) {
  ArrayPtr c(mxCreateCellMatrix(cells.size(), 1));
  // The cell array takes ownership of each value, so destroying it destroys them too.
  for (std::size_t i = 0; i < cells.size(); ++i) mxSetCell(c.get(), i, cells[i].release());
  return c;
}

void set_field(mxArray* s, const char* name, ArrayPtr value) {
  // mxSetField does not free the value it replaces, which would then count as left alive. It adds
  // no field either, so the name must already be in the struct.
  if (mxArray* old = mxGetField(s, 0, name)) mxDestroyArray(old);
  mxSetField(s, 0, name, value.release());
}

bool same_array(const mxArray* a, const mxArray* b) {
  // Two empty cells or unset fields match each other, but not an array.
  if (!a || !b) return a == b;
  if (mxGetClassID(a) != mxGetClassID(b) || mxIsComplex(a) != mxIsComplex(b) ||
      mxGetNumberOfDimensions(a) != mxGetNumberOfDimensions(b))
    return false;
  const std::size_t n = mxGetNumberOfElements(a);
  // Equal counts are not enough: 2x3 and 3x2 both hold six elements. Once the sizes agree, n holds
  // for b as well.
  for (std::size_t d = 0; d < mxGetNumberOfDimensions(a); ++d)
    if (mxGetDimensions(a)[d] != mxGetDimensions(b)[d]) return false;
  if (mxIsCell(a)) {
    for (std::size_t i = 0; i < n; ++i)
      if (!same_array(mxGetCell(a, i), mxGetCell(b, i))) return false;
    return true;
  }
  if (mxIsStruct(a)) {
    if (mxGetNumberOfFields(a) != mxGetNumberOfFields(b)) return false;
    for (int f = 0; f < mxGetNumberOfFields(a); ++f) {
      if (std::strcmp(mxGetFieldNameByNumber(a, f), mxGetFieldNameByNumber(b, f)) != 0) return false;
      for (std::size_t i = 0; i < n; ++i)
        if (!same_array(mxGetFieldByNumber(a, i, f), mxGetFieldByNumber(b, i, f))) return false;
    }
    return true;
  }
  // Compares bytes, so a NaN equals a NaN of the same bits while 0.0 and -0.0 differ. Empty arrays
  // are settled first, as they may have no data to point to.
  return n == 0 || std::memcmp(mxGetData(a), mxGetData(b), n * mxGetElementSize(a)) == 0;
}

void SimStateTest::SetUp() {
  baseline_ = mathost::live_arrays();
  console_ = std::make_unique<simhost::ConsoleCapture>();  // the condensers show values
}

void SimStateTest::TearDown() {
  // The simulations go before the counts below, which would otherwise include what their blocks
  // still hold.
  sims_.clear();
  // The host's own conversions again, whatever a test put in their place.
  simhost::add_sfprivate_command("chart_simctx_raw2high", simhost::chart_simctx_raw2high);
  simhost::add_sfprivate_command("chart_simctx_high2raw", simhost::chart_simctx_high2raw);
  simhost::add_sf_command("mxDecode", simhost::sf_mx_decode);
  console_.reset();
  EXPECT_EQ(mathost::live_arrays(), baseline_) << "arrays left alive";
  for (const char* module : {"Brennick_sfun", "Tolvaine_sfun", "Quessark_sfun"})
    EXPECT_EQ(mathost::lock_count(module), 0) << module << " is still locked";
}

simhost::Simulation& SimStateTest::sim(const std::string& model) {
  // The first request inserts a null entry and opens the model; later ones get the same
  // simulation, so blocks of one model share it.
  auto& s = sims_[model];
  if (!s) s = simhost::Simulation::open(model, paths());
  return *s;
}

simhost::Block& SimStateTest::started(const std::string& model, int chart) {
  simhost::Simulation& s = sim(model);
  simhost::BlockSpec spec = *s.model().find_chart(chart);
  // Handles count up from 9000, so two blocks of the same chart can stand in one simulation.
  spec.handle = next_handle_++;
  simhost::Block& block = s.add_block(spec);
  // The order is that of a simulation start: sizes, work widths, start, initial conditions.
  for (int flag : {SS_CALL_MDL_INITIALIZE_SIZES, SS_CALL_MDL_SET_WORK_WIDTHS, SS_CALL_MDL_START,
                   SS_CALL_MDL_INITIALIZE_CONDITIONS}) {
    const simhost::MethodResult r = block.call(flag);
    // An ASSERT cannot be used in a function that returns a value, so a failed method is reported
    // and the remaining ones still run.
    EXPECT_TRUE(r.ok()) << model << " chart " << chart << ", " << simhost::method_name(flag) << ": " << r.message;
  }
  return block;
}

void SimStateTest::step(simhost::Block& block, const std::vector<double>& inputs) {
  block.set_inputs(inputs);
  const simhost::MethodResult r = block.outputs_method();
  ASSERT_TRUE(r.ok()) << r.message;
}

ArrayPtr SimStateTest::high_state(simhost::Block& block) {
  simhost::Block::SimState s = block.get_sim_state();
  EXPECT_TRUE(s.result.ok()) << s.result.message;
  return std::move(s.state);
}

SimStateTest::Seen SimStateTest::seen_by_raw2high(simhost::Block& block) {
  Seen seen;
  simhost::add_sfprivate_command("chart_simctx_raw2high", [&](int nlhs, mxArray* plhs[], auto args) {
    // Copies, because the arguments belong to the call and the test looks at them after it ends.
    seen.raw.reset(mxDuplicateArray(args[1]));
    seen.info.reset(mxDuplicateArray(args[2]));
    mathost::claim(seen.raw.get());
    mathost::claim(seen.info.get());
    // The real conversion still runs, so the request succeeds as high_state expects.
    simhost::chart_simctx_raw2high(nlhs, plhs, args);
  });
  ArrayPtr high = high_state(block);
  // The replacement refers to the local seen, so it must not outlive this function.
  simhost::add_sfprivate_command("chart_simctx_raw2high", simhost::chart_simctx_raw2high);
  return seen;
}

simhost::MethodResult SimStateTest::restore_raw(simhost::Block& block, const mxArray* raw) {
  ArrayPtr high = high_state(block);  // a state the block accepts; the answer below replaces it
  simhost::add_sfprivate_command("chart_simctx_high2raw", [raw](int, mxArray* plhs[], auto) {
    if (!raw) throw mathost::MatlabError("test:high2raw", "the conversion failed");
    // The answer is a copy; raw stays with the caller.
    plhs[0] = mxDuplicateArray(raw);
  });
  // Returned unchecked, so a test can examine a refusal as well as a success.
  const simhost::MethodResult r = block.set_sim_state(high.get());
  simhost::add_sfprivate_command("chart_simctx_high2raw", simhost::chart_simctx_high2raw);
  return r;
}

int SimStateTest::flag_of(simhost::Block& block) {
  const Seen seen = seen_by_raw2high(block);
  const std::size_t k = mxGetNumberOfElements(seen.raw.get());
  // The flag is the last cell: of four cells, index 3. With no cells the pointer is null, the
  // check below fails and the result is -1.
  const mxArray* flag = k ? mxGetCell(seen.raw.get(), k - 1) : nullptr;
  EXPECT_TRUE(flag && mxIsUint8(flag) && mxGetNumberOfElements(flag) == 1);
  return flag ? static_cast<int>(*static_cast<const uint8_t*>(mxGetData(flag))) : -1;
}

}  // namespace simstate_test
