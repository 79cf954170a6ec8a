/*
 * Runs a model's charts under the host and reads the runtime's trace back in a form tests can
 * compare. SetUp opens one simulation for the test, block() and run() work on it, and TearDown
 * closes it before counting arrays and locks. The trace readers pick arguments by position from
 * events of one operation.
 */
#include "model_host.hpp"

#include <filesystem>

namespace variant_test {

simhost::Paths paths() { return simhost::Paths{HP_PLUGIN_DIR, HP_MODELS_DIR}; }

void ModelHost::SetUp() {
  if (!std::filesystem::exists(paths().plugin_dir / (model_ + "_sfun.mexa64")))
    GTEST_SKIP() << model_ << "_sfun.mexa64 is not built";
  baseline_ = mathost::live_arrays();
  sim = simhost::Simulation::open(model_, paths());
}

void ModelHost::TearDown() {
  // sim is null when SetUp skipped, or when a test closed it itself; the checks are then left out.
  if (!sim) return;
  sim.reset();
  EXPECT_EQ(mathost::live_arrays(), baseline_) << "arrays left alive";
  EXPECT_EQ(mathost::lock_count(model_ + "_sfun"), 0) << "the plug-in is still locked";
}

simhost::Block& ModelHost::block(int chart) {
  const simhost::BlockSpec* spec = sim->model().find_chart(chart);
  if (spec)
    if (simhost::Block* b = sim->find_block(spec->handle)) return *b;
  return sim->add_block(chart);
}

std::vector<double> ModelHost::run(int chart, const std::vector<double>& inputs) {
  const simhost::EvalResult r = sim->evaluate(block(chart), inputs);
  EXPECT_TRUE(r.error.ok()) << "chart " << chart << ": " << r.error.message;
  return r.outputs;
}

std::vector<simhost::TraceEvent> events(const simhost::Simulation& sim, const std::string& op) {
  std::vector<simhost::TraceEvent> out;
  for (const auto& e : sim.trace())
    if (e.op == op) out.push_back(e);
  return out;
}

std::vector<int> lines(const simhost::Simulation& sim) {
  std::vector<int> out;
  for (const auto& e : events(sim, "sf_debug_line_hook")) out.push_back(static_cast<int>(e.args.at(5)));
  return out;
}

std::vector<std::string> decisions(const simhost::Simulation& sim) {
  std::vector<std::string> out;
  // Without the casts to int, to_string would print the doubles with six decimals: "1.000000"
  // instead of "1".
  for (const auto& e : events(sim, "sf_cov_record_decision"))
    out.push_back(std::to_string(static_cast<int>(e.args.at(3))) + "." + std::to_string(static_cast<int>(e.args.at(6))) +
                  "=" + std::to_string(static_cast<int>(e.args.at(7))));
  return out;
}

}  // namespace variant_test
