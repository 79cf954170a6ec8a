// The Marovin program as users run it: command line, parameter and solver-option files made
// and edited with an independent reader (scipy), and the results file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "marovin/marovin.h"
#include "program_helpers.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string checksum_line() {
  const uint32_t* c = Marovin_checksum;
  return std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ", " +
         std::to_string(c[3]) + ", Version: 'heatpump rsim 1.0'\n";
}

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
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-tf", "two"}, {"--bogus"}, {"-p"}, {"-o", "a.mat", "-o", "b.mat"}, {"-L", "-3"}}) {
    const ProcessResult r = run_marovin(args, dir.path());
    EXPECT_EQ(r.status, 1) << args[0];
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
  std::vector<double> words(Marovin_checksum, Marovin_checksum + 4);
  EXPECT_EQ(rtp["modelChecksum"]["values"].get<std::vector<double>>(), words);
  const json& params = rtp["parameters"];
  ASSERT_EQ(params["shape"], json::array({1, 3}));
  const char* names[3] = {"double", "uint32", "boolean"};
  const char* classes[3] = {"float64", "uint32", "uint8"};
  const int ids[3] = {0, 7, 8}, counts[3] = {108, 3, 38};
  for (int k = 0; k < 3; ++k) {
    const json& e = params["elements"][k];
    EXPECT_EQ(e["dataTypeName"]["text"], names[k]);
    EXPECT_EQ(e["dataTypeId"]["values"][0], ids[k]);
    EXPECT_EQ(e["complex"]["values"][0], 0);
    EXPECT_EQ(e["dtTransIdx"]["values"][0], k);
    EXPECT_EQ(e["values"]["class"], classes[k]);
    EXPECT_EQ(e["values"]["shape"], json::array({1, counts[k]}));
  }
  EXPECT_EQ(params["elements"][0]["values"]["values"][18], 325.2691193458119);
  EXPECT_EQ(params["elements"][0]["values"]["values"][83], 0.29);
  EXPECT_EQ(params["elements"][2]["values"]["values"][0], 1);
}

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
  const json summary = mat_summary(dir / "f.mat");
  const json& params = summary["vars"]["rtP"]["elements"][0]["parameters"]["elements"];
  EXPECT_EQ(params[0]["values"]["values"][27], 2.5);
  EXPECT_EQ(params[0]["values"]["values"][26], 1.0);  // the others as stored
  EXPECT_EQ(params[1]["values"]["values"][2], 9);
  EXPECT_EQ(params[2]["values"]["values"][37], 1);
  EXPECT_EQ(params[2]["values"]["values"][36], 0);
}

struct BadParams {
  const char* name;
  json edits;
  std::string message;
};

void PrintTo(const BadParams& c, std::ostream* os) { *os << c.name; }

class MarovinBadParameterFile : public ::testing::TestWithParam<BadParams> {};

TEST_P(MarovinBadParameterFile, IsRefused) {
  TempDir dir;
  ASSERT_EQ(run_marovin({"--write-params", "p.mat"}, dir.path()).status, 0);
  ASSERT_EQ(mat_edit_params(dir / "p.mat", dir / "e.mat", GetParam().edits).status, 0);
  const ProcessResult r = run_marovin({"-p", "e.mat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error reading parameter data from mat-file: " + GetParam().message + "\n");
  EXPECT_FALSE(fs::exists(dir / "Marovin.mat"));
}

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
  EXPECT_EQ(s["vars"]["tout"]["values"][999], 2.0);
  EXPECT_EQ(s["vars"]["tmp_raccel_xout"]["shape"], json::array({1000, 14}));
}

TEST(MarovinProgram, EndlessRunStopsOnInterruptAndKeepsItsResults) {
  TempDir dir;
  const ProcessResult r = run_marovin({"-tf", "inf"}, dir.path(), 0.5);
  EXPECT_EQ(r.status, 0) << r.err;
  const json s = mat_summary(dir / "Marovin.mat");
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
  const json& x = s["vars"]["tmp_raccel_xout"]["values"];
  // the Delay states start as stored: 3.4 bar, 0.00795 kg/s, 228.3 kJ/kg
  EXPECT_EQ(x[11 * n], 3.4);
  EXPECT_EQ(x[12 * n], 0.00795);
  EXPECT_EQ(x[13 * n], 228.3);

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

}  // namespace
