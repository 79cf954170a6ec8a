// Internal state of the libmx stand-in, shared by its translation units.
#ifndef HP_PLATFORM_MATLAB_INTERNAL_H
#define HP_PLATFORM_MATLAB_INTERNAL_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mathost.h"

namespace mathost::detail {

enum class Owner { caller, temporary, persistent, contained };

struct ScopeFrame {
    std::string module;
    std::unordered_set<mxArray*> temporaries;
    std::unordered_set<void*> memory;  // mxMalloc blocks of this scope
};

struct MemoryBlock {
    ScopeFrame* scope = nullptr;  // nullptr: the caller's or persistent
};

// Largest data block of one array and of one mxMalloc request.
inline constexpr std::size_t max_block_bytes = std::size_t{1} << 40;

struct State {
    std::unordered_set<mxArray*> arrays;
    std::unordered_map<void*, MemoryBlock> memory;
    std::vector<ScopeFrame*> scopes;  // innermost last
    // Frames of ended scopes, emptied, for the next scopes to reuse (a host makes one scope
    // per call).
    static constexpr int max_spare_scopes = 8;
    ScopeFrame* spare_scopes[max_spare_scopes] = {};
    int spare_count = 0;
    std::unordered_map<std::string, MatlabFunction> functions;
    std::unordered_map<std::string, int> locks;
    std::unordered_map<std::string, void (*)(void)> at_exit;
    std::function<void(std::string_view)> sink;
    int fail_countdown = 0;
    std::uint64_t next_serial = 1;
    std::uint64_t ownership_changes = 0;  // arrays destroyed or given another owner so far
};

// Never destroyed (plug-ins may use libmx from their static destructors).
inline State& state()
{
    static State* s = new State;
    return *s;
}
ScopeFrame* innermost();

[[noreturn]] void raise(const std::string& identifier, const std::string& message);
// Inside a scope: raises the error; outside: returns nullptr.
std::nullptr_t creation_failure(const std::string& identifier, const std::string& message);
std::nullptr_t out_of_memory();

}  // namespace mathost::detail

struct mxArray_tag {
    mxClassID cls = mxUNKNOWN_CLASS;
    bool complex = false;
    std::vector<mwSize> dims;
    void* re = nullptr;  // numeric, char, logical data (never null for these classes)
    void* im = nullptr;
    std::vector<mxArray*> elems;                     // cell: numel; struct: numel * nfields
    std::vector<std::unique_ptr<std::string>> fields;  // struct field names (stable c_str)
    mathost::detail::Owner owner = mathost::detail::Owner::caller;
    mathost::detail::ScopeFrame* scope = nullptr;  // for temporaries
    mxArray* parent = nullptr;                     // for contained arrays
    std::uint64_t serial = 0;

    mxArray_tag() = default;
    mxArray_tag(const mxArray_tag&) = delete;
    mxArray_tag& operator=(const mxArray_tag&) = delete;
    ~mxArray_tag()
    {
        std::free(re);
        std::free(im);
    }
};

namespace mathost::detail {

mxArray* live_lookup(const mxArray* pa);  // the registry's answer for live()

// The array live() found last (a live one), or null. A call asks about the same array several
// times in a row (class, size, data).
inline constinit mxArray* last_live = nullptr;

// The array if it is live, else nullptr.
inline mxArray* live(const mxArray* pa)
{
    if (pa && pa == last_live) return last_live;
    return pa ? live_lookup(pa) : nullptr;
}
void set_owner(mxArray* a, Owner owner, ScopeFrame* scope = nullptr);
void adopt_new(mxArray* a);  // temporary of the innermost scope, or the caller's
void destroy(mxArray* a);    // detaches from its container, then destroys recursively
mxArray* duplicate(const mxArray* a);

}  // namespace mathost::detail

#endif  // HP_PLATFORM_MATLAB_INTERNAL_H
