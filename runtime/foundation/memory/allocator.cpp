/*
 * Maintains the linked registry of named allocators, which constructors join and destructors leave
 * under the list's mutex, and supplies the base versions of the locking calls, which raise an
 * error unless overridden.
 */
#include "foundation/memory/allocator.h"

#include "foundation/utility/assert.h"

namespace tarrowen {

namespace memory_globals {
AllocatorList *allocator_list = nullptr;
}

Allocator::Allocator(const char *name_, u32 thread_safety_)
    : thread_safety(thread_safety_), name(name_), next(nullptr), previous(nullptr) {
    AllocatorList *list = memory_globals::allocator_list;
    // Both links stay null for an allocator that is not registered.
    if (!name || !list) return;
    ScopedLock lock(list->mutex);
    next = list->first;
    if (next) next->previous = this;
    list->first = this;
}

Allocator::~Allocator() {
    AllocatorList *list = memory_globals::allocator_list;
    if (!name || !list) return;
    ScopedLock lock(list->mutex);
    // An allocator built before the registry existed was never linked.
    if (!previous && list->first != this) return;
    // Without a previous entry this is the head, so the list itself must move on to the next one.
    if (previous)
        previous->next = next;
    else
        list->first = next;
    if (next) next->previous = previous;
    next = previous = nullptr;
}

void Allocator::lock() {
    TW_ERROR("This allocator doesn't have lock/unlock implemented.");
}

void *Allocator::locked_allocate(u64, u32) {
    TW_ERROR("This allocator doesn't have lock/unlock implemented.");
}

u64 Allocator::locked_deallocate(void *) {
    TW_ERROR("This allocator doesn't have lock/unlock implemented.");
}

void Allocator::unlock() {
    TW_ERROR("This allocator doesn't have lock/unlock implemented.");
}

void for_each_allocator(void (*visit)(Allocator &a, void *user), void *user) {
    AllocatorList *list = memory_globals::allocator_list;
    if (!list) return;
    // Held during every visit, so a callback that creates or destroys a named allocator would take
    // the same mutex again.
    ScopedLock lock(list->mutex);
    for (Allocator *a = list->first; a; a = a->next)
        visit(*a, user);
}

} // namespace tarrowen
