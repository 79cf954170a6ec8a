// Memory services of the program runtime.
#pragma once

#include <cstddef>

// Allocates size bytes (uninitialised); null when memory runs out.
void* utMalloc(size_t size);
// Releases what utMalloc returned; a null pointer does nothing.
void utFree(void* p);

// Test hook: the n-th utMalloc call from now (1 = the next one) fails; 0 switches it off.
void utFailAllocationAt(long n);
// Number of utMalloc calls since the process started.
long utAllocationCount();
// Number of blocks obtained from utMalloc and not yet released.
long utLiveAllocations();
