// mathost.h - host side of the libmx stand-in (C++ only): MATLAB errors, the MATLAB-function
// registry behind mexCallMATLAB, call scopes (array and memory ownership per MEX call),
// module locks, the console and allocation failure injection.
//
// One libmx.so per process: sfhost, the plug-ins and the tests share one array registry, one
// function registry and one console. Not thread-safe (the host's thread only).
//
// OWNERSHIP RULES. Every live array has exactly one owner:
//   caller      - created outside any CallScope, or claimed: whoever holds the pointer must
//                 mxDestroyArray it. Nothing is ever freed behind its back.
//   temporary   - created (mxCreate*, mxDuplicateArray, an output of mexCallMATLAB, a value
//                 detached from a container by a setter) while a CallScope is the innermost:
//                 it belongs to that scope and is destroyed when the scope ends.
//   persistent  - mexMakeArrayPersistent: survives every scope; the MEX file destroys it.
//   contained   - the element of a cell or struct (mxSetCell / mxSetField /
//                 mxSetFieldByNumber): destroyed with its container. Placing overrides any
//                 other owner (a persistent or claimed array placed in a container then
//                 belongs to the container). Destroying a contained array empties its slot.
// Transitions: claim(a): temporary or persistent -> caller (contained: no change).
//   mexMakeArrayPersistent(a): temporary or caller -> persistent (contained: no change).
//   A setter replacing a slot's value detaches the old value: it becomes a temporary of the
//   innermost scope (the caller's outside any scope); it is not destroyed.
// live_arrays() counts every array created and not yet destroyed, whatever its owner,
// contained elements included (a 1x1 struct with one field set = 2 arrays).
//
// mxMalloc / mxCalloc / mxRealloc memory follows the same rule with two owners: inside a
// scope it is a temporary of that scope (freed at its end) until mexMakeMemoryPersistent;
// outside, the caller's. live_allocations() counts such blocks not yet freed.
// utMalloc memory is never tied to a scope.
//
// CALL SCOPES. The host wraps each mexFunction call:
//     { mathost::CallScope scope("Brennick_sfun");
//       mexFunction(nlhs, plhs, nrhs, prhs);          // may throw MatlabError
//       for (int i = 0; i < nlhs; ++i) mathost::claim(plhs[i]); }   // keep the results
// Scopes nest (a plug-in calling a host function that calls a plug-in); the innermost one is
// current. Its module is the current MEX file for mexLock, mexUnlock, mexIsLocked,
// mexFunctionName and mexAtExit.
//
// mexCallMATLAB runs the registered function in the caller's scope (no new scope: the host
// function's arrays are temporaries of the calling MEX call; a host function that keeps an
// array beyond the call claims it or makes it persistent). Its outputs are then adopted:
// each becomes a temporary of the calling scope (the caller's outside a scope); an output
// that is not a new array (one of the inputs, a persistent or contained array, or the same
// array twice) is replaced by a deep copy. On an error the new outputs are destroyed.
// Output count: a function called with nlhs = 0 may still set plhs[0] (discarded).
#ifndef HP_PLATFORM_MATLAB_MATHOST_H
#define HP_PLATFORM_MATLAB_MATHOST_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "mex.h"

namespace mathost {

namespace detail {
struct ScopeFrame;
}

// A MATLAB error: thrown by mexErrMsgTxt, mexErrMsgIdAndTxt, mexCallMATLAB and the creation
// functions that run out of memory inside a scope. what() is the message.
class MX_API MatlabError : public std::exception {
public:
    MatlabError(std::string identifier, std::string message);
    MatlabError(const MatlabError&);
    MatlabError& operator=(const MatlabError&);
    ~MatlabError() override;
    const char* what() const noexcept override;

    std::string identifier;  // "" for mexErrMsgTxt
    std::string message;
};

// ---- MATLAB-function registry (what mexCallMATLAB reaches) --------------------------------
// The function must set plhs[0..nlhs-1] (plhs has at least one slot even for nlhs = 0) and
// report errors by throwing MatlabError (mexErrMsgIdAndTxt); any other exception becomes a
// MatlabError with identifier "MATLAB:unexpectedError" and its what() as message.
// Errors raised by mexCallMATLAB itself:
//   "MATLAB:UndefinedFunction"  "Undefined function '<name>'."
//   "MATLAB:unassignedOutputs"  "One or more output arguments not assigned during call to '<name>'."
using MatlabFunction = std::function<void(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])>;
MX_API void register_function(const std::string& name, MatlabFunction fn);  // replaces an existing one
MX_API void unregister_function(const std::string& name);                   // unknown name: nothing
MX_API bool has_function(const std::string& name);

// ---- call scopes ---------------------------------------------------------------------------
class MX_API CallScope {
public:
    explicit CallScope(const std::string& module);
    ~CallScope();  // destroys the scope's remaining temporaries and frees its mxMalloc memory
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    const std::string& module() const;
    std::size_t temporaries() const;  // arrays currently owned by this scope

private:
    void end();  // the destructor's work when the call left something behind
    detail::ScopeFrame* frame_;
};

// The host takes ownership of an array (see the rules above); NULL or unknown: nothing.
MX_API void claim(mxArray* pa);

enum class Ownership { invalid, caller, temporary, persistent, contained };
MX_API Ownership ownership(const mxArray* pa);  // invalid: NULL, unknown or destroyed

MX_API std::size_t live_arrays();
// A count that grows whenever an array is destroyed or given an owner (created, claimed, made
// persistent, placed into or detached from a container): while it stays the same, every array
// keeps its owner, so a host need not ask again about the arrays it holds.
MX_API std::uint64_t ownership_changes();
MX_API std::size_t live_allocations();
MX_API std::string current_module();  // module of the innermost scope, "" outside

// ---- module locks and exit functions ------------------------------------------------------
MX_API int lock_count(const std::string& module);  // 0 for a module never locked
// Runs (inside a CallScope of the module) and forgets the module's mexAtExit function;
// false when it has none. A MatlabError thrown by it propagates.
MX_API bool run_at_exit(const std::string& module);

// ---- console --------------------------------------------------------------------------------
// mexPrintf, mexWarnMsgTxt and mexWarnMsgIdAndTxt write here; nullptr restores the default
// sink (stdout, flushed after each write).
MX_API void set_console_sink(std::function<void(std::string_view)> sink);
MX_API void console_write(std::string_view text);  // for host functions (disp, fprintf)

// ---- allocation failure injection (tests) ---------------------------------------------------
// The nth following call of utMalloc or utCalloc returns NULL (1 = the next one), once;
// 0 turns a pending failure off.
MX_API void fail_allocation(int nth);

}  // namespace mathost

#endif  // HP_PLATFORM_MATLAB_MATHOST_H
