/*
 * Stands between the paged heap and a host allocator and counts the bytes taken.
 * SysAllocRootWrapper picks its route once, at construction: straight to the host, or through a
 * SysAllocGranulating layer when the host reports a granularity. Ordinary requests on that layer
 * are cut from its granulator, while direct ones go on to the host with their alignment adjusted.
 * The counts balance when a block is freed with the size that was counted for it.
 */
#include "wendralruntime/memory/sysallocrootwrapper.h"

#include <new>

namespace Ostra {

SysAllocGranulating::SysAllocGranulating(SysAllocSegments *host) : m_host(host) {
    SysAllocInfo info;
    host->GetInfo(info);
    m_directThreshold = info.directThreshold;
    m_maxHeapGranularity = info.maxHeapGranularity;
    m_minAlignment = info.minAlignment ? info.minAlignment : 1;
    m_maxAlignment = info.maxAlignment ? info.maxAlignment : uptr(1) << 63;
    m_granulator.Init(host, 4096, info.granularity > 4096 ? info.granularity : 4096);
}

void SysAllocGranulating::GetInfo(SysAllocInfo &info) {
    // The reset leaves granularity at 0, so the layers above may ask for blocks of any size.
    info = SysAllocInfo();
    info.directThreshold = m_directThreshold;
    info.maxHeapGranularity = m_maxHeapGranularity;
    info.inPlaceResize = 1;
}

void *SysAllocGranulating::AllocDirect(uptr size, uptr alignment, uptr &actualSize, uptr &actualAlignment) {
    uptr a = alignment < m_minAlignment ? m_minAlignment : alignment;
    if (a > m_maxAlignment) a = m_maxAlignment;
    const uptr wanted = alignment > 4096 ? alignment : 4096;
    // With a host minimum of 1 and no maximum, a request aligned to 16 has a = 16 and wanted =
    // 4096, so 100000 bytes become 104096.
    if (a < wanted) size += wanted; // room to align the block by hand
    m_directBytes += size;
    void *p = m_host->AllocDirect(size, a, actualSize, actualAlignment);
    if (!p) m_directBytes -= size;
    return p;
}

bool SysAllocGranulating::FreeDirect(void *p, uptr size, uptr alignment) {
    m_directBytes -= size;
    return m_host->FreeDirect(p, size, alignment);
}

SysAllocRootWrapper::SysAllocRootWrapper(SysAllocSegments *host) : m_host(host), m_route(host) {
    SysAllocInfo info;
    host->GetInfo(info);
    if (info.minAlignment) m_minAlignment = info.minAlignment;
    // The layer lives inside the wrapper, which spares an allocation; the destructor must
    // therefore end it by hand.
    if (info.granularity) m_route = new (m_granulatingStorage) SysAllocGranulating(host);
}

SysAllocRootWrapper::~SysAllocRootWrapper() {
    if (m_route != m_host) static_cast<SysAllocGranulating *>(m_route)->~SysAllocGranulating();
}

void *SysAllocRootWrapper::Alloc(uptr size, uptr alignment) {
    void *p = m_route->Alloc(size, alignment);
    if (p) m_footprint += size;
    return p;
}

bool SysAllocRootWrapper::Free(void *p, uptr size, uptr alignment) {
    m_footprint -= size;
    return m_route->Free(p, size, alignment);
}

bool SysAllocRootWrapper::ReallocInPlace(void *p, uptr oldSize, uptr newSize, uptr alignment) {
    if (!m_route->ReallocInPlace(p, oldSize, newSize, alignment)) return false;
    // When shrinking, the unsigned difference wraps and the sum still comes out right: 8192 to
    // 4096 lowers the count by 4096.
    m_footprint += newSize - oldSize;
    return true;
}

void *SysAllocRootWrapper::AllocDirect(uptr size, uptr alignment, uptr &actualSize, uptr &actualAlignment) {
    void *p = m_route->AllocDirect(size, alignment, actualSize, actualAlignment);
    if (p) m_footprint += actualSize;
    return p;
}

bool SysAllocRootWrapper::FreeDirect(void *p, uptr size, uptr alignment) {
    m_footprint -= size;
    return m_route->FreeDirect(p, size, alignment);
}

} // namespace Ostra
