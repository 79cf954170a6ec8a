// mxArray services: creation, queries, duplication, destruction, strings, struct and cell
// ownership, robustness against bad arguments, mxMalloc memory.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "mx_test_support.h"

// Exercises arrays and mxMalloc memory through the public API, with no call scope open, so each
// top-level array belongs to the test and must be destroyed by it. Many tests take a baseline from
// live_arrays or live_allocations, then compare against it after each step to catch leaks and
// wrong frees. Storing an array in a struct or cell moves its ownership to that container, and
// destroying the container frees the whole tree. Failed creation shows as NULL here, while illegal
// nesting throws MatlabError. The C function declared here is run by the last test.
extern "C" int mx_c_api_check(void);

namespace {

using mathost::Ownership;

// What the queries must report for one class: its name, the bytes per element, whether it counts
// as numeric, and the predicate that has to answer true for it.
struct ClassCase {
    mxClassID id;
    const char* name;
    std::size_t element_size;
    bool numeric;
    bool (*is)(const mxArray*);
};

// These wrappers give the predicates the exact signature that ClassCase::is expects.
bool is_char(const mxArray* a) { return mxIsChar(a); }
bool is_logical(const mxArray* a) { return mxIsLogical(a); }

// char and logical hold plain data but are not numeric. A char element takes 2 bytes, as mxChar is
// a 16-bit unit.
const ClassCase data_classes[] = {
    {mxDOUBLE_CLASS, "double", 8, true, mxIsDouble},   {mxSINGLE_CLASS, "single", 4, true, mxIsSingle},
    {mxINT8_CLASS, "int8", 1, true, mxIsInt8},         {mxUINT8_CLASS, "uint8", 1, true, mxIsUint8},
    {mxINT16_CLASS, "int16", 2, true, mxIsInt16},      {mxUINT16_CLASS, "uint16", 2, true, mxIsUint16},
    {mxINT32_CLASS, "int32", 4, true, mxIsInt32},      {mxUINT32_CLASS, "uint32", 4, true, mxIsUint32},
    {mxINT64_CLASS, "int64", 8, true, mxIsInt64},      {mxUINT64_CLASS, "uint64", 8, true, mxIsUint64},
    {mxCHAR_CLASS, "char", 2, false, is_char},         {mxLOGICAL_CLASS, "logical", 1, false, is_logical},
};

// Writes the small integer v into element i of a data array of any class.
void put_value(mxArray* a, std::size_t i, int v)
{
    void* d = mxGetData(a);
    // The pointer type sets the stride as well as the format: element 23 starts at byte 46 in an
    // int16 array but at byte 184 in a double array.
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: static_cast<double*>(d)[i] = v; break;
    case mxSINGLE_CLASS: static_cast<float*>(d)[i] = static_cast<float>(v); break;
    case mxINT8_CLASS: static_cast<std::int8_t*>(d)[i] = static_cast<std::int8_t>(v); break;
    case mxUINT8_CLASS: static_cast<std::uint8_t*>(d)[i] = static_cast<std::uint8_t>(v); break;
    case mxINT16_CLASS: static_cast<std::int16_t*>(d)[i] = static_cast<std::int16_t>(v); break;
    case mxUINT16_CLASS: static_cast<std::uint16_t*>(d)[i] = static_cast<std::uint16_t>(v); break;
    case mxINT32_CLASS: static_cast<std::int32_t*>(d)[i] = v; break;
    case mxUINT32_CLASS: static_cast<std::uint32_t*>(d)[i] = static_cast<std::uint32_t>(v); break;
    case mxINT64_CLASS: static_cast<std::int64_t*>(d)[i] = v; break;
    case mxUINT64_CLASS: static_cast<std::uint64_t*>(d)[i] = static_cast<std::uint64_t>(v); break;
    case mxCHAR_CLASS: static_cast<mxChar*>(d)[i] = static_cast<mxChar>(v); break;
    case mxLOGICAL_CLASS: static_cast<mxLogical*>(d)[i] = v != 0; break;
    // FAIL returns from the function at once, which is possible because put_value returns void.
    default: FAIL() << "not a data class";
    }
}

std::vector<mwSize> dims_of(const mxArray* a)
{
    // Copies the dimensions, so the result stays usable after the array is destroyed.
    const mwSize* d = mxGetDimensions(a);
    return std::vector<mwSize>(d, d + mxGetNumberOfDimensions(a));
}

class MxArrays : public MxTest {};

TEST_F(MxArrays, EveryDataClassRoundTripsThroughCreateQueryDuplicateDestroy)
{
    const mwSize dims[3] = {2, 3, 4};
    for (const ClassCase& c : data_classes) {
        SCOPED_TRACE(c.name);
        // Taken anew for each class, so a leak is reported under the class that caused it.
        const std::size_t before = mathost::live_arrays();
        mxArray* a = mxCreateNumericArray(3, dims, c.id, mxREAL);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(mathost::live_arrays(), before + 1);
        EXPECT_EQ(mathost::ownership(a), Ownership::caller);
        EXPECT_EQ(mxGetClassID(a), c.id);
        EXPECT_STREQ(mxGetClassName(a), c.name);
        EXPECT_TRUE(mxIsClass(a, c.name));
        EXPECT_EQ(mxGetElementSize(a), c.element_size);
        EXPECT_EQ(mxIsNumeric(a), c.numeric);
        EXPECT_TRUE(c.is(a));
        EXPECT_EQ(mxIsDouble(a), c.id == mxDOUBLE_CLASS);
        EXPECT_FALSE(mxIsCell(a) || mxIsStruct(a) || mxIsComplex(a) || mxIsEmpty(a) || mxIsScalar(a) || mxIsSparse(a));
        EXPECT_EQ(dims_of(a), (std::vector<mwSize>{2, 3, 4}));
        EXPECT_EQ(mxGetM(a), 2u);
        // N is the product of all dimensions after the first: 3 * 4 = 12.
        EXPECT_EQ(mxGetN(a), 12u);
        EXPECT_EQ(mxGetNumberOfElements(a), 24u);
        ASSERT_NE(mxGetData(a), nullptr);
        EXPECT_EQ(mxGetImagData(a), nullptr);
        // The typed accessors return NULL for any other class. Comparing the two conditions checks
        // both the matching and the non-matching classes with one line.
        EXPECT_EQ(mxGetPr(a) != nullptr, c.id == mxDOUBLE_CLASS);
        EXPECT_EQ(mxGetPi(a), nullptr);
        EXPECT_EQ(mxGetChars(a) != nullptr, c.id == mxCHAR_CLASS);
        EXPECT_EQ(mxGetLogicals(a) != nullptr, c.id == mxLOGICAL_CLASS);

        // Covers all 24 elements in bytes, for example 192 for double and 48 for int16.
        const std::vector<char> zero(24 * c.element_size, 0);
        EXPECT_EQ(std::memcmp(mxGetData(a), zero.data(), zero.size()), 0) << "data starts zeroed";
        EXPECT_EQ(mxGetScalar(a), 0.0);
        // Writes the first and the last element, so the comparison with the duplicate covers both
        // ends of the data. The value 1 can be held by every class, logical included.
        put_value(a, 0, 1);
        put_value(a, 23, 1);
        EXPECT_EQ(mxGetScalar(a), 1.0);

        mxArray* d = mxDuplicateArray(a);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(mathost::live_arrays(), before + 2);
        EXPECT_NE(mxGetData(d), mxGetData(a));
        EXPECT_EQ(mxGetClassID(d), c.id);
        EXPECT_EQ(dims_of(d), dims_of(a));
        EXPECT_EQ(std::memcmp(mxGetData(d), mxGetData(a), zero.size()), 0);
        // Changes the source after the copy was made. Shared data would make the duplicate read 0.
        put_value(a, 0, 0);
        EXPECT_EQ(mxGetScalar(d), 1.0) << "the duplicate is independent";

        mxDestroyArray(a);
        mxDestroyArray(d);
        EXPECT_EQ(mathost::live_arrays(), before);
        // The address is only looked up, so asking about a destroyed array is allowed.
        EXPECT_EQ(mathost::ownership(a), Ownership::invalid);
    }
}

TEST_F(MxArrays, DimensionsAreNormalizedAndIndexingIsColumnMajor)
{
    // No dimensions give 0x0, and a single one gets a second of 1. Trailing ones are dropped down
    // to two dimensions, so {2,3,1,1} becomes {2,3}, but a 1 in the middle, as in {2,1,4}, stays.
    struct Case {
        std::vector<mwSize> in;
        std::vector<mwSize> out;
    } cases[] = {
        {{}, {0, 0}},       {{5}, {5, 1}},         {{2, 3}, {2, 3}},      {{2, 3, 1, 1}, {2, 3}},
        {{1, 1, 1}, {1, 1}}, {{2, 1, 4}, {2, 1, 4}}, {{0, 3, 2}, {0, 3, 2}}, {{2, 3, 4, 5}, {2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        mxArray* a = mxCreateNumericArray(c.in.size(), c.in.data(), mxDOUBLE_CLASS, mxREAL);
        mxArray* l = mxCreateLogicalArray(c.in.size(), c.in.data());
        mxArray* h = mxCreateCharArray(c.in.size(), c.in.data());
        mxArray* e = mxCreateCellArray(c.in.size(), c.in.data());
        mxArray* s = mxCreateStructArray(c.in.size(), c.in.data(), 0, nullptr);
        // Five creation functions must follow the same rule, so a change to one of them alone
        // shows up here.
        for (mxArray* x : {a, l, h, e, s}) {
            ASSERT_NE(x, nullptr);
            EXPECT_EQ(dims_of(x), c.out) << mxGetClassName(x);
            mxDestroyArray(x);
        }
    }

    const mwSize dims[3] = {2, 3, 4};
    mxArray* a = mxCreateNumericArray(3, dims, mxDOUBLE_CLASS, mxREAL);
    double* p = mxGetPr(a);
    for (mwIndex k = 0; k < 4; ++k)
        for (mwIndex j = 0; j < 3; ++j)
            for (mwIndex i = 0; i < 2; ++i) {
                const mwIndex subs[3] = {i, j, k};
                const mwIndex linear = mxCalcSingleSubscript(a, 3, subs);
                // The strides are 1, 2 and 2 * 3 = 6: each is the product of the dimensions before
                // it.
                EXPECT_EQ(linear, i + 2 * j + 6 * k);
                // The digits of the value spell out its subscripts, so a misplaced element can be
                // recognised. {1,2,3} stores 123 at 1 + 2*2 + 6*3 = 23.
                p[linear] = 100.0 * i + 10.0 * j + k;
            }
    const mwIndex subs[3] = {1, 2, 3};
    EXPECT_EQ(p[23], 123.0);
    EXPECT_EQ(mxCalcSingleSubscript(a, 3, subs), 23u);
    // Only the first two subscripts are used: 1 + 2*2 = 5.
    EXPECT_EQ(mxCalcSingleSubscript(a, 2, subs), 5u);
    mxDestroyArray(a);

    // One zero dimension makes the array empty even though the other is 7. mxGetScalar then
    // answers 0 and does not read the missing element.
    mxArray* m = mxCreateDoubleMatrix(0, 7, mxREAL);
    EXPECT_TRUE(mxIsEmpty(m));
    EXPECT_NE(mxGetPr(m), nullptr) << "data pointers are never NULL";
    EXPECT_EQ(mxGetScalar(m), 0.0);
    mxDestroyArray(m);
}

TEST_F(MxArrays, ScalarsAndComplex)
{
    mxArray* d = mxCreateDoubleScalar(2.5);
    mxArray* l = mxCreateLogicalScalar(true);
    mxArray* i = mxCreateNumericMatrix(1, 1, mxINT8_CLASS, mxREAL);
    // The negative value and the one below, which is larger than a signed 32-bit integer can hold,
    // would both come back wrong if read with the other signedness.
    static_cast<std::int8_t*>(mxGetData(i))[0] = -5;
    mxArray* u = mxCreateNumericMatrix(1, 1, mxUINT32_CLASS, mxREAL);
    static_cast<std::uint32_t*>(mxGetData(u))[0] = 4000000000u;
    mxArray* c = mxCreateString("A");
    mxArray* e = mxCreateCellMatrix(1, 1);
    EXPECT_EQ(mxGetScalar(d), 2.5);
    EXPECT_TRUE(mxIsScalar(d));
    EXPECT_EQ(mxGetScalar(l), 1.0);
    EXPECT_TRUE(mxGetLogicals(l)[0]);
    EXPECT_EQ(mxGetScalar(i), -5.0);
    EXPECT_EQ(mxGetScalar(u), 4000000000.0);
    // A char array yields the code of its first character, 65 for 'A'. A cell has no number to
    // give and yields 0.
    EXPECT_EQ(mxGetScalar(c), 65.0);
    EXPECT_EQ(mxGetScalar(e), 0.0);
    for (mxArray* x : {d, l, i, u, c, e}) mxDestroyArray(x);

    mxArray* z = mxCreateDoubleMatrix(2, 2, mxCOMPLEX);
    ASSERT_NE(mxGetPi(z), nullptr);
    EXPECT_TRUE(mxIsComplex(z));
    // Index 3 is the last element of the 2x2 array. Finding the -1 there in the duplicate shows
    // that the imaginary part was copied to its end.
    mxGetPr(z)[3] = 1.0;
    mxGetPi(z)[3] = -1.0;
    mxArray* zd = mxDuplicateArray(z);
    EXPECT_TRUE(mxIsComplex(zd));
    EXPECT_EQ(mxGetPi(zd)[3], -1.0);
    EXPECT_EQ(mxGetImagData(zd), mxGetPi(zd));
    // A complex single array has an imaginary part, but it can be reached only through the untyped
    // accessor.
    mxArray* zs = mxCreateNumericMatrix(1, 3, mxSINGLE_CLASS, mxCOMPLEX);
    EXPECT_TRUE(mxIsComplex(zs));
    EXPECT_NE(mxGetImagData(zs), nullptr);
    EXPECT_EQ(mxGetPi(zs), nullptr) << "mxGetPi is for double only";
    for (mxArray* x : {z, zd, zs}) mxDestroyArray(x);
}

TEST_F(MxArrays, ClassNamesAndSpecialValues)
{
    const char* f[] = {"x"};
    mxArray* cell = mxCreateCellMatrix(1, 2);
    mxArray* st = mxCreateStructMatrix(1, 1, 1, f);
    EXPECT_STREQ(mxGetClassName(cell), "cell");
    EXPECT_STREQ(mxGetClassName(st), "struct");
    EXPECT_STREQ(mxGetClassName(nullptr), "unknown");
    // Each element of a cell is a pointer to another array. The slots are not exposed as data, so
    // mxGetData returns NULL and mxGetCell is the way in.
    EXPECT_EQ(mxGetElementSize(cell), sizeof(mxArray*));
    EXPECT_TRUE(mxIsCell(cell) && mxIsStruct(st) && !mxIsNumeric(cell) && !mxIsNumeric(st));
    EXPECT_EQ(mxGetData(cell), nullptr);
    EXPECT_EQ(mxGetPr(st), nullptr);
    mxDestroyArray(cell);
    mxDestroyArray(st);

    EXPECT_TRUE(mxIsInf(mxGetInf()) && mxGetInf() > 0);
    EXPECT_TRUE(mxIsNaN(mxGetNaN()));
    EXPECT_EQ(mxGetEps(), std::numeric_limits<double>::epsilon());
    EXPECT_TRUE(mxIsFinite(1.0));
    EXPECT_FALSE(mxIsFinite(mxGetInf()) || mxIsFinite(mxGetNaN()) || mxIsInf(1.0) || mxIsNaN(1.0));
    EXPECT_TRUE(mxIsInf(-mxGetInf()));
}

TEST_F(MxArrays, Strings)
{
    mxArray* s = mxCreateString("hello");
    EXPECT_EQ(dims_of(s), (std::vector<mwSize>{1, 5}));
    // buflen includes the terminator, so 5 characters need 6. With 5 the text is cut to "hell" and
    // the status is 1; with 1 there is room for the terminator alone.
    struct Case {
        mwSize buflen;
        int status;
        const char* text;
    } cases[] = {{10, 0, "hello"}, {6, 0, "hello"}, {5, 1, "hell"}, {2, 1, "h"}, {1, 1, ""}};
    for (const Case& c : cases) {
        char buf[16];
        // Filling the buffer first makes a missing terminator visible, as the comparison would run
        // on into the x's.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(mxGetString(s, buf, c.buflen), c.status) << c.buflen;
        EXPECT_STREQ(buf, c.text) << c.buflen;
    }
    char buf[8] = "zzz";
    EXPECT_EQ(mxGetString(s, buf, 0), 1);
    EXPECT_STREQ(buf, "zzz") << "buflen 0 writes nothing";
    EXPECT_EQ(mxGetString(s, nullptr, 8), 1);
    EXPECT_EQ(str(s), "hello");

    mxArray* d = mxCreateDoubleScalar(1);
    // The wrong class or a NULL array still terminates the buffer, so a caller that ignores the
    // status does not read old text.
    EXPECT_EQ(mxGetString(d, buf, sizeof buf), 1) << "not char";
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(mxGetString(nullptr, buf, sizeof buf), 1);
    EXPECT_EQ(mxArrayToString(d), nullptr);

    mxArray* empty = mxCreateString("");
    // An empty string is 0x0, not 1x0.
    EXPECT_EQ(dims_of(empty), (std::vector<mwSize>{0, 0}));
    EXPECT_EQ(mxGetString(empty, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");

    const char* rows[] = {"ab", "cde"};
    mxArray* m = mxCreateCharMatrixFromStrings(2, rows);
    EXPECT_EQ(dims_of(m), (std::vector<mwSize>{2, 3}));
    // "ab" is padded to "ab " to match "cde". Reading down the columns gives a c, b d, blank e.
    EXPECT_EQ(str(m), "acbd e") << "column-major, padded with blanks";

    // The last letter takes two bytes, so the array has 3 + 2 = 5 elements; they are stored one by
    // one, not decoded into characters.
    mxArray* bytes = mxCreateString("caf\xc3\xa9");
    EXPECT_EQ(mxGetNumberOfElements(bytes), 5u) << "one mxChar per byte";
    EXPECT_EQ(str(bytes), "caf\xc3\xa9");
    // This code does not fit in one byte, so it is written as '?'. The following elements are not
    // affected.
    mxGetChars(bytes)[0] = 0x263A;
    EXPECT_EQ(str(bytes), "?af\xc3\xa9");
    for (mxArray* x : {s, d, empty, m, bytes}) mxDestroyArray(x);
}

TEST_F(MxArrays, StructFields)
{
    const char* names[] = {"a", "b"};
    mxArray* s = mxCreateStructMatrix(1, 2, 2, names);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(mxGetNumberOfFields(s), 2);
    // Field numbers start at 0, so with two fields 1 is the last valid one and 2 gives NULL.
    EXPECT_STREQ(mxGetFieldNameByNumber(s, 1), "b");
    EXPECT_EQ(mxGetFieldNameByNumber(s, 2), nullptr);
    EXPECT_EQ(mxGetFieldNumber(s, "b"), 1);
    EXPECT_EQ(mxGetFieldNumber(s, "nope"), -1);
    EXPECT_EQ(mxGetField(s, 0, "a"), nullptr) << "fields start empty";

    // s already exists and is part of base. That is why the count ends at base - 1 once s is
    // destroyed.
    const std::size_t base = mathost::live_arrays();
    mxArray* v = mxCreateDoubleScalar(3);
    // From here on v belongs to s and is freed along with it or with its field.
    mxSetField(s, 1, "a", v);
    EXPECT_EQ(mxGetField(s, 1, "a"), v);
    EXPECT_EQ(mxGetFieldByNumber(s, 1, 0), v);
    EXPECT_EQ(mathost::ownership(v), Ownership::contained);
    mxSetFieldByNumber(s, 0, 1, mxCreateString("x"));
    EXPECT_EQ(str(mxGetField(s, 0, "b")), "x");
    EXPECT_EQ(mathost::live_arrays(), base + 2);

    // Out of range, unknown field, wrong class: NULL, nothing happens.
    EXPECT_EQ(mxGetField(s, 2, "a"), nullptr);
    EXPECT_EQ(mxGetField(s, 0, "zz"), nullptr);
    EXPECT_EQ(mxGetFieldByNumber(s, 0, 5), nullptr);
    EXPECT_EQ(mxGetFieldByNumber(s, 0, -1), nullptr);
    mxArray* stray = mxCreateDoubleScalar(1);
    // Each of the three setters fails for one reason: an unknown name, an element out of range, a
    // field number out of range. stray still belongs to the test, which must destroy it.
    mxSetField(s, 0, "zz", stray);
    mxSetField(s, 9, "a", stray);
    mxSetFieldByNumber(s, 0, 7, stray);
    EXPECT_EQ(mathost::ownership(stray), Ownership::caller) << "a failed setter keeps the owner";
    EXPECT_EQ(mxGetField(stray, 0, "a"), nullptr);
    EXPECT_EQ(mxGetNumberOfFields(stray), 0);
    EXPECT_EQ(mxAddField(stray, "a"), -1);
    mxDestroyArray(stray);

    // Fields added and removed; values keep their places.
    EXPECT_EQ(mxAddField(s, "c"), 2);
    // Adding an existing name returns its present number and leaves its values alone.
    EXPECT_EQ(mxAddField(s, "a"), 0) << "existing field";
    EXPECT_EQ(mxAddField(s, "1bad"), -1);
    EXPECT_EQ(mxAddField(s, "has space"), -1);
    // Names may have at most 63 characters: 64 are refused, 63 are accepted as field 3.
    EXPECT_EQ(mxAddField(s, std::string(64, 'n').c_str()), -1);
    EXPECT_EQ(mxAddField(s, std::string(63, 'n').c_str()), 3);
    EXPECT_EQ(mxGetField(s, 1, "a"), v);
    EXPECT_EQ(str(mxGetField(s, 0, "b")), "x");
    mxSetField(s, 1, "c", mxCreateDoubleScalar(9));
    // The later fields move down by one: b becomes 0, c becomes 1 and the long name 2. Field
    // numbers held from before are out of date after this.
    mxRemoveField(s, 0);  // destroys v
    EXPECT_EQ(mathost::ownership(v), Ownership::invalid);
    // v is gone and the 9 was added, so the count is the same as before: the string and the 9.
    EXPECT_EQ(mathost::live_arrays(), base + 2);
    EXPECT_EQ(mxGetNumberOfFields(s), 3);
    EXPECT_EQ(mxGetFieldNumber(s, "a"), -1);
    EXPECT_EQ(str(mxGetField(s, 0, "b")), "x");
    EXPECT_EQ(mxGetScalar(mxGetField(s, 1, "c")), 9.0);
    mxRemoveField(s, 17);

    // Replacing a value detaches the old one (not destroyed, as in MATLAB).
    mxArray* old = mxGetField(s, 0, "b");
    // The old value goes back to the test, which has to destroy it or it leaks. mxRemoveField, by
    // contrast, destroys the values of the field.
    mxSetField(s, 0, "b", mxCreateDoubleScalar(4));
    EXPECT_EQ(mathost::ownership(old), Ownership::caller);
    mxDestroyArray(old);
    mxArray* nine = mxGetField(s, 1, "c");
    mxSetField(s, 1, "c", nullptr);  // detaches too
    EXPECT_EQ(mxGetField(s, 1, "c"), nullptr);
    EXPECT_EQ(mathost::ownership(nine), Ownership::caller);
    mxDestroyArray(nine);
    // Of the values set so far only the 4 is left. Destroying s below frees it together with s,
    // which gives base - 1.
    EXPECT_EQ(mathost::live_arrays(), base + 1);

    mxDestroyArray(s);  // recursive
    EXPECT_EQ(mathost::live_arrays(), base - 1);
    mxDestroyArray(old);  // stale (already destroyed) pointers are harmless
}

TEST_F(MxArrays, CellElementsAndContainerOwnership)
{
    const std::size_t base = mathost::live_arrays();
    // Four elements, so 3 is the last valid index and 4 is out of range.
    mxArray* c = mxCreateCellMatrix(2, 2);
    mxArray* x = mxCreateDoubleScalar(1);
    mxSetCell(c, 3, x);
    EXPECT_EQ(mxGetCell(c, 3), x);
    EXPECT_EQ(mxGetCell(c, 0), nullptr);
    EXPECT_EQ(mxGetCell(c, 4), nullptr);
    EXPECT_EQ(mathost::ownership(x), Ownership::contained);
    mxSetCell(c, 4, x);  // out of range: nothing
    // Storing an array in the slot it already occupies is exempt from the one-container rule
    // tested below, which would otherwise throw.
    mxSetCell(c, 3, x);  // the same array again: nothing
    EXPECT_EQ(mxGetCell(c, 3), x);

    // At most one container slot; no cycles.
    mxArray* other = mxCreateCellMatrix(1, 1);
    try {
        // If an array could sit in two containers, destroying both would free it twice. This
        // throws even though no call scope is open.
        mxSetCell(other, 0, x);
        ADD_FAILURE() << "placing a contained array again must fail";
    } catch (const mathost::MatlabError& e) {
        EXPECT_EQ(e.identifier, "mx:alreadyContained");
    }
    try {
        mxSetCell(c, 0, c);
        ADD_FAILURE() << "a cell cannot contain itself";
    } catch (const mathost::MatlabError& e) {
        EXPECT_EQ(e.identifier, "mx:cycle");
    }
    // c now holds other. Putting c into other would close a loop of two, so the check has to look
    // further than the direct container.
    mxSetCell(c, 0, other);
    try {
        mxSetCell(other, 0, c);
        ADD_FAILURE() << "no cycle through an element";
    } catch (const mathost::MatlabError& e) {
        EXPECT_EQ(e.identifier, "mx:cycle");
    }

    // Destroying a contained element empties its slot.
    mxDestroyArray(x);
    EXPECT_EQ(mxGetCell(c, 3), nullptr);
    EXPECT_EQ(mathost::live_arrays(), base + 2);

    // A struct array inside a cell, a cell inside a struct: destroyed as one tree.
    const char* f[] = {"v"};
    mxArray* s = mxCreateStructMatrix(2, 1, 1, f);
    mxArray* inner = mxCreateCellMatrix(1, 1);
    mxSetCell(inner, 0, mxCreateString("deep"));
    mxSetField(s, 1, "v", inner);
    mxSetCell(other, 0, s);
    // The five are c, other, s, inner and the string. They hang from c, so the one call below
    // frees them all.
    EXPECT_EQ(mathost::live_arrays(), base + 5);
    mxDestroyArray(c);
    EXPECT_EQ(mathost::live_arrays(), base);
}

TEST_F(MxArrays, DuplicateIsDeep)
{
    const char* f[] = {"name", "list"};
    mxArray* s = mxCreateStructMatrix(1, 1, 2, f);
    mxArray* list = mxCreateCellMatrix(1, 2);
    mxSetCell(list, 1, mxCreateString("abc"));
    mxSetField(s, 0, "list", list);
    mxSetField(s, 0, "name", mxCreateDoubleScalar(1));
    // The source tree is complete at this point, so the increase after the copy counts the
    // duplicated arrays alone.
    const std::size_t base = mathost::live_arrays();
    mxArray* d = mxDuplicateArray(s);
    EXPECT_EQ(mathost::live_arrays(), base + 4) << "s, list, its string and the scalar";
    EXPECT_EQ(mathost::ownership(d), Ownership::caller);
    EXPECT_EQ(mathost::ownership(mxGetField(d, 0, "list")), Ownership::contained);
    EXPECT_NE(mxGetField(d, 0, "list"), list);
    EXPECT_STREQ(mxGetFieldNameByNumber(d, 1), "list");
    // Slot 0 was never filled; the copy keeps it empty and does not invent an element.
    EXPECT_EQ(mxGetCell(mxGetField(d, 0, "list"), 0), nullptr);
    // Alters the source string two levels down, then destroys the whole source. The copy must
    // survive both, which a copy of the top level alone would not.
    mxGetChars(mxGetCell(list, 1))[0] = 'X';
    EXPECT_EQ(str(mxGetCell(mxGetField(d, 0, "list"), 1)), "abc");
    mxDestroyArray(s);
    EXPECT_EQ(str(mxGetCell(mxGetField(d, 0, "list"), 1)), "abc");
    mxDestroyArray(d);
    EXPECT_EQ(mxDuplicateArray(nullptr), nullptr);
}

TEST_F(MxArrays, LiveArraysCountsContainedElements)
{
    // A container and its element count as one array each, so this pair adds 2.
    const std::size_t base = mathost::live_arrays();
    const char* f[] = {"a"};
    mxArray* s = mxCreateStructMatrix(1, 1, 1, f);
    mxSetField(s, 0, "a", mxCreateDoubleScalar(1));
    EXPECT_EQ(mathost::live_arrays(), base + 2);
    mxDestroyArray(s);
    EXPECT_EQ(mathost::live_arrays(), base);
}

TEST_F(MxArrays, BadArgumentsNeverCrash)
{
    // Queries on NULL and on destroyed arrays.
    mxArray* gone = mxCreateDoubleScalar(1);
    mxDestroyArray(gone);
    for (const mxArray* a : {static_cast<const mxArray*>(nullptr), static_cast<const mxArray*>(gone)}) {
        EXPECT_EQ(mxGetPr(a), nullptr);
        EXPECT_EQ(mxGetData(a), nullptr);
        EXPECT_EQ(mxGetM(a), 0u);
        EXPECT_EQ(mxGetN(a), 0u);
        EXPECT_EQ(mxGetNumberOfElements(a), 0u);
        EXPECT_EQ(mxGetNumberOfDimensions(a), 0u);
        EXPECT_EQ(mxGetDimensions(a), nullptr);
        EXPECT_EQ(mxGetClassID(a), mxUNKNOWN_CLASS);
        EXPECT_EQ(mxGetScalar(a), 0.0);
        // An invalid array is not reported as empty; mxIsEmpty is true only for a live array
        // without elements.
        EXPECT_FALSE(mxIsDouble(a) || mxIsEmpty(a) || mxIsComplex(a) || mxIsClass(a, "double"));
        EXPECT_EQ(mxGetCell(a, 0), nullptr);
        EXPECT_EQ(mxGetField(a, 0, "a"), nullptr);
        EXPECT_EQ(mxGetFieldNumber(a, "a"), -1);
        EXPECT_EQ(mathost::ownership(a), Ownership::invalid);
    }
    mxDestroyArray(nullptr);
    mxDestroyArray(gone);
    mxSetCell(nullptr, 0, nullptr);
    mxSetField(nullptr, 0, "a", nullptr);

    // Failing creation outside a MEX call answers NULL.
    const mwSize huge[2] = {std::numeric_limits<mwSize>::max() / 2, 4};
    const mwSize big[2] = {std::size_t{1} << 20, std::size_t{1} << 18};  // 2^41 bytes of double
    const char* bad_names[] = {"ok", "9no"};
    const char* twice[] = {"a", "a"};
    const mwSize d2[2] = {1, 1};
    EXPECT_EQ(mxCreateNumericArray(2, huge, mxDOUBLE_CLASS, mxREAL), nullptr);
    EXPECT_EQ(mxCreateNumericArray(2, big, mxDOUBLE_CLASS, mxREAL), nullptr);
    EXPECT_EQ(mxCreateCellArray(2, huge), nullptr);
    // Only the first name is used here, so the repeated name plays no part and the size is what
    // fails.
    EXPECT_EQ(mxCreateStructArray(2, huge, 1, twice), nullptr);
    EXPECT_EQ(mxCreateNumericArray(2, nullptr, mxDOUBLE_CLASS, mxREAL), nullptr);
    // The numeric creation functions refuse cell and struct classes, and a logical array cannot be
    // complex.
    EXPECT_EQ(mxCreateNumericArray(2, d2, mxCELL_CLASS, mxREAL), nullptr);
    EXPECT_EQ(mxCreateNumericMatrix(1, 1, mxSTRUCT_CLASS, mxREAL), nullptr);
    EXPECT_EQ(mxCreateNumericMatrix(1, 1, mxLOGICAL_CLASS, mxCOMPLEX), nullptr);
    EXPECT_EQ(mxCreateStructMatrix(1, 1, 2, bad_names), nullptr);
    // With both names in use, the repeated "a" is the reason for the failure.
    EXPECT_EQ(mxCreateStructMatrix(1, 1, 2, twice), nullptr);
    EXPECT_EQ(mxCreateStructMatrix(1, 1, 1, nullptr), nullptr);
    EXPECT_EQ(mxCreateStructMatrix(1, 1, -1, nullptr), nullptr);
    EXPECT_EQ(mxCreateString(nullptr), nullptr);
    EXPECT_EQ(mxCreateCharMatrixFromStrings(2, nullptr), nullptr);
}

TEST_F(MxArrays, MallocFamilyOutsideACall)
{
    const std::size_t base = mathost::live_allocations();
    auto* p = static_cast<char*>(mxMalloc(4));
    // Copies 4 bytes, terminator included, so p can be compared as a string after it has grown.
    std::memcpy(p, "abc", 4);
    auto* z = static_cast<int*>(mxCalloc(8, sizeof(int)));
    EXPECT_EQ(mathost::live_allocations(), base + 2);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(z[i], 0);
    // The content moves along with the block, and the count does not change, as the new block
    // takes the place of the old.
    p = static_cast<char*>(mxRealloc(p, 1 << 16));
    EXPECT_STREQ(p, "abc");
    EXPECT_EQ(mathost::live_allocations(), base + 2);
    // An address that mxMalloc did not hand out is recognised: mxFree ignores it and mxRealloc
    // returns NULL.
    int local = 0;
    mxFree(&local);  // not from mxMalloc: nothing
    EXPECT_EQ(mxRealloc(&local, 8), nullptr);
    mxFree(nullptr);
    mxFree(p);
    mxFree(z);
    EXPECT_EQ(mathost::live_allocations(), base);
    // The product of count and size overflows. Without a check it would wrap to a size other than
    // the one asked for.
    EXPECT_EQ(mxCalloc(std::numeric_limits<std::size_t>::max() / 2, 4), nullptr);
    EXPECT_EQ(mxMalloc(std::size_t{1} << 41), nullptr);
    // With NULL as the old block, mxRealloc acts as mxMalloc.
    void* r = mxRealloc(nullptr, 3);
    EXPECT_NE(r, nullptr);
    mxFree(r);
}

TEST_F(MxArrays, HeadersWorkFromC) { EXPECT_EQ(mx_c_api_check(), 1); }

}  // namespace
