// The JSON form of MATLAB arrays and the argument rules of sfhost.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "cli.h"
#include "json_format.h"
#include "mathost.h"

namespace {

using sfhost::array_to_json;
using sfhost::dump;

// Each test runs inside a CallScope that owns the arrays it makes, so the tests need no
// mxDestroyArray. The count of live arrays is compared around that scope, so an array that
// outlives it fails the test.
class JsonForm : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be read before the scope opens. The later check is relative to this number, not to
        // zero.
        baseline_ = mathost::live_arrays();
        scope_.emplace("test");  // frees the arrays each test makes
    }
    void TearDown() override {
        // Closing the scope frees the arrays, so it has to come before the count. The optional
        // lets the scope end here, earlier than the fixture itself.
        scope_.reset();
        EXPECT_EQ(mathost::live_arrays(), baseline_);
    }
    std::size_t baseline_ = 0;
    std::optional<mathost::CallScope> scope_;
};

TEST_F(JsonForm, NumericValuesAreFlatAndColumnMajor) {
    mxArray* m = mxCreateDoubleMatrix(2, 3, mxREAL);
    for (int i = 0; i < 6; ++i) mxGetPr(m)[i] = i + 1;  // column-major: [1 3 5; 2 4 6]
    EXPECT_EQ(dump(array_to_json(m)), R"({"class":"double","size":[2,3],"value":[1.0,2.0,3.0,4.0,5.0,6.0]})");

    mxArray* special = mxCreateDoubleMatrix(1, 4, mxREAL);
    // JSON has no literals for NaN and the infinities, so these are expected as strings, while the
    // finite -0.1 stays a number in the same list.
    const double values[] = {std::nan(""), INFINITY, -INFINITY, -0.1};
    std::copy(values, values + 4, mxGetPr(special));
    EXPECT_EQ(dump(array_to_json(special)), R"({"class":"double","size":[1,4],"value":["NaN","Inf","-Inf",-0.1]})");

    mxArray* big = mxCreateNumericMatrix(1, 2, mxUINT64_CLASS, mxREAL);
    // 2^64 - 1 needs 64 bits and a double keeps 53, so a detour through double would give
    // 18446744073709551616 and fail here.
    static_cast<uint64_t*>(mxGetData(big))[0] = std::numeric_limits<uint64_t>::max();
    static_cast<uint64_t*>(mxGetData(big))[1] = 1;
    EXPECT_EQ(dump(array_to_json(big)), R"({"class":"uint64","size":[1,2],"value":[18446744073709551615,1]})");

    mxArray* i8 = mxCreateNumericMatrix(1, 1, mxINT8_CLASS, mxREAL);
    *static_cast<int8_t*>(mxGetData(i8)) = -128;
    // An 8-bit value must come out as a signed number, not as a character.
    EXPECT_EQ(dump(array_to_json(i8)), R"({"class":"int8","size":[1,1],"value":[-128]})");

    mxArray* flags = mxCreateLogicalMatrix(1, 2);
    mxGetLogicals(flags)[1] = true;
    EXPECT_EQ(dump(array_to_json(flags)), R"({"class":"logical","size":[1,2],"value":[false,true]})");

    // Real and imaginary parts go into two flat lists. The real arrays above show that "imag" is
    // left out when there is no imaginary part.
    mxArray* z = mxCreateDoubleMatrix(1, 1, mxCOMPLEX);
    mxGetPr(z)[0] = 1;
    mxGetPi(z)[0] = -2;
    EXPECT_EQ(dump(array_to_json(z)), R"({"class":"double","size":[1,1],"value":[1.0],"imag":[-2.0]})");

    // All three dimensions stay in "size", while the 1*2*2 = 4 zeros form one flat list without
    // nesting.
    const mwSize dims[] = {1, 2, 2};
    mxArray* cube = mxCreateNumericArray(3, dims, mxSINGLE_CLASS, mxREAL);
    EXPECT_EQ(dump(array_to_json(cube)), R"({"class":"single","size":[1,2,2],"value":[0.0,0.0,0.0,0.0]})");
    EXPECT_EQ(dump(array_to_json(mxCreateDoubleMatrix(0, 0, mxREAL))), R"({"class":"double","size":[0,0],"value":[]})");
}

TEST_F(JsonForm, TextCellAndStructKeepTheirOrder) {
    // The size counts the four characters a, quote, b and newline, not the longer escaped text.
    EXPECT_EQ(dump(array_to_json(mxCreateString("a\"b\n"))), R"({"class":"char","size":[1,4],"value":"a\"b\n"})");
    mxArray* wide = mxCreateString("x");
    mxGetChars(wide)[0] = 0x00E9;  // é
    // One 16-bit character becomes the two UTF-8 bytes C3 A9. A raw literal would not interpret
    // the \x escapes, hence the ordinary one.
    EXPECT_EQ(dump(array_to_json(wide)), "{\"class\":\"char\",\"size\":[1,1],\"value\":\"\xC3\xA9\"}");

    mxArray* cell = mxCreateCellMatrix(1, 2);
    // Cell 1 is left unset on purpose: an empty slot must appear as null, so that positions are
    // kept.
    mxSetCell(cell, 0, mxCreateString("k"));
    EXPECT_EQ(dump(array_to_json(cell)),
              R"({"class":"cell","size":[1,2],"value":[{"class":"char","size":[1,1],"value":"k"},null]})");

    // The names are in reverse alphabetical order, so an object type that sorts its keys would
    // fail the comparison.
    const char* fields[] = {"zeta", "alpha"};
    mxArray* s = mxCreateStructMatrix(1, 2, 2, fields);
    // Each struct element becomes one object with all the fields. Element 0 lacks alpha and
    // element 1 lacks zeta, and both gaps read null.
    mxSetField(s, 0, "zeta", mxCreateDoubleScalar(1));
    mxSetField(s, 1, "alpha", mxCreateString("b"));
    EXPECT_EQ(dump(array_to_json(s)),
              R"({"class":"struct","size":[1,2],"value":[)"
              R"({"zeta":{"class":"double","size":[1,1],"value":[1.0]},"alpha":null},)"
              R"({"zeta":null,"alpha":{"class":"char","size":[1,1],"value":"b"}}]})");
    EXPECT_EQ(dump(array_to_json(nullptr)), "null");
}

TEST(SfhostArguments, NumbersAreWhatStrtodReadsWhole) {
    struct Case {
        const char* text;
        bool number;
        double value;
    };
    // In the rows marked false the value is only a filler and is not compared.
    const Case cases[] = {{"5", true, 5},        {"-2.5", true, -2.5}, {"1e-3", true, 1e-3}, {"-inf", true, -INFINITY},
                          {"Inf", true, INFINITY}, {"0x10", false, 0},   {"-0", true, 0},      {"1x", false, 0},
                          {"", false, 0},        {"abc", false, 0},    {"5 ", false, 0},     {" 5", false, 0},
                          {"-0X1p3", false, 0},  {"+.5e1", true, 5},   {"--json", false, 0}};
    for (const auto& c : cases) {
        const auto v = sfhost::parse_number(c.text);
        EXPECT_EQ(v.has_value(), c.number) << c.text;
        if (v && c.number) {
            EXPECT_EQ(*v, c.value) << c.text;
        }
    }
    // NaN is unequal to itself, so it cannot stand in the table, which compares with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(*sfhost::parse_number("nan")));
    const std::size_t before = mathost::live_arrays();
    {
        // No CallScope is open here. The two owning pointers alone must free the arrays at the
        // closing brace, before the count is taken again.
        auto num = sfhost::argument_array("-3");
        auto text = sfhost::argument_array("-x");
        EXPECT_TRUE(mxIsDouble(num.get()));
        EXPECT_EQ(mxGetScalar(num.get()), -3);
        EXPECT_TRUE(mxIsChar(text.get()));
    }
    EXPECT_EQ(mathost::live_arrays(), before);
}

TEST(SfhostArguments, ValuesPrintWith17SignificantDigits) {
    // 17 significant digits are enough to read back the same double, at the price of showing that
    // 0.1 is not exact. Whole numbers such as -7 get no trailing zeros.
    EXPECT_EQ(sfhost::format_value(0.1), "0.10000000000000001");
    EXPECT_EQ(sfhost::format_value(-7), "-7");
    EXPECT_EQ(sfhost::format_value(1e300), "1.0000000000000001e+300");
    EXPECT_EQ(sfhost::format_value(std::nan("")), "NaN");
    EXPECT_EQ(sfhost::format_value(-INFINITY), "-Inf");
}

}  // namespace
