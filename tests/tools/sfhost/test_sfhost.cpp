// sfhost's command line in-process, against the fake plug-in (tests/platform/simulink).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli.h"
#include "mathost.h"

namespace {

struct Outcome {
    int status;
    std::string out, err;
};

// Runs one command line as the program would get it, with the program name put in front. Every
// call also checks that no arrays and no plug-in lock are left behind, so each test below covers
// cleanup too, on failing paths as well.
Outcome sfhost(std::vector<std::string> args) {
    args.insert(args.begin(), "sfhost");
    std::vector<const char*> argv;
    // The pointers refer to the strings in args, so args must not change after this loop. That is
    // why the program name is inserted first.
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const std::size_t before = mathost::live_arrays();
    const int status = sfhost::run(static_cast<int>(argv.size()), argv.data(), out, err,
                                   simhost::Paths{FAKE_PLUGIN_DIR, FAKE_MODELS_DIR});
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_EQ(mathost::live_arrays(), before) << "arrays left alive by sfhost";
    EXPECT_EQ(mathost::lock_count("Fakemodel_sfun"), 0) << "the plug-in was left locked";
    return {status, out.str(), err.str()};
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SfhostEval, PrintsEachOutputByName) {
    const auto r = sfhost({"eval", "Fakemodel", "1", "-2", "3.5"});
    EXPECT_EQ(r.status, 0) << r.err;
    // 1 is the chart and the rest are inputs: -2 + 3.5 = 1.5 and -2 * 3.5 = -7. The negative input
    // must not be taken for an option.
    EXPECT_EQ(r.out, "sum = 1.5\nproduct = -7\n");
    EXPECT_EQ(r.err, "");
    // The trailing digits are the rounding error of the double sum and product, which a shorter
    // format would hide.
    EXPECT_EQ(sfhost({"eval", "Fakemodel", "1", "0.1", "0.2"}).out,
              "sum = 0.30000000000000004\nproduct = 0.020000000000000004\n");
}

TEST(SfhostEval, NegativeAndNonFiniteNumbersAreValues) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // The "--" is dropped and does not count as an input, so -1 and -2 still make two. In the
    // first case -Inf * -1000 gives Inf.
    const Case cases[] = {
        {{"eval", "Fakemodel", "1", "-inf", "-1e3"}, "sum = -Inf\nproduct = Inf\n"},
        {{"eval", "Fakemodel", "1", "NaN", "-.5"}, "sum = NaN\nproduct = NaN\n"},
        {{"eval", "Fakemodel", "1", "--", "-1", "-2"}, "sum = -3\nproduct = 2\n"},
        {{"eval", "Fakemodel", "1", "Infinity", "-16"}, "sum = Inf\nproduct = -Inf\n"},
    };
    for (const auto& c : cases) {
        const auto r = sfhost(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(SfhostEval, JsonCarriesOutputsConsoleAndError) {
    // The flag is tried after the inputs and before the model, because these two places are
    // handled by different code: run_eval's own loop and the flag registered with CLI11.
    for (auto args : {std::vector<std::string>{"eval", "Fakemodel", "1", "-1e999", "2", "--json"},
                      std::vector<std::string>{"eval", "--json", "Fakemodel", "1", "-1e999", "2"}}) {
        const auto r = sfhost(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // -1e999 is beyond the range of double and becomes -Inf, so both the sum with 2 and the
        // product by 2 are "-Inf". Comparing the text also fixes the order of the keys.
        EXPECT_EQ(r.out, R"({"outputs":[{"name":"sum","value":"-Inf"},{"name":"product","value":"-Inf"}],)"
                         R"("console":"","error":null})"
                         "\n");
    }
    // The console text moves into the document, so that the output stream holds nothing but one
    // line of JSON.
    const auto display = sfhost({"eval", "Fakemodel", "2", "2.5", "--json"});
    EXPECT_EQ(display.out, R"({"outputs":[{"name":"y","value":2.5}],"console":"x =\n    2.5000\n","error":null})"
                           "\n");
    const auto failed = sfhost({"eval", "Fakemodel", "3", "-1", "--json"});
    EXPECT_EQ(failed.status, 1);
    // A failed block still yields a whole document on the output stream. The status is 1, the
    // outputs are empty and the reason stands in "error".
    const auto doc = nlohmann::json::parse(failed.out);
    EXPECT_TRUE(doc["outputs"].empty());
    EXPECT_EQ(doc["error"], "Domain error: the logarithm of a negative number has no real result.");
}

TEST(SfhostEval, ABlockErrorPrintsItsTextAndFails) {
    const auto r = sfhost({"eval", "Fakemodel", "3", "-1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Domain error: the logarithm of a negative number has no real result.\n");
    // Without --json the console text comes first on the same stream, then the output values.
    const auto display = sfhost({"eval", "Fakemodel", "2", "1234.5"});
    EXPECT_EQ(display.out, "x =\n   1.2345e+03\ny = 1234.5\n");
}

TEST(SfhostEval, CommandLineErrorsExitWithStatus2) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each message is only a part of the expected text. Inputs are counted from 0, so in "2 1x"
    // the bad one is input 1. A token with a leading dash, such as -x or --jsno, is reported as a
    // possible option instead. Chart "1.0" is refused because a chart number is made of digits
    // only.
    const Case cases[] = {
        {{"eval", "Fakemodel", "1", "2"}, "takes 2 inputs (a, b), 1 given"},
        {{"eval", "Fakemodel", "1", "2", "3", "4"}, "takes 2 inputs (a, b), 3 given"},
        {{"eval", "Fakemodel", "1", "2", "1x"}, "input 1 ('1x') is not a number"},
        {{"eval", "Fakemodel", "1", "2", ""}, "input 1 ('') is not a number"},
        {{"eval", "Fakemodel", "1", "2", "0x10"}, "input 1 ('0x10') is not a number"},
        {{"eval", "Fakemodel", "1", "2", "--jsno"}, "'--jsno' is neither a number nor an option"},
        {{"eval", "Fakemodel", "1", "-x", "2"}, "'-x' is neither a number nor an option"},
        {{"eval", "Fakemodel", "99", "1"}, "has no chart '99' (charts: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10)"},
        {{"eval", "Fakemodel", "1.0", "1", "2"}, "has no chart '1.0'"},
        {{"eval", "Nope", "1", "1"}, "unknown model 'Nope' (known models: Broken, Fakemodel, Ghost)"},
        {{"eval", "../models/Fakemodel", "1", "1", "2"}, "unknown model '../models/Fakemodel'"},
        {{"eval", "Fakemodel"}, "eval needs MODEL and CHART"},
        {{"call"}, "call needs MODEL"},
        {{"call", "/tmp/Fakemodel", "echo"}, "unknown model"},
        {{}, "A subcommand is required"},
        {{"frobnicate"}, "unknown subcommand 'frobnicate'"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
    };
    for (const auto& c : cases) {
        const auto r = sfhost(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        // Nothing may reach the output stream on a usage error, so a script that reads it gets no
        // partial answer.
        EXPECT_EQ(r.out, "");
    }
}

TEST(SfhostEval, HostFailuresExitWithStatus1) {
    // Ghost and Broken are both among the known models, so naming them is no usage error. The
    // failure comes later, from the plug-in or the description, and gives status 1 instead of 2.
    auto r = sfhost({"eval", "Ghost", "1", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "cannot load the plug-in of Ghost")) << r.err;
    r = sfhost({"eval", "Broken", "1", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "not valid JSON")) << r.err;
    r = sfhost({"call", "Ghost", "x"});
    EXPECT_EQ(r.status, 1);
}

TEST(SfhostHelp, ShowsTheUsage) {
    // Help is asked of the program, of the subcommand and after the model. In the last case CLI11
    // has already stopped reading options and run_eval answers the request.
    for (auto args : {std::vector<std::string>{"--help"}, std::vector<std::string>{"eval", "--help"},
                      std::vector<std::string>{"eval", "Fakemodel", "1", "-h"}}) {
        const auto r = sfhost(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(contains(r.out, "MODEL CHART IN0")) << r.out;
    }
}

TEST(SfhostCall, ArgumentsAreNumbersOrTextAndTheAnswerIsJson) {
    // After MODEL, call knows no options: --help and -x are passed on as text. The seven arguments
    // after echo come back as a 1-by-7 cell.
    const auto r = sfhost({"call", "Fakemodel", "echo", "5", "-2.5", "abc", "NaN", "--help", "-x", ""});
    // Stops here on failure, since parsing an empty answer below would throw and hide the error
    // text.
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(doc["class"], "cell");
    EXPECT_EQ(doc["size"], nlohmann::ordered_json::parse("[1, 7]"));
    const auto& v = doc["value"];
    EXPECT_EQ(v[0].dump(), R"({"class":"double","size":[1,1],"value":[5.0]})");
    EXPECT_EQ(v[1]["value"][0], -2.5);
    EXPECT_EQ(v[2].dump(), R"({"class":"char","size":[1,3],"value":"abc"})");
    EXPECT_EQ(v[3]["value"][0], "NaN");
    EXPECT_EQ(v[4]["value"], "--help");
    EXPECT_EQ(v[5]["value"], "-x");
    // Empty text is not a number, so it must arrive as an empty char array and not as a double.
    EXPECT_EQ(v[6]["class"], "char");
    EXPECT_EQ(v[6]["value"], "");
}

TEST(SfhostCall, AMatlabErrorPrintsItsTextAndFails) {
    auto r = sfhost({"call", "Fakemodel", "sf_get_check_sum"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Unsuccessful command.\n");
    // MODEL alone is valid and makes a call without arguments, so the refusal comes from the
    // plug-in and not from the command line.
    r = sfhost({"call", "Fakemodel"});
    EXPECT_EQ(r.err, "Unsuccessful command.\n");
}

TEST(SfhostCall, ConsoleTextGoesToTheErrorStreamSoTheAnswerStaysJson) {
    const auto r = sfhost({"call", "Fakemodel", "print"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, R"({"class":"double","size":[1,1],"value":[1.0]})"
                     "\n");
    EXPECT_EQ(r.err, "hello from the plug-in\n");
}

}  // namespace
