/*
 * Groups query queues and ties the group to a world. Init binds the world and creates the queues,
 * AddToWorld then enters the array in the world's list, and the per-frame calls are passed on to
 * the queues in index order. m_collectionIndex is the array's position in that list, or -1 while
 * it is not in it, and must be kept in step whenever the list changes.
 */
#include "wendralruntime/querysystem/queryqueuearray.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/world/world.h"

namespace Ostra {

QueryQueueArray::~QueryQueueArray() {
    while (!m_queues.IsEmpty())
        m_queues.PopBack();
    m_queues.ClearAndRelease();
}

void QueryQueueArray::Init(World *world, u32 queueCount, u32 workerFlag) {
    Ptr<QueryQueueArray> keep = this; // leaving the world may drop the last other reference
    if (m_world) {
        // Must run before m_world is cleared, since RemoveFromWorld finds the list through it.
        if (m_collectionIndex != -1) RemoveFromWorld();
        m_world = nullptr;
        m_collectionIndex = -1;
        m_registryIndex = NoRegistryIndex;
        m_visualDebugLevel = 1;
        m_lastSentLevel = -1;
        m_forceSendAll = true;
        m_userData = nullptr;
    }
    m_world = world;
    m_workerFlag = workerFlag;
    m_queues.Resize(queueCount);
    // Slots that held a queue from an earlier Init get a new one too, so a pointer from GetQueue
    // must not be relied on across Init.
    for (u32 i = 0; i < queueCount; ++i)
        m_queues[i].Adopt(new QueryQueue());
}

void QueryQueueArray::AddToWorld() {
    if (!m_world) {
        OSTRA_LOG_ERROR("You must initialize the MultiQueue before calling AddToWorld");
        return;
    }
    if (m_collectionIndex != -1) return;
    Array<Ptr<QueryQueueArray>> &list = m_world->GetQueryQueueArrays();
    m_collectionIndex = i32(list.GetSize());
    list.PushBack(Ptr<QueryQueueArray>(this));
    RegisterInWorld();
}

void QueryQueueArray::RemoveFromWorld() {
    if (!m_world) {
        OSTRA_LOG_ERROR(
            "You must initialize the MultiQueue before calling AddToWorld() or RemoveFromWorld()");
        return;
    }
    if (m_collectionIndex == -1) return;
    // The world's list may hold the last reference; this one keeps the array alive until
    // m_collectionIndex is written after the PopBack.
    Ptr<QueryQueueArray> keep = this;
    UnregisterFromWorld();
    Array<Ptr<QueryQueueArray>> &list = m_world->GetQueryQueueArrays();
    const uptr index = uptr(m_collectionIndex);
    // The last entry fills the gap, so nothing is shifted but the list order is not kept. Removing
    // the first of three arrays moves the third to position 0, and its index changes from 2 to 0.
    // Without that correction, its own removal would later hit the wrong entry.
    if (index + 1 < list.GetSize()) {
        list[index] = list.Back();
        list[index]->m_collectionIndex = i32(index);
    }
    list.PopBack();
    m_collectionIndex = -1;
}

void QueryQueueArray::FlushCommands() {
    for (Ptr<QueryQueue> &queue : m_queues)
        queue->FlushCommands();
}

void QueryQueueArray::ProcessQueries() {
    for (Ptr<QueryQueue> &queue : m_queues)
        queue->ProcessQueries();
}

void QueryQueueArray::FlushQueries() {
    for (Ptr<QueryQueue> &queue : m_queues)
        queue->FlushQueries();
}

void QueryQueueArray::Clear() {
    for (Ptr<QueryQueue> &queue : m_queues)
        queue->Clear();
}

void QueryQueueArray::ClearAndCheckWorkingMemory() {
    for (Ptr<QueryQueue> &queue : m_queues)
        queue->ClearAndCheckWorkingMemory();
}

u32 QueryQueueArray::GetPendingQueryCount() const {
    u32 count = 0;
    for (const Ptr<QueryQueue> &queue : m_queues)
        count += queue->GetPendingQueryCount();
    return count;
}

void QueryQueueArray::DoSendVisualDebug(VisualDebugServer *server, u32) {
    for (u32 i = 0; i < GetQueueCount(); ++i)
        m_queues[i]->SendVisualDebug(server, i, m_registryIndex, m_workerFlag);
}

} // namespace Ostra
