// Fixture of the Tolvaine and Quessark plug-in tests: the built plug-in of a model
// (build/bin/<Model>_sfun.mexa64) under the S-function host, described by models/<Model>.json,
// as a user runs it; plus what the tests read from the runtime's trace.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "hp/blocks/host_math.hpp"
#include "mathost.h"
#include "simhost/matlab_functions.h"
#include "simhost/simulation.h"

namespace variant_test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// Where the tests find the plug-ins and the model descriptions.
simhost::Paths paths();

// A model's plug-in under the host; every test must leave no array alive and no lock.
class ModelHost : public ::testing::Test {
 protected:
  explicit ModelHost(std::string model) : model_(std::move(model)) {}
  void SetUp() override;
  void TearDown() override;

  // The description's block of this chart (one per chart, made on first use).
  simhost::Block& block(int chart);
  // The whole host road of the chart's block with these inputs; expects it to succeed.
  std::vector<double> run(int chart, const std::vector<double>& inputs);
  // One traced road of the chart's block (tracing on): expects the outputs of the model's block
  // body for that chart (Charts: the model's chart set, e.g. hp::blocks::tolvaine::Charts) and
  // one instance registered under the chart's number. The road's trace stays for the caller.
  template <class Charts>
  void expect_chart_road(int chart, const std::vector<double>& inputs);

  std::unique_ptr<simhost::Simulation> sim;

 private:
  std::string model_;
  std::size_t baseline_ = 0;
};

// The trace events of one operation, in order.
std::vector<simhost::TraceEvent> events(const simhost::Simulation& sim, const std::string& op);
// The line numbers of the step's line hooks, in order (the last one negated).
std::vector<int> lines(const simhost::Simulation& sim);
// The decisions recorded: kind, index and value, e.g. "1.0=1".
std::vector<std::string> decisions(const simhost::Simulation& sim);

// Block body B run on its own with the host's arithmetic: the outputs the plug-in must give.
template <class B>
std::vector<double> reference(const std::vector<double>& in) {
  std::array<double, std::size(B::inputs)> a{};
  std::copy(in.begin(), in.end(), a.begin());
  const auto out = hp::blocks::evaluate<B, hp::blocks::HostMath>(a);
  return std::vector<double>(out.begin(), out.end());
}

template <class Charts>
void ModelHost::expect_chart_road(int chart, const std::vector<double>& inputs) {
  sim->set_tracing(true);
  sim->clear_trace();
  const std::vector<double> got = run(chart, inputs);
  std::vector<double> want;
  ASSERT_TRUE(Charts::visit(chart, [&](auto entry) { want = reference<typename decltype(entry)::Body>(inputs); }));
  EXPECT_EQ(got, want);
  const auto instance = events(*sim, "sf_debug_register_chart_instance");
  ASSERT_EQ(instance.size(), 1u);
  EXPECT_EQ(instance[0].args.at(1), chart) << "the chart registers under its file number";
}

}  // namespace variant_test
