// The platform allocator the plug-ins use (utMalloc and its kin), for the Octave build: Octave
// has no libut, so the plain C heap stands in. Like libut's, this memory is never tied to a
// MEX call.
#include <cstdlib>

#include "ut.h"

extern "C" {

void* utMalloc(size_t n) { return std::malloc(n); }
void* utCalloc(size_t n, size_t size) { return std::calloc(n, size); }
void* utRealloc(void* ptr, size_t n) { return std::realloc(ptr, n); }
void utFree(void* ptr) { std::free(ptr); }

}  // extern "C"
