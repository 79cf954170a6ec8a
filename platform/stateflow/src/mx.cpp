// mxArray helpers and MATLAB calls of the runtime.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "internal.hpp"

namespace sfrt {

// Builds MATLAB arrays from C data and carries the runtime's calls into MATLAB. The calls made
// here meet in call_matlab, which traps an error and leaves the caller no results to free.
// sf_matlab_call_trapped turns that outcome into a status, while sf_matlab_call_typed also builds
// the arguments and raises a fatal error with MATLAB's message; sf_matlab_print rests on the
// latter. class_of maps element type codes to array classes, both for sf_mx_from_c_data and for
// the import in sim_state.cpp.
bool call_matlab(const char* fn, int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], std::string* message) {
  for (int i = 0; i < nlhs; ++i) plhs[i] = nullptr;
  MxPtr error(mexCallMATLABWithTrap(nlhs, plhs, nrhs, prhs, fn));
  if (!error) return true;
  for (int i = 0; i < nlhs; ++i) {
    if (plhs[i]) mxDestroyArray(plhs[i]);
    plhs[i] = nullptr;
  }
  if (message) {
    *message = text_of(mxGetField(error.get(), 0, "message"));
    // A missing or non-char message field reads as empty text, so the caller still gets a message
    // that names the function.
    if (message->empty()) *message = std::string("Error calling MATLAB function '") + fn + "'.";
  }
  return false;
}

std::string text_of(const mxArray* a) {
  if (!a || !mxIsChar(a)) return {};
  // The extra zeroed byte leaves room for the terminator, so an empty char array still yields a
  // valid empty string.
  std::vector<char> buf(mxGetNumberOfElements(a) + 1);
  mxGetString(a, buf.data(), buf.size());
  return std::string(buf.data());
}

bool scalar_of(const mxArray* a, double* value) {
  // On refusal *value keeps what it held; an empty array fails the element count.
  if (!a || mxIsComplex(a) || mxGetNumberOfElements(a) != 1 || !(mxIsNumeric(a) || mxIsLogical(a))) return false;
  *value = mxGetScalar(a);
  return true;
}

bool to_int(double value, int* result) {
  // Truncation is toward zero, so the open bounds lie one past the int range: 2147483647.9 still
  // gives 2147483647. NaN fails both comparisons, and the negated test rejects it.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
  *result = static_cast<int>(value);
  return true;
}

}  // namespace sfrt

namespace sfrt {

mxClassID class_of(int type) {
  switch (type) {
    case SF_DOUBLE: return mxDOUBLE_CLASS;
    case SF_SINGLE: return mxSINGLE_CLASS;
    case SF_INT8: return mxINT8_CLASS;
    case SF_UINT8: return mxUINT8_CLASS;
    case SF_INT16: return mxINT16_CLASS;
    case SF_UINT16: return mxUINT16_CLASS;
    case SF_INT32: return mxINT32_CLASS;
    case SF_UINT32: return mxUINT32_CLASS;
    case SF_BOOLEAN: return mxLOGICAL_CLASS;
    case SF_CHAR: return mxCHAR_CLASS;
    default: return mxUNKNOWN_CLASS;
  }
}

}  // namespace sfrt

extern "C" {

mxArray* sf_mx_from_c_data(const char* name, const void* data, int type, int complexFlag, int indexing,
                           int elementSize, int ndims, const mwSize* dims) {
  const char* what = name ? name : "";
  if (complexFlag != 0 || indexing != 0 || elementSize != 0)
    sf_raise_fatal_error("Stateflow Internal Error: \nUnsupported layout for MATLAB data '%s'.\n", what);
  const mwSize scalar[2] = {1, 1};
  // Without dimensions the data is taken as one element, 1x1.
  if (ndims <= 0 || !dims) {
    ndims = 2;
    dims = scalar;
  }
  std::size_t count = 1;
  // A zero dimension makes the count 0, as in 0x3, and null data is then accepted.
  for (int i = 0; i < ndims; ++i) count *= dims[i];
  if (count > 0 && !data) sf_raise_fatal_error("Stateflow Internal Error: \nNo data for MATLAB data '%s'.\n", what);

  mxArray* a = nullptr;
  if (type == SF_CHAR) {
    a = mxCreateCharArray(static_cast<mwSize>(ndims), dims);
    if (a) {
      mxChar* out = mxGetChars(a);
      const auto* in = static_cast<const unsigned char*>(data);
      // mxChar is wider than a byte; reading through unsigned char keeps 0xE9 as 0x00E9 instead of
      // extending its sign.
      for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<mxChar>(in[i]);
    }
  } else if (type == SF_BOOLEAN) {
    a = mxCreateLogicalArray(static_cast<mwSize>(ndims), dims);
    if (a) {
      mxLogical* out = mxGetLogicals(a);
      const auto* in = static_cast<const unsigned char*>(data);
      for (std::size_t i = 0; i < count; ++i) out[i] = in[i] != 0;
    }
  } else {
    const mxClassID cls = sfrt::class_of(type);
    if (cls == mxUNKNOWN_CLASS)
      sf_raise_fatal_error("Stateflow Internal Error: \nUnknown data type %d for MATLAB data '%s'.\n", type, what);
    a = mxCreateNumericArray(static_cast<mwSize>(ndims), dims, cls, mxREAL);
    // The bytes are copied in order, so data must already be laid out by columns as MATLAB does; a
    // 2x3 double takes 48 bytes.
    if (a && count > 0) std::memcpy(mxGetData(a), data, count * mxGetElementSize(a));
  }
  if (!a) sf_raise_fatal_error("Stateflow Internal Error: \nOut of memory creating MATLAB data '%s'.\n", what);
  return a;
}

void sf_mx_assign_copy(mxArray** var, mxArray* value, int persistent) {
  // When the variable already holds this very array, the path below would destroy it twice, so it
  // stays in place.
  if (value != nullptr && value == *var) {
    if (persistent) mexMakeArrayPersistent(value);
    return;
  }
  // The copy is made before the old array goes, so running out of memory leaves the variable
  // unchanged. The value is consumed either way.
  mxArray* copy = value ? mxDuplicateArray(value) : nullptr;
  if (value && !copy) {
    mxDestroyArray(value);
    sf_raise_fatal_error("Stateflow Internal Error: \nOut of memory copying a MATLAB array.\n");
  }
  if (*var) mxDestroyArray(*var);
  *var = copy;
  if (copy && persistent) mexMakeArrayPersistent(copy);
  if (value) mxDestroyArray(value);
}

int sf_matlab_call_trapped(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* fn) {
  // The status is inverted from call_matlab: 0 is success and 1 is failure, with the message
  // dropped.
  return sfrt::call_matlab(fn, nlhs, plhs, nrhs, prhs, nullptr) ? 0 : 1;
}

mxArray* sf_matlab_call_typed(const char* fn, int nlhs, int nrhs, ...) {
  constexpr int kMaxArgs = 16;
  constexpr int kMaxResults = 4;
  if (nrhs < 0 || nrhs > kMaxArgs || nlhs < 0 || nlhs > kMaxResults)
    sf_raise_fatal_error("Stateflow Internal Error: \nBad argument counts calling '%s'.\n", fn);
  // Only arrays created here are owned by this list; an SF_ARG_ARRAY argument stays the caller's
  // and is not freed.
  sfrt::MxPtr made[kMaxArgs];
  mxArray* args[kMaxArgs] = {};
  va_list ap;
  va_start(ap, nrhs);
  for (int i = 0; i < nrhs; ++i) {
    // Each argument is a kind followed by its value, and nrhs counts these pairs, not the single
    // variadic arguments.
    const int kind = va_arg(ap, int);
    if (kind == SF_ARG_ARRAY) {
      args[i] = const_cast<mxArray*>(va_arg(ap, const mxArray*));
    } else if (kind == SF_ARG_DOUBLE) {
      made[i].reset(mxCreateDoubleScalar(va_arg(ap, double)));
      args[i] = made[i].get();
    } else if (kind == SF_ARG_TEXT) {
      const char* text = va_arg(ap, const char*);
      made[i].reset(mxCreateString(text ? text : ""));
      args[i] = made[i].get();
    } else {
      va_end(ap);
      sf_raise_fatal_error("Stateflow Internal Error: \nBad argument kind %d calling '%s'.\n", kind, fn);
    }
  }
  va_end(ap);

  mxArray* results[kMaxResults] = {};
  std::string message;
  if (!sfrt::call_matlab(fn, nlhs, results, nrhs, args, &message)) sf_raise_fatal_error("%s", message.c_str());
  // Only the first result goes back, owned by the caller; the others are freed here.
  for (int i = 1; i < nlhs; ++i) mxDestroyArray(results[i]);
  return nlhs > 0 ? results[0] : nullptr;
}

void sf_matlab_print(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  // The measuring pass uses up its argument list, so the writing pass needs a copy of its own.
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0u, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, again);
  va_end(again);
  // The text goes as an argument of a "%s" format, so that MATLAB does not read the
  // characters of the formatted text as format directives again.
  sf_matlab_call_typed("fprintf", 0, 2, SF_ARG_TEXT, "%s", SF_ARG_TEXT, text.c_str());
}

}  // extern "C"
