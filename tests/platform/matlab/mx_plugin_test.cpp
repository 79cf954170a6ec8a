// A real plug-in (shared library with hidden visibility, libmx linked dynamically) driven as
// sfhost drives one: errors cross the library boundary as MatlabError, the plug-in shares the
// process's registries, its temporaries are freed at the end of each call.
#include <dlfcn.h>

#include "mx_test_support.h"

namespace {

using MexFunction = void (*)(int, mxArray*[], int, const mxArray*[]);

// Loads the plug-in once for the suite; the handle and entry point are static, so the tests share
// one loaded copy and its `kept` pointer.
class MxPlugin : public MxTest {
protected:
    static void SetUpTestSuite()
    {
        handle = dlopen(MX_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        entry = reinterpret_cast<MexFunction>(dlsym(handle, "mexFunction"));
    }
    static void TearDownTestSuite()
    {
        if (handle) dlclose(handle);
    }
    void SetUp() override
    {
        MxTest::SetUp();
        // A failed assertion in SetUpTestSuite only leaves that function, so a failed load or
        // lookup shows up here as a null entry before a test calls through it.
        ASSERT_NE(entry, nullptr);
    }

    // One host call, like sfhost's wrapper: a scope, the call, claimed outputs.
    static mxArray* call(const char* command, mxArray* extra = nullptr)
    {
        mxArray* in[2] = {mxCreateString(command), extra};
        mxArray* out[1] = {nullptr};
        // The command string is created before the scope opens, so this guard destroys it. Being
        // declared before the scope, it runs after the scope has closed, also when the plug-in
        // throws.
        struct Cleanup {
            mxArray* a;
            ~Cleanup() { mxDestroyArray(a); }
        } cleanup{in[0]};
        mathost::CallScope scope("mx_test_plugin");
        // A null extra is not counted, because the plug-in reads prhs[1] as soon as nrhs exceeds
        // 1.
        entry(1, out, extra ? 2 : 1, const_cast<const mxArray**>(in));
        // Claiming must come before the scope closes on return. Commands such as "lock" set no
        // output, so out[0] is still null here.
        mathost::claim(out[0]);
        return out[0];
    }

    static inline void* handle = nullptr;
    static inline MexFunction entry = nullptr;
};

TEST_F(MxPlugin, ExportsOnlyMexFunction)
{
    // The C++ mangled name; the next check tries the plain one.
    EXPECT_EQ(dlsym(handle, "_Z19helper_not_exportedv"), nullptr);
    EXPECT_EQ(dlsym(handle, "helper_not_exported"), nullptr);
}

TEST_F(MxPlugin, ErrorsCrossTheLibraryBoundary)
{
    try {
        call("error");
        ADD_FAILURE() << "expected an error";
    } catch (const mathost::MatlabError& e) {
        EXPECT_EQ(e.identifier, "plugin:boom");
        EXPECT_EQ(e.message, "boom 42");
    }
    // Matches no command, so it reaches the plug-in's final else.
    EXPECT_THROW(call("bogus"), mathost::MatlabError);
}

TEST_F(MxPlugin, TemporariesFreedResultsKeptPersistentSurvives)
{
    const std::size_t base = mathost::live_arrays();
    mxArray* r = call("make");
    EXPECT_EQ(mxGetScalar(r), 5.0);
    EXPECT_EQ(mathost::live_arrays(), base + 1) << "only the claimed result is left";
    mxDestroyArray(r);

    r = call("keep");
    EXPECT_EQ(mxGetScalar(r), 7.0);
    EXPECT_EQ(mathost::live_arrays(), base + 2) << "result and the plug-in's persistent array";
    mxDestroyArray(r);
    r = call("keep");
    EXPECT_EQ(mxGetScalar(r), 7.0);
    mxDestroyArray(r);
    // Without this the persistent array would fail the leak check in TearDown.
    call("release");
    EXPECT_EQ(mathost::live_arrays(), base);
}

TEST_F(MxPlugin, ModuleNameLocksAndNestedCalls)
{
    mxArray* name = call("name");
    EXPECT_EQ(str(name), "mx_test_plugin");
    mxDestroyArray(name);

    call("lock");
    call("lock");
    EXPECT_EQ(mathost::lock_count("mx_test_plugin"), 2);
    // One call undoes both locks, since the plug-in unlocks until mexIsLocked() is false.
    call("unlock");
    EXPECT_EQ(mathost::lock_count("mx_test_plugin"), 0);

    // plug-in -> host_fn -> plug-in ("make") -> back: 10 * 5.
    mathost::register_function("host_fn", [](int, mxArray* plhs[], int, const mxArray*[]) { plhs[0] = call("make"); });
    const std::size_t base = mathost::live_arrays();
    mxArray* r = call("call");
    EXPECT_EQ(mxGetScalar(r), 50.0);
    // The inner 5.0, claimed by the nested call, must be gone as well.
    EXPECT_EQ(mathost::live_arrays(), base + 1);
    mxDestroyArray(r);
    mathost::unregister_function("host_fn");
}

}  // namespace
