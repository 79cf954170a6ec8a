// Process-wide state of the libmx stand-in: array registry and ownership, call scopes,
// mxMalloc memory, errors, the MATLAB-function registry, locks and the console.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "internal.h"

namespace mathost {
namespace detail {

// Tracks live arrays and mxMalloc blocks in the shared state() object, next to a stack of call
// scopes whose top is the current call. Adopted arrays and new blocks are tied to that top scope,
// and closing the scope releases what is still tied to it. claim() takes an array out of its scope
// beforehand, and mxFree does the same for a block it frees. The tie is stored twice, in the array
// or block record and in the scope's own set, so code that changes one side must change the other.
ScopeFrame* innermost()
{
    auto& scopes = state().scopes;
    return scopes.empty() ? nullptr : scopes.back();
}

void raise(const std::string& identifier, const std::string& message)
{
    throw MatlabError(identifier, message);
}

// Throws inside a call scope, but returns null when no scope is open. The nullptr_t result lets a
// caller return this directly from a function of any pointer type.
std::nullptr_t creation_failure(const std::string& identifier, const std::string& message)
{
    if (innermost()) raise(identifier, message);
    return nullptr;
}

std::nullptr_t out_of_memory()
{
    return creation_failure("MATLAB:nomem", "Out of memory. The likely cause is an infinite recursion within the program.");
}

// Looks the address up without dereferencing it, so a pointer to an already deleted array just
// yields null. A hit is remembered in last_live, which destroy_tree must reset.
mxArray* live_lookup(const mxArray* pa)
{
    State& s = state();
    auto it = s.arrays.find(const_cast<mxArray*>(pa));
    if (it == s.arrays.end()) return nullptr;
    last_live = *it;
    return *it;
}

void set_owner(mxArray* a, Owner owner, ScopeFrame* scope)
{
    ++state().ownership_changes;
    // Must run before a->scope is overwritten, or the old scope's set would keep an array it no
    // longer owns.
    if (a->owner == Owner::temporary && a->scope) a->scope->temporaries.erase(a);
    a->owner = owner;
    a->scope = nullptr;
    if (owner == Owner::temporary) {
        if (scope) {
            a->scope = scope;
            scope->temporaries.insert(a);
        } else {
            // With no scope to release it, a temporary array falls to the caller instead.
            a->owner = Owner::caller;
        }
    }
}

void adopt_new(mxArray* a)
{
    ScopeFrame* scope = innermost();
    set_owner(a, scope ? Owner::temporary : Owner::caller, scope);
}

namespace {

// Deletes the array and its elements, children first. It does not touch the slot in a surviving
// parent; destroy() clears that before calling here.
void destroy_tree(mxArray* a)
{
    for (mxArray* e : a->elems) {
        if (e) {
            // The parent is being deleted as a whole, so the child drops its link to it and the
            // elems vector stays unchanged during the loop.
            e->parent = nullptr;
            destroy_tree(e);
        }
    }
    if (a->owner == Owner::temporary && a->scope) a->scope->temporaries.erase(a);
    State& s = state();
    ++s.ownership_changes;
    s.arrays.erase(a);
    // Otherwise last_live would keep pointing at deleted memory.
    if (last_live == a) last_live = nullptr;
    delete a;
}

}  // namespace

void destroy(mxArray* a)
{
    if (mxArray* p = a->parent) {
        auto it = std::find(p->elems.begin(), p->elems.end(), a);
        // The slot is set to null, not removed, so the other elements keep their positions.
        if (it != p->elems.end()) *it = nullptr;
        a->parent = nullptr;
    }
    destroy_tree(a);
}

}  // namespace detail

using namespace detail;

// ---- MatlabError ----------------------------------------------------------------------------
MatlabError::MatlabError(std::string id, std::string msg) : identifier(std::move(id)), message(std::move(msg)) {}
MatlabError::MatlabError(const MatlabError&) = default;
MatlabError& MatlabError::operator=(const MatlabError&) = default;
MatlabError::~MatlabError() = default;
const char* MatlabError::what() const noexcept { return message.c_str(); }

// ---- function registry ------------------------------------------------------------------------
void register_function(const std::string& name, MatlabFunction fn)
{
    // An empty function unregisters the name, so the table holds no entry that cannot be called.
    if (fn)
        state().functions[name] = std::move(fn);
    else
        state().functions.erase(name);
}

void unregister_function(const std::string& name) { state().functions.erase(name); }

bool has_function(const std::string& name) { return state().functions.count(name) != 0; }

// ---- call scopes ------------------------------------------------------------------------------
namespace {

// The frame of a new scope when the last spare frame is not of its module (or there is none).
[[gnu::noinline]] ScopeFrame* new_frame(State& s, const std::string& module)
{
    if (s.spare_count > 0) {
        ScopeFrame* frame = s.spare_scopes[--s.spare_count];
        // The reused frame was left empty by its last scope, so only the module name needs
        // replacing.
        frame->module = module;
        return frame;
    }
    return new ScopeFrame{module, {}, {}};
}

}  // namespace

CallScope::CallScope(const std::string& module)
{
    State& s = state();
    // A host makes one scope per call, mostly of the same module as the one before: the spare
    // frame that scope left is taken as it is.
    if (s.spare_count > 0 && s.spare_scopes[s.spare_count - 1]->module == module) [[likely]]
        frame_ = s.spare_scopes[--s.spare_count];
    else
        frame_ = new_frame(s, module);
    s.scopes.push_back(frame_);
}

CallScope::~CallScope()
{
    State& s = state();
    // A call that left nothing behind: its frame becomes the next scope's.
    if (!s.scopes.empty() && s.scopes.back() == frame_ && frame_->temporaries.empty() && frame_->memory.empty() &&
        s.spare_count < State::max_spare_scopes) [[likely]] {
        s.scopes.pop_back();
        s.spare_scopes[s.spare_count++] = frame_;
        return;
    }
    end();
}

// Takes the frame off the scope stack, releases its arrays and memory, then keeps the frame as a
// spare or deletes it.
void CallScope::end()
{
    State& s = state();
    if (!s.scopes.empty() && s.scopes.back() == frame_) {
        s.scopes.pop_back();
    } else {
        // The frame may not be on top when scopes close out of order, so it is searched for and
        // removed from the middle.
        auto it = std::find(s.scopes.begin(), s.scopes.end(), frame_);
        if (it != s.scopes.end()) s.scopes.erase(it);
    }

    if (!frame_->temporaries.empty()) {
        // Iterates over a copy because destroy() erases from frame_->temporaries.
        std::vector<mxArray*> temporaries(frame_->temporaries.begin(), frame_->temporaries.end());
        for (mxArray* a : temporaries) {
            // An earlier destroy() in this loop may already have deleted this array as part of a
            // tree, so live() has to be tested before any field is read.
            if (live(a) && a->owner == Owner::temporary && a->scope == frame_) destroy(a);
        }
    }
    if (!frame_->memory.empty()) {
        for (void* p : frame_->memory) {
            // Freed directly because mxFree would erase from the set being iterated.
            s.memory.erase(p);
            std::free(p);
        }
        frame_->memory.clear();
    }
    if (s.spare_count < State::max_spare_scopes) {
        if (!frame_->temporaries.empty()) frame_->temporaries.clear();
        s.spare_scopes[s.spare_count++] = frame_;
    } else {
        delete frame_;
    }
}

const std::string& CallScope::module() const { return frame_->module; }

std::size_t CallScope::temporaries() const { return frame_->temporaries.size(); }

void claim(mxArray* pa)
{
    mxArray* a = live(pa);
    // An element belongs to its container and is released with it, so it cannot be claimed
    // separately.
    if (!a || a->owner == Owner::contained) return;
    set_owner(a, Owner::caller);
}

Ownership ownership(const mxArray* pa)
{
    const mxArray* a = live(pa);
    if (!a) return Ownership::invalid;
    switch (a->owner) {
    case Owner::caller: return Ownership::caller;
    case Owner::temporary: return Ownership::temporary;
    case Owner::persistent: return Ownership::persistent;
    case Owner::contained: return Ownership::contained;
    }
    return Ownership::invalid;
}

std::size_t live_arrays() { return state().arrays.size(); }

std::uint64_t ownership_changes() { return state().ownership_changes; }

std::size_t live_allocations() { return state().memory.size(); }

std::string current_module()
{
    ScopeFrame* f = innermost();
    return f ? f->module : std::string();
}

// ---- locks and exit functions ------------------------------------------------------------------
int lock_count(const std::string& module)
{
    auto& locks = state().locks;
    auto it = locks.find(module);
    return it == locks.end() ? 0 : it->second;
}

bool run_at_exit(const std::string& module)
{
    auto& at_exit = state().at_exit;
    auto it = at_exit.find(module);
    if (it == at_exit.end()) return false;
    void (*fn)(void) = it->second;
    // Removed before the call, so each registration runs at most once, even if fn leads back here.
    // The pointer was copied out first because erasing invalidates the iterator.
    at_exit.erase(it);
    // Gives fn a scope of its own, so temporaries and memory it leaves behind are released on
    // return.
    CallScope scope(module);
    if (fn) fn();
    return true;
}

// ---- console -----------------------------------------------------------------------------------
void set_console_sink(std::function<void(std::string_view)> sink) { state().sink = std::move(sink); }

void console_write(std::string_view text)
{
    auto& sink = state().sink;
    if (sink) {
        sink(text);
    } else {
        // A string_view need not end in a null character, so the length is passed explicitly.
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
}

// ---- allocation failure injection ----------------------------------------------------------------
void fail_allocation(int nth) { state().fail_countdown = nth > 0 ? nth : 0; }

}  // namespace mathost

// ---- mx memory --------------------------------------------------------------------------------------
using namespace mathost::detail;

extern "C" {

MX_API void* mxMalloc(size_t n)
{
    if (n > max_block_bytes) return out_of_memory();
    // malloc(0) may return null, which would look like a failure; one byte gives a real pointer to
    // track.
    void* p = std::malloc(n ? n : 1);
    if (!p) return out_of_memory();
    ScopeFrame* scope = innermost();
    // With no open scope the block is recorded with a null scope and lives until mxFree.
    state().memory[p] = MemoryBlock{scope};
    if (scope) scope->memory.insert(p);
    return p;
}

MX_API void* mxCalloc(size_t n, size_t size)
{
    // Dividing the limit avoids computing a product that could wrap around; the size test prevents
    // division by zero.
    if (size != 0 && n > max_block_bytes / size) return out_of_memory();
    const std::size_t bytes = n * size;
    void* p = mxMalloc(bytes);
    if (p) std::memset(p, 0, bytes == 0 ? 1 : bytes);
    return p;
}

// Resizes a tracked block, which stays with the scope that allocated it even if another is now
// innermost. Null acts as mxMalloc, and an untracked pointer returns null.
MX_API void* mxRealloc(void* ptr, size_t size)
{
    if (!ptr) return mxMalloc(size);
    auto& memory = state().memory;
    auto it = memory.find(ptr);
    if (it == memory.end()) return nullptr;
    if (size > max_block_bytes) return out_of_memory();
    // Copied because the erase below invalidates the iterator.
    MemoryBlock block = it->second;
    void* q = std::realloc(ptr, size ? size : 1);
    if (!q) return out_of_memory();  // ptr stays valid and tracked
    // If the block moved, both the table and the scope's set must switch to the new address.
    if (q != ptr) {
        memory.erase(it);
        memory[q] = block;
        if (block.scope) {
            block.scope->memory.erase(ptr);
            block.scope->memory.insert(q);
        }
    }
    return q;
}

MX_API void mxFree(void* ptr)
{
    if (!ptr) return;
    auto& memory = state().memory;
    auto it = memory.find(ptr);
    // Pointers not in the table, such as blocks already freed, are ignored.
    if (it == memory.end()) return;
    if (it->second.scope) it->second.scope->memory.erase(ptr);
    memory.erase(it);
    std::free(ptr);
}

}  // extern "C"
