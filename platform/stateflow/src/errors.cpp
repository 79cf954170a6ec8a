// Fatal errors, the error guard's reporting and the record being served.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "internal.hpp"

namespace sfrt {
namespace {

char g_message[SF_FATAL_MESSAGE_MAX + 1];

}  // namespace

const char* fatal_message() { return g_message; }

const char* store_fatal_message(const char* text) {
  if (text != g_message) {
    const std::size_t n = text ? std::strlen(text) : 0;
    const std::size_t keep = n < SF_FATAL_MESSAGE_MAX ? n : SF_FATAL_MESSAGE_MAX;
    if (keep) std::memmove(g_message, text, keep);
    g_message[keep] = '\0';
  }
  return g_message;
}

void report_guarded_failure(SimRecord* S, const char* text) {
  ssSetErrorStatus(ssGetRootSS(S), text);
}

SimRecord* g_serving_record = nullptr;

void trace(const char* op, std::initializer_list<double> args) {
  SimRecord* S = current_record();
  S->mdlInfo->trace(S->mdlInfo->traceCtx, op, static_cast<int>(args.size()), args.begin());
}

void trace_step(const char* op, std::initializer_list<double> args) {
  const SimModelInfo* info = current_record()->mdlInfo;
  const bool pending = info->stopRequested != 0;
  trace(op, args);
  if (!pending && info->stopRequested != 0) throw UserStop{};
}

}  // namespace sfrt

extern "C" void sf_raise_fatal_error(const char* fmt, ...) {
  // Formatted into a buffer of its own first: an argument may be the current message.
  char text[SF_FATAL_MESSAGE_MAX + 1];
  va_list ap;
  va_start(ap, fmt);
  text[0] = '\0';
  if (fmt != nullptr && std::vsnprintf(text, sizeof text, fmt, ap) < 0) text[0] = '\0';
  va_end(ap);
  sfrt::store_fatal_message(text);
  throw sfrt::FatalError{};
}
