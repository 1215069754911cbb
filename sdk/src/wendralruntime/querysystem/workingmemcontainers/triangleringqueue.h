#pragma once

#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"
#include "wendralruntime/querysystem/workingmemory.h"

namespace Ostra {

// A first-in first-out queue of triangles in one working buffer used as a ring. Growing keeps the
// order: when the live slots wrap, the run from the read index to the old end moves to the end of
// the grown buffer.
class TriangleRingQueue {
public:
    TriangleRingQueue() = default;
    ~TriangleRingQueue() { ReleaseWorkingMemoryBuffer(); }
    TriangleRingQueue(const TriangleRingQueue &) = delete;
    TriangleRingQueue &operator=(const TriangleRingQueue &) = delete;

    // Takes a free buffer (one step of memory at least); false, holding nothing, when none is free.
    bool Init(WorkingMemory *workingMemory);
    void ReleaseWorkingMemoryBuffer();

    bool IsEmpty() const { return m_readIndex == m_writeIndex; }
    // False, the queue unchanged, when it is full and the buffer cannot grow.
    bool Push(const NavTriangleRawPtr &triangle);
    // The oldest triangle; the queue must not be empty.
    NavTriangleRawPtr Pop();

    u32 GetReadIndex() const { return m_readIndex; }
    u32 GetWriteIndex() const { return m_writeIndex; }
    u32 GetCapacity() const { return m_lastIndex + 1; }

private:
    NavTriangleRawPtr *Slots() const;
    bool IsFull() const;
    bool Grow();

    WorkingMemory *m_workingMemory = nullptr;
    u32 m_bufferIndex = WorkingMemory::InvalidBufferIndex;
    u32 m_readIndex = 0;
    u32 m_writeIndex = 0;
    u32 m_lastIndex = 0;
};

} // namespace Ostra
