// The runtime's array services of chart sim state: references, cell columns, the strict
// import of one value and the decoding of encoded struct arrays through MATLAB.
#include <cstring>
#include <string>
#include <vector>

#include "internal.hpp"

namespace {

// Provides the array operations with which chart sim state is assembled and read back. References
// are full copies, and a cell takes over the value put into it, while reading a cell only lends
// its content. sf_mx_to_c_data consumes an array and copies it to C memory only if its class and
// size match what the chart expects. sf_matlab_decode_struct_array lets MATLAB decode the text
// chunks and joins the parts into one struct row. Apart from a failed cell read, which gives null,
// failures are raised as fatal errors.
const char* name_of(const sf_message_id* id) { return (id && id->name) ? id->name : ""; }

// The MATLAB class name of an element type code ("double", "uint8", ...).
const char* class_name_of(int type) {
  // These spellings match those of mxGetClassName, so both halves of the class mismatch message
  // read alike.
  switch (type) {
    case SF_DOUBLE: return "double";
    case SF_SINGLE: return "single";
    case SF_INT8: return "int8";
    case SF_UINT8: return "uint8";
    case SF_INT16: return "int16";
    case SF_UINT16: return "uint16";
    case SF_INT32: return "int32";
    case SF_UINT32: return "uint32";
    case SF_BOOLEAN: return "logical";
    case SF_CHAR: return "char";
    default: return "unknown";
  }
}

std::string dims_text(std::size_t n, const mwSize* dims) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += (i ? "x" : "") + std::to_string(dims[i]);
  return text;
}

// Dimensions without trailing singletons beyond the second.
std::vector<mwSize> normalized(std::size_t n, const mwSize* dims) {
  // A single dimension gains a trailing 1, so {4} becomes 4x1, and {2, 3, 1} becomes 2x3. Both
  // sides of a size check must pass through here to compare equal.
  std::vector<mwSize> d(dims, dims + n);
  while (d.size() > 2 && d.back() == 1) d.pop_back();
  while (d.size() < 2) d.push_back(1);
  return d;
}

}  // namespace

extern "C" {

mxArray* sf_mx_reference(const mxArray* a) {
  if (!a) return nullptr;
  // The duplicate belongs to the caller, who frees it with sf_mx_release; the source array is left
  // alone.
  mxArray* copy = mxDuplicateArray(a);
  if (!copy) sf_raise_fatal_error("Stateflow Internal Error: \nOut of memory referencing a MATLAB array.\n");
  return copy;
}

void sf_mx_release(mxArray** var) {
  // Since the variable is set to null after the release, releasing it twice does no harm.
  if (!var || !*var) return;
  mxDestroyArray(*var);
  *var = nullptr;
}

mxArray* sf_mx_create_cell_column(unsigned int rows) {
  mxArray* cell = mxCreateCellMatrix(rows, 1);
  if (!cell) sf_raise_fatal_error("Stateflow Internal Error: \nOut of memory creating a cell array.\n");
  return cell;
}

void sf_mx_set_cell(mxArray* cell, unsigned int index, mxArray* value) {
  // The value is owned here from the call on, so a refused one is destroyed before the error is
  // raised. The index counts from 0 but the message from 1: index 3 is reported as cell 4.
  if (!cell || !mxIsCell(cell) || index >= mxGetNumberOfElements(cell)) {
    if (value) mxDestroyArray(value);
    sf_raise_fatal_error("Stateflow Internal Error: \nCell %u is outside the cell array.\n", index + 1);
  }
  // mxSetCell does not free what a cell already holds, so this suits cells not filled before.
  mxSetCell(cell, index, value);
}

mxArray* sf_mx_get_cell(const mxArray* cell, unsigned int index) {
  // Null means a bad index as well as a cell never filled. A returned array still belongs to the
  // cell and must not be destroyed by the caller.
  if (!cell || !mxIsCell(cell) || index >= mxGetNumberOfElements(cell)) return nullptr;
  return mxGetCell(cell, index);
}

void sf_mx_to_c_data(const sf_message_id* id, mxArray* a, void* dest, int strict, int type, int complexFlag,
                     int indexing, int elementSize, int ndims, const mwSize* dims) {
  // The array is consumed on every path; the message is raised after it is released.
  sfrt::MxPtr held(a);
  const char* name = name_of(id);
  if (!a) sf_raise_fatal_error("Stateflow Internal Error: \nAssertion failed: no MATLAB array for '%s'.\n", name);
  const mxClassID expectedClass = sfrt::class_of(type);
  // class_of also knows char and logical, but as targets they are refused here; only the eight
  // numeric types can be imported.
  const bool numericType = expectedClass != mxUNKNOWN_CLASS && expectedClass != mxCHAR_CLASS && expectedClass != mxLOGICAL_CLASS;
  if (complexFlag != 0 || indexing != 0 || elementSize != 0 || !strict || !numericType || !dest) {
    held.reset();
    sf_raise_fatal_error("Stateflow Internal Error: \nUnsupported layout for MATLAB data '%s'.\n", name);
  }
  // Logical and char arrays pass this test and fail at the class check below, whose message names
  // both classes.
  if (!(mxIsNumeric(a) || mxIsLogical(a) || mxIsChar(a))) {
    held.reset();
    sf_raise_fatal_error("MATLAB expression '%s' is not numeric.\n", name);
  }
  if (mxIsSparse(a)) {
    held.reset();
    sf_raise_fatal_error("'%s': Sparse matrices are not supported.\n", name);
  }
  if (mxIsComplex(a)) {
    held.reset();
    sf_raise_fatal_error("Assignment of complex data to noncomplex data '%s'.", name);
  }
  if (mxGetClassID(a) != expectedClass) {
    // The name is copied into a string because the array is gone by the time the message is
    // formatted.
    const std::string actual = mxGetClassName(a);
    held.reset();
    sf_raise_fatal_error("Class mismatch for variable '%s'. Expected '%s', Actual '%s'.", name, class_name_of(type),
                         actual.c_str());
  }
  const mwSize scalar[2] = {1, 1};
  const std::size_t nExpected = (ndims > 0 && dims) ? static_cast<std::size_t>(ndims) : 2u;
  const mwSize* expected = (ndims > 0 && dims) ? dims : scalar;
  const std::size_t nActual = mxGetNumberOfDimensions(a);
  const mwSize* actual = mxGetDimensions(a);
  // Trailing singletons do not count, but orientation does: an expected {5} accepts 5x1 and
  // refuses 1x5.
  if (normalized(nExpected, expected) != normalized(nActual, actual)) {
    // The actual dimensions live inside the array, so both texts are made before it is released.
    const std::string e = dims_text(nExpected, expected), g = dims_text(nActual, actual);
    held.reset();
    sf_raise_fatal_error("Size mismatch for MATLAB expression '%s'. Expected = %s Actual = %s", name, e.c_str(),
                         g.c_str());
  }
  // Class and size agree by now, so the byte count is that of the declared destination; an empty
  // array copies nothing.
  std::memcpy(dest, mxGetData(a), mxGetNumberOfElements(a) * mxGetElementSize(a));
}

mxArray* sf_matlab_decode_struct_array(const char* const* texts, unsigned int elementCount, unsigned int chunkSize) {
  static const char* const kFailed = "Stateflow Internal Error: \nError calling 'mxDecode' for encoded struct array.\n";
  if (!texts || chunkSize == 0) sf_raise_fatal_error("%s", kFailed);
  // Rounded up: 25 elements in chunks of 10 make 3 chunks of 10, 10 and 5. No elements still make
  // one chunk, so the empty struct array and its fields come from MATLAB.
  const unsigned int chunks = elementCount == 0 ? 1u : (elementCount + chunkSize - 1) / chunkSize;
  sfrt::MxPtr result;
  for (unsigned int c = 0; c < chunks; ++c) {
    const unsigned int first = c * chunkSize;
    const unsigned int count = elementCount - first < chunkSize ? elementCount - first : chunkSize;
    if (!texts[c]) sf_raise_fatal_error("%s", kFailed);
    sfrt::MxPtr command(mxCreateString("mxDecode")), text(mxCreateString(texts[c]));
    if (!command || !text) sf_raise_fatal_error("%s", kFailed);
    mxArray* args[2] = {command.get(), text.get()};
    mxArray* out[1] = {nullptr};
    if (!sfrt::call_matlab("sf", 1, out, 2, args, nullptr)) sf_raise_fatal_error("%s", kFailed);
    sfrt::MxPtr part(out[0]);
    if (!part || !mxIsStruct(part.get()) || mxGetNumberOfElements(part.get()) != count)
      sf_raise_fatal_error("%s", kFailed);
    // A single chunk is handed over as decoded, with its own shape and without copying; joined
    // chunks form a 1 x elementCount row.
    if (chunks == 1) return part.release();
    if (!result) {
      // The first part fixes the field names and their order for the whole result.
      const int nfields = mxGetNumberOfFields(part.get());
      std::vector<const char*> names(static_cast<std::size_t>(nfields));
      for (int f = 0; f < nfields; ++f) names[f] = mxGetFieldNameByNumber(part.get(), f);
      result.reset(mxCreateStructMatrix(1, elementCount, nfields, names.data()));
      if (!result) sf_raise_fatal_error("%s", kFailed);
    }
    const int nfields = mxGetNumberOfFields(result.get());
    // With equal field counts, finding each name below proves that the parts have the same fields,
    // in whatever order.
    if (mxGetNumberOfFields(part.get()) != nfields) sf_raise_fatal_error("%s", kFailed);
    for (unsigned int e = 0; e < count; ++e) {
      for (int f = 0; f < nfields; ++f) {
        const char* field = mxGetFieldNameByNumber(result.get(), f);
        if (mxGetFieldNumber(part.get(), field) < 0) sf_raise_fatal_error("%s", kFailed);
        const mxArray* value = mxGetField(part.get(), e, field);
        // The part is destroyed at the end of this round, so its values are duplicated. With
        // chunks of 10, element 3 of the second chunk lands at index 13; a null field stays null.
        mxSetField(result.get(), first + e, field, value ? mxDuplicateArray(value) : nullptr);
      }
    }
  }
  return result.release();
}

}  // extern "C"
