// mxArray services of the libmx stand-in: creation, destruction, duplication, data access,
// queries, struct and cell elements.
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "internal.h"

using namespace mathost::detail;

namespace {

// Data classes keep their elements in the flat buffers re and im; cells and structs keep pointers
// in elems instead. The void, function, opaque and object classes fall to the default, so
// create_numeric refuses them.
bool is_data_class(mxClassID c)
{
    switch (c) {
    case mxLOGICAL_CLASS:
    case mxCHAR_CLASS:
    case mxDOUBLE_CLASS:
    case mxSINGLE_CLASS:
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS: return true;
    default: return false;
    }
}

// Logical and char arrays have data but do not count as numeric, which is why create_numeric
// rejects complex arrays of these two classes.
bool is_numeric_class(mxClassID c) { return is_data_class(c) && c != mxLOGICAL_CLASS && c != mxCHAR_CLASS; }

// For cells and structs this is the size of one slot, not of the contained array. A result of 0
// marks a class that cannot be created; create divides by this value, so its callers pass only
// classes with a non-zero size.
std::size_t element_size(mxClassID c)
{
    switch (c) {
    case mxLOGICAL_CLASS: return sizeof(mxLogical);
    case mxCHAR_CLASS: return sizeof(mxChar);
    case mxDOUBLE_CLASS: return sizeof(double);
    case mxSINGLE_CLASS: return sizeof(float);
    case mxINT8_CLASS:
    case mxUINT8_CLASS: return 1;
    case mxINT16_CLASS:
    case mxUINT16_CLASS: return 2;
    case mxINT32_CLASS:
    case mxUINT32_CLASS: return 4;
    case mxINT64_CLASS:
    case mxUINT64_CLASS: return 8;
    case mxCELL_CLASS:
    case mxSTRUCT_CLASS: return sizeof(mxArray*);
    default: return 0;
    }
}

const char* class_name(mxClassID c)
{
    switch (c) {
    case mxCELL_CLASS: return "cell";
    case mxSTRUCT_CLASS: return "struct";
    case mxLOGICAL_CLASS: return "logical";
    case mxCHAR_CLASS: return "char";
    case mxVOID_CLASS: return "void";
    case mxDOUBLE_CLASS: return "double";
    case mxSINGLE_CLASS: return "single";
    case mxINT8_CLASS: return "int8";
    case mxUINT8_CLASS: return "uint8";
    case mxINT16_CLASS: return "int16";
    case mxUINT16_CLASS: return "uint16";
    case mxINT32_CLASS: return "int32";
    case mxUINT32_CLASS: return "uint32";
    case mxINT64_CLASS: return "int64";
    case mxUINT64_CLASS: return "uint64";
    case mxFUNCTION_CLASS: return "function_handle";
    case mxOPAQUE_CLASS: return "opaque";
    case mxOBJECT_CLASS: return "object";
    default: return "unknown";
    }
}

// Counts from the dimensions and not from the storage: a 2x3 struct without fields has no slots in
// elems but still 6 elements. The plain product is enough because create has already refused
// dimensions whose running product overflows.
std::size_t numel_of(const mxArray* a)
{
    if (a->dims.size() == 2) return a->dims[0] * a->dims[1];  // the most arrays
    std::size_t n = 1;
    for (mwSize d : a->dims) n *= d;
    return n;
}

// Keeps the rule that an array has at least two dimensions and no trailing ones beyond the second:
// none becomes 0x0, {3} becomes {3, 1} and {2, 3, 1, 1} becomes {2, 3}. The caller must have
// checked that dims is not NULL when ndim is above 0.
std::vector<mwSize> normalized_dims(mwSize ndim, const mwSize* dims)
{
    std::vector<mwSize> v;
    if (ndim == 0) {
        v = {0, 0};
    } else {
        v.assign(dims, dims + ndim);
        if (v.size() == 1) v.push_back(1);
    }
    while (v.size() > 2 && v.back() == 1) v.pop_back();
    return v;
}

bool valid_field_name(const char* name)
{
    // The cast is needed because isalpha is undefined for negative values, which a plain char
    // above 127 can be. An empty name fails here as well, since its first character is the
    // terminating NUL.
    if (!name || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    std::size_t n = 0;
    for (const char* p = name; *p; ++p, ++n) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (!std::isalnum(c) && c != '_') return false;
    }
    return n <= 63;
}

// Returning nullptr_t lets the failure helpers stand directly in a return statement of a function
// that yields an array pointer. The result is only seen outside a MEX call; inside one the error
// is thrown.
std::nullptr_t too_large()
{
    return creation_failure("MATLAB:array:SizeLimitExceeded", "Requested array exceeds the maximum possible size.");
}

std::nullptr_t invalid_argument(const char* function, const char* what)
{
    return creation_failure(std::string("MATLAB:") + function + ":invalidInput", std::string(function) + ": " + what);
}

// Registers a finished array as new: a temporary of the innermost scope or the caller's.
mxArray* enlist(std::unique_ptr<mxArray_tag> a)
{
    State& s = state();
    // The serial number follows the order of creation.
    a->serial = s.next_serial++;
    mxArray* raw = a.get();
    // The insertion can throw, so the unique_ptr gives up the array only after it succeeded;
    // otherwise the array is deleted and its pointer never gets into the registry.
    s.arrays.insert(raw);
    a.release();
    adopt_new(raw);
    return raw;
}

// Makes a new array; fields only for structs. Failures as creation_failure.
mxArray* create(mxClassID cls, std::vector<mwSize> dims, bool complex, const std::vector<std::string>& fields = {})
{
    try {
        std::size_t numel = 1;
        for (mwSize d : dims) {
            // Tests the product by division before multiplying, so that numel never wraps around.
            // A zero dimension skips the test, which avoids dividing by zero, and makes the whole
            // count 0.
            if (d != 0 && numel > std::numeric_limits<std::size_t>::max() / d) return too_large();
            numel *= d;
        }
        std::size_t esize = element_size(cls);
        std::size_t slots = numel;
        // A struct needs one slot for each field of each element: 2x3 with 4 fields gives 24
        // slots. Without fields it has none, whatever its dimensions.
        if (cls == mxSTRUCT_CLASS) {
            if (!fields.empty() && numel > std::numeric_limits<std::size_t>::max() / fields.size()) return too_large();
            slots = numel * fields.size();
        }
        std::size_t count = is_data_class(cls) ? numel : slots;
        // Again a division, because count * esize could overflow before it is compared. The limit
        // applies to one block, so the real and imaginary parts of a complex array are each
        // measured on their own.
        if (count != 0 && count > max_block_bytes / esize) return too_large();

        auto a = std::make_unique<mxArray_tag>();
        a->cls = cls;
        a->complex = complex;
        a->dims = std::move(dims);
        if (is_data_class(cls)) {
            std::size_t bytes = numel * esize;
            // An empty array still gets one byte, so its data pointer is not NULL; calloc of zero
            // bytes may return NULL, which would look like a lack of memory. The zero fill makes
            // new elements 0, false or NUL characters.
            a->re = std::calloc(bytes ? bytes : 1, 1);
            if (!a->re) return out_of_memory();
            if (complex) {
                a->im = std::calloc(bytes ? bytes : 1, 1);
                if (!a->im) return out_of_memory();
            }
        } else if (cls == mxCELL_CLASS || cls == mxSTRUCT_CLASS) {
            a->elems.assign(slots, nullptr);
            // Each name is a separate heap string, so the pointer given out by
            // mxGetFieldNameByNumber stays valid when mxAddField makes the vector of names grow.
            for (const std::string& f : fields) a->fields.push_back(std::make_unique<std::string>(f));
        }
        return enlist(std::move(a));
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    }
}

// Common path of the numeric, logical and char creators that take dimensions. The function
// argument serves only for the error text, so that an error names the API function the user
// called.
mxArray* create_numeric(mwSize ndim, const mwSize* dims, mxClassID cls, mxComplexity complexity, const char* function)
{
    if (ndim > 0 && !dims) return invalid_argument(function, "dimensions are NULL.");
    if (!is_data_class(cls)) return invalid_argument(function, "the class is not a numeric, char or logical class.");
    // C callers can pass any integer as the enum, so values other than the two enumerators have to
    // be refused explicitly.
    if (complexity != mxREAL && complexity != mxCOMPLEX) return invalid_argument(function, "invalid complexity.");
    if (complexity == mxCOMPLEX && !is_numeric_class(cls)) return invalid_argument(function, "only numeric classes can be complex.");
    return create(cls, normalized_dims(ndim, dims), complexity == mxCOMPLEX);
}

// Checks all names before anything is created, so a bad name leaves no half-built struct behind.
// The names are copied, and the caller's strings need not outlive the call.
mxArray* create_struct(mwSize ndim, const mwSize* dims, int nfields, const char** fieldnames, const char* function)
{
    if (ndim > 0 && !dims) return invalid_argument(function, "dimensions are NULL.");
    if (nfields < 0 || (nfields > 0 && !fieldnames)) return invalid_argument(function, "invalid field names.");
    std::vector<std::string> fields;
    for (int i = 0; i < nfields; ++i) {
        if (!valid_field_name(fieldnames[i])) return invalid_argument(function, "invalid field name.");
        // Compares each name with those accepted before it. Names must be unique because
        // field_index returns the first match, and a second field of the same name could not be
        // reached by name.
        for (const std::string& f : fields) {
            if (f == fieldnames[i]) return invalid_argument(function, "duplicate field name.");
        }
        fields.emplace_back(fieldnames[i]);
    }
    return create(mxSTRUCT_CLASS, normalized_dims(ndim, dims), false, fields);
}

// Entry check of the getters for raw data: NULL, an unknown array, a cell or a struct all give
// nullptr. The const of the argument is dropped here because the C API hands out writable pointers
// from const arrays.
mxArray* data_array(const mxArray* pa)
{
    mxArray* a = live(pa);
    return a && is_data_class(a->cls) ? a : nullptr;
}

// The same entry check for one exact class. Functions that start with it can use the members
// belonging to that class without testing again.
mxArray* of_class(const mxArray* pa, mxClassID cls)
{
    mxArray* a = live(pa);
    return a && a->cls == cls ? a : nullptr;
}

int nfields_of(const mxArray* a) { return static_cast<int>(a->fields.size()); }

// The -1 for a NULL or unknown name is passed on as it is by mxGetField and mxSetField; the
// functions by number reject negative numbers, so these two need no test of their own.
int field_index(const mxArray* a, const char* name)
{
    if (!name) return -1;
    for (std::size_t i = 0; i < a->fields.size(); ++i) {
        if (*a->fields[i] == name) return static_cast<int>(i);
    }
    return -1;
}

// Hands value over to the slot of container (see matrix.h / mathost.h for the rules).
void put(mxArray* container, std::size_t slot, mxArray* value)
{
    // A NULL value empties the slot. All checks come before the first change, so an error raised
    // by them leaves the container, the old element and the value as they were.
    mxArray* old = container->elems[slot];
    mxArray* v = nullptr;
    if (value) {
        v = live(value);
        if (!v) return;  // unknown or destroyed array: nothing
        // Must come before the parent test: an element put back into its own slot already has a
        // parent and would otherwise be reported as contained twice.
        if (v == old) return;
        if (v->parent) raise("mx:alreadyContained", "The array is already an element of a cell or struct array.");
        // Walks from the container up to the outermost one. If cell A holds cell B and A is to be
        // placed into B, the walk visits B, then A, and finds the value. A cycle would make the
        // recursion in duplicate endless.
        for (const mxArray* p = container; p; p = p->parent) {
            if (p == v) raise("mx:cycle", "An array cannot be placed into itself or into one of its own elements.");
        }
    }
    if (old) {
        // The old element loses its parent before it is adopted, since it is no longer contained
        // when it gets its new owner.
        old->parent = nullptr;
        adopt_new(old);
    }
    container->elems[slot] = v;
    if (v) {
        set_owner(v, Owner::contained);
        // Only the container is recorded, not the slot number, so mxAddField and mxRemoveField can
        // move elements to other slots without touching them.
        v->parent = container;
    }
}

// Does not check i; the caller makes sure that the array has data and that the element exists.
double element_as_double(const mxArray* a, std::size_t i)
{
    switch (a->cls) {
    case mxLOGICAL_CLASS: return static_cast<const mxLogical*>(a->re)[i] ? 1.0 : 0.0;
    case mxCHAR_CLASS: return static_cast<double>(static_cast<const mxChar*>(a->re)[i]);
    case mxDOUBLE_CLASS: return static_cast<const double*>(a->re)[i];
    case mxSINGLE_CLASS: return static_cast<const float*>(a->re)[i];
    case mxINT8_CLASS: return static_cast<const std::int8_t*>(a->re)[i];
    case mxUINT8_CLASS: return static_cast<const std::uint8_t*>(a->re)[i];
    case mxINT16_CLASS: return static_cast<const std::int16_t*>(a->re)[i];
    case mxUINT16_CLASS: return static_cast<const std::uint16_t*>(a->re)[i];
    case mxINT32_CLASS: return static_cast<const std::int32_t*>(a->re)[i];
    case mxUINT32_CLASS: return static_cast<const std::uint32_t*>(a->re)[i];
    // A double holds integers exactly only up to 2^53, so larger 64-bit values are rounded:
    // 9007199254740993 becomes 9007199254740992.
    case mxINT64_CLASS: return static_cast<double>(static_cast<const std::int64_t*>(a->re)[i]);
    case mxUINT64_CLASS: return static_cast<double>(static_cast<const std::uint64_t*>(a->re)[i]);
    default: return 0.0;
    }
}

char char_to_byte(mxChar c) { return c <= 255 ? static_cast<char>(static_cast<unsigned char>(c)) : '?'; }

}  // namespace

namespace mathost::detail {

// Makes a deep copy: the new array gets the same shape and fields, then either the raw bytes are
// copied or each element is duplicated recursively and put in place. The source is not changed,
// and the copy is owned like any newly created array even if the source is persistent or
// contained.
mxArray* duplicate(const mxArray* a)
{
    std::vector<std::string> fields;
    for (const auto& f : a->fields) fields.push_back(*f);
    mxArray* d = create(a->cls, a->dims, a->complex, fields);
    if (!d) return nullptr;
    if (is_data_class(a->cls)) {
        std::size_t bytes = numel_of(a) * element_size(a->cls);
        if (bytes) {
            std::memcpy(d->re, a->re, bytes);
            if (a->complex) std::memcpy(d->im, a->im, bytes);
        }
    } else {
        for (std::size_t i = 0; i < a->elems.size(); ++i) {
            // Empty slots need no work, as create has already filled the copy with null pointers.
            if (!a->elems[i]) continue;
            mxArray* e = nullptr;
            try {
                e = duplicate(a->elems[i]);
            } catch (...) {
                // A failure deeper down arrives as an exception inside a MEX call and as nullptr
                // outside one, so both ways must destroy the partial copy. That also destroys the
                // elements already placed in it.
                destroy(d);
                throw;
            }
            if (!e) {
                destroy(d);
                return nullptr;
            }
            // The element was enlisted as an independent array; put turns it into a contained one.
            // It is new and has no parent, and the slot is empty, so none of the errors in put can
            // occur.
            put(d, i, e);
        }
    }
    return d;
}

}  // namespace mathost::detail

extern "C" {

// ---- creation ---------------------------------------------------------------------------------
MX_API mxArray* mxCreateDoubleMatrix_730(mwSize m, mwSize n, mxComplexity complexity)
{
    mwSize dims[2] = {m, n};
    return create_numeric(2, dims, mxDOUBLE_CLASS, complexity, "mxCreateDoubleMatrix");
}

MX_API mxArray* mxCreateDoubleScalar(double value)
{
    mxArray* a = create(mxDOUBLE_CLASS, {1, 1}, false);
    // The test matters outside a MEX call, where a failed creation returns NULL instead of
    // throwing.
    if (a) *static_cast<double*>(a->re) = value;
    return a;
}

MX_API mxArray* mxCreateNumericMatrix_730(mwSize m, mwSize n, mxClassID classid, mxComplexity complexity)
{
    mwSize dims[2] = {m, n};
    return create_numeric(2, dims, classid, complexity, "mxCreateNumericMatrix");
}

MX_API mxArray* mxCreateNumericArray_730(mwSize ndim, const mwSize* dims, mxClassID classid, mxComplexity complexity)
{
    return create_numeric(ndim, dims, classid, complexity, "mxCreateNumericArray");
}

MX_API mxArray* mxCreateLogicalScalar(mxLogical value)
{
    mxArray* a = create(mxLOGICAL_CLASS, {1, 1}, false);
    if (a) *static_cast<mxLogical*>(a->re) = value;
    return a;
}

MX_API mxArray* mxCreateLogicalMatrix_730(mwSize m, mwSize n)
{
    mwSize dims[2] = {m, n};
    return create_numeric(2, dims, mxLOGICAL_CLASS, mxREAL, "mxCreateLogicalMatrix");
}

MX_API mxArray* mxCreateLogicalArray_730(mwSize ndim, const mwSize* dims)
{
    return create_numeric(ndim, dims, mxLOGICAL_CLASS, mxREAL, "mxCreateLogicalArray");
}

MX_API mxArray* mxCreateString(const char* str)
{
    if (!str) return invalid_argument("mxCreateString", "the string is NULL.");
    std::size_t n = std::strlen(str);
    // An empty string becomes a 0x0 array, not 1x0; other strings become a row of n characters
    // without the terminating NUL.
    mxArray* a = create(mxCHAR_CLASS, n ? std::vector<mwSize>{1, n} : std::vector<mwSize>{0, 0}, false);
    if (!a) return nullptr;
    auto* c = static_cast<mxChar*>(a->re);
    // Going through unsigned char prevents sign extension: the byte 0xE9 becomes the character 233
    // and not 0xFFE9 where char is signed.
    for (std::size_t i = 0; i < n; ++i) c[i] = static_cast<mxChar>(static_cast<unsigned char>(str[i]));
    return a;
}

MX_API mxArray* mxCreateCharArray_730(mwSize ndim, const mwSize* dims)
{
    return create_numeric(ndim, dims, mxCHAR_CLASS, mxREAL, "mxCreateCharArray");
}

MX_API mxArray* mxCreateCharMatrixFromStrings_730(mwSize m, const char** str)
{
    if (m > 0 && !str) return invalid_argument("mxCreateCharMatrixFromStrings", "the strings are NULL.");
    // The longest string sets the number of columns. This pass also finds NULL entries before the
    // array is created.
    std::size_t n = 0;
    for (mwSize i = 0; i < m; ++i) {
        if (!str[i]) return invalid_argument("mxCreateCharMatrixFromStrings", "a string is NULL.");
        n = std::max(n, std::strlen(str[i]));
    }
    mxArray* a = create(mxCHAR_CLASS, {m, n}, false);
    if (!a) return nullptr;
    auto* c = static_cast<mxChar*>(a->re);
    for (mwSize i = 0; i < m; ++i) {
        std::size_t len = std::strlen(str[i]);
        for (std::size_t j = 0; j < n; ++j) {
            // Each string is a row, but storage runs down the columns, so character j of string i
            // goes to j * m + i. The strings "ab" and "xyz" are stored as a, x, b, y, space, z;
            // the shorter one is padded with spaces.
            c[j * m + i] = j < len ? static_cast<mxChar>(static_cast<unsigned char>(str[i][j])) : mxChar(' ');
        }
    }
    return a;
}

// Two dimensions are already in normal form, so they go straight to create.
MX_API mxArray* mxCreateCellMatrix_730(mwSize m, mwSize n) { return create(mxCELL_CLASS, {m, n}, false); }

MX_API mxArray* mxCreateCellArray_730(mwSize ndim, const mwSize* dims)
{
    if (ndim > 0 && !dims) return invalid_argument("mxCreateCellArray", "dimensions are NULL.");
    return create(mxCELL_CLASS, normalized_dims(ndim, dims), false);
}

MX_API mxArray* mxCreateStructMatrix_730(mwSize m, mwSize n, int nfields, const char** fieldnames)
{
    mwSize dims[2] = {m, n};
    return create_struct(2, dims, nfields, fieldnames, "mxCreateStructMatrix");
}

MX_API mxArray* mxCreateStructArray_730(mwSize ndim, const mwSize* dims, int nfields, const char** fieldnames)
{
    return create_struct(ndim, dims, nfields, fieldnames, "mxCreateStructArray");
}

MX_API void mxDestroyArray(mxArray* pa)
{
    if (mxArray* a = live(pa)) destroy(a);
}

// NULL or an unknown array gives NULL without an error even inside a MEX call, unlike a copy that
// fails for size or memory.
MX_API mxArray* mxDuplicateArray(const mxArray* pa)
{
    const mxArray* a = live(pa);
    return a ? duplicate(a) : nullptr;
}

// ---- data access ----------------------------------------------------------------------------
MX_API double* mxGetPr(const mxArray* pa)
{
    mxArray* a = of_class(pa, mxDOUBLE_CLASS);
    return a ? static_cast<double*>(a->re) : nullptr;
}

// The imaginary buffer exists only in arrays created as complex, so a real array gives NULL
// without a separate test.
MX_API double* mxGetPi(const mxArray* pa)
{
    mxArray* a = of_class(pa, mxDOUBLE_CLASS);
    return a ? static_cast<double*>(a->im) : nullptr;
}

MX_API void* mxGetData(const mxArray* pa)
{
    mxArray* a = data_array(pa);
    return a ? a->re : nullptr;
}

MX_API void* mxGetImagData(const mxArray* pa)
{
    mxArray* a = data_array(pa);
    return a ? a->im : nullptr;
}

MX_API mxLogical* mxGetLogicals(const mxArray* pa)
{
    mxArray* a = of_class(pa, mxLOGICAL_CLASS);
    return a ? static_cast<mxLogical*>(a->re) : nullptr;
}

MX_API mxChar* mxGetChars(const mxArray* pa)
{
    mxArray* a = of_class(pa, mxCHAR_CLASS);
    return a ? static_cast<mxChar*>(a->re) : nullptr;
}

// Reads the real part only. A char array gives its character code, so 'A' yields 65.
MX_API double mxGetScalar(const mxArray* pa)
{
    mxArray* a = data_array(pa);
    if (!a || numel_of(a) == 0) return 0.0;
    return element_as_double(a, 0);
}

MX_API int mxGetString_730(const mxArray* pa, char* buf, mwSize buflen)
{
    if (!buf || buflen == 0) return 1;
    // Done before the class is checked, so that the caller finds an empty string and not old
    // contents when the array is not char.
    buf[0] = '\0';
    mxArray* a = of_class(pa, mxCHAR_CLASS);
    if (!a) return 1;
    std::size_t n = numel_of(a);
    // The subtraction cannot wrap because a length of 0 has been refused above. For "hello", a
    // buffer of 4 receives "hel" and the result is 1; a buffer of 6 takes it all and the result is
    // 0.
    std::size_t k = std::min<std::size_t>(n, buflen - 1);
    const auto* c = static_cast<const mxChar*>(a->re);
    for (std::size_t i = 0; i < k; ++i) buf[i] = char_to_byte(c[i]);
    buf[k] = '\0';
    return k == n ? 0 : 1;
}

MX_API char* mxArrayToString(const mxArray* pa)
{
    mxArray* a = of_class(pa, mxCHAR_CLASS);
    if (!a) return nullptr;
    std::size_t n = numel_of(a);
    // The size includes the terminating NUL. Characters are copied in storage order, so a char
    // matrix comes out column by column, and a NUL inside the array ends the text early for C
    // string functions.
    auto* s = static_cast<char*>(mxMalloc(n + 1));
    if (!s) return nullptr;
    const auto* c = static_cast<const mxChar*>(a->re);
    for (std::size_t i = 0; i < n; ++i) s[i] = char_to_byte(c[i]);
    s[n] = '\0';
    return s;
}

// ---- queries ----------------------------------------------------------------------------------
MX_API size_t mxGetM(const mxArray* pa)
{
    mxArray* a = live(pa);
    // The first dimension can be read without a test because normalized arrays have at least two,
    // even when empty.
    return a ? a->dims[0] : 0;
}

MX_API size_t mxGetN(const mxArray* pa)
{
    mxArray* a = live(pa);
    if (!a) return 0;
    std::size_t n = 1;
    // Folds the higher dimensions into columns: a 2x3x4 array reports 12.
    for (std::size_t i = 1; i < a->dims.size(); ++i) n *= a->dims[i];
    return n;
}

MX_API size_t mxGetNumberOfElements(const mxArray* pa)
{
    mxArray* a = live(pa);
    return a ? numel_of(a) : 0;
}

MX_API mwSize mxGetNumberOfDimensions_730(const mxArray* pa)
{
    mxArray* a = live(pa);
    return a ? a->dims.size() : 0;
}

MX_API const mwSize* mxGetDimensions_730(const mxArray* pa)
{
    mxArray* a = live(pa);
    // The pointer leads into the array's own dimension list: it is borrowed, must not be freed,
    // and ends with the array.
    return a ? a->dims.data() : nullptr;
}

MX_API mxClassID mxGetClassID(const mxArray* pa)
{
    mxArray* a = live(pa);
    return a ? a->cls : mxUNKNOWN_CLASS;
}

MX_API const char* mxGetClassName(const mxArray* pa) { return class_name(mxGetClassID(pa)); }

MX_API size_t mxGetElementSize(const mxArray* pa) { return element_size(mxGetClassID(pa)); }

// Turns zero-based subscripts into a column-major index: in a 3x4 array {2, 1} gives 2 + 1 * 3 =
// 5. The subscripts are not compared with the dimensions, so the caller has to keep them in range.
// A NULL argument gives 0, which is also the index of the first element.
MX_API mwIndex mxCalcSingleSubscript_730(const mxArray* pa, mwSize nsubs, const mwIndex* subs)
{
    mxArray* a = live(pa);
    if (!a || !subs) return 0;
    mwIndex index = 0;
    mwSize stride = 1;
    for (mwSize i = 0; i < nsubs; ++i) {
        index += subs[i] * stride;
        // Subscripts beyond the stored dimensions see a size of 1, as for trailing singleton
        // dimensions that were dropped at creation.
        stride *= i < a->dims.size() ? a->dims[i] : 1;
    }
    return index;
}

MX_API bool mxIsDouble(const mxArray* pa) { return mxGetClassID(pa) == mxDOUBLE_CLASS; }
MX_API bool mxIsSingle(const mxArray* pa) { return mxGetClassID(pa) == mxSINGLE_CLASS; }
MX_API bool mxIsChar(const mxArray* pa) { return mxGetClassID(pa) == mxCHAR_CLASS; }
MX_API bool mxIsCell(const mxArray* pa) { return mxGetClassID(pa) == mxCELL_CLASS; }
MX_API bool mxIsStruct(const mxArray* pa) { return mxGetClassID(pa) == mxSTRUCT_CLASS; }
MX_API bool mxIsLogical(const mxArray* pa) { return mxGetClassID(pa) == mxLOGICAL_CLASS; }
MX_API bool mxIsNumeric(const mxArray* pa) { return is_numeric_class(mxGetClassID(pa)); }
MX_API bool mxIsInt8(const mxArray* pa) { return mxGetClassID(pa) == mxINT8_CLASS; }
MX_API bool mxIsUint8(const mxArray* pa) { return mxGetClassID(pa) == mxUINT8_CLASS; }
MX_API bool mxIsInt16(const mxArray* pa) { return mxGetClassID(pa) == mxINT16_CLASS; }
MX_API bool mxIsUint16(const mxArray* pa) { return mxGetClassID(pa) == mxUINT16_CLASS; }
MX_API bool mxIsInt32(const mxArray* pa) { return mxGetClassID(pa) == mxINT32_CLASS; }
MX_API bool mxIsUint32(const mxArray* pa) { return mxGetClassID(pa) == mxUINT32_CLASS; }
MX_API bool mxIsInt64(const mxArray* pa) { return mxGetClassID(pa) == mxINT64_CLASS; }
MX_API bool mxIsUint64(const mxArray* pa) { return mxGetClassID(pa) == mxUINT64_CLASS; }

// False for NULL or an unknown array, so a false result does not prove that there are elements. A
// 1x1 struct without fields is not empty, because the dimensions decide.
MX_API bool mxIsEmpty(const mxArray* pa)
{
    mxArray* a = live(pa);
    return a && numel_of(a) == 0;
}

MX_API bool mxIsScalar(const mxArray* pa)
{
    mxArray* a = live(pa);
    return a && numel_of(a) == 1;
}

MX_API bool mxIsComplex(const mxArray* pa)
{
    mxArray* a = live(pa);
    return a && a->complex;
}

MX_API bool mxIsSparse(const mxArray*) { return false; }

// Only exact class names match; a group name such as "numeric" gives false. An unknown array gives
// false even for the name "unknown".
MX_API bool mxIsClass(const mxArray* pa, const char* classname)
{
    mxArray* a = live(pa);
    return a && classname && std::strcmp(class_name(a->cls), classname) == 0;
}

MX_API bool mxIsFinite(double x) { return std::isfinite(x); }
MX_API bool mxIsInf(double x) { return std::isinf(x); }
MX_API bool mxIsNaN(double x) { return std::isnan(x); }
MX_API double mxGetInf(void) { return std::numeric_limits<double>::infinity(); }
MX_API double mxGetNaN(void) { return std::numeric_limits<double>::quiet_NaN(); }
// The distance from 1.0 to the next larger double, 2^-52.
MX_API double mxGetEps(void) { return std::numeric_limits<double>::epsilon(); }

// ---- struct and cell ----------------------------------------------------------------------------
MX_API mxArray* mxGetFieldByNumber_730(const mxArray* pa, mwIndex index, int fieldnumber)
{
    mxArray* a = of_class(pa, mxSTRUCT_CLASS);
    if (!a || fieldnumber < 0 || fieldnumber >= nfields_of(a) || index >= numel_of(a)) return nullptr;
    // All fields of one element lie together, followed by those of the next: with 3 fields, field
    // 1 of element 2 is in slot 2 * 3 + 1 = 7. Setting, adding and removing fields rely on the
    // same layout.
    return a->elems[index * a->fields.size() + static_cast<std::size_t>(fieldnumber)];
}

MX_API void mxSetFieldByNumber_730(mxArray* pa, mwIndex index, int fieldnumber, mxArray* value)
{
    mxArray* a = of_class(pa, mxSTRUCT_CLASS);
    if (!a || fieldnumber < 0 || fieldnumber >= nfields_of(a) || index >= numel_of(a)) return;
    put(a, index * a->fields.size() + static_cast<std::size_t>(fieldnumber), value);
}

MX_API mxArray* mxGetField_730(const mxArray* pa, mwIndex index, const char* fieldname)
{
    mxArray* a = of_class(pa, mxSTRUCT_CLASS);
    return a ? mxGetFieldByNumber_730(a, index, field_index(a, fieldname)) : nullptr;
}

MX_API void mxSetField_730(mxArray* pa, mwIndex index, const char* fieldname, mxArray* value)
{
    mxArray* a = of_class(pa, mxSTRUCT_CLASS);
    if (a) mxSetFieldByNumber_730(a, index, field_index(a, fieldname), value);
}

MX_API int mxGetNumberOfFields(const mxArray* pa)
{
    mxArray* a = of_class(pa, mxSTRUCT_CLASS);
    return a ? nfields_of(a) : 0;
}

MX_API const char* mxGetFieldNameByNumber(const mxArray* pa, int fieldnumber)
{
    mxArray* a = of_class(pa, mxSTRUCT_CLASS);
    if (!a || fieldnumber < 0 || fieldnumber >= nfields_of(a)) return nullptr;
    return a->fields[static_cast<std::size_t>(fieldnumber)]->c_str();
}

MX_API int mxGetFieldNumber(const mxArray* pa, const char* fieldname)
{
    mxArray* a = of_class(pa, mxSTRUCT_CLASS);
    return a ? field_index(a, fieldname) : -1;
}

MX_API int mxAddField(mxArray* pa, const char* fieldname)
{
    mxArray* a = of_class(pa, mxSTRUCT_CLASS);
    if (!a || !valid_field_name(fieldname)) return -1;
    int existing = field_index(a, fieldname);
    if (existing >= 0) return existing;
    try {
        std::size_t nf = a->fields.size();
        std::size_t numel = numel_of(a);
        // The fields of an element are adjacent, so a new field needs a slot after each element
        // and the list is rebuilt: a0 b0 a1 b1 becomes a0 b0 - a1 b1 -, with the new slots empty.
        std::vector<mxArray*> elems;
        elems.reserve(numel * (nf + 1));
        for (std::size_t i = 0; i < numel; ++i) {
            for (std::size_t f = 0; f < nf; ++f) elems.push_back(a->elems[i * nf + f]);
            elems.push_back(nullptr);
        }
        // Adding the name can still throw, while the swap cannot. In this order a lack of memory
        // leaves names and slots as they were and in step with each other, and the caller gets -1
        // instead of a MATLAB error.
        a->fields.push_back(std::make_unique<std::string>(fieldname));
        a->elems.swap(elems);
        return static_cast<int>(nf);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

MX_API void mxRemoveField(mxArray* pa, int fieldnumber)
{
    mxArray* a = of_class(pa, mxSTRUCT_CLASS);
    if (!a || fieldnumber < 0 || fieldnumber >= nfields_of(a)) return;
    std::size_t nf = a->fields.size();
    std::size_t numel = numel_of(a);
    auto fn = static_cast<std::size_t>(fieldnumber);
    std::vector<mxArray*> elems;
    // The values of the removed field are set aside and destroyed only when the struct no longer
    // refers to them. With fields a, b and c, removing number 1 turns a0 b0 c0 a1 b1 c1 into a0 c0
    // a1 c1.
    std::vector<mxArray*> removed;
    for (std::size_t i = 0; i < numel; ++i) {
        for (std::size_t f = 0; f < nf; ++f) {
            mxArray* e = a->elems[i * nf + f];
            if (f == fn) {
                if (e) removed.push_back(e);
            } else {
                elems.push_back(e);
            }
        }
    }
    a->elems.swap(elems);
    // Fields behind the removed one move down by one, so field numbers that a caller has kept for
    // them are no longer valid.
    a->fields.erase(a->fields.begin() + fieldnumber);
    for (mxArray* e : removed) {
        // The slot of this element is already gone from the struct, so the link is cut first and
        // the element is destroyed as an independent array.
        e->parent = nullptr;
        destroy(e);
    }
}

MX_API mxArray* mxGetCell_730(const mxArray* pa, mwIndex index)
{
    mxArray* a = of_class(pa, mxCELL_CLASS);
    // A cell has exactly one slot per element, so the length of the slot list serves as the range
    // check; a struct must compare with its element count instead.
    if (!a || index >= a->elems.size()) return nullptr;
    return a->elems[index];
}

MX_API void mxSetCell_730(mxArray* pa, mwIndex index, mxArray* value)
{
    mxArray* a = of_class(pa, mxCELL_CLASS);
    if (!a || index >= a->elems.size()) return;
    put(a, index, value);
}

}  // extern "C"
