// The program runtime on a small model: command line, run order and stage messages,
// timing of the sample times, logging and its options, parameter and solver-option files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "mat_helpers.h"
#include "rsim/rsim.h"
#include "rsim/ut.h"
#include "toy_model.h"

namespace {

namespace fs = std::filesystem;
using testmat::Value;

// ---------------------------------------------------------------------------------------
struct ArgCase {
  // What follows the program name on a command line; the test puts the name in front itself.
  std::vector<std::string> args;
  std::string error;  // expected part of the message; empty = accepted
};

// googletest finds this overload by argument-dependent lookup and prints the command line when a
// case fails, where it would otherwise print raw bytes.
void PrintTo(const ArgCase& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << a << ' ';
}

class Arguments : public ::testing::TestWithParam<ArgCase> {};

TEST_P(Arguments, ParseStrictly) {
  // Owns the characters that argv points into. The vector must be complete before the first
  // pointer is taken, because growing it later could move the strings and leave argv dangling.
  std::vector<std::string> storage = {"Marovin"};
  storage.insert(storage.end(), GetParam().args.begin(), GetParam().args.end());
  std::vector<char*> argv;
  // By reference: data() of a loop copy would point to a string that dies at the end of the
  // iteration.
  for (std::string& s : storage) argv.push_back(s.data());
  RsimArguments args;
  const std::string err = sim_parse_arguments(static_cast<int>(argv.size()), argv.data(), args);
  // The accepted case needs its own exact comparison: find() with an empty text succeeds at
  // position 0, so it would let an unexpected message pass.
  if (GetParam().error.empty())
    EXPECT_EQ(err, "");
  else
    EXPECT_NE(err.find(GetParam().error), std::string::npos) << err;
}

// -tf and -s count as one option, so giving both is a repetition. The stop time may be inf but not
// nan, -inf, hexadecimal or text with a leading blank, while the time limit must be finite and
// above 0. A negative finite stop time is no parse error: StageFailures shows that -1 gets as far
// as engine initialization.
INSTANTIATE_TEST_SUITE_P(
    Table, Arguments,
    ::testing::Values(ArgCase{{}, ""}, ArgCase{{"-tf", "inf"}, ""}, ArgCase{{"-s", "1.5"}, ""},
                      ArgCase{{"-tf", "2e-3", "-p", "a.mat", "-S", "b.mat", "-o", "c.mat", "-L", "3"}, ""},
                      ArgCase{{"-tf", "abc"}, "invalid stop time 'abc'"}, ArgCase{{"-tf", "1.5x"}, "invalid stop time"},
                      ArgCase{{"-tf", "nan"}, "invalid stop time"}, ArgCase{{"-tf", "0x10"}, "invalid stop time"},
                      ArgCase{{"-tf", " 1"}, "invalid stop time"}, ArgCase{{"-tf", "-inf"}, "invalid stop time"},
                      ArgCase{{"-tf"}, "needs a stop time"}, ArgCase{{"-L", "0"}, "invalid time limit"},
                      ArgCase{{"-L", "inf"}, "invalid time limit"}, ArgCase{{"-p"}, "needs a file name"},
                      ArgCase{{"-o", ""}, "needs a file name"}, ArgCase{{"-p", "a", "-p", "b"}, "more than once"},
                      ArgCase{{"-tf", "1", "-s", "2"}, "more than once"}, ArgCase{{"-q"}, "unknown option '-q'"},
                      ArgCase{{"stray"}, "unexpected argument 'stray'"}, ArgCase{{"--get-checksum"}, ""},
                      ArgCase{{"--get-checksum", "-o", "x"}, "takes no other arguments"},
                      ArgCase{{"-o", "x", "--get-checksum"}, "must be the only argument"}));

TEST(Arguments, Values) {
  // Arrays, not string literals, because argv needs pointers to writable characters.
  char a0[] = "M", a1[] = "-tf", a2[] = "inf", a3[] = "-L", a4[] = "2.5";
  char* argv[] = {a0, a1, a2, a3, a4};
  RsimArguments args;
  ASSERT_EQ(sim_parse_arguments(5, argv, args), "");
  EXPECT_TRUE(args.haveStopTime);
  EXPECT_EQ(args.stopTime, INFINITY);
  EXPECT_EQ(args.timeLimit, 2.5);
  EXPECT_TRUE(args.outputFile.empty());
}

TEST(Allocator, FailsTheNthAllocation) {
  // Counting starts at this call and the failure happens once: with 2, the first allocation
  // succeeds, the second returns null and the third succeeds again.
  utFailAllocationAt(2);
  void* a = utMalloc(8);
  void* b = utMalloc(8);
  void* c = utMalloc(8);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  utFree(a);
  // b is null here, so the test also covers utFree on null.
  utFree(b);
  utFree(c);
}

// ---------------------------------------------------------------------------------------
// Runs in a fresh temporary folder.
class ToyRun : public ::testing::Test {
 protected:
  // The toy's controls and observations live in the global `toy`. Clearing them here keeps
  // injected errors and recorded times from reaching the next test.
  void SetUp() override {
    toy = ToyControl{};
    // A parameterised test's name holds a '/' ("AreReported/3"): one folder, not two.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // With the slash left in, create_directories would make a nested folder and TearDown would
    // remove just the inner one. "AreReported/3" becomes "AreReported_3".
    std::replace(name.begin(), name.end(), '/', '_');
    // The process id keeps test processes that run at the same time apart. An id can come round
    // again, so a folder left by an earlier process is removed first.
    dir = fs::temp_directory_path() / ("rsim_test_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    out = (dir / "out.mat").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }
  // Appends the -o option itself, so a test that passes its own -o, or an option that must stand
  // alone, has to call run_toy directly: a second -o would be refused as given more than once.
  // Tests compare `err` whole after several runs in a row, which relies on run_toy replacing its
  // text instead of adding to it.
  int run(std::vector<std::string> args) {
    args.push_back("-o");
    args.push_back(out);
    return run_toy(args, &err);
  }
  // Returns the variable flattened column by column: row r of column c is at c * rows + r. A
  // missing variable is a non-fatal failure, so the test carries on with whatever was read;
  // callers that index the result should check its size first.
  std::vector<double> column(const std::string& name, size_t* rows = nullptr, size_t* cols = nullptr) {
    std::vector<double> v;
    size_t r = 0, c = 0;
    EXPECT_TRUE(testmat::read_doubles(out, name, v, r, c)) << name;
    if (rows != nullptr) *rows = r;
    if (cols != nullptr) *cols = c;
    return v;
  }
  fs::path dir;
  std::string out, err;
};

TEST_F(ToyRun, DefaultRunHitsSampleTimesAndLogsEveryMajorStep) {
  ASSERT_EQ(run({}), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_TRUE(toy.terminated);
  EXPECT_EQ(testmat::variable_names(out), (std::vector<std::string>{"tout", "xout", "xFinal"}));
  size_t rows = 0, cols = 0;
  const std::vector<double> t = column("tout", &rows);
  const std::vector<double> x = column("xout", nullptr, &cols);
  ASSERT_EQ(cols, 3u);
  // One row per major step: this run is short enough that the default limit on kept rows does not
  // drop any.
  ASSERT_EQ(t.size(), toy.majorTimes.size());
  EXPECT_EQ(t.front(), 0.0);
  EXPECT_EQ(t.back(), 1.0);
  // the 0.25 s hits fall exactly on major steps, each once
  EXPECT_EQ(toy.discreteHits, (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0}));
  // Comparing with == is sound because multiples of 0.25 are exact in binary.
  for (double h : toy.discreteHits) EXPECT_EQ(std::count(t.begin(), t.end(), h), 1) << h;
  // The margin covers rounding in the difference of two times; doubles just below 1 are about
  // 1.1e-16 apart.
  for (size_t i = 1; i < t.size(); ++i) EXPECT_LE(t[i] - t[i - 1], 0.1 + 1e-15);
  // the oscillator: x0 = cos t, within the tolerances
  for (size_t i = 0; i < rows; ++i) EXPECT_NEAR(x[i], std::cos(t[i]), 2e-5) << t[i];
  // each row is logged before the update of its step; the final state comes after it
  EXPECT_EQ(x[2 * rows + rows - 1], 4.0);
  const std::vector<double> xf = column("xFinal");
  ASSERT_EQ(xf.size(), 3u);
  // The two continuous states do not change after the last row is logged, so they must match it
  // bit for bit.
  for (int k = 0; k < 2; ++k) EXPECT_EQ(xf[k], x[k * rows + rows - 1]);
  // The last row holds 4, from the updates at 0, 0.25, 0.5 and 0.75. The update at t = 1 runs
  // after that row is logged and raises the counter to 5, which is what xFinal shows.
  EXPECT_EQ(xf[2], 5.0);  // counter after five hits
}

TEST_F(ToyRun, StopTimeEqualToStartTimeRunsOnlyTheFinalMajorStep) {
  // A stop time equal to the start time is valid, unlike the earlier one in StageFailures. There
  // is no step to take, so the log holds the single row at 0.
  ASSERT_EQ(run({"-tf", "0"}), 0) << err;
  EXPECT_EQ(column("tout"), std::vector<double>{0.0});
  EXPECT_EQ(toy.majorTimes, std::vector<double>{0.0});
}

TEST_F(ToyRun, StopRequestEndsAnEndlessRunCleanly) {
  toy.requestStopAt = 0.5;
  ASSERT_EQ(run({"-tf", "inf"}), 0) << err;
  const std::vector<double> t = column("tout");
  EXPECT_GE(t.back(), 0.5);
  // The run ends at the first major step at or after 0.5. Steps are at most 0.1 long, so that step
  // lies below 0.6.
  EXPECT_LT(t.back(), 0.6);
  EXPECT_TRUE(toy.terminated);
}

TEST_F(ToyRun, TimeLimitEndsTheRunWithAnError) {
  // The limit is in real time, not simulated time. The run returns 1 but still terminates the
  // model and writes its results.
  ASSERT_EQ(run({"-tf", "inf", "-L", "0.2"}), 1);
  EXPECT_NE(err.find("Error: the run exceeded its time limit of 0.2 s"), std::string::npos) << err;
  size_t rows = 0;
  const std::vector<double> t = column("tout", &rows);
  // This needs the toy to take at least 1000 major steps within 0.2 s; a much slower step would
  // leave fewer rows.
  EXPECT_EQ(rows, 1000u);  // the last 1000 rows were kept and written
  EXPECT_TRUE(toy.terminated);
  // The run stops before the solver leaves the last logged step: the message's time and the
  // final states are those of the last row.
  char last[64];
  // 17 significant digits identify a double uniquely, so the text matches only if the message and
  // the last row hold the very same time.
  std::snprintf(last, sizeof last, "(at t = %.17g)", t.back());
  EXPECT_NE(err.find(last), std::string::npos) << err;
  const std::vector<double> x = column("xout");
  const std::vector<double> xf = column("xFinal");
  ASSERT_EQ(xf.size(), 3u);
  // The counter is left out: its update comes after the row is logged, so it may be one ahead of
  // the last row.
  for (size_t k = 0; k < 2; ++k) EXPECT_EQ(xf[k], x[k * rows + rows - 1]) << k;
}

// An infinite maximum step is no limit; one too small to carry the time to the stop time is
// refused before the run.
TEST_F(ToyRun, MaximumStepBounds) {
  testmat::write_struct(path("o.mat"), "slvrOpts", {{"MaxStep", Value::scalar(INFINITY)}});
  ASSERT_EQ(run({"-S", path("o.mat")}), 0) << err;
  EXPECT_EQ(toy.majorTimes.back(), 1.0);
  // Without this, majorTimes would still hold the first run's steps and the check that nothing ran
  // would fail.
  toy = ToyControl{};
  // Adding 1e-300 to a time near 1 gives the same double back, since doubles at 1 are 2^-52, about
  // 2.2e-16, apart. Time would stand still short of the stop time.
  testmat::write_struct(path("o.mat"), "slvrOpts", {{"MaxStep", Value::scalar(1e-300)}});
  EXPECT_EQ(run({"-S", path("o.mat")}), 1);
  EXPECT_EQ(err,
            "Error initializing RSIM engine: The maximum step size (1e-300) is below the spacing of doubles at "
            "time 1 (2.2204460492503131e-16): the time could not reach the stop time.\n");
  EXPECT_TRUE(toy.majorTimes.empty());
}

// Goes through the stages in the order they run and checks what each failure leaves behind.
// Registration and engine errors come before the results file is created. Once start has been
// called, even if it fails, the model is terminated and the file is written.
TEST_F(ToyRun, StageFailures) {
  toy.registrationError = "reg failed";
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(err, "Error during model registration: reg failed\n");
  EXPECT_FALSE(fs::exists(out));

  toy = ToyControl{};
  // "-1" is taken as the value of -tf, not as an option, and is refused only when compared with
  // the start time.
  EXPECT_EQ(run({"-tf", "-1"}), 1);
  EXPECT_EQ(err, "Error initializing RSIM engine: the stop time (-1) is before the start time (0)\n");
  EXPECT_FALSE(fs::exists(out));

  toy = ToyControl{};
  // run_toy directly, because run() would add a second -o.
  EXPECT_EQ(run_toy({"-o", path("no/such/dir/x.mat")}, &err), 1);
  EXPECT_EQ(err, "Error starting data logging: could not create the results file '" + path("no/such/dir/x.mat") +
                     "': No such file or directory\n");
  EXPECT_FALSE(toy.terminated);  // start was never called

  toy = ToyControl{};
  toy.startError = "cannot start";
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(err, "Error starting model: cannot start\n");
  EXPECT_TRUE(toy.terminated);
  // column() also checks that the variable exists, so this asks for a tout with no rows, not for a
  // missing one.
  EXPECT_TRUE(column("tout").empty());  // the results file is written all the same

  toy = ToyControl{};
  // A row is logged before the update of its step, so the step whose update fails is still the
  // last row in the file.
  toy.failUpdateAt = 0.5;
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(err, "Error: toy update failed\n");
  EXPECT_TRUE(toy.terminated);
  const std::vector<double> t = column("tout");
  EXPECT_GE(t.back(), 0.5);  // logged up to the failing step
  EXPECT_LT(t.back(), 0.6);
}

TEST_F(ToyRun, ChecksumAndHelpRunNothing) {
  ::testing::internal::CaptureStdout();
  // run_toy directly: --get-checksum must be the only argument, and run() would add -o.
  EXPECT_EQ(run_toy({"--get-checksum"}), 0);
  // The last word is above 2^31 - 1, so it shows that the checksum is printed as unsigned; a
  // signed 32-bit print would give -294967296.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "1, 2, 3, 4000000000, Version: 'heatpump rsim 1.0'\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run_toy({"-h"}), 0);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("-tf T"), std::string::npos);
  EXPECT_TRUE(toy.majorTimes.empty());
}

// ---------------------------------------------------------------------------------------
// Parameter files.
testmat::Fields section(const char* name, double id, double trans, Value values) {
  // One element of the `parameters` array. `trans` counts sections from 0, while the error
  // messages count from 1: the section with index 1 is parameters(2).
  return {{"dataTypeName", Value::chars(name)},
          {"dataTypeId", Value::scalar(id)},
          {"complex", Value::scalar(0)},
          {"dtTransIdx", Value::scalar(trans)},
          {"values", values}};
}

std::vector<testmat::Fields> good_sections(double w2) {
  // The sections must match the toy in order, type and count: two doubles, one uint32 (type 7),
  // one boolean (type 8). `w2` ends up in p[0] and is the square of the oscillator's frequency, so
  // 4.0 gives w = 2 and a first state of cos(2) at t = 1.
  return {section("double", 0, 0, Value::real({w2, 1.0})), section("uint32", 7, 1, Value::u32({9})),
          section("boolean", 8, 2, Value::logical({0}))};
}

// Doubles hold every 32-bit unsigned value exactly, so the checksum3 case, which differs by just 1
// in the last word, can still be told apart.
const std::vector<double> kToyChecksum = {1, 2, 3, 4000000000.0};

TEST_F(ToyRun, ParameterFileReplacesTheParameters) {
  testmat::write_parameter_file(path("p.mat"), kToyChecksum, good_sections(4.0));
  ASSERT_EQ(run({"-p", path("p.mat")}), 0) << err;
  EXPECT_EQ(toyP.p[0], 4.0);
  EXPECT_EQ(toyP.u[0], 9u);
  EXPECT_FALSE(toyP.b[0]);
  const std::vector<double> xf = column("xFinal");
  EXPECT_NEAR(xf[0], std::cos(2.0), 1e-5);  // w = 2

  // what --write-params writes reads back unchanged
  fs::remove(out);
  // Called without -o. The earlier results file was removed just before, so finding one afterwards
  // would mean that this call had run the model and logged.
  ASSERT_EQ(run_toy({"-p", path("p.mat"), "--write-params", path("w.mat")}, &err), 0) << err;
  EXPECT_FALSE(fs::exists(out));
  // Back to the defaults, so that the values checked below can only come from w.mat.
  toyP = ToyParams{};
  ASSERT_EQ(run({"-p", path("w.mat")}), 0) << err;
  EXPECT_EQ(toyP.p[0], 4.0);
  EXPECT_EQ(toyP.u[0], 9u);
}

struct ParamCase {
  const char* what;
  std::vector<double> checksum;
  std::vector<testmat::Fields> sections;
  // The text after the stage's prefix, without the line end; the test compares the whole message.
  std::string message;
};

void PrintTo(const ParamCase& c, std::ostream* os) { *os << c.what; }

// Combines the temporary folder and run() of ToyRun with googletest's parameter access, so that
// TEST_P can use both.
class ParameterFileErrors : public ToyRun, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(ParameterFileErrors, AreReportedAndChangeNothing) {
  const ParamCase& c = GetParam();
  testmat::write_parameter_file(path("p.mat"), c.checksum, c.sections);
  EXPECT_EQ(run({"-p", path("p.mat")}), 1);
  EXPECT_EQ(err, "Error reading parameter data from mat-file: " + c.message + "\n");
  // In the wrongType and wrongClass cases the first section is good and carries 4.0. A loader that
  // copied section by section would leave 4.0 here, so every section has to be checked before the
  // first one is copied.
  EXPECT_EQ(toyP.p[0], 1.0);  // nothing replaced, also when an earlier section was good
  EXPECT_FALSE(fs::exists(out));
}

// `k` counts from 0 and must be 0 to 2, as it is not checked: with_section(2, ...) damages what
// the messages call parameters(3).
std::vector<testmat::Fields> with_section(int k, testmat::Fields f) {
  std::vector<testmat::Fields> s = good_sections(4.0);
  s[k] = f;
  return s;
}

// The elements of a structure array share one set of field names, so missingField leaves the
// fields out of all three sections; the message names the first element and the first field not
// found. checksum0 and checksum3 change the first and the last word, so a comparison that stops
// early would be noticed.
INSTANTIATE_TEST_SUITE_P(
    Table, ParameterFileErrors,
    ::testing::Values(
        ParamCase{"checksum0", {9, 2, 3, 4000000000.0}, good_sections(4.0),
                  "model checksum mismatch - incorrect parameter data specified"},
        ParamCase{"checksum3", {1, 2, 3, 4000000001.0}, good_sections(4.0),
                  "model checksum mismatch - incorrect parameter data specified"},
        ParamCase{"checksumSize", {1, 2, 3}, good_sections(4.0), "modelChecksum must be a 1x4 double row, not double 1x3"},
        ParamCase{"twoSections",
                  kToyChecksum,
                  {good_sections(4.0)[0], good_sections(4.0)[1]},
                  "'parameters' must be a 1x3 structure array (one element per parameter section), not struct 1x2"},
        ParamCase{"wrongClass", kToyChecksum, with_section(2, section("boolean", 8, 2, Value::real({0}))),
                  "parameters(3).values must be of class logical, not double 1x1"},
        ParamCase{"wrongCount", kToyChecksum, with_section(0, section("double", 0, 0, Value::real({1, 2, 3}))),
                  "parameters(1).values must be a row of 2 values, not 1x3"},
        ParamCase{"wrongType", kToyChecksum, with_section(1, section("uint32", 6, 1, Value::u32({9}))),
                  "parameters(2).dataTypeId is 6.000000, but section 2 of the model holds type 7 (uint32)"},
        ParamCase{"wrongName", kToyChecksum, with_section(1, section("int32", 7, 1, Value::u32({9}))),
                  "parameters(2).dataTypeName is 'int32', expected 'uint32'"},
        ParamCase{"missingField",
                  kToyChecksum,
                  {{{"dataTypeName", Value::chars("double")}, {"dataTypeId", Value::scalar(0)}},
                   {{"dataTypeName", Value::chars("uint32")}, {"dataTypeId", Value::scalar(7)}},
                   {{"dataTypeName", Value::chars("boolean")}, {"dataTypeId", Value::scalar(8)}}},
                  "parameters(1) has no field 'complex'"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ToyRun, UnreadableParameterFiles) {
  {
    std::FILE* f = std::fopen(path("junk.mat").c_str(), "w");
    std::fputs("not a MAT-file at all, just some text long enough to look like a header.....", f);
    // Closing flushes the text to disk before the run opens the file.
    std::fclose(f);
  }
  EXPECT_EQ(run({"-p", path("junk.mat")}), 1);
  EXPECT_EQ(err, "Error reading parameter data from mat-file: '" + path("junk.mat") + "': not a MAT-file\n");
  EXPECT_EQ(run({"-p", path("missing.mat")}), 1);
  EXPECT_EQ(err, "Error reading parameter data from mat-file: '" + path("missing.mat") + "': no such file\n");
  // The parameter loader takes the file's first variable, and the message quotes its name. This
  // one does have a `parameters` field, so the absent checksum is what gets reported.
  testmat::write_struct(path("s.mat"), "rtP", {{"parameters", Value::scalar(1)}});
  EXPECT_EQ(run({"-p", path("s.mat")}), 1);
  EXPECT_EQ(err, "Error reading parameter data from mat-file: the file's first variable, 'rtP', is read as the "
                 "parameters and has no field 'modelChecksum'\n");
}

// Damaged files: both loaders refuse them, with their stage's message, before they look at
// any field, and replace nothing. The edits are made on files that libmatio wrote.
TEST_F(ToyRun, DamagedFilesAreRefusedByBothLoaders) {
  // What differs between the two loaders: the option, the variable and its first field, the prefix
  // of the message, and how to write a good file. The damages below are applied to both alike.
  const struct Loader {
    const char* option;
    const char* variable;
    const char* firstField;
    std::string stage;
    std::function<void(const std::string&)> write;
  } loaders[] = {
      {"-p", "rtP", "modelChecksum", "Error reading parameter data from mat-file: ",
       [](const std::string& f) { testmat::write_parameter_file(f, kToyChecksum, good_sections(4.0)); }},
      {"-S", "slvrOpts", "RelTol", "Error loading solver options: ",
       [](const std::string& f) { testmat::write_struct(f, "slvrOpts", {{"RelTol", Value::scalar(1e-4)}}); }},
  };
  // Writes in the machine's own byte order, which is the one libmatio uses for files it creates.
  // memcpy avoids any demand on the alignment of `at`.
  auto put32 = [](std::string& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  // Each edit gets the file's bytes and where its first field name stands (the field names
  // element holds 4 bytes of type and 4 of size before it, the field-name length 4 before that).
  const struct {
    const char* what;
    // Counting back from the first name, the size is at names - 4, the element type at names - 8
    // and the field-name length at names - 12. The first damage claims 64 bytes of names but ends
    // the file 10 bytes after they start. Type 9 stands for doubles, and bytes 124 and 125 are the
    // version in the file header.
    std::function<void(std::string&, size_t)> edit;
    std::string text;  // after "'FILE': "; the variable's name stands for VAR
  } damages[] = {
      {"names cut short", [&](std::string& b, size_t names) { put32(b, names - 4, 64); b.resize(names + 10); },
       "cut short: an array claims"},
      {"field-name length 0", [&](std::string& b, size_t names) { put32(b, names - 12, 0); },
       "damaged: in 'VAR', a field-name length of 0"},
      {"names stored as doubles", [&](std::string& b, size_t names) { put32(b, names - 8, 9); },
       "damaged: in 'VAR', field names stored as double, not as text"},
      {"version 7.3", [](std::string& b, size_t) { b[124] = 0, b[125] = 2; },
       "a MAT-file of version 7.3 (HDF5), which is not read here: save it as version 7 or older"},
  };
  for (const Loader& l : loaders) {
    l.write(path("good.mat"));
    std::string good;
    {
      std::ifstream in(path("good.mat"), std::ios::binary);
      // Stream-buffer iterators copy the bytes as they are; formatted reading would skip those
      // that look like white space.
      good.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The name can be found, and the offsets hold, only while the file is written uncompressed.
    // The assertion below stops the test before an edit could use a position that does not exist.
    const size_t names = good.find(l.firstField);
    ASSERT_NE(names, std::string::npos);
    for (const auto& d : damages) {
      SCOPED_TRACE(std::string(l.option) + " " + d.what);
      // A fresh copy for each damage, so that edits do not add up.
      std::string bytes = good;
      d.edit(bytes, names);
      // The temporary stream is closed at the end of this statement, so the file is complete
      // before the run reads it.
      std::ofstream(path("bad.mat"), std::ios::binary) << bytes;
      std::string text = d.text;
      // Texts without VAR stay as they are.
      if (const size_t at = text.find("VAR"); at != std::string::npos) text.replace(at, 3, l.variable);
      toy = ToyControl{};
      EXPECT_EQ(run({l.option, path("bad.mat")}), 1);
      // rfind with position 0 tests for a prefix: the message must begin with this text but may go
      // on with details.
      EXPECT_EQ(err.rfind(l.stage + "'" + path("bad.mat") + "': " + text, 0), 0u) << err;
      EXPECT_EQ(toyP.p[0], 1.0);
      EXPECT_TRUE(toy.majorTimes.empty());
    }
    // A folder can be opened like a file on some systems, so it gets a message of its own.
    EXPECT_EQ(run({l.option, dir.string()}), 1);
    EXPECT_EQ(err, l.stage + "'" + dir.string() + "': a folder, not a MAT-file\n");
  }
}

// ---------------------------------------------------------------------------------------
// Solver options and logging options.
TEST_F(ToyRun, StructureFormatsCarryTimeAndSignalDescriptions) {
  for (const char* format : {"Structure", "StructureWithTime"}) {
    testmat::write_struct(path("o.mat"), "slvrOpts", {{"SaveFormat", Value::chars(format)}});
    ASSERT_EQ(run({"-S", path("o.mat")}), 0) << err;
    const std::vector<double> t = column("tout");
    std::vector<double> time;
    std::vector<std::vector<double>> values;
    std::vector<std::string> labels, blocks;
    ASSERT_TRUE(testmat::read_state_structure(out, "xout", time, values, labels, blocks));
    // "Structure" keeps the time field but leaves it empty; "StructureWithTime" fills it with the
    // same times as tout.
    EXPECT_EQ(time, std::string(format) == "Structure" ? std::vector<double>{} : t);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[2].size(), t.size());
    EXPECT_EQ(values[2].back(), 4.0);
    EXPECT_EQ(labels, (std::vector<std::string>{"CSTATE", "CSTATE", "DSTATE"}));
    EXPECT_EQ(blocks[0], "Toy/Integrator\nx");
    // The containers still hold the xout data. The single 5.0 expected below relies on the reader
    // replacing their contents.
    ASSERT_TRUE(testmat::read_state_structure(out, "xFinal", time, values, labels, blocks));
    EXPECT_EQ(values[2], std::vector<double>{5.0});
  }
}

TEST_F(ToyRun, KeepsTheLastRowsWithDecimation) {
  ASSERT_EQ(run({}), 0);
  // The reference for both options: the runs are repeatable, so rows can be compared exactly.
  const std::vector<double> all = column("tout");
  testmat::write_struct(path("o.mat"), "slvrOpts", {{"MaxDataPoints", Value::scalar(3)}});
  ASSERT_EQ(run({"-S", path("o.mat")}), 0) << err;
  EXPECT_EQ(column("tout"), std::vector<double>(all.end() - 3, all.end()));
  // Replaces o.mat, so the limit of 3 rows is no longer in force.
  testmat::write_struct(path("o.mat"), "slvrOpts", {{"Decimation", Value::scalar(2)}});
  ASSERT_EQ(run({"-S", path("o.mat")}), 0) << err;
  std::vector<double> everyOther;
  // Decimation counts from the first row: 2 keeps rows 0, 2, 4 and so on, and the last row only if
  // its index is even.
  for (size_t i = 0; i < all.size(); i += 2) everyOther.push_back(all[i]);
  EXPECT_EQ(column("tout"), everyOther);
}

// A log longer than one of its blocks (32768 rows of the toy) reads back row for row, kept
// whole and kept as a ring that wraps inside a later block.
TEST_F(ToyRun, LogsLongerThanABlockReadBackInOrder) {
  // 0 means no limit; the default would keep just the last 1000 rows.
  testmat::write_struct(path("all.mat"), "slvrOpts", {{"MaxDataPoints", Value::scalar(0)}});
  ASSERT_EQ(run({"-tf", "8000", "-S", path("all.mat")}), 0) << err;
  size_t n = 0;
  const std::vector<double> t = column("tout", &n), x = column("xout");
  // Two blocks hold 65536 rows, so more than 70000 reach into a third. Steps of at most 0.1 over
  // 8000 s give about 80000 or more.
  ASSERT_GT(n, 70000u);
  for (size_t i = 1; i < n; ++i) ASSERT_GT(t[i], t[i - 1]) << i;
  // the ring's oldest row then lies at 34000, in its second block
  const size_t kept = n - 34000;
  // The ring has n - 34000 slots for n rows, so the last 34000 rows overwrite slots 0 to 33999.
  // The oldest row left is in slot 34000, which is 1232 rows into the second block (34000 -
  // 32768), and reading back has to start there and wrap.
  testmat::write_struct(path("ring.mat"), "slvrOpts", {{"MaxDataPoints", Value::scalar(static_cast<double>(kept))}});
  ASSERT_EQ(run({"-tf", "8000", "-S", path("ring.mat")}), 0) << err;
  size_t rows = 0;
  EXPECT_EQ(column("tout", &rows), std::vector<double>(t.end() - static_cast<long>(kept), t.end()));
  const std::vector<double> ring = column("xout");
  ASSERT_EQ(rows, kept);
  // Columns start at multiples of `kept` in the ring's matrix and of n in the full one; row i of
  // the ring is row n - kept + i of the full log.
  for (size_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < kept; ++i) ASSERT_EQ(ring[c * kept + i], x[c * n + n - kept + i]) << c << " " << i;
}

TEST_F(ToyRun, OptionsReplaceNamesStopTimeAndOutputTimes) {
  testmat::write_struct(path("o.mat"), "slvrOpts",
                        {{"TimeSaveName", Value::chars("myT")},
                         {"StateSaveName", Value::chars("")},
                         {"FinalStateName", Value::chars("xLast")},
                         {"StopTime", Value::scalar(0.6)},
                         {"OutputTimes", Value::real({0.3, 0.55})},
                         {"OutputTimesOnly", Value::scalar(1)},
                         {"Solver", Value::chars("ode23")},
                         {"SomethingElse", Value::scalar(1)}});
  ASSERT_EQ(run({"-tf", "5", "-S", path("o.mat")}), 0) << err;
  // An unknown option is only a warning: the run goes on and returns 0.
  EXPECT_EQ(err, "Warning: ignoring unknown solver option 'SomethingElse'\n");
  EXPECT_EQ(testmat::variable_names(out), (std::vector<std::string>{"myT", "xLast"}));
  // Only the requested times are logged; the final major step at 0.6 gets no row.
  EXPECT_EQ(column("myT"), (std::vector<double>{0.3, 0.55}));
  EXPECT_EQ(toy.majorTimes.back(), 0.6);  // the file's stop time wins over -tf
}

TEST_F(ToyRun, RefineAddsInterpolatedRows) {
  testmat::write_struct(path("o.mat"), "slvrOpts", {{"Refine", Value::scalar(3)}});
  ASSERT_EQ(run({"-S", path("o.mat")}), 0) << err;
  size_t rows = 0;
  const std::vector<double> t = column("tout", &rows);
  const std::vector<double> x = column("xout");
  // Each step adds two interpolated rows and its own end, and the start adds one: 11 major times
  // would give 3 * 10 + 1 = 31 rows.
  EXPECT_EQ(rows, 3 * (toy.majorTimes.size() - 1) + 1);
  // Wider than the 2e-5 of the default run, because the rows between major steps also carry the
  // error of the interpolation.
  for (size_t i = 0; i < rows; ++i) EXPECT_NEAR(x[i], std::cos(t[i]), 2e-4) << t[i];
}

struct OptionCase {
  testmat::Fields fields;
  std::string message;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.message; }

class SolverOptionErrors : public ToyRun, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(SolverOptionErrors, AreReported) {
  testmat::write_struct(path("o.mat"), "slvrOpts", GetParam().fields);
  EXPECT_EQ(run({"-S", path("o.mat")}), 1);
  EXPECT_EQ(err, "Error loading solver options: " + GetParam().message + "\n");
  // The options are loaded and checked before the first major step, so a bad file costs no
  // simulation.
  EXPECT_TRUE(toy.majorTimes.empty());
}

// Solver names fall into three groups: ode4 and FixedStepDiscrete are of the wrong type, ode45 is
// known but not built in, and euler is not known at all. The messages for RelTol and MaxStep
// differ on purpose: MaxStep may be infinite, RelTol must be finite. 1000001 is the first value
// above the limit of Refine.
INSTANTIATE_TEST_SUITE_P(
    Table, SolverOptionErrors,
    ::testing::Values(
        OptionCase{{{"Solver", Value::chars("ode4")}}, "solver type does not match"},
        OptionCase{{{"Solver", Value::chars("FixedStepDiscrete")}}, "solver type does not match"},
        OptionCase{{{"Solver", Value::chars("ode45")}},
                   "solver 'ode45' is not available: this program integrates with ode23 only"},
        OptionCase{{{"Solver", Value::chars("euler")}}, "unknown solver 'euler'"},
        OptionCase{{{"Solver", Value::scalar(23)}}, "Solver must be text, not double 1x1"},
        OptionCase{{{"RelTol", Value::scalar(-1)}}, "RelTol must be a finite number above 0, not -1"},
        OptionCase{{{"MaxStep", Value::scalar(0)}}, "MaxStep must be a number above 0, not 0"},
        OptionCase{{{"Refine", Value::scalar(1.5)}}, "Refine must be a whole number of at least 1, not 1.5"},
        OptionCase{{{"Refine", Value::scalar(1000001)}},
                   "Refine must be at most 1000000 (the refined points of one step are computed and logged together), "
                   "not 1000001"},
        OptionCase{{{"SaveFormat", Value::chars("Dataset")}},
                   "SaveFormat 'Dataset' is not one of Array, Structure, StructureWithTime"},
        OptionCase{{{"StateSaveName", Value::chars("1x")}}, "StateSaveName '1x' is not a valid variable name"},
        OptionCase{{{"OutputTimes", Value::real({0.5, 0.2})}}, "OutputTimes must be increasing"},
        OptionCase{{{"StopTime", Value::chars("inf")}}, "StopTime must be a real number, not char 1x3"}));

TEST_F(ToyRun, DuplicateResultNamesAreRefusedBeforeTheRun) {
  // The state log takes the default name of the time log. The clash is found when logging starts,
  // not when the options are loaded, as the stage in the message shows.
  testmat::write_struct(path("o.mat"), "slvrOpts", {{"StateSaveName", Value::chars("tout")}});
  EXPECT_EQ(run({"-S", path("o.mat")}), 1);
  EXPECT_EQ(err, "Error starting data logging: the results would hold two variables named 'tout'\n");
  // Solver options are looked up by the name slvrOpts, unlike parameters, which come from the
  // first variable whatever its name.
  testmat::write_struct(path("o.mat"), "other", {{"RelTol", Value::scalar(1e-3)}});
  EXPECT_EQ(run({"-S", path("o.mat")}), 1);
  EXPECT_EQ(err, "Error loading solver options: '" + path("o.mat") + "': holds no variable 'slvrOpts'\n");
}

}  // namespace
