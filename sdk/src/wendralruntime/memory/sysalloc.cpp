/*
 * Serves heap memory from the C library's aligned allocation, and keeps a default instance in
 * static storage that GetDefault builds on demand and StopHeapSystem destroys.
 */
#include "wendralruntime/memory/sysalloc.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Ostra {

namespace {
uptr RaiseAlignment(uptr alignment) {
    // posix_memalign refuses alignments below the size of a pointer, so 1 becomes 8 on a 64-bit
    // platform.
    return alignment < sizeof(void *) ? sizeof(void *) : alignment;
}

alignas(SysAllocCrt) unsigned char s_defaultStorage[sizeof(SysAllocCrt)];
SysAllocCrt *s_default = nullptr;

Lock &DefaultConstructionLock() {
    // A function-local static is ready at its first use, even from another file's static
    // initialiser.
    static Lock lock(0);
    return lock;
}
} // namespace

void *SysAllocCrt::Alloc(uptr size, uptr alignment) {
    void *p = nullptr;
    if (posix_memalign(&p, RaiseAlignment(alignment), size ? size : 1) != 0) return nullptr;
    return p;
}

void SysAllocCrt::Free(void *p, uptr, uptr) {
    std::free(p);
}

void *SysAllocCrt::Realloc(void *p, uptr oldSize, uptr newSize, uptr alignment) {
    if (!p) return Alloc(newSize, alignment);
    // realloc keeps the malloc alignment only; larger alignments move by hand.
    if (RaiseAlignment(alignment) <= alignof(std::max_align_t)) return std::realloc(p, newSize ? newSize : 1);
    void *q = Alloc(newSize, alignment);
    if (!q) return nullptr;
    std::memcpy(q, p, oldSize < newSize ? oldSize : newSize);
    std::free(p);
    return q;
}

SysAllocCrt &SysAllocCrt::GetDefault() {
    ScopedLock hold(DefaultConstructionLock());
    if (!s_default) {
        s_default = new (s_defaultStorage) SysAllocCrt();
        s_default->m_isDefaultInstance = true;
    }
    return *s_default;
}

void SysAllocCrt::StopHeapSystem() {
    SysAllocBytes::StopHeapSystem();
    // Instances the host made are left to the host. The default one ends its own life below, so
    // nothing may touch the object after that destructor call.
    if (!m_isDefaultInstance) return;
    ScopedLock hold(DefaultConstructionLock());
    s_default = nullptr;
    this->~SysAllocCrt();
}

} // namespace Ostra
