/*
 * Carries a debugger command from a test to the plug-in and reads the structs that come back.
 * Arguments become MATLAB arrays behind the word "sf_debug_api"; answer builds on api and hands
 * over the first output. A block goes through start once before step is called. The free readers
 * accept null and chain, so a missing field ends in null, NaN, an empty text or 0.
 */
#include "debug_host.hpp"

#include "matrix.h"

namespace debug_test {

simhost::CommandResult DebugHost::api(const std::vector<Arg>& args) const {
  // Owns every argument until the command returns; the plug-in is handed only raw pointers.
  std::vector<ArrayPtr> owned;
  owned.emplace_back(mxCreateString("sf_debug_api"));
  for (const Arg& a : args) {
    if (a.isText) {
      owned.emplace_back(mxCreateString(a.text.c_str()));
    } else {
      mxArray* row = mxCreateDoubleMatrix(1, a.numbers.size(), mxREAL);
      for (std::size_t k = 0; k < a.numbers.size(); ++k) mxGetPr(row)[k] = a.numbers[k];
      owned.emplace_back(row);
    }
  }
  std::vector<const mxArray*> raw;
  for (const ArrayPtr& p : owned) raw.push_back(p.get());
  return sim->plugin().command(raw, 1);
}

ArrayPtr DebugHost::answer(const std::vector<Arg>& args) const {
  simhost::CommandResult r = api(args);
  EXPECT_TRUE(r.ok) << r.error;
  // Null means a failed call or no output, so callers test it before reading.
  if (!r.ok || r.outputs.empty()) return nullptr;
  return std::move(r.outputs[0]);
}

// An ASSERT leaves only this function: the calling test goes on after a failed start.
void DebugHost::start(simhost::Block& b) {
  for (auto call : {&simhost::Block::initialize_sizes, &simhost::Block::set_work_widths})
    ASSERT_TRUE((b.*call)().ok());
  const simhost::MethodResult s = b.start();
  ASSERT_TRUE(s.ok()) << s.message;
  const simhost::MethodResult i = b.initialize_conditions();
  ASSERT_TRUE(i.ok()) << i.message;
}

simhost::MethodResult DebugHost::step(simhost::Block& b, const std::vector<double>& inputs) {
  b.set_inputs(inputs);
  return b.outputs_method();
}

simhost::Block& DebugHost::another_block(int chart, const std::string& suffix) {
  simhost::BlockSpec spec = *sim->model().find_chart(chart);
  spec.path += suffix;
  spec.handle += 1000;
  return sim->add_block(spec);
}

const mxArray* sub(const mxArray* s, std::size_t i, const char* field) {
  return (s && mxIsStruct(s) && i < mxGetNumberOfElements(s)) ? mxGetField(s, i, field) : nullptr;
}

double num(const mxArray* s, std::size_t i, const char* field) {
  const mxArray* a = sub(s, i, field);
  // NaN equals nothing, so a missing field fails any EXPECT_EQ.
  return (a && mxGetNumberOfElements(a) == 1) ? mxGetScalar(a) : std::nan("");
}

std::string text(const mxArray* s, std::size_t i, const char* field) {
  const mxArray* a = sub(s, i, field);
  if (!a || !mxIsChar(a)) return {};
  std::vector<char> buf(mxGetNumberOfElements(a) + 1);
  mxGetString(a, buf.data(), buf.size());
  return buf.data();
}

std::size_t count(const mxArray* a) { return a ? mxGetNumberOfElements(a) : 0; }

}  // namespace debug_test
