#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/querysystem/queryqueue.h"
#include "wendralruntime/world/worldelement.h"

namespace Ostra {

// An ordered set of query queues of one thread flavour, as a world element: the main-thread
// flavour's queues are processed by the world update, the worker-thread flavour's by the user's
// own thread between two updates. The position of a queue is its queue index.
class QueryQueueArray : public WorldElement {
public:
    static constexpr u32 Type = 6;
    enum Flavour : u32 { MainThread = 0, WorkerThread = 1 };

    QueryQueueArray() = default;
    ~QueryQueueArray() override;
    u32 GetType() const override { return Type; }
    const char *GetTypeName() const override { return "QueryQueueArray"; }
    void DoSendVisualDebug(VisualDebugServer *server, u32 sendKind) override;

    // Binds the array to a world (taking it out of its previous world first) and creates fresh
    // queues with their defaults.
    void Init(World *world, u32 queueCount, u32 workerFlag);
    void AddToWorld();
    void RemoveFromWorld();

    void FlushCommands();
    void ProcessQueries();
    void FlushQueries();
    void Clear();
    void ClearAndCheckWorkingMemory();
    u32 GetPendingQueryCount() const;

    u32 GetWorkerFlag() const { return m_workerFlag; }
    bool IsWorkerThread() const { return m_workerFlag != 0; }
    u32 GetQueueCount() const { return u32(m_queues.GetSize()); }
    QueryQueue *GetQueue(u32 i) const { return m_queues[i].Get(); }

private:
    Array<Ptr<QueryQueue>> m_queues;
    u32 m_workerFlag = MainThread;
};

} // namespace Ostra
