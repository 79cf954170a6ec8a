/* matrix.h - mxArray services of the libmx stand-in (C and C++).
 *
 * Our own declarations of the standard MATLAB mx C API names and signatures (large-array
 * API: every function taking sizes or indices is the symbol with the `_730` suffix, and the
 * plain name is a macro mapping to it, so code always writes the plain name).
 *
 * Arrays: classes double, single, char, logical, the eight integer classes, cell and struct;
 * N-d, column-major, at least two dimensions (trailing singleton dimensions past the second
 * are dropped, as MATLAB does). Data pointers of numeric, char and logical arrays are never
 * NULL, not even for empty arrays.
 *
 * Robustness: a NULL or unknown (e.g. already destroyed) array, a wrong class or an index out
 * of range never crashes: queries answer NULL / 0 / false (mxGetClassName: "unknown"),
 * setters do nothing. A creation function that fails (invalid argument such as a NULL string
 * or a bad field name, size overflow, more than 2^40 bytes of data, no memory) raises a
 * MATLAB error inside a MEX call (see mathost.h, CallScope) and returns NULL outside one, as
 * the real library documents for memory. mxMalloc / mxCalloc / mxRealloc fail the same way.
 *
 * Ownership of arrays (the complete rules are in mathost.h):
 *   - an array created inside a MEX call is a temporary of that call and is destroyed when the
 *     call ends unless it is made persistent (mexMakeArrayPersistent), placed into a cell or
 *     struct, destroyed or claimed by the host;
 *   - mxSetCell / mxSetField / mxSetFieldByNumber hand the value over to the container;
 *     the value that was in the slot before is detached (not destroyed, as in MATLAB) and
 *     becomes a temporary of the current call (or the caller's, outside a MEX call);
 *   - mxDestroyArray destroys recursively; destroying an element still inside a container
 *     first empties its slot.
 *   - an array can be in at most one container slot; placing it a second time, or into itself
 *     or one of its own elements, raises a MATLAB error ("mx:alreadyContained", "mx:cycle").
 *
 * Text: one byte per character. mxCreateString maps each byte 0..255 to one mxChar;
 * mxGetString / mxArrayToString map each mxChar 0..255 back to one byte and characters above
 * 255 to '?'.
 *
 * Not thread-safe: call from the host's thread only, as with MATLAB's own library.
 */
#ifndef HP_PLATFORM_MATLAB_MATRIX_H
#define HP_PLATFORM_MATLAB_MATRIX_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(__GNUC__)
#define MX_API __attribute__((visibility("default")))
#else
#define MX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;

typedef size_t mwSize;
typedef size_t mwIndex;
typedef ptrdiff_t mwSignedIndex;

typedef bool mxLogical;
#ifdef __cplusplus
typedef char16_t mxChar;
#else
typedef uint16_t mxChar;
#endif

typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxVOID_CLASS,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS,
    mxFUNCTION_CLASS,
    mxOPAQUE_CLASS,
    mxOBJECT_CLASS,
    mxINDEX_CLASS = mxUINT64_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* ---- creation ----------------------------------------------------------------------- */
MX_API mxArray* mxCreateDoubleMatrix_730(mwSize m, mwSize n, mxComplexity complexity);
MX_API mxArray* mxCreateDoubleScalar(double value);
MX_API mxArray* mxCreateNumericMatrix_730(mwSize m, mwSize n, mxClassID classid, mxComplexity complexity);
MX_API mxArray* mxCreateNumericArray_730(mwSize ndim, const mwSize* dims, mxClassID classid, mxComplexity complexity);
MX_API mxArray* mxCreateLogicalScalar(mxLogical value);
MX_API mxArray* mxCreateLogicalMatrix_730(mwSize m, mwSize n);
MX_API mxArray* mxCreateLogicalArray_730(mwSize ndim, const mwSize* dims);
MX_API mxArray* mxCreateString(const char* str);
MX_API mxArray* mxCreateCharArray_730(mwSize ndim, const mwSize* dims);
MX_API mxArray* mxCreateCharMatrixFromStrings_730(mwSize m, const char** str);
MX_API mxArray* mxCreateCellMatrix_730(mwSize m, mwSize n);
MX_API mxArray* mxCreateCellArray_730(mwSize ndim, const mwSize* dims);
MX_API mxArray* mxCreateStructMatrix_730(mwSize m, mwSize n, int nfields, const char** fieldnames);
MX_API mxArray* mxCreateStructArray_730(mwSize ndim, const mwSize* dims, int nfields, const char** fieldnames);

MX_API void mxDestroyArray(mxArray* pa);
MX_API mxArray* mxDuplicateArray(const mxArray* pa);

/* ---- data access --------------------------------------------------------------------- */
/* mxGetPr / mxGetPi: double arrays only (NULL for other classes); mxGetPi is NULL for real. */
MX_API double* mxGetPr(const mxArray* pa);
MX_API double* mxGetPi(const mxArray* pa);
/* mxGetData / mxGetImagData: numeric, char and logical arrays (NULL for cell, struct). */
MX_API void* mxGetData(const mxArray* pa);
MX_API void* mxGetImagData(const mxArray* pa);
MX_API mxLogical* mxGetLogicals(const mxArray* pa);
MX_API mxChar* mxGetChars(const mxArray* pa);
/* First element of a numeric, logical or char array as a double; 0 when empty or not one. */
MX_API double mxGetScalar(const mxArray* pa);
/* Copies at most buflen-1 characters and a NUL; 0 when everything fit, 1 when truncated or
   when pa is not a char array (then buf holds "" if buflen > 0). */
MX_API int mxGetString_730(const mxArray* pa, char* buf, mwSize buflen);
/* A NUL-terminated copy made with mxMalloc (caller frees with mxFree); NULL if not char. */
MX_API char* mxArrayToString(const mxArray* pa);

/* ---- queries ------------------------------------------------------------------------- */
MX_API size_t mxGetM(const mxArray* pa);
MX_API size_t mxGetN(const mxArray* pa); /* product of dimensions 2.. */
MX_API size_t mxGetNumberOfElements(const mxArray* pa);
MX_API mwSize mxGetNumberOfDimensions_730(const mxArray* pa);
MX_API const mwSize* mxGetDimensions_730(const mxArray* pa);
MX_API mxClassID mxGetClassID(const mxArray* pa);
MX_API const char* mxGetClassName(const mxArray* pa);
MX_API size_t mxGetElementSize(const mxArray* pa);
MX_API mwIndex mxCalcSingleSubscript_730(const mxArray* pa, mwSize nsubs, const mwIndex* subs);

MX_API bool mxIsDouble(const mxArray* pa);
MX_API bool mxIsSingle(const mxArray* pa);
MX_API bool mxIsChar(const mxArray* pa);
MX_API bool mxIsCell(const mxArray* pa);
MX_API bool mxIsStruct(const mxArray* pa);
MX_API bool mxIsLogical(const mxArray* pa);
MX_API bool mxIsNumeric(const mxArray* pa);
MX_API bool mxIsInt8(const mxArray* pa);
MX_API bool mxIsUint8(const mxArray* pa);
MX_API bool mxIsInt16(const mxArray* pa);
MX_API bool mxIsUint16(const mxArray* pa);
MX_API bool mxIsInt32(const mxArray* pa);
MX_API bool mxIsUint32(const mxArray* pa);
MX_API bool mxIsInt64(const mxArray* pa);
MX_API bool mxIsUint64(const mxArray* pa);
MX_API bool mxIsEmpty(const mxArray* pa);
MX_API bool mxIsScalar(const mxArray* pa);
MX_API bool mxIsComplex(const mxArray* pa);
MX_API bool mxIsSparse(const mxArray* pa); /* always false: no sparse arrays */
MX_API bool mxIsClass(const mxArray* pa, const char* classname); /* by mxGetClassName */

MX_API bool mxIsFinite(double x);
MX_API bool mxIsInf(double x);
MX_API bool mxIsNaN(double x);
MX_API double mxGetInf(void);
MX_API double mxGetNaN(void);
MX_API double mxGetEps(void);

/* ---- struct and cell ----------------------------------------------------------------- */
/* Getters return the element itself (borrowed, still owned by the container) or NULL for
   an empty slot, a wrong class, an unknown field or an index out of range. Setters hand the
   value (may be NULL) over to the container; they do nothing on a wrong class, an unknown
   field or an index out of range (the value then keeps its owner). */
MX_API mxArray* mxGetField_730(const mxArray* pa, mwIndex index, const char* fieldname);
MX_API void mxSetField_730(mxArray* pa, mwIndex index, const char* fieldname, mxArray* value);
MX_API mxArray* mxGetFieldByNumber_730(const mxArray* pa, mwIndex index, int fieldnumber);
MX_API void mxSetFieldByNumber_730(mxArray* pa, mwIndex index, int fieldnumber, mxArray* value);
MX_API int mxGetNumberOfFields(const mxArray* pa);
MX_API const char* mxGetFieldNameByNumber(const mxArray* pa, int fieldnumber);
MX_API int mxGetFieldNumber(const mxArray* pa, const char* fieldname); /* -1 if absent */
/* Adds an empty field at the end; returns its number, the existing number if the field is
   there already, -1 for a non-struct or an invalid name (names: letter, then letters, digits
   and '_', at most 63 characters). */
MX_API int mxAddField(mxArray* pa, const char* fieldname);
/* Removes the field and destroys its values; nothing for a number out of range. */
MX_API void mxRemoveField(mxArray* pa, int fieldnumber);
MX_API mxArray* mxGetCell_730(const mxArray* pa, mwIndex index);
MX_API void mxSetCell_730(mxArray* pa, mwIndex index, mxArray* value);

/* ---- memory -------------------------------------------------------------------------- */
/* Memory from mxMalloc / mxCalloc / mxRealloc inside a MEX call is freed when the call ends
   unless made persistent (mexMakeMemoryPersistent) or freed; outside a MEX call it belongs to
   the caller. mxFree of NULL or of a pointer not from mxMalloc does nothing. */
MX_API void* mxMalloc(size_t n);
MX_API void* mxCalloc(size_t n, size_t size);
MX_API void* mxRealloc(void* ptr, size_t size);
MX_API void mxFree(void* ptr);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- plain names of the large-array API ----------------------------------------------- */
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_730
#define mxCreateNumericMatrix mxCreateNumericMatrix_730
#define mxCreateNumericArray mxCreateNumericArray_730
#define mxCreateLogicalMatrix mxCreateLogicalMatrix_730
#define mxCreateLogicalArray mxCreateLogicalArray_730
#define mxCreateCharArray mxCreateCharArray_730
#define mxCreateCharMatrixFromStrings mxCreateCharMatrixFromStrings_730
#define mxCreateCellMatrix mxCreateCellMatrix_730
#define mxCreateCellArray mxCreateCellArray_730
#define mxCreateStructMatrix mxCreateStructMatrix_730
#define mxCreateStructArray mxCreateStructArray_730
#define mxGetString mxGetString_730
#define mxGetNumberOfDimensions mxGetNumberOfDimensions_730
#define mxGetDimensions mxGetDimensions_730
#define mxCalcSingleSubscript mxCalcSingleSubscript_730
#define mxGetField mxGetField_730
#define mxSetField mxSetField_730
#define mxGetFieldByNumber mxGetFieldByNumber_730
#define mxSetFieldByNumber mxSetFieldByNumber_730
#define mxGetCell mxGetCell_730
#define mxSetCell mxSetCell_730

#endif /* HP_PLATFORM_MATLAB_MATRIX_H */
