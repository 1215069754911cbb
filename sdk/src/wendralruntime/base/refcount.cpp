/*
 * Takes counted objects from the global heap and destroys them when a Release brings their count
 * from 1 to 0. An object asked for a weak proxy keeps one hold on it, so the proxy outlives the
 * object until the last weak holder lets go.
 */
#include "wendralruntime/base/refcount.h"

#include "wendralruntime/base/stats.h"
#include "wendralruntime/memory/memoryheap.h"

namespace Ostra {

void *HeapAllocated::operator new(std::size_t size) noexcept {
    MemoryHeap *heap = MemoryHeap::GetGlobalHeap();
    return heap ? heap->Alloc(size) : nullptr;
}

void HeapAllocated::operator delete(void *p) noexcept {
    if (MemoryHeap *heap = MemoryHeap::GetGlobalHeap()) heap->Free(p);
}

void RefCountImpl::AddRef() {
    m_refCount.fetch_add(1);
}

i32 RefCountImpl::AddRefGetPrevious() {
    return m_refCount.fetch_add(1);
}

void RefCountImpl::Release() {
    if (m_refCount.fetch_sub(1) == 1) delete this;
}

void RefCountNTSImpl::Release() const {
    if (m_refCount-- == 1) delete this;
}

void RefCountWeakSupportImpl::Release() const {
    if (m_refCount-- == 1) delete this;
}

void WeakProxy::Release() {
    if (count-- == 1) MemoryHeap::GetGlobalHeap()->Free(this);
}

WeakProxy *RefCountWeakSupportImpl::GetWeakProxy() {
    if (!m_weakProxy) {
        const AllocInfo info(StatId_MemGeneral);
        auto *proxy = static_cast<WeakProxy *>(
            MemoryHeap::GetGlobalHeap()->AllocInHeapOf(this, sizeof(WeakProxy), &info));
        if (!proxy) return nullptr;
        // This first count is the object's own hold; the increment further down adds the caller's,
        // so the first call returns a proxy with count 2.
        proxy->count = 1;
        proxy->object = this;
        m_weakProxy = proxy;
    }
    ++m_weakProxy->count;
    return m_weakProxy;
}

RefCountWeakSupportImpl::~RefCountWeakSupportImpl() {
    if (m_weakProxy) {
        // Must come before the Release, which may free the proxy.
        m_weakProxy->object = nullptr;
        m_weakProxy->Release();
    }
}

} // namespace Ostra
