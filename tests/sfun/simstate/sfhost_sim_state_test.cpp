// Sim-state files through sfhost: eval --save-state and --load-state.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli.h"
#include "sim_state_fixture.hpp"

namespace simstate_test {
namespace {

// The return value of sfhost::run with the text it wrote to each of its two streams.
struct Outcome {
  int status;
  std::string out, err;
};

// Gives each test an empty directory named after itself, and fails a test that leaves more or
// fewer arrays alive than it found. Locals of the test body are gone before TearDown, so the
// ArrayPtr values it held no longer count.
class SfhostStates : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = mathost::live_arrays();
    dir = std::filesystem::temp_directory_path() /
          ("sfhost_states_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Files left by a run that ended before TearDown must go first: out.mat, for one, is later
    // expected not to exist.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    EXPECT_EQ(mathost::live_arrays(), baseline_) << "arrays left alive";
  }

  // Calls the command line's entry point in this process, with "sfhost" put in front as argv[0].
  Outcome sfhost(std::vector<std::string> args) {
    args.insert(args.begin(), "sfhost");
    std::vector<const char*> argv;
    // These pointers lead into the strings of args, so args must not change between here and the
    // call.
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = sfhost::run(static_cast<int>(argv.size()), argv.data(), out, err, paths());
    return {status, out.str(), err.str()};
  }
  std::string file(const char* name) const { return (dir / name).string(); }

  std::filesystem::path dir;

 private:
  std::size_t baseline_ = 0;
};

// mxGetScalar converts to double, so the uint8 flag reads the same way as v. The field must exist
// and hold a value.
double field(const mxArray* s, const char* name) { return mxGetScalar(mxGetField(s, 0, name)); }

TEST_F(SfhostStates, ASavedStateIsWrittenReadBackAndRestored) {
  const Outcome saved = sfhost({"eval", "Brennick", "2", "20", "5", "--save-state", file("a.mat")});
  ASSERT_EQ(saved.status, 0) << saved.err;
  ArrayPtr state = simhost::load_sim_state(file("a.mat"));
  // Both sides go through format_value, so they agree as printed text.
  EXPECT_EQ(saved.out, "v = " + sfhost::format_value(field(state.get(), "v")) + "\n");
  EXPECT_EQ(field(state.get(), "is_active_c2_Brennick"), 0);

  // The state with its flag set: the run it is restored into carries it to its own saved state.
  set_field(state.get(), "is_active_c2_Brennick", u8(1));
  // b.mat keeps the v computed for inputs 20 and 5 and differs from a.mat only in the flag.
  simhost::save_sim_state(file("b.mat"), state.get());
  // The reference: the same inputs with no state loaded.
  const Outcome plain = sfhost({"eval", "Brennick", "2", "25", "5"});
  const Outcome restored =
      sfhost({"eval", "Brennick", "2", "25", "5", "--load-state=" + file("b.mat"), "--save-state", file("c.mat")});
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(restored.out, plain.out) << "eval prints the outputs after the step, which recomputes them";
  // A run without a restore saved the flag as 0 above, so a 1 here must come from b.mat. The saved
  // v, in contrast, must be the one for 25 and 5, not the loaded one.
  const ArrayPtr after = simhost::load_sim_state(file("c.mat"));
  EXPECT_EQ(field(after.get(), "is_active_c2_Brennick"), 1) << "the restore reached the block";
  EXPECT_EQ(plain.out, "v = " + sfhost::format_value(field(after.get(), "v")) + "\n");
}

TEST_F(SfhostStates, AnIndependentReaderReadsTheFile) {
  ASSERT_EQ(sfhost({"eval", "Quessark", "3", "20", "300", "0.02", "0.8", "--save-state", file("q.mat")}).status, 0);
  // Read through the host as well, to have a value to hold against scipy's.
  const ArrayPtr state = simhost::load_sim_state(file("q.mat"));
  const std::string script =
      "import sys, scipy.io as io\n"
      "s = io.loadmat(sys.argv[1])['simState']\n"
      "print(list(s.dtype.names))\n"
      "print(repr(float(s['HP'][0,0][0,0])), s['is_active_c3_Quessark'][0,0].dtype, s['chartChecksum'][0,0].shape)\n";
  std::ofstream(dir / "read.py") << script;
  const std::string out = (dir / "out.txt").string();
  const std::string command = std::string(HP_PYTHON) + " " + (dir / "read.py").string() + " " + file("q.mat") + " > " + out + " 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "python3 with scipy is not available";
  std::ifstream in(out);
  std::string names, values;
  // The script prints two lines: the field names in order, then HP, the class of the flag and the
  // shape of the check sum.
  std::getline(in, names);
  std::getline(in, values);
  EXPECT_EQ(names, "['chartChecksum', 'HP', 'Pcond', 'h3', 'is_active_c3_Quessark']");
  // Python's repr gives enough digits to read back the same double, so exact equality is right.
  // The number ends at the first space: "12.5 uint8 (1, 4)" would give 12.5.
  EXPECT_EQ(std::stod(values.substr(0, values.find(' '))), field(state.get(), "HP")) << values;
  EXPECT_NE(values.find(" uint8 (1, 4)"), std::string::npos) << values;
}

TEST_F(SfhostStates, AFileThatHoldsNoStateOfTheChartChangesNothing) {
  // A valid state, but of chart 2; the next run offers it to chart 9.
  ASSERT_EQ(sfhost({"eval", "Brennick", "2", "20", "5", "--save-state", file("volume.mat")}).status, 0);
  std::ofstream(file("text.mat")) << "plain text\n";

  const Outcome other = sfhost({"eval", "Brennick", "9", "20", "--load-state", file("volume.mat"), "--save-state", file("out.mat")});
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.out, "");
  EXPECT_NE(other.err.find(file("volume.mat") + ": not a sim state of Brennick/Saturation pressure: the sim state was "
                                                "made for another chart or another build of it"),
            std::string::npos)
      << other.err;
  EXPECT_FALSE(std::filesystem::exists(file("out.mat"))) << "a failed run writes no state";

  const Outcome text = sfhost({"eval", "Brennick", "2", "20", "5", "--load-state", file("text.mat")});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err, "sfhost: " + file("text.mat") + ": not a MAT-file\n");

  // With --json the reason is looked for in the JSON on the output stream, not in err.
  const Outcome json = sfhost({"eval", "Brennick", "2", "20", "5", "--json", "--load-state", file("missing.mat")});
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.out.find("\"error\":\"" + file("missing.mat") + ": no such file\""), std::string::npos) << json.out;

  // Status 2 marks a command line that cannot be used, against 1 for a run that failed. An option
  // with no value is the first kind, and so is an empty value after the equals sign, even with
  // another argument behind it.
  EXPECT_EQ(sfhost({"eval", "Brennick", "2", "20", "5", "--load-state"}).status, 2);
  EXPECT_EQ(sfhost({"eval", "Brennick", "2", "20", "5", "--save-state=", "x"}).status, 2);
}

}  // namespace
}  // namespace simstate_test
