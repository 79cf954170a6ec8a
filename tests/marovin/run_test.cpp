// Whole runs of the Marovin program in this process, with allocation failures injected.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "marovin/marovin.h"
#include "model_fixture.h"
#include "program_helpers.h"

using nlohmann::json;
#include "rsim/rsim.h"
#include "rsim/ut.h"

namespace {

namespace fs = std::filesystem;

class MarovinRun : public ::testing::Test {
 protected:
  void SetUp() override { rtP = Marovin_default_parameters; }
  void TearDown() override {
    utFailAllocationAt(0);
    rtP = Marovin_default_parameters;
  }
  TempDir dir;
  std::string err;
};

TEST_F(MarovinRun, AllocationFailureAtStart) {
  const long live = utLiveAllocations();
  utFailAllocationAt(3);  // the third transport delay
  const std::string out = (dir / "r.mat").string();
  EXPECT_EQ(run_in_process(rsim_model, {"-o", out}, &err), 1);
  EXPECT_EQ(err, "Error starting model: tdelay memory allocation error\n");
  EXPECT_EQ(utLiveAllocations(), live);  // terminate freed the two that were made
  const json s = mat_summary(out);
  EXPECT_EQ(s["vars"]["tout"]["shape"], json::array({0, 1}));
}

TEST_F(MarovinRun, AllocationFailureDuringTheRun) {
  // A long delay keeps every point, so the rings must grow after 2048 major steps.
  rtP.p[47] = 100.0;
  const std::string params = (dir / "p.mat").string(), opts = (dir / "o.mat").string();
  ASSERT_EQ(run_in_process(rsim_model, {"--write-params", params}, &err), 0) << err;
  rtP = Marovin_default_parameters;
  ASSERT_EQ(mat_solver_opts(opts, {{"MaxStep", 1e-4}, {"MaxDataPoints", 0}}).status, 0);

  const long live = utLiveAllocations();
  utFailAllocationAt(5);  // four rings at the start, then the first growth
  const std::string out = (dir / "r.mat").string();
  EXPECT_EQ(run_in_process(rsim_model, {"-p", params, "-S", opts, "-tf", "0.5", "-o", out}, &err), 1);
  EXPECT_EQ(err, "Error: tdelay memory allocation error\n");
  EXPECT_EQ(utLiveAllocations(), live);
  // the points logged up to the failing step are in the results file
  const json s = mat_summary(out);
  const int rows = s["vars"]["tout"]["shape"][0];
  EXPECT_EQ(rows, 2048);  // every major step up to the one whose update failed
  const double tLast = s["vars"]["tout"]["values"][rows - 1];
  EXPECT_LT(tLast, 0.5);
  EXPECT_GT(tLast, 0.1);
}

}  // namespace
