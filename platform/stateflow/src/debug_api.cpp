// The debugger's command interface: MATLAB reaches it through a plug-in's command router as
// <Model>_sfun("sf_debug_api", command, ...).
#include <cstring>

#include "internal.hpp"

namespace {

// The command word is read into a buffer of this size; longer texts match nothing.
constexpr std::size_t kCommandBuffer = 20;

bool is_debug_api_call(int nrhs, const mxArray* prhs[]) {
  if (nrhs < 2 || !prhs || !prhs[0] || !mxIsChar(prhs[0])) return false;
  char word[kCommandBuffer];
  if (mxGetString(prhs[0], word, sizeof word) != 0) return false;  // longer than the buffer
  word[sizeof word - 1] = '\0';
  return std::strcmp(word, "sf_debug_api") == 0;
}

}  // namespace

extern "C" int sf_debug_api_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  (void)nlhs;
  (void)plhs;
  if (!is_debug_api_call(nrhs, prhs)) return 0;
  // The commands themselves follow; until then the call is answered without a value.
  return 1;
}
