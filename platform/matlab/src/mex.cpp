// MEX services of the libmx stand-in: errors, warnings, console, locks, persistence and
// calls into the MATLAB-function registry.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "internal.h"

using namespace mathost;
using namespace mathost::detail;

namespace {

// Formats in up to two passes: the first writes to a stack buffer and reports the full length, and
// the second runs only when the text did not fit. A null format or a formatting error gives an
// empty string.
std::string vformat(const char* fmt, va_list args)
{
    if (!fmt) return {};
    va_list copy;
    // The first pass consumes its argument list, so it works on a copy and leaves args unread for
    // the second pass.
    va_copy(copy, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    // The terminator needs a byte too: 511 characters still fit in small, while 512 take the
    // second pass.
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

void warn(const std::string& message) { console_write("Warning: " + message + "\n"); }

// An output of the call that was made during it (serial at or after `first`), is a
// temporary or the caller's, and is not one of the inputs.
bool fresh(mxArray* out, std::uint64_t first, int nrhs, mxArray* prhs[])
{
    mxArray* a = live(out);
    if (!a || a->serial < first) return false;
    if (a->owner != Owner::temporary && a->owner != Owner::caller) return false;
    for (int i = 0; i < nrhs; ++i) {
        if (prhs[i] == a) return false;
    }
    return true;
}

// Runs a registered function and hands its outputs over only if the whole call succeeds. Every
// failure is raised, and plhs is not written before the last step.
void call(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name)
{
    std::string fname = name ? name : "";
    // A null array is accepted when its count is zero, which mexEvalString relies on.
    if (nlhs < 0 || nrhs < 0 || (nlhs > 0 && !plhs) || (nrhs > 0 && !prhs)) {
        raise("MATLAB:mexCallMATLAB:invalidArguments", "mexCallMATLAB: invalid argument counts or arrays in call to '" + fname + "'.");
    }

    State& s = state();
    auto it = s.functions.find(fname);
    if (it == s.functions.end()) raise("MATLAB:UndefinedFunction", "Undefined function '" + fname + "'.");
    MatlabFunction fn = it->second;  // a copy: the function may unregister itself

    // There is one slot even for nlhs == 0, so the function can still return a value in out[0].
    std::vector<mxArray*> out(static_cast<std::size_t>(std::max(nlhs, 1)), nullptr);
    // Read before the function runs, so that fresh() can tell arrays made during the call from
    // older ones.
    const std::uint64_t first = s.next_serial;
    auto discard = [&] {
        for (mxArray*& o : out) {
            // fresh() looks the array up again for each slot, so an array returned in two slots is
            // destroyed once. Inputs and older arrays are left alone.
            if (fresh(o, first, nrhs, prhs)) destroy(o);
            o = nullptr;
        }
    };
    try {
        fn(nlhs, out.data(), nrhs, const_cast<const mxArray**>(prhs));
    } catch (const MatlabError&) {
        // This error is rethrown as it is, keeping its identifier; the handlers below raise other
        // exceptions under a general one.
        discard();
        throw;
    } catch (const std::exception& e) {
        discard();
        raise("MATLAB:unexpectedError", e.what());
    } catch (...) {
        discard();
        raise("MATLAB:unexpectedError", "Unexpected unknown exception in call to '" + fname + "'.");
    }

    // Only the nlhs requested slots are checked, and all of them before the first is adopted.
    for (int i = 0; i < nlhs; ++i) {
        if (!live(out[static_cast<std::size_t>(i)])) {
            discard();
            raise("MATLAB:unassignedOutputs", "One or more output arguments not assigned during call to '" + fname + "'.");
        }
    }
    if (nlhs == 0) {
        if (fresh(out[0], first, nrhs, prhs)) destroy(out[0]);  // "ans" is discarded
        return;
    }
    // Adopt each new output; replace any other one (an input, a persistent or contained
    // array, an array returned twice) by a copy.
    std::vector<mxArray*> adopted;
    try {
        for (int i = 0; i < nlhs; ++i) {
            mxArray* o = out[static_cast<std::size_t>(i)];
            // With out = {A, A} and A fresh, the first slot adopts A and the second gets a
            // duplicate, so the caller receives two separate arrays.
            bool again = std::find(adopted.begin(), adopted.end(), o) != adopted.end();
            if (!again && fresh(o, first, nrhs, prhs)) {
                adopt_new(o);
                adopted.push_back(o);
            } else {
                mxArray* copy = duplicate(o);
                if (!copy) out_of_memory();
                out[static_cast<std::size_t>(i)] = copy;
            }
        }
    } catch (...) {
        discard();
        throw;
    }
    // Reached only when every slot has been settled, so a failed call leaves plhs as the caller
    // had it.
    std::copy(out.begin(), out.begin() + nlhs, plhs);
}

// Builds the 1-by-1 struct that the trap variants return in place of an exception. The field
// numbers 0 and 1 below follow the order of names. The result is null if the struct cannot be
// created.
mxArray* error_struct(const MatlabError& e)
{
    const char* names[] = {"identifier", "message"};
    mxArray* s = mxCreateStructMatrix_730(1, 1, 2, names);
    if (!s) return nullptr;
    mxSetFieldByNumber_730(s, 0, 0, mxCreateString(e.identifier.c_str()));
    mxSetFieldByNumber_730(s, 0, 1, mxCreateString(e.message.c_str()));
    return s;
}

// Reduces a command to an identifier, or raises an error. " foo() ; " becomes "foo() ;", then
// "foo()", then "foo". Only one semicolon and one "()" are removed, so "foo;;" and "foo(1)" are
// refused.
std::string bare_function_name(const char* command)
{
    std::string c = command ? command : "";
    auto trim = [&c] {
        while (!c.empty() && std::isspace(static_cast<unsigned char>(c.back()))) c.pop_back();
        std::size_t b = 0;
        while (b < c.size() && std::isspace(static_cast<unsigned char>(c[b]))) ++b;
        c.erase(0, b);
    };
    trim();
    if (!c.empty() && c.back() == ';') {
        c.pop_back();
        trim();
    }
    if (c.size() >= 2 && c.compare(c.size() - 2, 2, "()") == 0) {
        c.resize(c.size() - 2);
        trim();
    }
    // The first character must be a letter, so "_foo" is refused although underscores may follow
    // later. The casts matter because the character tests are undefined for negative char values.
    bool ok = !c.empty() && std::isalpha(static_cast<unsigned char>(c[0]));
    for (char ch : c) ok = ok && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_');
    if (!ok) {
        raise("MATLAB:mexEvalString:unsupported",
              std::string("mexEvalString: only a bare function name is supported: '") + (command ? command : "") + "'.");
    }
    return c;
}

}  // namespace

extern "C" {

MX_API void mexErrMsgTxt(const char* msg) { throw MatlabError("", msg ? msg : ""); }

MX_API void mexErrMsgIdAndTxt(const char* identifier, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string message = vformat(fmt, args);
    // Must come before the throw, since nothing after the throw runs.
    va_end(args);
    throw MatlabError(identifier ? identifier : "", std::move(message));
}

MX_API void mexWarnMsgTxt(const char* msg) { warn(msg ? msg : ""); }

MX_API void mexWarnMsgIdAndTxt(const char* /*identifier*/, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string message = vformat(fmt, args);
    va_end(args);
    warn(message);
}

MX_API int mexPrintf(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = vformat(fmt, args);
    va_end(args);
    console_write(text);
    // The length of the formatted text, 0 for a null format.
    return static_cast<int>(text.size());
}

MX_API void mexLock(void)
{
    // Locks are counted per module, so each mexLock needs its own mexUnlock. Outside a scope there
    // is no module and nothing happens.
    if (ScopeFrame* f = innermost()) ++state().locks[f->module];
}

MX_API void mexUnlock(void)
{
    ScopeFrame* f = innermost();
    if (!f) return;
    auto& locks = state().locks;
    auto it = locks.find(f->module);
    // The count stops at zero, so a surplus unlock cannot cancel a later lock.
    if (it != locks.end() && it->second > 0) --it->second;
}

MX_API bool mexIsLocked(void)
{
    ScopeFrame* f = innermost();
    return f && lock_count(f->module) > 0;
}

MX_API const char* mexFunctionName(void)
{
    ScopeFrame* f = innermost();
    // The pointer refers to the string inside the scope's frame, so callers must not keep it
    // beyond that scope.
    return f ? f->module.c_str() : "";
}

MX_API int mexAtExit(void (*exit_fcn)(void))
{
    // A module has one exit function: a later call replaces it and null removes it.
    if (ScopeFrame* f = innermost()) {
        if (exit_fcn)
            state().at_exit[f->module] = exit_fcn;
        else
            state().at_exit.erase(f->module);
    }
    return 0;
}

MX_API void mexMakeArrayPersistent(mxArray* pa)
{
    mxArray* a = live(pa);
    // A contained array belongs to its container and keeps that owner.
    if (a && a->owner != Owner::contained) set_owner(a, Owner::persistent);
}

MX_API void mexMakeMemoryPersistent(void* ptr)
{
    auto& memory = state().memory;
    auto it = memory.find(ptr);
    if (it == memory.end()) return;
    // The block leaves the scope's set but stays in the registry, now with no scope.
    if (it->second.scope) it->second.scope->memory.erase(ptr);
    it->second.scope = nullptr;
}

// Returns 0 on success only; a failure leaves as an exception.
MX_API int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name)
{
    call(nlhs, plhs, nrhs, prhs, name);
    return 0;
}

MX_API mxArray* mexCallMATLABWithTrap(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name)
{
    try {
        call(nlhs, plhs, nrhs, prhs, name);
        return nullptr;
    } catch (const MatlabError& e) {
        // Bad arguments are trapped too, so plhs may be null here even with nlhs > 0.
        if (plhs) {
            for (int i = 0; i < nlhs; ++i) plhs[i] = nullptr;
        }
        return error_struct(e);
    }
}

MX_API int mexEvalString(const char* command)
{
    std::string name = bare_function_name(command);
    call(0, nullptr, 0, nullptr, name.c_str());
    return 0;
}

MX_API mxArray* mexEvalStringWithTrap(const char* command)
{
    try {
        // Going through mexEvalString puts the parsing inside the try, so an unsupported command
        // also comes back as an error struct.
        mexEvalString(command);
        return nullptr;
    } catch (const MatlabError& e) {
        return error_struct(e);
    }
}

}  // extern "C"
