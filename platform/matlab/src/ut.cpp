// libut stand-in: plain heap memory with test failure injection (mathost::fail_allocation).
#include "ut.h"

#include <cstdlib>

#include "internal.h"

namespace {

// Heap calls where utMalloc and utCalloc share one failure countdown, while utRealloc and utFree
// bypass it.
bool injected_failure()
{
    int& countdown = mathost::detail::state().fail_countdown;
    if (countdown <= 0) return false;
    // A countdown of 3 lets two allocations through, fails the third, then stays at 0, which
    // disables injection.
    return --countdown == 0;
}

}  // namespace

extern "C" {

UT_API void* utMalloc(size_t n)
{
    if (injected_failure()) return nullptr;
    return std::malloc(n ? n : 1);
}

UT_API void* utCalloc(size_t n, size_t size)
{
    if (injected_failure()) return nullptr;
    if (n == 0 || size == 0) return std::calloc(1, 1);
    return std::calloc(n, size);
}

UT_API void* utRealloc(void* ptr, size_t n) { return std::realloc(ptr, n ? n : 1); }

UT_API void utFree(void* ptr) { std::free(ptr); }

}  // extern "C"
