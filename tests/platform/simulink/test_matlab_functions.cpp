// The host's general MATLAB functions, called as a plug-in calls them (mexCallMATLAB).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "mathost.h"
#include "mex.h"
#include "simhost/matlab_functions.h"

namespace {

// NaN compares unequal even to itself, so the tests below check the text printed for it, not the
// value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Holds each test between two readings of the count of live arrays. The tests create arrays freely
// and destroy none by hand: the CallScope they open is a local of the test body, so it ends before
// TearDown runs, and by then the count must be back at the baseline. An array made outside such a
// scope would have to be destroyed by the test itself.
class HostFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        simhost::install_host_functions();
        // Read after the install, so that arrays which the install might create and keep would not
        // count against the test.
        baseline_ = mathost::live_arrays();
    }
    void TearDown() override { EXPECT_EQ(mathost::live_arrays(), baseline_) << "a call left arrays alive"; }

    // Calls a host function inside the current scope and returns what it printed.
    static std::string call(const char* name, std::vector<mxArray*> args, int nlhs = 0, mxArray** out = nullptr) {
        // The capture has to exist before the call and its text has to be read before it goes out
        // of scope. When the call throws, unwinding ends the capture, so the next call starts with
        // one of its own.
        simhost::ConsoleCapture console;
        // MATLAB lets a function set its first output even when none is asked for, so there is a
        // real slot for it with nlhs 0. A caller that wants more than one output must pass its own
        // array in out.
        mxArray* results[1] = {nullptr};
        mexCallMATLAB(nlhs, out ? out : results, static_cast<int>(args.size()), args.data(), name);
        return console.text();
    }

    static mxArray* text(const char* s) { return mxCreateString(s); }
    static mxArray* num(double v) { return mxCreateDoubleScalar(v); }
    // Gives a 1-by-n array filled with a copy of the values, so the braced list at the call may
    // end with the expression.
    static mxArray* row(std::vector<double> values) {
        mxArray* a = mxCreateDoubleMatrix(1, values.size(), mxREAL);
        std::copy(values.begin(), values.end(), mxGetPr(a));
        return a;
    }

    std::size_t baseline_ = 0;
};

struct DispCase {
    double value;
    const char* shown;
};

// Checks each value through the formatter and again through disp, which adds only the newline. The
// table pins the changes of form: 999.99994 still rounds to 999.9999, but 999.99996 would round up
// to 1000.0000 and so takes an exponent. Whole numbers print without decimals up to nine digits,
// in 6 columns for 999 and 12 for 1000, while 1e9 takes an exponent.
TEST_F(HostFunctions, DispShowsRealDoublesInFormatShort) {
    const DispCase cases[] = {
        {3.4, "    3.4000"},        {-3.4, "   -3.4000"},      {0.5, "    0.5000"},
        {123.456, "  123.4560"},    {-123.456, " -123.4560"},  {999.99994, "  999.9999"},
        {999.99996, "   1.0000e+03"}, {1234.5, "   1.2345e+03"}, {-1234.5, "  -1.2345e+03"},
        {0.0123, "    0.0123"},     {0.0001234, "   1.2340e-04"}, {1e-20, "   1.0000e-20"},
        {1e100, "  1.0000e+100"},
        {5, "     5"},              {-5, "    -5"},          {0, "     0"},
        {-0.0, "     0"},           {999, "   999"},          {-999, "  -999"},
        {1000, "        1000"},     {123456789, "   123456789"}, {-123456789, "  -123456789"},
        {1e9, "   1.0000e+09"},     {2500000000.5, "   2.5000e+09"},
        {kNaN, "   NaN"},           {kInf, "   Inf"},         {-kInf, "  -Inf"},
    };
    mathost::CallScope scope("test");
    for (const auto& c : cases) {
        EXPECT_EQ(simhost::format_short(c.value), c.shown) << "value " << c.value;
        EXPECT_EQ(call("disp", {num(c.value)}), std::string(c.shown) + "\n") << "value " << c.value;
    }
}

// For the integer and logical scalars here, three columns stand before the digits and a minus sign
// takes the last of them, as in "  -5".
TEST_F(HostFunctions, DispShowsOtherScalarsTextAndNothingForEmpty) {
    mathost::CallScope scope("test");
    mxArray* i8 = mxCreateNumericMatrix(1, 1, mxINT8_CLASS, mxREAL);
    *static_cast<int8_t*>(mxGetData(i8)) = -5;
    mxArray* u64 = mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL);
    *static_cast<uint64_t*>(mxGetData(u64)) = std::numeric_limits<uint64_t>::max();
    const char* rows[] = {"ab", "cd"};
    EXPECT_EQ(call("disp", {i8}), "  -5\n");
    // The largest uint64 has no exact double: a detour through double would round it to a number
    // ending in 616, so the final 615 shows that the digits come from the integer itself.
    EXPECT_EQ(call("disp", {u64}), "   18446744073709551615\n");
    EXPECT_EQ(call("disp", {mxCreateLogicalScalar(true)}), "   1\n");
    EXPECT_EQ(call("disp", {text("Hello")}), "Hello\n");
    // MATLAB stores characters by column, here as "acbd", so disp has to step across the columns
    // to print the rows "ab" and "cd".
    EXPECT_EQ(call("disp", {mxCreateCharMatrixFromStrings(2, rows)}), "ab\ncd\n");
    EXPECT_EQ(call("disp", {mxCreateDoubleMatrix(0, 0, mxREAL)}), "");
    // A numeric array of two elements is refused with an error, not shown in part.
    EXPECT_THROW(call("disp", {row({1, 2})}), mathost::MatlabError);
    EXPECT_THROW(call("disp", {}), mathost::MatlabError);
}

struct PrintCase {
    const char* name;
    const char* format;
    // One inner vector is one argument: {{4, 7}} passes a single 1-by-2 array whose elements feed
    // the star width and then the conversion.
    std::vector<std::vector<double>> numbers;  // numeric arguments, in order after the texts
    std::vector<const char*> texts;            // text arguments, first
    const char* printed;
};

// The format starts again while data remain and stops at the first conversion left without any:
// "%d and %d;" over 1, 2, 3 prints "1 and 2;" and then "3 and ". With no data at all it runs once
// with its conversions empty. The doubled backslashes reach the host as a backslash and a letter,
// so the host must expand the escapes. A value that %d cannot show, such as 1.5, switches to
// exponent form.
TEST_F(HostFunctions, FprintfFollowsMatlabFormatting) {
    const PrintCase cases[] = {
        {"text conversion", "%s =\n", {}, {"HP"}, "HP =\n"},
        {"escapes in the format", "a\\tb\\n\\\\", {}, {}, "a\tb\n\\"},
        {"percent sign", "100%%", {}, {}, "100%"},
        {"format repeats over the data", "%d\n", {{1, 2, 3}}, {}, "1\n2\n3\n"},
        {"output stops where data end", "%d and %d;", {{1, 2, 3}}, {}, "1 and 2;3 and "},
        {"no data: conversions empty", "x=%d!", {}, {}, "x=!"},
        {"non-integer under %d", "%d", {{1.5}}, {}, "1.500000e+00"},
        {"width and precision", "[%8.3f]", {{M_PI}}, {}, "[   3.142]"},
        {"left-justified", "[%-5d]", {{42}}, {}, "[42   ]"},
        {"star width", "[%*d]", {{4, 7}}, {}, "[   7]"},
        {"non-finite values", "%f %d %5.1f|", {{kNaN, kInf, -kInf}}, {}, "NaN Inf  -Inf|"},
        {"hex and char codes", "%x %c%c", {{255, 72, 105}}, {}, "ff Hi"},
        {"text under a number conversion", "%d,", {}, {"ab"}, "97,98,"},
        {"texts then numbers", "%s=%g\n", {{2.5}}, {"v"}, "v=2.5\n"},
        {"integer beyond 64 bits", "%d", {{1e20}}, {}, "100000000000000000000"},
    };
    mathost::CallScope scope("test");
    for (const auto& c : cases) {
        std::vector<mxArray*> args{text(c.format)};
        for (const char* t : c.texts) args.push_back(text(t));
        for (const auto& n : c.numbers) args.push_back(row(n));
        EXPECT_EQ(call("fprintf", args), c.printed) << c.name;
    }
}

// A leading number is taken as the output identifier, not as data: 1 and 2 both end up in the
// captured console text and 7 is refused. An identifier without a format is an error too, as is a
// cell array among the data.
TEST_F(HostFunctions, FprintfTakesTheConsoleIdentifierAndCountsBytes) {
    mathost::CallScope scope("test");
    mxArray* count = nullptr;
    EXPECT_EQ(call("fprintf", {num(1), text("x%d\n"), num(3)}, 1, &count), "x3\n");
    // The three bytes are "x", "3" and the newline.
    EXPECT_EQ(mxGetScalar(count), 3);
    EXPECT_EQ(call("fprintf", {num(2), text("err")}), "err");
    EXPECT_THROW(call("fprintf", {num(7), text("x")}), mathost::MatlabError);
    EXPECT_THROW(call("fprintf", {text("%d"), mxCreateCellMatrix(1, 1)}), mathost::MatlabError);
    EXPECT_THROW(call("fprintf", {num(5)}), mathost::MatlabError);
}

// Passes the structure returned by message straight on to error, so the two functions must agree
// on its fields.
TEST_F(HostFunctions, MessageAndErrorRaiseTheCatalogText) {
    for (const char* id : {"Coder:toolbox:power_domainError", "Coder:toolbox:log_domainError"}) {
        mathost::CallScope scope("test");
        ASSERT_NE(simhost::message_text(id), nullptr) << id;
        mxArray* msg = nullptr;
        call("message", {text(id)}, 1, &msg);
        ASSERT_TRUE(mxIsStruct(msg));
        char buf[200];
        mxGetString(mxGetField(msg, 0, "identifier"), buf, sizeof buf);
        EXPECT_STREQ(buf, id);
        try {
            call("error", {msg});
            ADD_FAILURE() << "error() returned for " << id;
        } catch (const mathost::MatlabError& e) {
            EXPECT_EQ(e.identifier, id);
            EXPECT_EQ(e.message, simhost::message_text(id));
        }
    }
    // Without this, a lookup that gave one text for both identifiers would pass the loop above.
    EXPECT_STRNE(simhost::message_text("Coder:toolbox:power_domainError"),
                 simhost::message_text("Coder:toolbox:log_domainError"));
}

TEST_F(HostFunctions, ErrorForms) {
    mathost::CallScope scope("test");
    // Folds the outcome into one string, "identifier|message", so a result that begins with the
    // bar had an empty identifier. A call that returns gives "no error".
    auto raised = [&](std::vector<mxArray*> args) {
        try {
            call("error", args);
        } catch (const mathost::MatlabError& e) {
            return e.identifier + "|" + e.message;
        }
        return std::string("no error");
    };
    EXPECT_EQ(raised({text("Model:part:bad"), text("v=%d\\n"), num(3)}), "Model:part:bad|v=3\n");
    EXPECT_EQ(raised({text("plain %d\\n")}), "|plain %d\\n");  // a single text stands as it is
    // The spaces keep the first text from counting as an identifier, so it serves as the format
    // for 0.5.
    EXPECT_EQ(raised({text("not an id: %g"), num(0.5)}), "|not an id: 0.5");
    EXPECT_EQ(raised({text("")}), "no error");
    const char* fields[] = {"message", "identifier"};
    // The identifier field stays unset: an empty message alone is enough for error to return
    // quietly.
    mxArray* empty = mxCreateStructMatrix(1, 1, 2, fields);
    mxSetField(empty, 0, "message", text(""));
    EXPECT_EQ(raised({empty}), "no error");
    // Only the fact that an error is raised is checked here, not its wording.
    EXPECT_NE(raised({}), "no error");
    EXPECT_NE(raised({num(3)}), "no error");
}

// Covers an identifier outside the catalog, an argument that is no text, and a known identifier
// followed by a further argument, which is refused and not worked into the message.
TEST_F(HostFunctions, MessageRefusesUnknownIdentifiersAndArguments) {
    mathost::CallScope scope("test");
    mxArray* out = nullptr;
    EXPECT_THROW(call("message", {text("Coder:toolbox:nope")}, 1, &out), mathost::MatlabError);
    EXPECT_THROW(call("message", {num(1)}, 1, &out), mathost::MatlabError);
    EXPECT_THROW(call("message", {text("Coder:toolbox:log_domainError"), num(1)}, 1, &out), mathost::MatlabError);
}

// The innermost live capture gets the output and passes nothing outward, so "b" is missing from
// the outer text. When the inner one ends, the outer one resumes and "c" joins "a".
TEST_F(HostFunctions, ConsoleCapturesNest) {
    mathost::CallScope scope("test");
    simhost::ConsoleCapture outer;
    mexPrintf("a");
    {
        simhost::ConsoleCapture inner;
        mexPrintf("b");
        EXPECT_EQ(inner.text(), "b");
    }
    mexPrintf("c");
    // Unlike text, take also empties the capture, as the next line shows.
    EXPECT_EQ(outer.take(), "ac");
    EXPECT_EQ(outer.text(), "");
}

}  // namespace
