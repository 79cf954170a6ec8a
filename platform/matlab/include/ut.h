/* ut.h - platform allocator of the libmx stand-in (libut): utMalloc, utCalloc, utRealloc,
 * utFree. Plain heap memory, never tied to a MEX call (chart instances live across calls).
 * For tests, mathost::fail_allocation(n) makes the n-th following utMalloc or utCalloc call
 * return NULL. */
#ifndef HP_PLATFORM_MATLAB_UT_H
#define HP_PLATFORM_MATLAB_UT_H

#include <stddef.h>

#if defined(__GNUC__)
#define UT_API __attribute__((visibility("default")))
#else
#define UT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

UT_API void* utMalloc(size_t n);
UT_API void* utCalloc(size_t n, size_t size);
UT_API void* utRealloc(void* ptr, size_t n);
UT_API void utFree(void* ptr);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HP_PLATFORM_MATLAB_UT_H */
