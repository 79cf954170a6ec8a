/* mex.h - MEX services of the libmx stand-in (C and C++).
 *
 * Our own declarations of the standard MEX C API names and signatures. The host side
 * (function registry, call scopes, locks, console, allocation failure injection) is in
 * mathost.h (C++ only).
 *
 * Errors: mexErrMsgTxt / mexErrMsgIdAndTxt never return; they throw the C++ exception
 * mathost::MatlabError, which the host's call wrapper catches. Code between the throw and
 * the host must therefore be unwindable (C++, or C compiled with -fexceptions).
 *
 * Everything acts on the current MEX call, i.e. the innermost mathost::CallScope: its module
 * is the "current MEX file" for mexLock, mexUnlock, mexIsLocked, mexFunctionName, mexAtExit.
 * Outside any call scope these act on no module: mexLock / mexUnlock do nothing,
 * mexIsLocked is false and mexFunctionName is "".
 */
#ifndef HP_PLATFORM_MATLAB_MEX_H
#define HP_PLATFORM_MATLAB_MEX_H

#include "matrix.h"

#if defined(__cplusplus)
#define MEX_NORETURN [[noreturn]]
#elif defined(__GNUC__)
#define MEX_NORETURN __attribute__((noreturn))
#else
#define MEX_NORETURN
#endif

#if defined(__GNUC__)
#define MEX_PRINTF_FORMAT(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define MEX_PRINTF_FORMAT(fmt_index, first_arg)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Implemented by each plug-in: the only export of a MEX file. */
MX_API void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

/* ---- errors, warnings, console ------------------------------------------------------- */
/* Throws mathost::MatlabError{identifier "", message msg}. */
MEX_NORETURN MX_API void mexErrMsgTxt(const char* msg);
/* Throws mathost::MatlabError{identifier, printf-formatted message}. */
MEX_NORETURN MX_API void mexErrMsgIdAndTxt(const char* identifier, const char* fmt, ...) MEX_PRINTF_FORMAT(2, 3);
/* Write "Warning: <message>\n" to the console. */
MX_API void mexWarnMsgTxt(const char* msg);
MX_API void mexWarnMsgIdAndTxt(const char* identifier, const char* fmt, ...) MEX_PRINTF_FORMAT(2, 3);
/* printf-formatted text to the console; returns the number of characters written. */
MX_API int mexPrintf(const char* fmt, ...) MEX_PRINTF_FORMAT(1, 2);

/* ---- the current MEX file ------------------------------------------------------------ */
MX_API void mexLock(void);
MX_API void mexUnlock(void); /* below zero is harmless: the count stays 0 */
MX_API bool mexIsLocked(void);
MX_API const char* mexFunctionName(void);
/* Registers a function run when the host unloads the current module
   (mathost::run_at_exit); a later call replaces it. Returns 0. */
MX_API int mexAtExit(void (*exit_fcn)(void));

/* ---- persistence --------------------------------------------------------------------- */
/* The array (or mxMalloc'd memory) survives the end of the current MEX call; it then
   belongs to the MEX file, which must destroy (free) it itself. */
MX_API void mexMakeArrayPersistent(mxArray* pa);
MX_API void mexMakeMemoryPersistent(void* ptr);

/* ---- calling MATLAB ------------------------------------------------------------------ */
/* Calls the MATLAB function registered as `name` (mathost::register_function) with nrhs
   inputs (which stay the caller's) and nlhs outputs. Returns 0; on any error (unknown
   function, error raised by the function, an output not assigned) it does not return but
   throws mathost::MatlabError, as MATLAB's does by default, leaving plhs untouched. The
   outputs are new arrays, temporaries of the calling MEX call (the caller's own outside a MEX
   call); plhs is written only on success, so it may be the same array as prhs. */
MX_API int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);
/* The same, but on error sets plhs[0..nlhs-1] to NULL and returns an MException-like 1x1
   struct with char fields "identifier" and "message" (a temporary like an output);
   returns NULL on success. */
MX_API mxArray* mexCallMATLABWithTrap(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);
/* Only a bare function name ("drawnow", "drawnow;", "drawnow()") is understood: it is called
   with no inputs and no outputs. Anything else is a MATLAB error
   ("MATLAB:mexEvalString:unsupported"). Returns 0; errors are thrown as by mexCallMATLAB. */
MX_API int mexEvalString(const char* command);
/* As mexEvalString, returning NULL or the error struct as mexCallMATLABWithTrap. */
MX_API mxArray* mexEvalStringWithTrap(const char* command);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HP_PLATFORM_MATLAB_MEX_H */
