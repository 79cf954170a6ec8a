// Fixture of the Brennick plug-in tests: the plug-in's glue linked in, a small host that makes
// block records of the nine charts and takes them along the host's road.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "brennick_tables.hpp"
#include "sf_runtime.h"
#include "sf_test_host.hpp"

SFUN_DECLARE_CHART_DISPATCHER(Brennick, 2)
SFUN_DECLARE_CHART_DISPATCHER(Brennick, 8)

namespace brennick_test {

inline constexpr const char* kModule = "Brennick_sfun";

class BrennickTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A block of chart N (ports as the chart has them), known to sfprivate under its handle.
  sftest::Block& add_block(int chart, const std::string& name = "");

  // One host method call; every call must leave no array behind in its scope.
  sftest::CallResult call(sftest::Block& b, int flag);
  // Initialize sizes, set work widths, start, initialize conditions; expects no error.
  void start(sftest::Block& b);
  void outputs(sftest::Block& b) { call(b, SS_CALL_MDL_OUTPUTS); }
  void terminate(sftest::Block& b) { call(b, SS_CALL_MDL_TERMINATE); }

  static const sfun::ChartTable& table(int chart) { return Brennick_chart_tables[chart - 1]; }

  sftest::FakeMatlab matlab;
  sftest::Model model{"Brennick"};
  std::vector<std::unique_ptr<sftest::Block>> blocks;

 private:
  std::size_t arrays_before_ = 0;
  double next_handle_ = 100;
};

// Runs fn inside a call scope of the plug-in; the text of the exception it ends with, or "".
std::string message_of(const std::function<void()>& fn);

}  // namespace brennick_test
