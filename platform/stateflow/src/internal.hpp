// Runtime internals shared by its translation units (not part of the plug-ins' interface).
#pragma once

#include <cstddef>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>

#include "sf_runtime.h"

namespace sfrt {

// The message of the last fatal error; valid until the next one.
const char* fatal_message();

// Thrown by sf_raise_fatal_error; the message is held by the runtime (fatal_message()).
struct FatalError : std::exception {
  const char* what() const noexcept override { return fatal_message(); }
};

// Thrown by sf_poll_user_interrupt when the host asks for a stop.
struct UserStop : std::exception {
  const char* what() const noexcept override { return "user stop"; }
};

// Stores text (cut to SF_FATAL_MESSAGE_MAX bytes) as the current fatal message and returns it.
const char* store_fatal_message(const char* text);

// The block record whose host method call is being served (innermost), or null.
// (Inline: every step hook asks it first, to learn whether the host traces.)
extern SimRecord* g_serving_record;
inline SimRecord* current_record() { return g_serving_record; }

// Number of open debugger symbol scopes; closes those above depth.
std::size_t symbol_scope_depth();
void close_symbol_scopes(std::size_t depth);

// Marks the record being served for the duration of a host method call. When the call ends,
// however it ends, the debugger symbol scopes its steps left open are closed (a step ended by
// an error never leaves its scope, and the variables it showed are gone).
class ServingRecord {
 public:
  explicit ServingRecord(SimRecord* S) : previous_(g_serving_record), scopeDepth_(symbol_scope_depth()) {
    g_serving_record = S;
  }
  ~ServingRecord() {
    if (symbol_scope_depth() > scopeDepth_) close_symbol_scopes(scopeDepth_);
    g_serving_record = previous_;
  }
  ServingRecord(const ServingRecord&) = delete;
  ServingRecord& operator=(const ServingRecord&) = delete;

 private:
  SimRecord* previous_;
  std::size_t scopeDepth_;
};

// The host's trace sink for the record being served; null when tracing is off.
inline SimTraceFn trace_sink() {
  SimRecord* S = current_record();
  return (S && S->mdlInfo) ? S->mdlInfo->trace : nullptr;
}

// Reports one operation to the trace sink (which must be on).
void trace(const char* op, std::initializer_list<double> args);

// Reports one step hook to the trace sink (which must be on). The host's observer of the trace
// is its debugger side, which may ask for a stop while the hook holds the step: a stop that
// becomes pending during this report ends the step at the hook, as the interrupt poll ends it
// (UserStop). A stop already pending when the hook was called is left to the poll.
void trace_step(const char* op, std::initializer_list<double> args);

// Runs a method under the error guard: a fatal error or another failure becomes the error
// status of the model's root record; a user stop ends the method without a text.
template <class Fn>
void guarded(SimRecord* S, Fn&& fn);

void report_guarded_failure(SimRecord* S, const char* text);

// ---- arrays and MATLAB calls ----------------------------------------------------------------

struct MxDeleter {
  void operator()(mxArray* a) const {
    if (a) mxDestroyArray(a);
  }
};
using MxPtr = std::unique_ptr<mxArray, MxDeleter>;

// Calls the MATLAB function fn (arguments stay the caller's). On success returns true with
// plhs[0..nlhs-1] set (owned by the caller); on a MATLAB error returns false with every result
// null and, when message is given, MATLAB's error text in it.
bool call_matlab(const char* fn, int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], std::string* message);

// The characters of a char array; "" for anything else.
std::string text_of(const mxArray* a);

// A real numeric or logical scalar as a double; false when a is none.
bool scalar_of(const mxArray* a, double* value);

// A double truncated toward zero to an int; false for NaN and values no int can hold.
bool to_int(double value, int* result);

// The array class of an element type code (SF_DOUBLE, ...); mxUNKNOWN_CLASS for none.
mxClassID class_of(int type);

}  // namespace sfrt

#include <exception>
#include <new>

template <class Fn>
void sfrt::guarded(SimRecord* S, Fn&& fn) {
  try {
    fn();
  } catch (const FatalError&) {
    report_guarded_failure(S, fatal_message());
  } catch (const UserStop&) {
    // A stop requested by the user: the host ends the simulation; no error text.
  } catch (const std::exception& e) {
    // A MATLAB error raised outside the runtime's own traps, or an allocation failure.
    report_guarded_failure(S, store_fatal_message(e.what()));
  }
}
