// Fixture of the sim-state tests: the built plug-ins under the S-function host, blocks taken
// to the point where sim state may be asked for, and a look at what passes through sfprivate.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mathost.h"
#include "simhost/matlab_functions.h"
#include "simhost/sim_state.h"
#include "simhost/simulation.h"

namespace simstate_test {

using simhost::ArrayPtr;

simhost::Paths paths();

// Arrays made by the tests (owned by the caller).
ArrayPtr dbl(double v);
ArrayPtr u8(uint8_t v);
ArrayPtr row(std::initializer_list<double> values);
// A K x 1 cell array of the given values (a null entry leaves its cell empty).
ArrayPtr column(std::vector<ArrayPtr> cells);
// Sets field `name` of the 1x1 struct s to value, destroying the value it held.
void set_field(mxArray* s, const char* name, ArrayPtr value);
// Element-for-element equality of two arrays (class, size, values, fields in order).
bool same_array(const mxArray* a, const mxArray* b);

class SimStateTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  simhost::Simulation& sim(const std::string& model);
  // A new block of the chart (the description's block, under a handle of its own), set up to
  // the point where it may be stepped and asked for its sim state.
  simhost::Block& started(const std::string& model, int chart);
  // One outputs call with these inputs; expects it to succeed.
  void step(simhost::Block& block, const std::vector<double>& inputs);

  // The block's high-level state (a get request that must succeed).
  ArrayPtr high_state(simhost::Block& block);
  // The raw state and sim_state_info the block hands to "chart_simctx_raw2high".
  struct Seen {
    ArrayPtr raw, info;
  };
  Seen seen_by_raw2high(simhost::Block& block);
  // A set request whose "chart_simctx_high2raw" answers `raw` (null: raises a MATLAB error).
  simhost::MethodResult restore_raw(simhost::Block& block, const mxArray* raw);
  // The activity flag the block's raw state carries.
  int flag_of(simhost::Block& block);

 private:
  std::map<std::string, std::unique_ptr<simhost::Simulation>> sims_;
  double next_handle_ = 9000;
  std::size_t baseline_ = 0;
  std::unique_ptr<simhost::ConsoleCapture> console_;
};

}  // namespace simstate_test
