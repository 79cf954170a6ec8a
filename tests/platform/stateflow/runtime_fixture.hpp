// Fixture of the runtime tests: one model, one block, the host's MATLAB functions, the fake
// entry glue and a fake chart whose slots log what the runtime calls.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fake_glue.hpp"
#include "sf_runtime.h"
#include "sf_test_host.hpp"

namespace rt {

inline constexpr const char* kModule = "sf_runtime_test";

// What the fake chart's slots do: each logs its name, then runs its action when one is set.
struct FakeChart {
  std::vector<std::string> log;
  std::map<std::string, std::function<void()>> actions;
  int rtwAnswer = 5;  // what the mdlRTW slot answers
  SfChartInfo info{};
};

FakeChart& chart();

// A chart_info with every slot of a chart (optional slots empty), pointing at chart().
SfChartInfo full_chart_info();

// Runs fn inside a MEX call scope of the test module; returns the text of the exception it
// ended with, "" when it returned.
std::string run_in_call(const std::function<void()>& fn);

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  sftest::CallResult call(int flag) { return sftest::call_method(mexFunction, kModule, block, flag); }
  // Installs the generic methods and makes the fake chart the block's chart instance.
  void attach_chart();

  sftest::FakeMatlab matlab;
  sftest::Model model;
  sftest::Block block{model, "Brennick/Specific volume", 7.0, 2, 1};

 private:
  std::size_t arrays_before_ = 0;
};

}  // namespace rt
