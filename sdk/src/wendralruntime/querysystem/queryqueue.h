#pragma once

#include "wendralruntime/querysystem/iquery.h"
#include "wendralruntime/querysystem/queryring.h"
#include "wendralruntime/querysystem/workingmemory.h"
#include "wendralruntime/strings/string.h"
#include "wendralruntime/querysystem/floatstat.h"

namespace Ostra {

class VisualDebugServer;

// How a queue is set up by its provider.
struct QueryQueueConfig {
    String m_name;
    float m_budgetMs = 1.0f;
    u32 m_workingMemoryMaxSize = WorkingMemory::DefaultMemoryLimit;
    u32 m_workingMemoryGranularity = WorkingMemory::DefaultGranularity;
};

enum QueryQueueCommandKind : u32 {
    QueryQueueCommand_Push = 0,
    QueryQueueCommand_Cancel = 1,
};

// A push or cancel waiting for the next FlushCommands; a cancelled push leaves a null query.
struct QueryQueueCommand {
    u32 m_kind = QueryQueueCommand_Push;
    Ptr<IQuery> m_query;
};

// Runs asynchronous queries a little at a time, within a time budget per frame. Pushes and cancels
// only queue commands, which FlushCommands applies at one fixed point of the frame; ProcessQueries
// then steps the waiting queries in arrival order until the budget is spent (at least one call per
// frame), and FlushQueries pops the finished ones and calls their observers. The queue owns the
// working memory its queries run with. One thread at a time.
class QueryQueue : public RefCountImpl {
public:
    static constexpr u32 StatWindowSize = 300;

    QueryQueue();
    ~QueryQueue() override;
    QueryQueue(const QueryQueue &) = delete;
    QueryQueue &operator=(const QueryQueue &) = delete;

    void PushQuery(IQuery *query);
    // At once while the push is still pending, else through a command applied at the next flush.
    void Cancel(IQuery *query);
    void FlushCommands();
    void ProcessQueries();
    void FlushQueries();
    // Ends everything pending: queries not done are cancelled, done ones still get their observer.
    void Clear();
    // Clear, then reports the working buffers a query did not give back.
    void ClearAndCheckWorkingMemory();

    void SetConfig(const QueryQueueConfig &config);
    void SetWorkingMemoryMaxSize(u32 bytes) { m_workingMemory.SetMemoryLimit(bytes); }
    void SetBudgetMs(float budgetMs) { m_budgetMs = budgetMs; }
    // The queue's statistics and blob for the viewer; the blob comes with the statistics groups.
    void SendVisualDebug(VisualDebugServer *server, u32 queueIndex, u32 arrayId, u32 workerFlag);

    // Push commands waiting for the next FlushCommands plus the queries in the queue.
    u32 GetPendingQueryCount() const { return m_commands.GetCount() + m_queries.GetCount(); }
    const String &GetName() const { return m_name; }
    float GetBudgetMs() const { return m_budgetMs; }
    float GetSpentTimeMs() const { return m_spentTimeMs; }
    u32 GetPoppedCount() const { return m_poppedCount; }
    u32 GetQueryCount() const { return m_queries.GetCount(); }
    u32 GetCurrentIndex() const { return m_currentIndex; }
    const FloatStat &GetProcessTimeStat() const { return m_processTime; }
    WorkingMemory &GetWorkingMemory() { return m_workingMemory; }
    const QueryRing<QueryQueueCommand> &GetCommands() const { return m_commands; }
    // The query at position i from the oldest; null for a cancelled entry.
    IQuery *GetQuery(u32 i) const { return m_queries[i].Get(); }

private:
    void CancelQueuedQuery(IQuery *query);
    // Moves the current index over cancelled entries; false when none is left.
    bool SkipCancelled();
    static void Leave(IQuery *query);

    QueryRing<QueryQueueCommand> m_commands;
    QueryRing<Ptr<IQuery>> m_queries;
    u32 m_currentIndex = 0;
    WorkingMemory m_workingMemory;
    float m_budgetMs = 1.0f;
    float m_spentTimeMs = 0.0f;
    FloatStat m_processTime;
    u32 m_poppedCount = 0;
    String m_name;
};

} // namespace Ostra
