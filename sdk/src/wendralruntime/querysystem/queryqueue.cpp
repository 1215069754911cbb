/*
 * Runs queued queries in slices spread over frames. Pushes and cancels are first recorded in
 * m_commands; FlushCommands moves the pushed queries into m_queries, ProcessQueries steps the one
 * at m_currentIndex, and FlushQueries notifies the observers of the entries before that index and
 * removes them. A cancelled entry stays in place as null, so positions and m_currentIndex hold
 * until the next flush. A query is stepped until it is done before the next one starts.
 */
#include "wendralruntime/querysystem/queryqueue.h"
#include "wendralruntime/querysystem/queryqueueblob.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"

#include "wendralruntime/base/timer.h"
#include "wendralruntime/log/log.h"

namespace Ostra {

QueryQueue::QueryQueue() {
    m_processTime.Init("Spent in Process (ms)", StatWindowSize);
}

// Queries may outlive the queue through other references, so they are ended and detached before
// the members go.
QueryQueue::~QueryQueue() {
    ClearAndCheckWorkingMemory();
}

// Leaves the process status alone: callers set Canceled themselves, while a finished query keeps
// Done.
void QueryQueue::Leave(IQuery *query) {
    query->SetQueue(nullptr);
    query->SetInQueueStatus(QueryInQueueStatus_NotInQueue);
}

void QueryQueue::PushQuery(IQuery *query) {
    if (query->GetInQueueStatus() != QueryInQueueStatus_NotInQueue)
        OSTRA_LOG_ERROR("Error, this query has already been added to a queue");
    query->SetQueue(this);
    QueryQueueCommand command;
    command.m_kind = QueryQueueCommand_Push;
    command.m_query = query;
    m_commands.PushBack(command);
    query->SetInQueueStatus(QueryInQueueStatus_PushPending);
}

void QueryQueue::Cancel(IQuery *query) {
    if (query->GetInQueueStatus() == QueryInQueueStatus_NotInQueue)
        OSTRA_LOG_ERROR("Error, this query does not belong to a queue");
    if (query->GetQueue() && query->GetQueue() != this)
        OSTRA_LOG_ERROR("Error, this query does not belong to this queue");
    // A query already in m_queries is not touched here; it may still be stepped until
    // FlushCommands applies the command.
    if (query->GetInQueueStatus() == QueryInQueueStatus_InQueue) {
        QueryQueueCommand command;
        command.m_kind = QueryQueueCommand_Cancel;
        command.m_query = query;
        m_commands.PushBack(command);
        return;
    }
    // Still waiting for its push to be applied: it never enters the queue.
    for (u32 i = 0; i < m_commands.GetCount(); ++i) {
        QueryQueueCommand &command = m_commands[i];
        if (command.m_query.Get() != query) continue;
        Ptr<IQuery> keep = query; // the command may hold the last reference
        // The emptied command keeps its slot, so the order of the others is unchanged.
        // FlushCommands and Clear step over the null, and GetPendingQueryCount still counts it
        // until then.
        command.m_query.Reset();
        Leave(query);
        query->SetProcessStatus(QueryProcessStatus_Canceled);
        return;
    }
}

void QueryQueue::CancelQueuedQuery(IQuery *query) {
    if (query->GetQueue() != this) OSTRA_LOG_ERROR("Error, this query does not belong to this queue");
    if (query->GetProcessStatus() == QueryProcessStatus_Done)
        OSTRA_LOG_ERROR(
            "Error, finished queries must have been removed from the queue during the FlushQueries");
    // Must run while the status still reads InProgress, and with the same working memory that
    // ProcessAPI was given.
    if (query->GetProcessStatus() == QueryProcessStatus_InProgress) query->CancelProcessing(&m_workingMemory);
    query->SetProcessStatus(QueryProcessStatus_Canceled);
    Leave(query);
    // The Cancel command being flushed still holds a reference, so dropping the one in m_queries
    // does not destroy the query here.
    for (u32 i = 0; i < m_queries.GetCount(); ++i)
        if (m_queries[i].Get() == query) {
            m_queries[i].Reset(); // the entry keeps its place; processing skips it
            break;
        }
}

void QueryQueue::FlushCommands() {
    for (u32 i = 0; i < m_commands.GetCount(); ++i) {
        QueryQueueCommand &command = m_commands[i];
        IQuery *query = command.m_query.Get();
        if (!query) continue;
        if (command.m_kind == QueryQueueCommand_Push) {
            query->SetInQueueStatus(QueryInQueueStatus_InQueue);
            // Overwrites the status of an earlier run, so a query that is pushed again is not
            // taken for Done or Canceled.
            query->SetProcessStatus(QueryProcessStatus_NotStarted);
            m_queries.PushBack(command.m_query);
        } else {
            CancelQueuedQuery(query);
        }
    }
    // Pushed queries live on through m_queries. For a cancelled one this may release the last
    // reference.
    m_commands.MakeEmpty();
}

// ProcessQueries dereferences the current entry without a null test, so it calls this first and
// after each finished query. With entries [null, null, query] and index 0, the index stops at 2
// and the result is true; with [null] it stops at 1, which is the count, and the result is false.
bool QueryQueue::SkipCancelled() {
    while (m_currentIndex < m_queries.GetCount() && !m_queries[m_currentIndex])
        ++m_currentIndex;
    return m_currentIndex < m_queries.GetCount();
}

void QueryQueue::ProcessQueries() {
    if (m_currentIndex >= m_queries.GetCount()) return;
    const i64 start = Timer::GetRawTicks();
    if (!SkipCancelled()) return;
    const double frequency = double(Timer::GetRawFrequency());
    double elapsedMs = 0.0;
    // The index moves on only when the query is Done, so an unfinished one is taken up again by
    // the next call. With a budget of 1 ms and steps of 0.4 ms, the loop goes on after 0.4 and 0.8
    // and stops after 1.2.
    for (;;) {
        IQuery *query = m_queries[m_currentIndex].Get();
        query->ProcessAPI(&m_workingMemory);
        bool left = true;
        if (query->GetProcessStatus() == QueryProcessStatus_Done) {
            ++m_currentIndex;
            left = SkipCancelled();
        }
        elapsedMs = double(Timer::GetRawTicks() - start) / frequency * 1000.0;
        // At least one call per frame whatever the budget; a frame may overrun it by one call.
        if (!left || elapsedMs > double(m_budgetMs)) break;
    }
    // Adds up over the calls made between two FlushQueries, whereas the budget test above looks at
    // the time of this call alone.
    m_spentTimeMs += float(elapsedMs);
}

void QueryQueue::FlushQueries() {
    // Counts the entries ProcessQueries has passed, cancelled ones included: with [done, null,
    // done, in progress] the index is 3, and so is the popped count. The spent time has to be
    // recorded here too, before it is zeroed below.
    m_poppedCount = m_currentIndex;
    m_processTime.m_current = m_spentTimeMs;
    m_processTime.Update();
    for (u32 i = 0; i < m_currentIndex; ++i) {
        IQuery *query = m_queries[i].Get();
        if (!query) continue;
        if (query->GetProcessStatus() != QueryProcessStatus_Done)
            OSTRA_LOG_ERROR("Error, all the non-nul queries should have been processed");
        // The observer is detached before the call, so it is notified once, and the local Ptr
        // keeps it alive meanwhile. Leave comes after, so during OnDone the query still belongs to
        // this queue.
        if (Ptr<IQueryObserver> observer = query->GetObserver()) {
            query->SetObserver(nullptr);
            observer->OnDone();
        }
        Leave(query);
    }
    // The pop shifts positions, so the oldest remaining entry, possibly a query in progress, is
    // now at 0 and the index must restart there.
    m_queries.PopFront(m_currentIndex);
    m_currentIndex = 0;
    m_spentTimeMs = 0.0f;
}

void QueryQueue::Clear() {
    for (u32 i = 0; i < m_commands.GetCount(); ++i) {
        QueryQueueCommand &command = m_commands[i];
        IQuery *query = command.m_query.Get();
        // Pending pushes never reached m_queries and have to be ended here. Cancel commands need
        // no work: a query still in m_queries is dealt with by the loop below.
        if (!query || command.m_kind != QueryQueueCommand_Push) continue;
        Leave(query);
        query->SetProcessStatus(QueryProcessStatus_Canceled);
    }
    m_commands.MakeEmpty();
    for (u32 i = 0; i < m_queries.GetCount(); ++i) {
        IQuery *query = m_queries[i].Get();
        if (!query) continue;
        switch (query->GetProcessStatus()) {
        case QueryProcessStatus_NotStarted:
            query->SetProcessStatus(QueryProcessStatus_Canceled);
            break;
        case QueryProcessStatus_InProgress:
            query->CancelProcessing(&m_workingMemory);
            query->SetProcessStatus(QueryProcessStatus_Canceled);
            break;
        case QueryProcessStatus_Done:
            if (Ptr<IQueryObserver> observer = query->GetObserver()) {
                query->SetObserver(nullptr);
                observer->OnDone();
            }
            break;
        // CancelQueuedQuery empties the entry of a query it cancels, so Canceled is not expected
        // here.
        default:
            OSTRA_LOG_ERROR("It should not remain any query with these status in queue");
            break;
        }
        Leave(query);
    }
    m_currentIndex = 0;
    m_spentTimeMs = 0.0f;
    m_queries.MakeEmpty();
}

void QueryQueue::ClearAndCheckWorkingMemory() {
    // Has to come before the check: CancelProcessing is where a query in progress gets the chance
    // to give its buffers back.
    Clear();
    m_workingMemory.CheckAllBuffersReleased();
}

void QueryQueue::SetConfig(const QueryQueueConfig &config) {
    m_name = config.m_name;
    m_budgetMs = config.m_budgetMs;
    m_workingMemory.Configure(config.m_workingMemoryMaxSize, config.m_workingMemoryGranularity);
}

void QueryQueue::SendVisualDebug(VisualDebugServer *server, u32 queueIndex, u32 arrayId, u32 workerFlag) {
#ifdef WENDRAL_DEV
    if (!server || !server->IsConnected()) return; // nothing piles up for a viewer that is not there
    // The queue's name is part of the group title, which keeps the statistics of differently named
    // queues apart.
    String group(" SDK: 6. QueryQueue - ", m_name.CStr(), "");
    server->SetStatValue("NbQueriesPopped", i32(m_poppedCount), group.CStr());
    server->SetStatValue("NbQueriesInQueue", i32(m_queries.GetCount()), group.CStr());
    server->SetStatValue("Budget (ms)", m_budgetMs, group.CStr());
    server->SetStatValue(m_processTime.GetName().CStr(), m_processTime.m_current, m_processTime.m_average,
                         m_processTime.m_max, m_processTime.m_min, group.CStr());
    QueryQueueBlobBuilder blob(*this, queueIndex, arrayId, workerFlag);
    server->BuildAndSend(blob);
#else
    (void)server, (void)queueIndex, (void)arrayId, (void)workerFlag;
#endif
}

} // namespace Ostra
