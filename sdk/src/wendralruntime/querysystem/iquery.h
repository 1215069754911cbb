#pragma once

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/querysystem/querytype.h"

namespace Ostra {

class Database;
class QueryQueue;
class WorkingMemory;
class World;

// Told by a query queue once it has processed a query.
class IQueryObserver : public RefCountImpl {
public:
    virtual ~IQueryObserver() = default;
    virtual void OnDone() {}
};

enum QueryProcessStatus : i32 {
    QueryProcessStatus_NotStarted = 0,
    QueryProcessStatus_InProgress = 1,
    QueryProcessStatus_Done = 2,
    QueryProcessStatus_Canceled = 3,
};

enum QueryInQueueStatus : i32 {
    QueryInQueueStatus_NotInQueue = 0,
    QueryInQueueStatus_PushPending = 1,
    QueryInQueueStatus_InQueue = 2,
};

// The base of every query: bound to one database, initialised with its inputs, then performed on
// the calling thread or by a queue on its thread. Used by one thread at a time; only the count is
// atomic.
class IQuery : public RefCountImpl {
public:
    static constexpr i32 ProcessStatus_Done = QueryProcessStatus_Done;

    ~IQuery() override = default; // releases the observer
    virtual u32 GetType() const = 0;
    // Advances the query with the given working memory; sets Done once finished.
    virtual void ProcessAPI(WorkingMemory *workingMemory) = 0;
    // Called by a queue for a query cancelled while in process: drops the partial results and gives
    // the working buffers back.
    virtual void CancelProcessing(WorkingMemory *workingMemory) {}
    // A new handler of the query's blob type for the caller, or none.
    virtual Ptr<BlobHandler> &CreateQueryBlobHandler(Ptr<BlobHandler> &handler) {
        handler.Reset();
        return handler;
    }
    virtual void BuildQueryBlob(BlobHandler *handler) {}
    // Makes the query again from its blob (the outputs are not restored: perform it again).
    // blobSize is the bytes available at queryBlob; a blob that does not fit is refused.
    virtual void InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) {}

    // Calls ProcessAPI until Done; the number of calls. Null working memory: the database's.
    u32 PerformQueryBlocking(WorkingMemory *workingMemory = nullptr);
    // True when the query's blob went to the visual debugger.
    bool SendVisualDebug();

    i32 GetProcessStatus() const { return m_processStatus; }
    void SetProcessStatus(i32 status) { m_processStatus = status; }
    i32 GetInQueueStatus() const { return m_inQueueStatus; }
    void SetInQueueStatus(i32 status) { m_inQueueStatus = status; }
    void SetObserver(IQueryObserver *observer) { m_observer = observer; }
    IQueryObserver *GetObserver() const { return m_observer.Get(); }
    Database *GetDatabase() const { return m_database; }
    QueryQueue *GetQueue() const { return m_queue; }
    void SetQueue(QueryQueue *queue) { m_queue = queue; }
    void *GetTraverseLogicUserData() const { return m_traverseLogicUserData; }
    void SetTraverseLogicUserData(void *data) { m_traverseLogicUserData = data; }
    u32 GetQueryId() const { return m_queryId; }
    void SetQueryId(u32 id) { m_queryId = id; }

protected:
    // The checks of a binding: a database, and not in a queue. Both only report; the binding goes
    // on, and such a query must not be performed.
    void CheckBindToDatabase(Database *database) const;
    // Stores the database and resets the traverse-logic data.
    void BindToDatabaseBase(Database *database);
    void CheckInitialize() const;
    // The database the blob's index names in the world, or null.
    static Database *DatabaseFromBlobIndex(World *world, u32 databaseIndex);

    i32 m_processStatus = QueryProcessStatus_NotStarted;
    Ptr<IQueryObserver> m_observer;
    Database *m_database = nullptr;
    void *m_traverseLogicUserData = nullptr;
    QueryQueue *m_queue = nullptr;
    i32 m_inQueueStatus = QueryInQueueStatus_NotInQueue;
    u32 m_queryId = 0;
};

} // namespace Ostra
