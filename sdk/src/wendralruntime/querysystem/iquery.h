#pragma once

#include "wendralruntime/blob/blobhandler.h"

namespace Ostra {

class Database;
class IQuery;
class WorkingMemory;
class World;

// The completion callback a query carries; the query system calls it once the query is done.
class IOnDone : public RefCountImpl {};

// The base of every query.
class IQuery : public RefCountImpl {
public:
    enum ProcessStatus : i32 { ProcessStatus_Done = 2 };

    ~IQuery() override = default; // releases the callback
    virtual u32 GetType() const = 0;
    // One step of processing with the given working memory (null: the database's).
    virtual void ProcessAPI(WorkingMemory *workingMemory) = 0;
    // Queries that record themselves as blobs give a handler of their blob type; the base none.
    virtual Ptr<BlobHandler> &CreateQueryBlobHandler(Ptr<BlobHandler> &handler) {
        handler.Reset();
        return handler;
    }
    virtual void BuildQueryBlob(BlobHandler *handler) {}
    virtual void InitFromQueryBlob(World *world, void *queryBlob) {}

    i32 GetProcessStatus() const { return m_processStatus; }
    void SetOnDone(IOnDone *onDone) { m_onDone = onDone; }
    IOnDone *GetOnDone() const { return m_onDone.Get(); }
    void BindToDatabase(Database *database) { m_database = database; }

protected:
    i32 m_processStatus = 0;
    Ptr<IOnDone> m_onDone;
    Database *m_database = nullptr;
};

} // namespace Ostra
