/*
 * Supplies the state handling that derived heaps inherit: a doubly linked list of children,
 * visitor walks over it, and static calls forwarded to s_globalHeap when one is set. Visits and
 * CheckLeaksLocked run under the heap's own lock, unless HeapNoLock in the descriptor turned
 * m_useLock off. LinkChild and UnlinkChild take no lock, so exclusion is up to their callers.
 */
#include "wendralruntime/memory/memoryheap.h"

#include <pthread.h>
#include <unistd.h>

namespace Ostra {

MemoryHeap *MemoryHeap::s_globalHeap = nullptr;

MemoryHeap::MemoryHeap(const char *name, MemoryHeap *parent, const HeapDesc &desc, uptr allocSize)
    : m_allocSize(allocSize), m_desc(desc), m_parent(parent), m_name(name), m_lock(0),
      m_useLock((desc.flags & HeapNoLock) == 0) {}

MemoryHeap::~MemoryHeap() = default;

// Drops the info record and calls the virtual two-argument form, so a derived heap that overrides
// only that one serves both.
void *MemoryHeap::Realloc(void *p, uptr size, const AllocInfo *) {
    return Realloc(p, size);
}

void MemoryHeap::SetOwnerThread() {
    m_ownerThread = u32(gettid());
}

bool MemoryHeap::CheckLeaksLocked() {
    ScopedLock hold(m_lock, m_useLock);
    return CheckLeaks();
}

void MemoryHeap::VisitSelf(HeapVisitor &visitor) {
    ScopedLock hold(m_lock, m_useLock);
    visitor.Visit(nullptr, this);
}

void MemoryHeap::VisitChildren(HeapVisitor &visitor) {
    ScopedLock hold(m_lock, m_useLock);
    // The sibling link is read after Visit returns, so a visitor must not unlink or destroy the
    // child it is given.
    for (MemoryHeap *c = m_firstChild; c; c = c->m_nextSibling)
        visitor.Visit(this, c);
}

void MemoryHeap::LinkChild(MemoryHeap *child) {
    child->m_prevSibling = m_lastChild;
    child->m_nextSibling = nullptr;
    if (m_lastChild)
        m_lastChild->m_nextSibling = child;
    else
        m_firstChild = child;
    m_lastChild = child;
}

void MemoryHeap::UnlinkChild(MemoryHeap *child) {
    if (child->m_prevSibling)
        child->m_prevSibling->m_nextSibling = child->m_nextSibling;
    else
        m_firstChild = child->m_nextSibling;
    if (child->m_nextSibling)
        child->m_nextSibling->m_prevSibling = child->m_prevSibling;
    else
        m_lastChild = child->m_prevSibling;
    child->m_prevSibling = child->m_nextSibling = nullptr;
}

void MemoryHeap::GlobalReleaseCachedMemory() {
    if (s_globalHeap) s_globalHeap->ReleaseCachedMemory();
}

void MemoryHeap::GlobalFinalCheck() {
    if (s_globalHeap) s_globalHeap->FinalCheck();
}

void MemoryHeap::GlobalCheckIntegrity() {
    if (s_globalHeap) s_globalHeap->CheckIntegrity();
}

} // namespace Ostra
