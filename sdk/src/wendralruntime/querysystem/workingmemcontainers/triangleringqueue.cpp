/*
 * Runs a first-in first-out ring over a working buffer that grows when a push finds it full. Equal
 * indices mean empty, so one slot stays free and a buffer of 8 slots holds 7 triangles.
 */
#include "wendralruntime/querysystem/workingmemcontainers/triangleringqueue.h"

#include <cstring>

namespace Ostra {

bool TriangleRingQueue::Init(WorkingMemory *workingMemory) {
    ReleaseWorkingMemoryBuffer();
    if (!workingMemory) return false;
    const u32 index = workingMemory->TakeFreeBuffer();
    if (index == WorkingMemory::InvalidBufferIndex) return false;
    // Two slots are the least that can hold one triangle beside the free slot.
    if (workingMemory->GetBufferSize(index) < 2 * sizeof(NavTriangleRawPtr) &&
        !workingMemory->ResizeBuffer(index, 2 * sizeof(NavTriangleRawPtr))) {
        workingMemory->GiveBackBuffer(index);
        return false;
    }
    m_workingMemory = workingMemory;
    m_bufferIndex = index;
    m_readIndex = m_writeIndex = 0;
    m_lastIndex = workingMemory->GetBufferSize(index) / sizeof(NavTriangleRawPtr) - 1;
    return true;
}

void TriangleRingQueue::ReleaseWorkingMemoryBuffer() {
    if (!m_workingMemory) return;
    m_workingMemory->GiveBackBuffer(m_bufferIndex);
    m_workingMemory = nullptr;
    m_bufferIndex = WorkingMemory::InvalidBufferIndex;
    m_readIndex = m_writeIndex = m_lastIndex = 0;
}

NavTriangleRawPtr *TriangleRingQueue::Slots() const {
    return static_cast<NavTriangleRawPtr *>(m_workingMemory->GetBufferMemory(m_bufferIndex));
}

// Full when advancing the write index would meet the read index, directly or by wrapping from the
// last slot to 0.
bool TriangleRingQueue::IsFull() const {
    return m_writeIndex + 1 == m_readIndex || (m_writeIndex == m_lastIndex && m_readIndex == 0);
}

bool TriangleRingQueue::Grow() {
    const u32 oldCapacity = m_lastIndex + 1;
    const u32 oldBytes = oldCapacity * u32(sizeof(NavTriangleRawPtr));
    // One byte more than the current slots forces a growth; the new capacity is read from the size
    // the buffer really got.
    if (!m_workingMemory->GrowBufferKeepingContent(m_bufferIndex, oldBytes + 1, oldBytes)) return false;
    const u32 capacity = m_workingMemory->GetBufferSize(m_bufferIndex) / u32(sizeof(NavTriangleRawPtr));
    // From 8 to 16 slots with read 5 and write 4, slots 5 to 7 move to 13 to 15 and read becomes
    // 13. The order stays 13, 14, 15, 0 to 3, and slots 4 to 12 are open for writing.
    if (m_readIndex > m_writeIndex) {
        const u32 moved = oldCapacity - m_readIndex, growth = capacity - oldCapacity;
        NavTriangleRawPtr *slots = Slots();
        std::memmove(slots + m_readIndex + growth, slots + m_readIndex, moved * sizeof(NavTriangleRawPtr));
        m_readIndex += growth;
    }
    m_lastIndex = capacity - 1;
    return true;
}

bool TriangleRingQueue::Push(const NavTriangleRawPtr &triangle) {
    if (!m_workingMemory || (IsFull() && !Grow())) return false;
    Slots()[m_writeIndex] = triangle;
    m_writeIndex = m_writeIndex == m_lastIndex ? 0 : m_writeIndex + 1;
    return true;
}

NavTriangleRawPtr TriangleRingQueue::Pop() {
    const NavTriangleRawPtr triangle = Slots()[m_readIndex];
    m_readIndex = m_readIndex == m_lastIndex ? 0 : m_readIndex + 1;
    return triangle;
}

} // namespace Ostra
