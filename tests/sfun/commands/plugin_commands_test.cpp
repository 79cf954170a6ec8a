// The built plug-ins answering MATLAB command calls through mexFunction as the host loads
// them, sfhost call end to end, and the host's check of a block's port counts against the
// plug-in's own autoinheritance answer.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "brennick_info.hpp"
#include "command_support.hpp"
#include "mathost.h"
#include "simhost/simulation.h"

namespace {

using namespace cmdtest;

simhost::Paths paths() { return {PLUGIN_DIR, MODELS_DIR}; }

// Only looks for the file, so a test can skip a model whose plug-in was never built. A file that
// exists but fails to load still gets past this check.
bool built(const std::string& model) {
  return std::filesystem::exists(std::filesystem::path(PLUGIN_DIR) / (model + "_sfun.mexa64"));
}

// The call sees raw pointers in `in`, while `made` owns the arrays and must live until the command
// has returned. One output is asked for, and the first one moves into the answer. The value stays
// null when the command fails or returns nothing, so check ok before reading it.
Answer command(const simhost::Plugin& plugin, const Args& args) {
  std::vector<Array> made;
  std::vector<const mxArray*> in;
  for (const Arg& a : args) {
    made.emplace_back(a.make());
    in.push_back(made.back().get());
  }
  simhost::CommandResult r = plugin.command(in, 1);
  Answer a{r.ok, r.error, nullptr};
  if (r.ok && !r.outputs.empty()) a.value = Array(r.outputs[0].release());
  return a;
}

class Plugins : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // Skipping here leaves plugin_ null. GoogleTest still runs TearDown after a skip, which is why
    // that method tests the pointer first.
    if (!built(GetParam())) GTEST_SKIP() << GetParam() << "_sfun.mexa64 is not built";
    // Counted before the plug-in is opened, so arrays made while loading it must be gone at the
    // end too.
    baseline_ = mathost::live_arrays();
    plugin_ = simhost::Plugin::open(GetParam(), PLUGIN_DIR);
  }
  void TearDown() override {
    if (!plugin_) return;
    // The plug-in is let go before counting, so what it frees on closing is not taken for a leak.
    plugin_.reset();
    EXPECT_EQ(mathost::live_arrays(), baseline_) << "arrays left alive";
  }
  std::shared_ptr<simhost::Plugin> plugin_;
  std::size_t baseline_ = 0;
};

// Every block of the model's description: the plug-in knows its check-sum text and confirms
// its port counts; its check sum is a 1 x 4 row; a word it does not know is refused.
TEST_P(Plugins, AnswerTheirModelDescription) {
  const simhost::ModelSpec model = simhost::load_model(GetParam(), paths());
  for (const simhost::BlockSpec& block : model.blocks) {
    SCOPED_TRACE(block.path);
    ASSERT_FALSE(block.checksum.empty()) << "the description gives no check-sum text";
    Answer info = command(*plugin_, {"get_autoinheritance_info", GetParam(), block.chart, block.checksum});
    ASSERT_TRUE(info.ok) << info.error;
    expect_autoinheritance(info.value.get(), block.num_inputs(), block.num_outputs(), block.checksum);
    Answer sum = command(*plugin_, {"sf_get_check_sum", "chart", block.chart});
    ASSERT_TRUE(sum.ok) << sum.error;
    EXPECT_EQ(mxGetN(sum.value.get()), 4u);
    // Compares the row as a whole: a single nonzero element is enough to pass.
    EXPECT_NE(doubles(sum.value.get()), (std::vector<double>{0, 0, 0, 0}));
  }
  // An unknown word after the command and an empty argument list must both end in the same error
  // text.
  EXPECT_EQ(command(*plugin_, {"sf_get_check_sum", "nothing"}).error, "Unsuccessful command.");
  EXPECT_EQ(command(*plugin_, {}).error, "Unsuccessful command.");
}

// A started block locks the plug-in; "sf_mex_unlock" releases it.
TEST_P(Plugins, UnlockReleasesTheLockOfAStartedBlock) {
  // Runs on the fixture's own plug-in, so the lock taken by the block's start shows in
  // plugin_->lock_count().
  auto sim = std::make_unique<simhost::Simulation>(plugin_, simhost::load_model(GetParam(), paths()));
  simhost::Block& block = sim->add_block(2);
  ASSERT_TRUE(block.initialize_sizes().ok());
  ASSERT_TRUE(block.set_work_widths().ok());
  ASSERT_TRUE(block.start().ok());
  // Without a lock held at this point, the zero expected after the unlock would prove nothing.
  ASSERT_GT(plugin_->lock_count(), 0);
  EXPECT_TRUE(command(*plugin_, {"sf_mex_unlock"}).ok);
  EXPECT_EQ(plugin_->lock_count(), 0);
  EXPECT_TRUE(block.terminate().ok());
}

INSTANTIATE_TEST_SUITE_P(Models, Plugins, ::testing::Values("Brennick", "Tolvaine", "Quessark"));

// The host road refuses a block whose description the plug-in does not confirm.
TEST(HostPortCheck, RefusesDescriptionsThePluginDoesNotConfirm) {
  if (!built("Brennick")) GTEST_SKIP() << "Brennick_sfun.mexa64 is not built";
  auto sim = simhost::Simulation::open("Brennick", paths());
  // A copy, so the changes below leave the model's own description as it was loaded.
  simhost::BlockSpec spec = *sim->model().find_chart(2);

  simhost::BlockSpec extra = spec;
  extra.handle = 902.5;
  // Chart 2 has two inputs; a third name makes the description claim three. The step gets three
  // values to match the claim, and the refusal must quote both counts.
  extra.inputs.push_back("X");
  auto r = sim->evaluate(sim->add_block(extra), std::vector<double>{20, 5, 0});
  EXPECT_NE(r.error.message.find("gives chart 2 3 inputs and 1 outputs, the plug-in 2 and 1"), std::string::npos)
      << r.error.message;
  EXPECT_TRUE(r.flags.empty()) << "no method runs for a refused block";

  simhost::BlockSpec stranger = spec;
  stranger.handle = 903.5;
  // The array counts from 0, so index 2 is chart 3. The port counts stay right here, which leaves
  // the text as the only reason to refuse.
  stranger.checksum = brennick::info::kChart[2].autoinheritanceChecksum;  // chart 3's text
  r = sim->evaluate(sim->add_block(stranger), std::vector<double>{20, 5});
  EXPECT_NE(r.error.message.find("does not know the check-sum text of chart 2"), std::string::npos) << r.error.message;

  // The unaltered description must still run in the same simulation after two refusals.
  r = sim->evaluate(sim->add_block(2), std::vector<double>{20, 5});
  EXPECT_TRUE(r.error.ok()) << r.error.message;
}

struct Outcome {
  int status;
  std::string out, err;
};

// sfhost with the arguments (single-quoted for the shell); stdout and stderr apart.
Outcome sfhost(const std::string& args) {
  // popen hands back only stdout, so stderr goes to a file. The process id in its name keeps test
  // processes running side by side from sharing it.
  const auto errFile = std::filesystem::temp_directory_path() / ("sfhost_err_" + std::to_string(getpid()));
  // The arguments reach the shell as they stand and are split at blanks, so callers must pass
  // plain words.
  const std::string command = std::string("'") + SFHOST_EXE + "' " + args + " 2>'" + errFile.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, "", ""};
  Outcome o{};
  std::array<char, 4096> buf;
  while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) o.out.append(buf.data(), n);
  // Waits for sfhost to end, so the error file is complete before it is read below.
  const int raw = pclose(pipe);
  // An exit code lies between 0 and 255, so -1 marks a run that did not exit normally.
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (FILE* f = std::fopen(errFile.c_str(), "r")) {
    while (std::size_t n = fread(buf.data(), 1, buf.size(), f)) o.err.append(buf.data(), n);
    std::fclose(f);
  }
  std::filesystem::remove(errFile);
  return o;
}

TEST(SfhostCall, AnswersTheMachineCommands) {
  if (!built("Brennick")) GTEST_SKIP() << "Brennick_sfun.mexa64 is not built";
  auto r = sfhost("call Brennick sf_get_check_sum");
  ASSERT_EQ(r.status, 0) << r.err;
  auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["class"], "double");
  EXPECT_EQ(doc["size"], nlohmann::json::parse("[1,4]"));
  EXPECT_EQ(doc["value"][0].get<double>(), brennick::info::kDefaultChecksum[0]);

  // The fraction is dropped: 2.7 must give the check sum of chart 2, stored at index 1. Rounding
  // would give chart 3.
  r = sfhost("call Brennick sf_get_check_sum chart 2.7");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["value"][3].get<double>(), brennick::info::kChart[1].checksum[3]);

  r = sfhost(std::string("call Brennick get_autoinheritance_info Brennick 9 ") +
             brennick::info::kChart[8].autoinheritanceChecksum);
  ASSERT_EQ(r.status, 0) << r.err;
  doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["class"], "struct");
  EXPECT_EQ(doc["value"][0]["checksum"]["value"], brennick::info::kChart[8].autoinheritanceChecksum);
  EXPECT_EQ(doc["value"][0]["outputs"]["size"], nlohmann::json::parse("[1,1]"));

  r = sfhost("call Brennick get_eml_resolved_functions_info Brennick 6");
  ASSERT_EQ(r.status, 0) << r.err;
  doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["size"], nlohmann::json::parse("[1,1]"));
  EXPECT_EQ(doc["value"][0]["fileTimeLo"]["class"], "uint32");

  // A chart with no resolved functions to report answers with a 0 x 0 array and still exits with
  // 0.
  r = sfhost("call Brennick get_eml_resolved_functions_info Brennick 10");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["size"], nlohmann::json::parse("[0,0]"));

  // The word "chart" without a number is refused: exit code 1 and the bare message with a line end
  // on stderr.
  r = sfhost("call Brennick sf_get_check_sum chart");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Unsuccessful command.\n");
}

}  // namespace
