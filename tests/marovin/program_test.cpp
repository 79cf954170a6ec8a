// The Marovin program as users run it: command line, parameter and solver-option files made
// and edited with an independent reader (scipy), and the results file.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "marovin/marovin.h"
#include "program_helpers.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds the expected output from the checksum array compiled into the test itself, so the program
// and the test must come from the same model build for the comparison to hold.
std::string checksum_line() {
  const uint32_t* c = Marovin_checksum;
  return std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ", " +
         std::to_string(c[3]) + ", Version: 'heatpump rsim 1.0'\n";
}

// Both streams are compared in full, so one extra line of output anywhere fails the test, not only
// a missing checksum.
TEST(MarovinProgram, GetChecksumRunsNothingElse) {
  TempDir dir;
  const ProcessResult r = run_marovin({"--get-checksum"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, checksum_line());
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::is_empty(dir.path()));  // no results file
}

TEST(MarovinProgram, CommandLineErrorsRunNothing) {
  TempDir dir;
  // The five cases are a value that is not a number, an unknown option, an option without its
  // value, an option given twice and a negative value. They share one folder, so the emptiness
  // check after the loop covers them all.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-tf", "two"}, {"--bogus"}, {"-p"}, {"-o", "a.mat", "-o", "b.mat"}, {"-L", "-3"}}) {
    const ProcessResult r = run_marovin(args, dir.path());
    EXPECT_EQ(r.status, 1) << args[0];
    // rfind with start position 0 can only match at the very beginning, which makes this a "starts
    // with" test. The text after the prefix differs from case to case and is shown on failure.
    EXPECT_EQ(r.err.rfind("Error parsing input arguments: ", 0), 0u) << r.err;
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
  const ProcessResult help = run_marovin({"-h"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--get-checksum"), std::string::npos);
}

// The parameter file written by --write-params, as scipy reads it.
TEST(MarovinProgram, WrittenParameterFileHasTheSectionLayout) {
  TempDir dir;
  ASSERT_EQ(run_marovin({"--write-params", "p.mat"}, dir.path()).status, 0);
  const json s = mat_summary(dir / "p.mat");
  ASSERT_EQ(s["names"], json::array({"rtP"}));
  const json& rtp = s["vars"]["rtP"]["elements"][0];
  // The checksum words are widened to double because the values are read from the JSON as doubles.
  // A 32-bit integer fits a double exactly, so no word loses digits on the way.
  std::vector<double> words(Marovin_checksum, Marovin_checksum + 4);
  EXPECT_EQ(rtp["modelChecksum"]["values"].get<std::vector<double>>(), words);
  const json& params = rtp["parameters"];
  ASSERT_EQ(params["shape"], json::array({1, 3}));
  const char* names[3] = {"double", "uint32", "boolean"};
  const char* classes[3] = {"float64", "uint32", "uint8"};
  // The counts are the lengths of the three arrays in the model's parameter structure: 108 reals,
  // 3 unsigned integers and 38 flags. A parameter added to the model changes one of them here.
  const int ids[3] = {0, 7, 8}, counts[3] = {108, 3, 38};
  for (int k = 0; k < 3; ++k) {
    const json& e = params["elements"][k];
    EXPECT_EQ(e["dataTypeName"]["text"], names[k]);
    EXPECT_EQ(e["dataTypeId"]["values"][0], ids[k]);
    EXPECT_EQ(e["complex"]["values"][0], 0);
    EXPECT_EQ(e["dtTransIdx"]["values"][0], k);
    // scipy gives a MATLAB logical array as uint8, so that class is expected for the boolean
    // section although its stored type name is "boolean".
    EXPECT_EQ(e["values"]["class"], classes[k]);
    EXPECT_EQ(e["values"]["shape"], json::array({1, counts[k]}));
  }
  // Spot checks at positions inside the sections: a section with the right shape but shifted or
  // zeroed contents would pass the checks above and fail here. The comparison is exact because the
  // values travel as binary doubles.
  EXPECT_EQ(params["elements"][0]["values"]["values"][18], 325.2691193458119);
  EXPECT_EQ(params["elements"][0]["values"]["values"][83], 0.29);
  EXPECT_EQ(params["elements"][2]["values"]["values"][0], 1);
}

// A full round trip: the program writes its stored parameters, scipy changes one value in each
// section, the program loads that file and writes what it now holds, and scipy reads the result.
// With both options given, -p has to take effect before --write-params, or f.mat would hold the
// stored values.
TEST(MarovinProgram, ParameterFileEditedWithScipyIsReadBack) {
  TempDir dir;
  ASSERT_EQ(run_marovin({"--write-params", "p.mat"}, dir.path()).status, 0);
  ASSERT_EQ(mat_edit_params(dir / "p.mat", dir / "e.mat",
                            json::array({{{"what", "value"}, {"section", 0}, {"index", 27}, {"value", 2.5}},
                                         {{"what", "value"}, {"section", 1}, {"index", 2}, {"value", 9}},
                                         {{"what", "value"}, {"section", 2}, {"index", 37}, {"value", 1}}}))
                .status,
            0);
  const ProcessResult r = run_marovin({"-p", "e.mat", "--write-params", "f.mat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The summary needs a name of its own because params below is a reference into it; a reference
  // taken through a temporary would dangle.
  const json summary = mat_summary(dir / "f.mat");
  const json& params = summary["vars"]["rtP"]["elements"][0]["parameters"]["elements"];
  EXPECT_EQ(params[0]["values"]["values"][27], 2.5);
  EXPECT_EQ(params[0]["values"]["values"][26], 1.0);  // the others as stored
  EXPECT_EQ(params[1]["values"]["values"][2], 9);
  EXPECT_EQ(params[2]["values"]["values"][37], 1);
  // Indices count from 0, so 2 and 37 are the last entries of their sections of 3 and 38 values.
  // Checking the neighbours at 26 and 36 as well catches an edit that lands one place off or
  // spreads.
  EXPECT_EQ(params[2]["values"]["values"][36], 0);
}

// One way of spoiling a good parameter file: the edits given to the tool, and the message expected
// after the fixed prefix that IsRefused adds. The name also becomes the test's name, so it may
// hold only letters and digits.
struct BadParams {
  const char* name;
  json edits;
  std::string message;
};

// GoogleTest finds this overload by argument type and uses it to print the parameter, which keeps
// the JSON edits out of the test listing.
void PrintTo(const BadParams& c, std::ostream* os) { *os << c.name; }

class MarovinBadParameterFile : public ::testing::TestWithParam<BadParams> {};

// Starts from a file the program has just written and applies only the case's edits, so the
// refusal can be put down to that one change. The whole of stderr is compared, hence a second
// message would fail too.
TEST_P(MarovinBadParameterFile, IsRefused) {
  TempDir dir;
  ASSERT_EQ(run_marovin({"--write-params", "p.mat"}, dir.path()).status, 0);
  ASSERT_EQ(mat_edit_params(dir / "p.mat", dir / "e.mat", GetParam().edits).status, 0);
  const ProcessResult r = run_marovin({"-p", "e.mat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error reading parameter data from mat-file: " + GetParam().message + "\n");
  EXPECT_FALSE(fs::exists(dir / "Marovin.mat"));
}

// The edits count sections from 0 while the messages count them from 1, as MATLAB does: retyping
// section 1 is reported as parameters(2), and resizing section 0 to 100 values as parameters(1)
// with 1x100 in place of 108.
INSTANTIATE_TEST_SUITE_P(
    Table, MarovinBadParameterFile,
    ::testing::Values(
        BadParams{"checksum", json::array({{{"what", "checksum"}, {"index", 2}, {"delta", 1}}}),
                  "model checksum mismatch - incorrect parameter data specified"},
        BadParams{"class", json::array({{{"what", "dtype"}, {"section", 1}, {"dtype", "float64"}}}),
                  "parameters(2).values must be of class uint32, not double 1x3"},
        BadParams{"count", json::array({{{"what", "resize"}, {"section", 0}, {"count", 100}}}),
                  "parameters(1).values must be a row of 108 values, not 1x100"},
        BadParams{"sections", json::array({{{"what", "drop-section"}, {"keep", 2}}}),
                  "'parameters' must be a 1x3 structure array (one element per parameter section), not struct 1x2"},
        BadParams{"boolean", json::array({{{"what", "value"}, {"section", 2}, {"index", 4}, {"value", 2}}}),
                  "parameters(3).values must hold 0 or 1 (false or true)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two different refusals: ode4 is a fixed-step solver and fails on its type, while ode45 is of the
// variable-step type and fails only because this program has no such solver. Neither may leave a
// results file.
TEST(MarovinProgram, SolverOptionsRefuseOtherSolvers) {
  TempDir dir;
  ASSERT_EQ(mat_solver_opts(dir / "fixed.mat", {{"Solver", "ode4"}}).status, 0);
  ProcessResult r = run_marovin({"-S", "fixed.mat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error loading solver options: solver type does not match\n");
  ASSERT_EQ(mat_solver_opts(dir / "ode45.mat", {{"Solver", "ode45"}}).status, 0);
  r = run_marovin({"-S", "ode45.mat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error loading solver options: solver 'ode45' is not available: this program integrates with "
                   "ode23 only\n");
  EXPECT_FALSE(fs::exists(dir / "Marovin.mat"));
}

TEST(MarovinProgram, WithoutArgumentsSimulatesTwoSecondsIntoMarovinMat) {
  TempDir dir;
  const ProcessResult r = run_marovin({}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const json s = mat_summary(dir / "Marovin.mat");
  EXPECT_EQ(s["vars"]["tout"]["shape"], json::array({1000, 1}));  // the last 1000 rows
  // Index 999 is the last row kept. Finding exactly 2.0 there shows that the row limit drops the
  // oldest rows and that the last step lands on the stop time.
  EXPECT_EQ(s["vars"]["tout"]["values"][999], 2.0);
  // The 14 columns are the 11 continuous states followed by the three Delay states.
  EXPECT_EQ(s["vars"]["tmp_raccel_xout"]["shape"], json::array({1000, 14}));
}

TEST(MarovinProgram, EndlessRunStopsOnInterruptAndKeepsItsResults) {
  TempDir dir;
  const ProcessResult r = run_marovin({"-tf", "inf"}, dir.path(), 0.5);
  EXPECT_EQ(r.status, 0) << r.err;
  const json s = mat_summary(dir / "Marovin.mat");
  // How many rows are logged in half a second depends on the machine, so only their presence and a
  // time past the start are required.
  const int n = s["vars"]["tout"]["shape"][0];
  ASSERT_GT(n, 0);
  EXPECT_GT(s["vars"]["tout"]["values"][n - 1].get<double>(), 0.0);
}

TEST(MarovinProgram, ResultsFileAsScipyReadsIt) {
  TempDir dir;
  const ProcessResult r = run_marovin({"-tf", "0.3"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json s = mat_summary(dir / "Marovin.mat");
  EXPECT_EQ(s["names"], json::array({"tout", "tmp_raccel_xout", "xFinal"}));
  const json& tout = s["vars"]["tout"];
  const int n = tout["shape"][0];
  EXPECT_EQ(tout["shape"][1], 1);
  EXPECT_EQ(tout["values"][0], 0.0);
  EXPECT_EQ(tout["values"][n - 1], 0.3);
  EXPECT_EQ(s["vars"]["tmp_raccel_xout"]["shape"], json::array({n, 14}));
  EXPECT_EQ(s["vars"]["xFinal"]["shape"], json::array({1, 14}));
  // The values are a flat list in column order: row r of column c is at c * n + r. With n = 200,
  // x[11 * n] is entry 2200, the first row of column 11.
  const json& x = s["vars"]["tmp_raccel_xout"]["values"];
  // the Delay states start as stored: 3.4 bar, 0.00795 kg/s, 228.3 kJ/kg
  EXPECT_EQ(x[11 * n], 3.4);
  EXPECT_EQ(x[12 * n], 0.00795);
  EXPECT_EQ(x[13 * n], 228.3);

  // The second run has the same stop time, so it must take the same steps and n stays valid for
  // its shapes. Only the layout and the name of the state variable change: one signal structure
  // per state, each with its own n x 1 column, in place of one n x 14 matrix.
  ASSERT_EQ(mat_solver_opts(dir / "o.mat", {{"SaveFormat", "StructureWithTime"}, {"StateSaveName", "xout"}}).status,
            0);
  ASSERT_EQ(run_marovin({"-tf", "0.3", "-S", "o.mat", "-o", "s.mat"}, dir.path()).status, 0);
  const json st = mat_summary(dir / "s.mat");
  EXPECT_EQ(st["names"], json::array({"tout", "xout", "xFinal"}));
  const json& xs = st["vars"]["xout"]["elements"][0];
  EXPECT_EQ(xs["time"]["shape"], json::array({n, 1}));
  const json& sig = xs["signals"];
  ASSERT_EQ(sig["shape"], json::array({1, 14}));
  EXPECT_EQ(sig["elements"][11]["label"]["text"], "DSTATE");
  EXPECT_EQ(sig["elements"][11]["blockName"]["text"], "Marovin/Circuit Frigorifique/Delay2");
  EXPECT_EQ(sig["elements"][4]["blockName"]["text"],
            "Marovin/Single Phase\nAsynchronous Machine\n1/Mechanical model/Continuous Tm input/Integrator1");
  EXPECT_EQ(sig["elements"][12]["values"]["shape"], json::array({n, 1}));
}

// ---- files that cannot be read, written or replaced ------------------------------------------

namespace files {

// A results file of an earlier run in dir/name.
std::string earlier_results(const TempDir& dir, const char* name) {
  // EXPECT is used because ASSERT returns without a value and so does not compile in a function
  // that returns a string.
  EXPECT_EQ(run_marovin({"-tf", "0.05", "-o", name}, dir.path()).status, 0);
  const std::string bytes = file_bytes(dir / name);
  // file_bytes gives "" for a file it cannot read. Without this check two failed reads would
  // compare equal later, and "unchanged" would prove nothing.
  EXPECT_GT(bytes.size(), 1000u);
  return bytes;
}

// A full disk (here a limit on the size of any file written): every writer fails with its
// stage's message and the reason, exits 1 and leaves the earlier file as it was.
TEST(MarovinFiles, AFullDiskFailsEveryWriteAndKeepsTheEarlierFile) {
  TempDir dir;
  const std::string results = earlier_results(dir, "r.mat");
  ASSERT_EQ(run_marovin({"--write-params", "p.mat"}, dir.path()).status, 0);
  const std::string params = file_bytes(dir / "p.mat");
  ProcessOptions full;
  full.fileSizeLimit = 1024;  // below either file, above the messages

  // Going past a file-size limit raises SIGXFSZ, whose default action ends the process. Status 1
  // with the "File too large" text therefore also shows that the program gets the error back from
  // the write and reports it itself.
  ProcessResult r = run_marovin({"-tf", "0.3", "-o", "r.mat"}, dir.path(), full);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error writing the results file: could not write 'r.mat': File too large\n");
  EXPECT_TRUE(file_bytes(dir / "r.mat") == results) << "r.mat changed";

  r = run_marovin({"--write-params", "p.mat"}, dir.path(), full);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error writing parameter data to mat-file: could not write 'p.mat': File too large\n");
  EXPECT_TRUE(file_bytes(dir / "p.mat") == params) << "p.mat changed";
  // The complete listing is compared, so a partly written file left under any other name in the
  // folder is caught.
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"p.mat", "r.mat"})) << "no temporary file left";
}

// Stopped from outside (SIGINT, SIGTERM, SIGHUP), a run replaces the earlier results with a
// complete file of what it logged; killed (SIGKILL: no teardown), it leaves the earlier
// results as they were, and nothing else: its file is made only when the results are written.
TEST(MarovinFiles, AStoppedRunWritesItsResultsAKilledOneLeavesTheEarlierOnes) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(sig);
    // Each signal gets a fresh folder, so the files left by one case cannot satisfy the checks of
    // the next.
    TempDir dir;
    const std::string results = earlier_results(dir, "Marovin.mat");
    ProcessOptions stop;
    // The delay counts from the moment the handler is installed. A signal sent earlier would take
    // its default action and end the process before there was anything to save.
    stop.signalWhenHandled = true;
    stop.signalAfter = 0.3;  // well into the run
    stop.signal = sig;
    const ProcessResult r = run_marovin({"-tf", "inf"}, dir.path(), stop);
    const std::vector<std::string> names = folder_names(dir.path());
    if (sig == SIGKILL) {
      // A process ended by a signal is reported as 128 plus the signal number, as shells do: 137
      // for SIGKILL, which is 9.
      EXPECT_EQ(r.status, 128 + SIGKILL);
      EXPECT_TRUE(file_bytes(dir / "Marovin.mat") == results) << "Marovin.mat changed";
      EXPECT_EQ(names, std::vector<std::string>{"Marovin.mat"});
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(names, std::vector<std::string>{"Marovin.mat"});
      const json s = mat_summary(dir / "Marovin.mat");
      // The earlier run ended at 0.05, so a last time beyond that can only come from the run that
      // was stopped.
      EXPECT_GT(s["vars"]["tout"]["values"].back().get<double>(), 0.05) << "the stopped run's own results";
    }
  }
}

// The results never replace a file the run reads, however it is named.
TEST(MarovinFiles, ResultsAreNotWrittenOverAFileTheRunReads) {
  TempDir dir;
  ASSERT_EQ(run_marovin({"--write-params", "p.mat"}, dir.path()).status, 0);
  ASSERT_EQ(mat_solver_opts(dir / "o.mat", {{"RelTol", 1e-3}}).status, 0);
  // A relative link target is resolved from the folder that holds the link, so "p.mat" here means
  // the file beside it.
  std::filesystem::create_symlink("p.mat", dir / "link.mat");
  // A hard link is a second name for the same file with no target to follow, so comparing paths,
  // even resolved ones, cannot detect it; the files' identity has to be compared.
  std::filesystem::create_hard_link(dir / "o.mat", dir / "hard.mat");
  const std::string params = file_bytes(dir / "p.mat"), opts = file_bytes(dir / "o.mat");
  // The pairs name one file in different ways: the same name, another spelling, input through a
  // symbolic link, an absolute path against a link, and a hard link. The message must quote the
  // output name as it was typed.
  const struct {
    std::vector<std::string> args;
    std::string output, what;
  } cases[] = {
      {{"-p", "p.mat", "-o", "p.mat"}, "p.mat", "parameter file given with -p"},
      {{"-p", "p.mat", "-o", "./p.mat"}, "./p.mat", "parameter file given with -p"},
      {{"-p", "link.mat", "-o", "p.mat"}, "p.mat", "parameter file given with -p"},
      {{"-p", (dir / "p.mat").string(), "-o", "link.mat"}, "link.mat", "parameter file given with -p"},
      {{"-S", "o.mat", "-o", "hard.mat"}, "hard.mat", "solver-options file given with -S"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run_marovin(c.args, dir.path());
    EXPECT_EQ(r.status, 1) << c.output;
    EXPECT_EQ(r.err, "Error parsing input arguments: the results file '" + c.output + "' is the " + c.what +
                         ": the results would replace it\n");
  }
  EXPECT_TRUE(file_bytes(dir / "p.mat") == params) << "p.mat changed";
  EXPECT_TRUE(file_bytes(dir / "o.mat") == opts) << "o.mat changed";
  // The same file may be both source and target here, because the parameters are completely in
  // memory before the file is replaced.
  EXPECT_EQ(run_marovin({"-p", "p.mat", "--write-params", "p.mat"}, dir.path()).status, 0) << "read, then written";
}

// Where the results cannot go is known before the run.
TEST(MarovinFiles, AResultsFileThatCannotBeWrittenFailsBeforeTheRun) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  // An empty reason leaves the ending of the message open: the check below then covers only the
  // text up to the colon. The other two reasons must follow it directly.
  const struct {
    std::string output, reason;
  } cases[] = {
      {"sub", "it is a folder"},
      {"no/such/folder/r.mat", "No such file or directory"},
      {"/proc/version", ""},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run_marovin({"-o", c.output}, dir.path());
    EXPECT_EQ(r.status, 1) << c.output;
    EXPECT_EQ(r.err.rfind("Error starting data logging: could not create the results file '" + c.output + "': " + c.reason, 0),
              0u)
        << r.err;
  }
  // Only the folder made above may remain, so the early check must not leave a trial file behind,
  // nor create the missing folders of the second case.
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"sub"});
  EXPECT_TRUE(std::filesystem::is_empty(dir / "sub"));
}

// Input files that are no option or parameter files, and options that could not be held.
TEST(MarovinFiles, InputsAreRefusedWithWhatIsWrongWithThem) {
  TempDir dir;
  ASSERT_EQ(mat_solver_opts(dir / "name.mat", {{"TimeSaveName", "t\u00e9"}}).status, 0);
  // 2147483647 is the largest 32-bit signed integer, so it still fits an int and the refusal has
  // to come from the explicit limit of 1000000.
  ASSERT_EQ(mat_solver_opts(dir / "refine.mat", {{"Refine", 2147483647.0}}).status, 0);
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-p", dir.path().string()},
       "Error reading parameter data from mat-file: '" + dir.path().string() + "': a folder, not a MAT-file\n"},
      {{"-S", "name.mat"}, "Error loading solver options: TimeSaveName must be plain ASCII text (it holds other characters)\n"},
      {{"-S", "refine.mat"},
       "Error loading solver options: Refine must be at most 1000000 (the refined points of one step are computed and "
       "logged together), not 2147483647\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run_marovin(c.args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

// A small file that declares a huge array is refused without the memory it declares.
TEST(MarovinFiles, DeclaredSizesDoNotMakeTheProgramAllocate) {
  if (kAddressSanitizer) GTEST_SKIP() << "an address-space limit does not fit the sanitizer's shadow memory";
  TempDir dir;
  ASSERT_EQ(mat_solver_opts(dir / "o.mat", {{"OutputTimes", json::array({0.1, 0.2, 0.3, 0.4})}}).status, 0);
  std::string bytes = file_bytes(dir / "o.mat");
  // OutputTimes, 1 x 4: make it 1 x 2^27 (a GiB of doubles), its four values as they are.
  const std::string dims("\x05\x00\x00\x00\x08\x00\x00\x00\x01\x00\x00\x00\x04\x00\x00\x00", 16);
  // The pattern ends with the two dimensions, 1 and 4, as little-endian 32-bit integers. It is
  // built with an explicit length because it contains zero bytes, at which a plain C string would
  // end.
  const size_t at = bytes.find(dims);
  ASSERT_NE(at, std::string::npos);
  // Offsets 12 to 15 hold the second dimension, lowest byte first. Clearing the 4 and setting the
  // top byte to 8 gives 8 * 2^24 = 134217728 columns, the number in the expected message. The
  // file's length stays the same.
  bytes[at + 14] = 0x00, bytes[at + 15] = 0x08, bytes[at + 12] = 0x00;
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the program opens it.
  std::ofstream(dir / "huge.mat", std::ios::binary) << bytes;
  ProcessOptions small;
  // 256 MiB, a quarter of the 1 GiB that 2^27 doubles would take: allocating the declared size
  // first would fail for lack of memory and give a different error.
  small.addressSpaceLimit = 256ul << 20;
  // The control case: the unedited file runs under the same limit, so the refusal that follows is
  // due to the declared size and not to the limit itself.
  EXPECT_EQ(run_marovin({"-tf", "0.01", "-S", "o.mat"}, dir.path(), small).status, 0) << "the limit leaves a run room";
  const ProcessResult r = run_marovin({"-S", "huge.mat"}, dir.path(), small);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error loading solver options: 'huge.mat': damaged: in 'slvrOpts.OutputTimes', 134217728 elements "
                   "declared, 4 values stored\n");
}

// GNU Octave, another independent reader, reads the results and the parameter file.
TEST(MarovinFiles, OctaveReadsTheResultsAndTheParameterFile) {
  // The shell returns a nonzero status when the command is not found, and the test is then skipped
  // rather than failed.
  if (std::system("command -v octave-cli >/dev/null 2>&1") != 0) GTEST_SKIP() << "octave-cli is not installed";
  TempDir dir;
  ASSERT_EQ(run_marovin({"-tf", "0.3"}, dir.path()).status, 0);
  ASSERT_EQ(run_marovin({"--write-params", "p.mat"}, dir.path()).status, 0);
  const std::string script =
      "r = load('Marovin.mat'); p = load('p.mat');\n"
      "printf('%d %d %.17g\\n', size(r.tmp_raccel_xout), r.tout(end));\n"
      "printf('%s %s %d %d\\n', p.rtP.parameters(1).dataTypeName, class(p.rtP.parameters(3).values), "
      "numel(p.rtP.parameters(3).values), p.rtP.parameters(2).values(1));\n";
  // env looks octave-cli up in PATH, and the script reaches it as a single argument without a
  // shell, so its quotes and newlines need no escaping.
  const ProcessResult r = run_process("/usr/bin/env", {"octave-cli", "--no-gui", "--norc", "--quiet", "--eval", script},
                                      dir.path());
  const json s = mat_summary(dir / "Marovin.mat");
  const int rows = s["vars"]["tout"]["shape"][0];
  // The row count comes from scipy, so the two readers must agree. 0.29999999999999999 is the
  // double nearest to 0.3 printed with 17 digits, and "logical" shows that the flags keep their
  // MATLAB class, which scipy's uint8 does not reveal. Warnings on stderr do not matter; they are
  // only shown on failure.
  EXPECT_EQ(r.out, std::to_string(rows) + " 14 0.29999999999999999\ndouble logical 38 1\n") << r.err;
}

}  // namespace files

}  // namespace
