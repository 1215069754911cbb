#include "wendralruntime/world/world.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/querysystem/iquery.h"
#include "wendralruntime/world/tagvolume.h"

namespace Ostra {

World::World() = default;
World::~World() = default;

void World::TakeTagVolume(TagVolumeList &list, TagVolume *volume) {
    for (uptr i = 0; i < list.GetSize(); ++i) {
        if (list[i].Get() != volume) continue;
        list[i] = list[list.GetSize() - 1];
        list.PopBack();
        return;
    }
}

bool World::PushAsyncQuery(IQuery *query, u32 queueIndex) {
    if (!query || queueIndex >= AsyncQueueCount) return false;
    ScopedLock lock(m_asyncQueryLock);
    if (query->GetInQueueStatus() != QueryInQueueStatus_NotInQueue) {
        OSTRA_LOG_ERROR(
            "Your are trying push a query that has already been added to a queue. If you canceled "
            "it, you should wait for the commands to flushed. This query won't be processed");
        return false;
    }
    query->SetInQueueStatus(QueryInQueueStatus_PushPending);
    m_asyncQueries[queueIndex].PushBack(Ptr<IQuery>(query));
    return true;
}

void World::CancelAsyncQuery(IQuery *query) {
    if (!query) return;
    ScopedLock lock(m_asyncQueryLock);
    for (Array<Ptr<IQuery>> &queue : m_asyncQueries)
        for (uptr i = 0; i < queue.GetSize(); ++i) {
            if (queue[i].Get() != query) continue;
            query->SetProcessStatus(QueryProcessStatus_Canceled);
            query->SetInQueueStatus(QueryInQueueStatus_NotInQueue);
            for (uptr j = i + 1; j < queue.GetSize(); ++j)
                queue[j - 1] = queue[j];
            queue.PopBack();
            return;
        }
    OSTRA_LOG_WARNING(
        "Your are trying cancel a query that has never been added or already been removed from a "
        "queue. his query cannot be canceled");
}

u32 World::ProcessAsyncQueries(u32 queueIndex, WorkingMemory *workingMemory) {
    if (queueIndex >= AsyncQueueCount) return 0;
    // The lock is held while a query runs, so that a cancel never meets a query half done.
    ScopedLock lock(m_asyncQueryLock);
    Array<Ptr<IQuery>> &queue = m_asyncQueries[queueIndex];
    u32 processed = 0;
    while (!queue.IsEmpty()) {
        Ptr<IQuery> query = queue[0];
        for (uptr j = 1; j < queue.GetSize(); ++j)
            queue[j - 1] = queue[j];
        queue.PopBack();
        query->SetInQueueStatus(QueryInQueueStatus_InQueue);
        while (query->GetProcessStatus() != QueryProcessStatus_Done &&
               query->GetProcessStatus() != QueryProcessStatus_Canceled)
            query->ProcessAPI(workingMemory);
        // Everything about the query is settled before its observer hears of it: the observer's
        // side may read the query as soon as it is told.
        Ptr<IQueryObserver> observer = query->GetObserver();
        query->SetObserver(nullptr);
        query->SetInQueueStatus(QueryInQueueStatus_NotInQueue);
        query = nullptr;
        ++processed;
        if (observer) observer->OnDone();
    }
    return processed;
}

u32 World::GetAsyncQueryCount(u32 queueIndex) {
    ScopedLock lock(m_asyncQueryLock);
    return queueIndex < AsyncQueueCount ? u32(m_asyncQueries[queueIndex].GetSize()) : 0;
}

} // namespace Ostra
