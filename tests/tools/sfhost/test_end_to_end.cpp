// sfhost as a program: its exit statuses, and the real plug-ins once they are built.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

namespace {

struct Outcome {
    int status;
    std::string out;
};

// Runs the installed sfhost with the arguments (single-quoted for the shell), stderr
// joined to stdout; `launcher` comes before it on the command line.
Outcome run(const std::string& args, const std::string& launcher = "") {
    const std::string command = launcher + "'" + SFHOST_EXE + "' " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, ""};
    std::string out;
    std::array<char, 4096> buf;
    while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
    const int raw = pclose(pipe);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
}

std::filesystem::path plugin(const char* model) {
    return std::filesystem::path(SFHOST_EXE).parent_path() / (std::string(model) + "_sfun.mexa64");
}

TEST(SfhostProgram, ExitStatuses) {
    auto r = run("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Exit status"), std::string::npos) << r.out;
    r = run("eval NoSuchModel 1 2");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("unknown model 'NoSuchModel'"), std::string::npos) << r.out;
    r = run("eval '../bin/Brennick' 2 20 5");
    EXPECT_EQ(r.status, 2) << r.out;
    r = run("eval Brennick 2 20");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("takes 2 inputs (T, P), 1 given"), std::string::npos) << r.out;
}

// Martin-Hou pressure of R-134a vapour (bar) at T (K) and z = v - b (m3/kg): the equation
// the specific-volume block solves, written out here as an independent check.
double martin_hou_pressure(double T, double z) {
    const double R = 8.14892e-4, Tc = 374.21, k = 5.475;
    const double e1 = -0.00140114, e2 = 2.19433e-6, e3 = -6.7358e-10, e4 = -4.668e-12;
    const double f1 = 1.63714e-6, f2 = -2.7886e-9, f4 = 1.02574e-14;
    const double g1 = -0.0269555, g2 = 2.67772e-5, g4 = 1.69513e-10;
    const double X = std::exp(-k * T / Tc);
    return R * T / z + (e1 + f1 * T + g1 * X) / std::pow(z, 2) + (e2 + f2 * T + g2 * X) / std::pow(z, 3) +
           e3 / std::pow(z, 4) + (e4 + f4 * T + g4 * X) / std::pow(z, 5);
}

TEST(SfhostBrennick, SpecificVolumeOfTheVapour) {
    if (!std::filesystem::exists(plugin("Brennick"))) GTEST_SKIP() << "Brennick_sfun.mexa64 is not built";
    const auto r = run("eval Brennick 2 20 5 --json");
    ASSERT_EQ(r.status, 0) << r.out;
    const auto doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc["outputs"].size(), 1u);
    EXPECT_EQ(doc["outputs"][0]["name"], "v");
    const double v = doc["outputs"][0]["value"].get<double>();
    // Superheated R-134a at 20 degC and 5 bar: about 0.042 m3/kg; the solve leaves the
    // bracket of z narrower than 1e-8, so the equation of state holds to that width.
    EXPECT_GT(v, 0.038);
    EXPECT_LT(v, 0.046);
    const double z = v - 2.99628e-4;
    const double slope = (martin_hou_pressure(293.15, z + 1e-7) - martin_hou_pressure(293.15, z - 1e-7)) / 2e-7;
    EXPECT_NEAR(martin_hou_pressure(293.15, z), 5.0, std::fabs(slope) * 2e-8);
    EXPECT_TRUE(doc["error"].is_null());

    const auto text = run("eval Brennick 2 20 5");
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out.rfind("v = ", 0), 0u) << text.out;
}

TEST(SfhostBrennick, MachineCommands) {
    if (!std::filesystem::exists(plugin("Brennick"))) GTEST_SKIP() << "Brennick_sfun.mexa64 is not built";
    auto r = run("call Brennick no_such_command");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unsuccessful command.\n");
    // The check sum: "Unsuccessful command." until the plug-in answers it, then a 1x4 row.
    r = run("call Brennick sf_get_check_sum");
    if (r.status == 1) {
        EXPECT_EQ(r.out, "Unsuccessful command.\n");
    } else {
        ASSERT_EQ(r.status, 0) << r.out;
        const auto doc = nlohmann::json::parse(r.out);
        EXPECT_EQ(doc["class"], "double");
        EXPECT_EQ(doc["size"], nlohmann::json::parse("[1,4]"));
    }
}

// A full disk (here a limit on the size of any file written) fails the save: status 1, the
// reason, and the earlier state file as it was.
TEST(SfhostFiles, AFailedSaveKeepsTheEarlierStateFile) {
    if (!std::filesystem::exists(plugin("Brennick"))) GTEST_SKIP() << "Brennick_sfun.mexa64 is not built";
    if (std::system("command -v prlimit >/dev/null 2>&1") != 0) GTEST_SKIP() << "prlimit is not installed";
    const auto dir = std::filesystem::temp_directory_path() / ("sfhost_full_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "s.mat").string();
    ASSERT_EQ(run("eval Brennick 2 20 5 --save-state '" + file + "'").status, 0);
    auto bytes = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string earlier = bytes();
    ASSERT_GT(earlier.size(), 256u);
    const auto r = run("eval Brennick 2 25 5 --save-state '" + file + "'", "prlimit --fsize=256 ");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(file + ": cannot be written: File too large"), std::string::npos) << r.out;
    EXPECT_TRUE(bytes() == earlier) << "the earlier state file changed";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary file left";
    std::filesystem::remove_all(dir);
}

}  // namespace
