/*
 * Counts allocations and live blocks around malloc and free, and can make one chosen future
 * allocation return null.
 */
#include "rsim/ut.h"

#include <cstdlib>

namespace {
long g_allocations = 0;
long g_failAt = 0;  // allocation number that fails, 0 = none
long g_live = 0;
}  // namespace

void* utMalloc(size_t size) {
  ++g_allocations;
  if (g_failAt != 0 && g_allocations == g_failAt) {
    g_failAt = 0;
    return nullptr;
  }
  // A zero size asks for one byte, so null always means failure.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) ++g_live;
  return p;
}

void utFree(void* p) {
  if (p == nullptr) return;
  --g_live;
  std::free(p);
}

// Counts from now: after 5 calls, n = 2 fails call 7 only; n <= 0 disarms.
void utFailAllocationAt(long n) { g_failAt = n > 0 ? g_allocations + n : 0; }

long utAllocationCount() { return g_allocations; }

long utLiveAllocations() { return g_live; }
