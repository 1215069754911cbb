/*
 * Runs one frame of the world: queue commands, query processing and flushing, databases,
 * spatializations, bots, then the visual-debug send. Most steps go through Timed, which leaves
 * their duration in a profiling slot for RecordUpdateTime to fold in at the end. Queues marked for
 * a worker thread are processed by ProcessQueuesInWorkerThread instead, and a flag and a counter
 * keep that call and Update apart. PushAsyncQuery and CancelAsyncQuery only hand a query to its
 * queue or ask the queue to cancel it.
 */
#include "wendralruntime/base/scopedperfmarker.h"
#include "wendralruntime/base/timer.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/databaseupdatemanager.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/querysystem/iqueryqueueprovider.h"
#include "wendralruntime/querysystem/queryqueuearray.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/world/attributesmanager.h"
#include "wendralruntime/world/spatializationupdater.h"
#include "wendralruntime/world/world.h"
#include "wendralruntime/world/worldelementregistry.h"

#include <thread>

namespace Ostra {

namespace {

float ElapsedMs(i64 startTicks) {
    // The division is done in double and narrowed last. At 10,000,000 ticks per second, 25,000
    // ticks give 2.5 ms.
    return float(double(Timer::GetRawTicks() - startTicks) / double(Timer::GetRawFrequency()) * 1000.0);
}

} // namespace

// Runs the work even when the slot index has no slot, just without timing it. A return inside the
// work leaves only the lambda, so the time is still recorded.
template <typename F> void World::Timed(u32 slot, F f) {
    FloatStat *accumulator = m_profiling.GetSlot(slot);
    if (!accumulator) {
        f();
        return;
    }
    accumulator->m_current = 0.0f;
    const i64 start = Timer::GetRawTicks();
    f();
    accumulator->m_current += ElapsedMs(start);
}

void World::Update(float timeStep) {
    const i64 start = Timer::GetRawTicks();
    ++m_frameIndex;
    // The world's own server ends the previous frame before this one's blobs.
    if (m_ownsVisualDebugServer) m_visualDebugServer->NewFrame(-1);
    // Set, then look (both sequentially consistent, as the worker side): a worker processing that
    // started before the flag was visible is waited for; any later one sees the flag and refuses.
    m_updateInProgress.store(true);
    while (m_workerProcessing.load() != 0)
        std::this_thread::yield();
    ProcessMainThreadQueueCommands();
    ProcessQueuesInWorldUpdate();
    FlushQueries();
    UpdateDatabases();
    UpdateSpatializations();
    UpdateBotsPathFollowing(timeStep);
    SendVisualDebugData(timeStep);
    // Taken after the visual-debug send, whose slot it subtracts, and before the worker queues'
    // commands, which are therefore not part of the recorded time.
    RecordUpdateTime(ElapsedMs(start));
    // Done while the flag is still set, so a worker that arrives now is refused and cannot touch
    // these queues during the flush.
    ProcessWorkerThreadQueueCommands();
    m_updateInProgress.store(false, std::memory_order_release);
}

void World::RecordUpdateTime(float milliseconds) {
    FloatStat &total = *m_profiling.GetSlot(WorldProfiling::Slot_Update);
    total.m_current = milliseconds;
    // An update of 5 ms with 1.5 ms of visual debug gives 3.5 ms here. Both slots must be written
    // before AccumulateFrame folds them.
    m_profiling.GetSlot(WorldProfiling::Slot_AllButVisualDebug)->m_current =
        total.m_current - m_profiling.GetSlot(WorldProfiling::Slot_VisualDebug)->m_current;
    m_profiling.AccumulateFrame();
}

void World::ProcessMainThreadQueueCommands() {
    for (uptr i = 0; i < m_queryQueueArrays.GetSize(); ++i)
        if (!m_queryQueueArrays[i]->IsWorkerThread()) m_queryQueueArrays[i]->FlushCommands();
}

void World::ProcessWorkerThreadQueueCommands() {
    for (uptr i = 0; i < m_queryQueueArrays.GetSize(); ++i)
        if (m_queryQueueArrays[i]->IsWorkerThread()) m_queryQueueArrays[i]->FlushCommands();
}

void World::ProcessQueuesInWorldUpdate() {
    Timed(WorldProfiling::Slot_ProcessQueries, [this] {
        // Each queue spends its own budget; the budgets add up.
        for (uptr i = 0; i < m_queryQueueArrays.GetSize(); ++i)
            if (!m_queryQueueArrays[i]->IsWorkerThread()) m_queryQueueArrays[i]->ProcessQueries();
        FloatStat &spent = *m_profiling.GetSlot(WorldProfiling::Slot_QueryProcessing);
        // This slot is filled by hand and not by Timed, so it has to be cleared here or it would
        // grow from frame to frame.
        spent.m_current = 0.0f;
        // The sum takes in the worker-thread arrays too, although they were not processed here, so
        // it can exceed the time of the enclosing slot.
        for (const Ptr<QueryQueueArray> &array : m_queryQueueArrays)
            for (u32 q = 0; q < array->GetQueueCount(); ++q)
                spent.m_current += array->GetQueue(q)->GetProcessTimeStat().m_current;
    });
}

void World::ProcessQueuesInWorkerThread() {
    // The counter goes up before the flag is read. The other way round, Update could read a zero
    // counter just after this thread had read a clear flag, and both would go on.
    m_workerProcessing.fetch_add(1);
    if (m_updateInProgress.load()) {
        m_workerProcessing.fetch_sub(1);
        // The update pops and feeds these queues: processing them now would race it.
        OSTRA_LOG_WARNING("ProcessQueuesInWorkerThread cannot be called while the World is updating");
        return;
    }
    for (uptr i = 0; i < m_queryQueueArrays.GetSize(); ++i)
        if (m_queryQueueArrays[i]->IsWorkerThread()) m_queryQueueArrays[i]->ProcessQueries();
    // Comes after the last use of the queues, because Update starts on them as soon as the counter
    // reads zero.
    m_workerProcessing.fetch_sub(1);
}

void World::FlushQueries() {
    Timed(WorldProfiling::Slot_FlushQueries, [this] {
        ScopedPerfMarker marker("World::FlushQueries");
        // The size is read again at each turn, since a callback may change the list during the
        // loop.
        for (uptr i = 0; i < m_queryQueueArrays.GetSize(); ++i) {
            // A completion callback may drop the array (a new queue provider): it lives until
            // its flush is over.
            const Ptr<QueryQueueArray> flushing = m_queryQueueArrays[i];
            flushing->FlushQueries();
        }
    });
}

void World::UpdateDatabases() {
    Timed(WorldProfiling::Slot_UpdateDatabases, [this] {
        if (m_databaseUpdateManager) m_databaseUpdateManager->Update();
    });
}

void World::UpdateSpatializations() {
    Timed(WorldProfiling::Slot_UpdateSpatializations, [this] {
        if (m_spatializationUpdater) m_spatializationUpdater->UpdateAll();
    });
}

void World::UpdateBotsPathFollowing(float timeStep) {
    Timed(WorldProfiling::Slot_UpdateBotsPathFollowing, [this, timeStep] {
        for (Database *database : m_databases)
            if (database) database->UpdateBotsPathFollowing(timeStep);
    });
}

void World::SendVisualDebugData(float timeStep) {
    Timed(WorldProfiling::Slot_VisualDebug, [this, timeStep] {
        if (!m_visualDebugServer) return;
        m_visualDebugServer->SetGameTimeStep(timeStep);
        if (!m_visualDebugServer->IsStarted() || !m_visualDebugServer->IsConnected()) {
            // Forgets the earlier sends, so the next frame with a connected viewer starts with a
            // full one.
            m_sentLastFrame = 0;
            return;
        }
        // A viewer new to this world gets everything in full.
        if (!m_sentLastFrame && m_elementRegistry) m_elementRegistry->ForceSendAllVisualDebug();
        if (m_elementRegistry) m_elementRegistry->SendVisualDebugElements(m_visualDebugServer);
#ifdef WENDRAL_DEV
        // Has to precede SendAll, as the forced send of the elements precedes theirs.
        if (!m_sentLastFrame && m_attributesManager) m_attributesManager->MarkAllUndescribed();
        if (m_attributesManager) m_attributesManager->SendAll(m_visualDebugServer);
#endif
        // Set last, because both tests above need the state left by the previous frame.
        m_sentLastFrame = 1;
    });
}

bool World::PushAsyncQuery(IQuery *query, u32 queueIndex, void *extra) {
    // A query can be in one queue at a time. Its own status decides, so a second push is refused
    // whichever queue index it names.
    if (query->GetInQueueStatus() != QueryInQueueStatus_NotInQueue) {
        OSTRA_LOG_WARNING(
            "Your are trying push a query that has already been added to a queue. If you canceled it, "
            "you should wait for the commands to flushed. This query won't be processed");
        return false;
    }
    // Without a provider, or when the provider has no queue for the query, the push returns false
    // and logs nothing here.
    QueryQueue *queue =
        m_queryQueueProvider ? m_queryQueueProvider->GetQueue(query, queueIndex, extra) : nullptr;
    if (!queue) return false;
    queue->PushQuery(query);
    return true;
}

void World::CancelAsyncQuery(IQuery *query) {
    if (query->GetInQueueStatus() == QueryInQueueStatus_NotInQueue) {
        OSTRA_LOG_WARNING(
            "Your are trying cancel a query that has never been added or already been removed from a "
            "queue. his query cannot be canceled");
        return;
    }
    // A query that is queued by status but has no queue set is left as it is.
    if (QueryQueue *queue = query->GetQueue()) queue->Cancel(query);
}

} // namespace Ostra
