// MEX services: errors, warnings and the console, mexCallMATLAB and its trap, call scopes
// (temporaries, persistence, claims, containers, nesting), locks, exit functions,
// mxMalloc memory per call, utMalloc failure injection.
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "mx_test_support.h"
#include "ut.h"

namespace {

using mathost::CallScope;
using mathost::MatlabError;
using mathost::Ownership;

// Runs f and returns the MatlabError it throws (fails the test if it throws none).
template <class F>
MatlabError error_of(F&& f)
{
    // Only MatlabError is caught here, so any other exception leaves the helper and reaches the
    // test framework instead of being mistaken for the expected error.
    try {
        f();
    } catch (const MatlabError& e) {
        return e;
    }
    // ADD_FAILURE records the failure without returning, which a function with a return value
    // needs. The empty MatlabError below then lets the test body run on to its own comparisons.
    ADD_FAILURE() << "no MatlabError thrown";
    return MatlabError("", "");
}

// Host functions registered for the duration of a test.
class MexServices : public MxTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before anything is registered, and TearDown undoes the two
        // steps in reverse order.
        MxTest::SetUp();
        mathost::register_function("twice", [](int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
            // The input count is checked before prhs[0] is read, so a call without inputs ends in
            // this error and not in a bad read.
            if (nrhs != 1) mexErrMsgIdAndTxt("test:twice:nargin", "twice takes %d input", 1);
            if (nlhs >= 1) plhs[0] = mxCreateDoubleScalar(2 * mxGetScalar(prhs[0]));
        });
        mathost::register_function("leaky", [](int, mxArray* plhs[], int, const mxArray*[]) {
            // The pointer is dropped at once, so the function itself can never free this array.
            // Only the host's own tracking can.
            mxCreateDoubleScalar(0);  // a temporary the function leaves behind
            plhs[0] = mxCreateDoubleScalar(1);
        });
        mathost::register_function("fails", [](int nlhs, mxArray* plhs[], int, const mxArray*[]) {
            if (nlhs >= 1) plhs[0] = mxCreateDoubleScalar(1);  // assigned before the error
            mexErrMsgIdAndTxt("test:fails", "failed with %s", "reason");
        });
        mathost::register_function("half", [](int, mxArray* plhs[], int, const mxArray*[]) {
            // Writes plhs[0] without looking at nlhs. With nlhs = 2 that leaves the second output
            // unassigned, and with nlhs = 0 it produces an answer nobody asked for; tests below
            // use both.
            plhs[0] = mxCreateDoubleScalar(1);  // asked for two
        });
        mathost::register_function("identity", [](int, mxArray* plhs[], int, const mxArray* prhs[]) {
            // Hands the caller's own input back as the output, so the host has to notice that the
            // array is not new.
            plhs[0] = const_cast<mxArray*>(prhs[0]);
        });
        mathost::register_function("throws_std", [](int, mxArray*[], int, const mxArray*[]) {
            throw std::runtime_error("plain C++ failure");
        });
        // The lambda captures this, so it must not stay registered after the fixture object is
        // gone. TearDown removes it.
        mathost::register_function("noop", [this](int, mxArray*[], int, const mxArray*[]) { ++noop_calls; });
    }
    void TearDown() override
    {
        // One list serves every test, although host_nested is registered by a single test and noop
        // may already be gone. That works because unregistering an unknown name does nothing.
        for (const char* f : {"twice", "leaky", "fails", "half", "identity", "throws_std", "noop", "host_nested"})
            mathost::unregister_function(f);
        MxTest::TearDown();
    }
    // Starts at zero in each test, since the framework builds a new fixture object for every test.
    int noop_calls = 0;
};

TEST_F(MexServices, ErrorsAreMatlabErrorExceptions)
{
    MatlabError e = error_of([] { mexErrMsgTxt("plain text"); });
    EXPECT_EQ(e.identifier, "");
    EXPECT_EQ(e.message, "plain text");
    EXPECT_STREQ(e.what(), "plain text");

    // Assigning to e reuses the variable for the second form, which carries an identifier and
    // expands its format arguments into the message.
    e = error_of([] { mexErrMsgIdAndTxt("comp:id", "x=%d, s=%s", 3, "abc"); });
    EXPECT_EQ(e.identifier, "comp:id");
    EXPECT_EQ(e.message, "x=3, s=abc");

    try {
        // Catching by the standard base class shows that code knowing nothing of MatlabError can
        // still handle and print these errors.
        mexErrMsgTxt("as std::exception");
    } catch (const std::exception& ex) {
        EXPECT_STREQ(ex.what(), "as std::exception");
    }
}

TEST_F(MexServices, ConsoleCaptureAndDefaultSink)
{
    std::string& out = capture();
    // The return value counts the characters written, as with printf: "T=20.000" is 8 and the
    // newline makes 9.
    EXPECT_EQ(mexPrintf("%s=%.3f\n", "T", 20.0), 9);
    mexWarnMsgTxt("careful");
    mexWarnMsgIdAndTxt("comp:warn", "value %d out of range", 7);
    mathost::console_write("raw");
    // Long enough to show truncation if the formatting relied on a small fixed buffer.
    const std::string longtext(2000, 'q');
    mexPrintf("%s|", longtext.c_str());
    // Warnings gain a "Warning: " prefix and a closing newline, while console_write adds nothing,
    // so "raw" runs straight into the long text.
    EXPECT_EQ(out, "T=20.000\nWarning: careful\nWarning: value 7 out of range\nraw" + longtext + "|");

    // A null sink brings back the default, standard output, so from here on the text no longer
    // goes to the captured string.
    mathost::set_console_sink(nullptr);
    testing::internal::CaptureStdout();
    mexPrintf("to stdout %d", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout 1");
}

TEST_F(MexServices, CallMatlabSuccessOutsideAScope)
{
    mxArray* in[1] = {mxCreateDoubleScalar(21)};
    mxArray* out[1] = {nullptr};
    EXPECT_EQ(mexCallMATLAB(1, out, 1, in, "twice"), 0);
    ASSERT_NE(out[0], nullptr);
    EXPECT_EQ(mxGetScalar(out[0]), 42.0);
    // With no scope open nobody else will free the result, so the test must destroy the output as
    // well as the input.
    EXPECT_EQ(mathost::ownership(out[0]), Ownership::caller);
    mxDestroyArray(out[0]);
    mxDestroyArray(in[0]);
    // Inside a scope the outputs, and what the function left behind, are temporaries of it.
    {
        CallScope scope("caller");
        mxArray* a[1] = {mxCreateDoubleScalar(1)};
        mxArray* r[1] = {nullptr};
        mexCallMATLAB(1, r, 1, a, "leaky");
        EXPECT_EQ(mathost::ownership(r[0]), Ownership::temporary);
        EXPECT_EQ(scope.temporaries(), 3u);  // input, leftover, output
    }
}

TEST_F(MexServices, CallMatlabErrors)
{
    CallScope scope("caller");
    // The address of scope serves as a non-null marker that is compared but never used as an
    // array. A null start value could not reveal that a failed call had reset the slot.
    mxArray* out[2] = {reinterpret_cast<mxArray*>(&scope), nullptr};
    const std::size_t before = mathost::live_arrays();

    MatlabError e = error_of([&] { mexCallMATLAB(1, out, 0, nullptr, "nope"); });
    EXPECT_EQ(e.identifier, "MATLAB:UndefinedFunction");
    EXPECT_EQ(e.message, "Undefined function 'nope'.");
    EXPECT_EQ(out[0], reinterpret_cast<mxArray*>(&scope)) << "plhs untouched on error";

    // The function sets plhs[0] and then raises. The live count below is read while the scope is
    // still open, so the failed call itself must have freed that output, not the end of the scope.
    e = error_of([&] { mexCallMATLAB(1, out, 0, nullptr, "fails"); });
    EXPECT_EQ(e.identifier, "test:fails");
    EXPECT_EQ(e.message, "failed with reason");
    EXPECT_EQ(mathost::live_arrays(), before) << "the assigned output is destroyed";

    // Two outputs are requested and one is set, so the call fails as a whole and the one that was
    // assigned is destroyed too.
    e = error_of([&] { mexCallMATLAB(2, out, 0, nullptr, "half"); });
    EXPECT_EQ(e.identifier, "MATLAB:unassignedOutputs");
    EXPECT_EQ(e.message, "One or more output arguments not assigned during call to 'half'.");
    EXPECT_EQ(mathost::live_arrays(), before);

    // A standard exception is turned into a MatlabError with a general identifier, and its what()
    // text becomes the message.
    e = error_of([&] { mexCallMATLAB(0, nullptr, 0, nullptr, "throws_std"); });
    EXPECT_EQ(e.identifier, "MATLAB:unexpectedError");
    EXPECT_EQ(e.message, "plain C++ failure");

    e = error_of([&] { mexCallMATLAB(-1, out, 0, nullptr, "twice"); });
    EXPECT_EQ(e.identifier, "MATLAB:mexCallMATLAB:invalidArguments");

    e = error_of([&] { mexCallMATLAB(0, nullptr, 0, nullptr, "twice"); });
    EXPECT_EQ(e.identifier, "test:twice:nargin") << "errors of the function propagate";
}

TEST_F(MexServices, CallMatlabWithTrap)
{
    mxArray* in[1] = {mxCreateDoubleScalar(4)};
    mxArray* out[1] = {nullptr};
    // Null means success here, the opposite of the loop below, where a non-null struct describes
    // the error.
    EXPECT_EQ(mexCallMATLABWithTrap(1, out, 1, in, "twice"), nullptr);
    EXPECT_EQ(mxGetScalar(out[0]), 8.0);
    mxDestroyArray(out[0]);

    struct Case {
        const char* function;
        const char* identifier;
        const char* message;
    } cases[] = {
        {"fails", "test:fails", "failed with reason"},
        {"nope", "MATLAB:UndefinedFunction", "Undefined function 'nope'."},
        {"half", "MATLAB:unassignedOutputs", "One or more output arguments not assigned during call to 'half'."},
    };
    for (const Case& c : cases) {
        mxArray* two[2] = {nullptr, nullptr};
        // Two outputs are requested in every case because "half" fails only when a second output
        // is expected.
        mxArray* err = mexCallMATLABWithTrap(2, two, 1, in, c.function);
        ASSERT_NE(err, nullptr) << c.function;
        EXPECT_TRUE(mxIsStruct(err));
        EXPECT_EQ(str(mxGetField(err, 0, "identifier")), c.identifier);
        EXPECT_EQ(str(mxGetField(err, 0, "message")), c.message);
        // Both "fails" and "half" had set their first output before the call failed, yet neither
        // value reaches the caller's array.
        EXPECT_EQ(two[0], nullptr);
        EXPECT_EQ(two[1], nullptr);
        EXPECT_EQ(mathost::ownership(err), Ownership::caller);
        // The identifier and message strings are fields of the struct and go with it, so this one
        // call is enough.
        mxDestroyArray(err);
    }
    mxDestroyArray(in[0]);
}

TEST_F(MexServices, CallMatlabOutputsThatAreNotNewAreCopied)
{
    mxArray* inout[1] = {mxCreateDoubleScalar(3)};
    // The call overwrites inout[0], so without this copy of the pointer the input could no longer
    // be checked or freed.
    mxArray* original = inout[0];
    mexCallMATLAB(1, inout, 1, inout, "twice");  // plhs may be prhs
    EXPECT_EQ(mxGetScalar(inout[0]), 6.0);
    EXPECT_EQ(mathost::ownership(original), Ownership::caller);
    mxDestroyArray(inout[0]);
    mxDestroyArray(original);

    mxArray* in[1] = {mxCreateDoubleScalar(5)};
    mxArray* out[1] = {nullptr};
    mexCallMATLAB(1, out, 1, in, "identity");
    // The output must be a separate array with the same value. If both pointers were equal, the
    // two destroy calls below would free one array twice.
    EXPECT_NE(out[0], in[0]);
    EXPECT_EQ(mxGetScalar(out[0]), 5.0);
    mxDestroyArray(out[0]);
    mxDestroyArray(in[0]);

    // nlhs = 0: a function may still set plhs[0] ("half" does); that answer is discarded and
    // freed at once.
    mxArray* one[1] = {mxCreateDoubleScalar(1)};
    // Taken after the input is created, so the input is part of the count and any difference comes
    // from the two calls.
    const std::size_t live = mathost::live_arrays();
    EXPECT_EQ(mexCallMATLAB(0, nullptr, 1, one, "twice"), 0);
    EXPECT_EQ(mexCallMATLAB(0, nullptr, 1, one, "half"), 0);
    EXPECT_EQ(mathost::live_arrays(), live) << "the discarded answer is still alive";
    mxDestroyArray(one[0]);
}

TEST_F(MexServices, RegistryQueries)
{
    EXPECT_TRUE(mathost::has_function("twice"));
    EXPECT_FALSE(mathost::has_function("nope"));
    mathost::register_function("noop", nullptr);  // an empty function unregisters
    EXPECT_FALSE(mathost::has_function("noop"));
    mathost::unregister_function("never-registered");
}

TEST_F(MexServices, EvalStringCallsABareFunctionName)
{
    // Blanks around the name, a closing semicolon and empty parentheses are all accepted. Each of
    // the four spellings runs the function once, hence the count of 4 below.
    for (const char* c : {"noop", "noop;", "  noop() ; ", "noop()"}) EXPECT_EQ(mexEvalString(c), 0) << c;
    EXPECT_EQ(noop_calls, 4);
    // Text that is more than a bare name is refused as unsupported, whereas a well-formed but
    // unregistered name gets past that check and fails at the lookup.
    EXPECT_EQ(error_of([] { mexEvalString("x = 1"); }).identifier, "MATLAB:mexEvalString:unsupported");
    EXPECT_EQ(error_of([] { mexEvalString("undefined_thing"); }).identifier, "MATLAB:UndefinedFunction");
    EXPECT_EQ(mexEvalStringWithTrap("noop"), nullptr);
    mxArray* err = mexEvalStringWithTrap("a b");
    EXPECT_EQ(str(mxGetField(err, 0, "identifier")), "MATLAB:mexEvalString:unsupported");
    mxDestroyArray(err);
}

TEST_F(MexServices, ScopeFreesTemporariesAndKeepsPersistentClaimedAndContained)
{
    const std::size_t base = mathost::live_arrays();
    mxArray* outside = mxCreateDoubleScalar(0);  // the caller's: untouched by any scope
    // Declared outside the block so that the pointers can still be examined after the scope has
    // ended.
    mxArray *temp, *persistent, *claimed, *container, *element, *replaced, *kept_in_claimed;
    {
        CallScope scope("mod");
        EXPECT_EQ(scope.module(), "mod");
        temp = mxCreateDoubleMatrix(2, 2, mxREAL);
        persistent = mxCreateString("keep me");
        mexMakeArrayPersistent(persistent);
        claimed = mxCreateDoubleScalar(1);
        container = mxCreateCellMatrix(1, 2);
        element = mxCreateDoubleScalar(2);
        mxSetCell(container, 0, element);
        // The element is already inside, so it survives through its container and needs no
        // persistence of its own.
        mexMakeArrayPersistent(container);
        mexMakeArrayPersistent(element);  // contained: stays the container's
        replaced = mxCreateDoubleScalar(3);
        mxSetCell(container, 1, replaced);
        mxSetCell(container, 1, mxCreateDoubleScalar(4));  // replaced is detached: a temporary again
        kept_in_claimed = mxCreateDoubleScalar(5);
        // Clearing the slot detaches the scalar 4 without destroying it, so it becomes a temporary
        // of the scope, just as replaced did.
        mxSetCell(container, 1, nullptr);
        mxArray* box = mxCreateCellMatrix(1, 1);
        mxSetCell(box, 0, kept_in_claimed);
        // Claiming a container takes its contents out of the scope's care as well: the scalar 5
        // must still be readable through the box after the scope ends.
        mathost::claim(box);
        mathost::claim(claimed);
        mathost::claim(element);  // contained: no change
        // An array destroyed by hand leaves the scope's list, so it is neither counted among the
        // temporaries below nor freed a second time.
        mxArray* destroyed = mxCreateDoubleScalar(6);
        mxDestroyArray(destroyed);

        EXPECT_EQ(mathost::ownership(temp), Ownership::temporary);
        EXPECT_EQ(mathost::ownership(persistent), Ownership::persistent);
        EXPECT_EQ(mathost::ownership(claimed), Ownership::caller);
        EXPECT_EQ(mathost::ownership(container), Ownership::persistent);
        EXPECT_EQ(mathost::ownership(element), Ownership::contained);
        EXPECT_EQ(mathost::ownership(replaced), Ownership::temporary);
        EXPECT_EQ(mathost::ownership(outside), Ownership::caller);
        EXPECT_EQ(scope.temporaries(), 3u);  // temp, replaced, the detached 4
        // The variable changes its meaning from the scalar 5 to the box around it, so that the box
        // can be reached and destroyed after the block.
        kept_in_claimed = box;
    }
    EXPECT_EQ(mathost::ownership(temp), Ownership::invalid);
    EXPECT_EQ(mathost::ownership(replaced), Ownership::invalid);
    EXPECT_EQ(str(persistent), "keep me");
    EXPECT_EQ(mxGetScalar(claimed), 1.0);
    EXPECT_EQ(mxGetScalar(mxGetCell(container, 0)), 2.0);
    EXPECT_EQ(mxGetScalar(mxGetCell(kept_in_claimed, 0)), 5.0);
    // Seven arrays survive: outside, persistent, claimed, the container with its element 2, and
    // the box with its scalar 5.
    EXPECT_EQ(mathost::live_arrays(), base + 7);
    // Five destroy calls release seven arrays, because the container and the box each take their
    // one element with them.
    for (mxArray* a : {outside, persistent, claimed, container, kept_in_claimed}) mxDestroyArray(a);
    EXPECT_EQ(mathost::live_arrays(), base);
}

TEST_F(MexServices, NestedScopesAndCallsThroughTheHost)
{
    // Host function "host_nested" runs a "plug-in" body in its own scope, like sfhost does.
    mathost::register_function("host_nested", [](int, mxArray* plhs[], int, const mxArray* prhs[]) {
        CallScope inner("inner_mod");
        EXPECT_STREQ(mexFunctionName(), "inner_mod");
        mxCreateDoubleScalar(99);  // inner temporary: freed when inner ends
        mxArray* result = mxCreateDoubleScalar(mxGetScalar(prhs[0]) + 1);
        // Without the claim the result would be freed when inner ends, and plhs[0] would point to
        // a dead array.
        mathost::claim(result);  // what the host wrapper does with plhs
        plhs[0] = result;
    });
    const std::size_t base = mathost::live_arrays();
    {
        CallScope outer("outer_mod");
        mxArray* in[1] = {mxCreateDoubleScalar(1)};
        mxArray* out[1] = {nullptr};
        mexCallMATLAB(1, out, 1, in, "host_nested");
        // When the inner scope ends the outer module is current again, so scopes behave as a
        // stack.
        EXPECT_STREQ(mexFunctionName(), "outer_mod");
        EXPECT_EQ(mxGetScalar(out[0]), 2.0);
        EXPECT_EQ(mathost::ownership(out[0]), Ownership::temporary) << "adopted by the calling scope";
        // The two are the input and the adopted output. The 99 is not among them, as it belonged
        // to the inner scope and went with it.
        EXPECT_EQ(outer.temporaries(), 2u);
        EXPECT_EQ(mathost::live_arrays(), base + 2);
    }
    EXPECT_EQ(mathost::live_arrays(), base);
}

TEST_F(MexServices, MallocMemoryBelongsToTheCall)
{
    const std::size_t base = mathost::live_allocations();
    void* kept = nullptr;
    {
        CallScope scope("mod");
        mxMalloc(10);
        // The block made by mxCalloc may move when it grows from 4 to 4096 bytes. The call must
        // track the new address, and the pair counts as one allocation.
        void* grown = mxRealloc(mxCalloc(2, 2), 4096);
        (void)grown;
        kept = mxMalloc(8);
        mexMakeMemoryPersistent(kept);
        mxArray* s = mxCreateString("abc");
        char* text = mxArrayToString(s);  // mxMalloc'd: a temporary of the call too
        EXPECT_STREQ(text, "abc");
        void* freed = mxMalloc(1);
        mxFree(freed);
        // The four are the 10 bytes, the grown block, kept and text. The array s is not part of
        // this count, and the freed block has already left it.
        EXPECT_EQ(mathost::live_allocations(), base + 4);
    }
    // Just the persistent block outlives the call, and it must be freed by hand.
    EXPECT_EQ(mathost::live_allocations(), base + 1);
    mxFree(kept);
    {
        CallScope scope("mod");  // a call that makes no array, only memory
        mxMalloc(10);
        mxCalloc(3, 8);
        EXPECT_EQ(mathost::live_allocations(), base + 2);
    }
    EXPECT_EQ(mathost::live_allocations(), base) << "memory of a call that made no array";
}

TEST_F(MexServices, FailedCreationInsideACallIsAMatlabError)
{
    CallScope scope("mod");
    // About half the mwSize range times 4 does not fit in mwSize, so a plain multiplication would
    // wrap around. The size must be refused before any memory is requested.
    const mwSize huge[2] = {std::numeric_limits<mwSize>::max() / 2, 4};
    EXPECT_EQ(error_of([&] { mxCreateNumericArray(2, huge, mxDOUBLE_CLASS, mxREAL); }).identifier,
              "MATLAB:array:SizeLimitExceeded");
    // This asks for 2 TiB. Inside a call the failure arrives as an error, so there is no null
    // result to test for.
    EXPECT_EQ(error_of([] { mxMalloc(std::size_t{1} << 41); }).identifier, "MATLAB:nomem");
    const char* bad[] = {"_x"};
    EXPECT_EQ(error_of([&] { mxCreateStructMatrix(1, 1, 1, bad); }).identifier,
              "MATLAB:mxCreateStructMatrix:invalidInput");
    EXPECT_EQ(error_of([] { mxCreateString(nullptr); }).identifier, "MATLAB:mxCreateString:invalidInput");
}

TEST_F(MexServices, LocksCountPerModule)
{
    EXPECT_EQ(mathost::lock_count("A"), 0);
    mexLock();  // outside any call: no module, nothing
    EXPECT_FALSE(mexIsLocked());
    EXPECT_STREQ(mexFunctionName(), "");
    EXPECT_EQ(mathost::current_module(), "");
    {
        CallScope a("A");
        EXPECT_EQ(mathost::current_module(), "A");
        mexLock();
        mexLock();
        EXPECT_TRUE(mexIsLocked());
        {
            CallScope b("B");
            // Locks are counted for the innermost module, so the two locks of A do not show while
            // B is running.
            EXPECT_FALSE(mexIsLocked());
            mexUnlock();  // below zero: harmless
            mexLock();
            EXPECT_STREQ(mexFunctionName(), "B");
        }
        EXPECT_EQ(mathost::lock_count("A"), 2);
        // Exactly 1 proves that the unlock at zero was ignored. Had the count gone to -1, the lock
        // after it would have given 0.
        EXPECT_EQ(mathost::lock_count("B"), 1);
        mexUnlock();
    }
    EXPECT_EQ(mathost::lock_count("A"), 1);
    {
        CallScope a("A");  // locks outlive scopes
        EXPECT_TRUE(mexIsLocked());
        mexUnlock();
        // The count was 1 on entry, so the first unlock brings it to 0 and this one has nothing
        // left to release.
        mexUnlock();
        EXPECT_FALSE(mexIsLocked());
    }
    {
        CallScope b("B");
        // Counts are kept per module name beyond the scope, so B's remaining lock has to be
        // released in a new scope of the same name.
        mexUnlock();
    }
    EXPECT_EQ(mathost::lock_count("A"), 0);
    EXPECT_EQ(mathost::lock_count("B"), 0);
}

// Global because mexAtExit takes a plain function pointer, which cannot carry captured state.
std::string exit_module;
void on_exit() { exit_module = mexFunctionName(); }

TEST_F(MexServices, ExitFunctionsRunOncePerModule)
{
    {
        CallScope scope("exiting");
        EXPECT_EQ(mexAtExit(on_exit), 0);
    }
    EXPECT_FALSE(mathost::run_at_exit("other"));
    // The scope ended long before this, yet on_exit still sees "exiting" as its name, so the
    // module is made current again while its exit function runs.
    EXPECT_TRUE(mathost::run_at_exit("exiting"));
    EXPECT_EQ(exit_module, "exiting");
    // Running the function also removes it, so a second request finds nothing and returns false.
    EXPECT_FALSE(mathost::run_at_exit("exiting"));
}

TEST_F(MexServices, AllocationFailureInjection)
{
    struct Case {
        // Counts allocations from 1 after arming, and 0 means no failure. With nth = 3 the first
        // two calls succeed, the third fails and the fourth succeeds again, since the injection
        // fires once.
        int nth;
        std::vector<bool> succeeds;
    } cases[] = {
        {0, {true, true, true}},
        {1, {false, true, true}},
        {3, {true, true, false, true}},
    };
    for (const Case& c : cases) {
        mathost::fail_allocation(c.nth);
        for (std::size_t i = 0; i < c.succeeds.size(); ++i) {
            // Alternating the two functions shows that they share one counter: with nth = 3 the
            // third call fails only if the utCalloc before it was counted.
            void* p = (i % 2) ? utCalloc(4, 8) : utMalloc(32);
            EXPECT_EQ(p != nullptr, c.succeeds[i]) << "nth " << c.nth << " call " << i + 1;
            // p is null for the call that was made to fail, so utFree must accept null, as the
            // last line of the test also checks directly.
            utFree(p);
        }
    }
    mathost::fail_allocation(1);
    // Disarms the failure requested one line earlier before any allocation has used it up, so the
    // utMalloc below must succeed.
    mathost::fail_allocation(0);  // off again
    void* p = utMalloc(1);
    EXPECT_NE(p, nullptr);
    p = utRealloc(p, 100);
    EXPECT_NE(p, nullptr);
    utFree(p);
    utFree(nullptr);
}

}  // namespace
