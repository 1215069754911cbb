/*
 * Holds the steps queries share: the checks around binding and initialising, the blocking run and
 * the sending of a query's blob to the visual debugger. Binding comes before Initialize, and the
 * checks only log, so control goes on after a failed one.
 */
#include "wendralruntime/querysystem/iquery.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/world/world.h"

namespace Ostra {

void IQuery::CheckBindToDatabase(Database *database) const {
    if (!database) OSTRA_LOG_ERROR("The database you are bounding the query to is not valid.");
    if (m_inQueueStatus == QueryInQueueStatus_InQueue)
        OSTRA_LOG_ERROR("You cannot bind a query to a Database while it is registered in a QueryQueue.");
}

void IQuery::BindToDatabaseBase(Database *database) {
    CheckBindToDatabase(database);
    m_database = database;
    // A new binding drops this pointer, so callers set it after binding, not before.
    m_traverseLogicUserData = nullptr;
}

void IQuery::CheckInitialize() const {
    if (!m_database)
        OSTRA_LOG_ERROR("This query must have been bound to a valid Database before calling Initialize");
    if (m_inQueueStatus == QueryInQueueStatus_InQueue)
        OSTRA_LOG_ERROR("You cannot initialized a query while it is registered in a QueryQueue.");
}

Database *IQuery::DatabaseFromBlobIndex(World *world, u32 databaseIndex) {
    return world ? world->GetDatabase(databaseIndex) : nullptr;
}

u32 IQuery::PerformQueryBlocking(WorkingMemory *workingMemory) {
    if (!workingMemory && m_database) workingMemory = &m_database->m_workingMemory;
    u32 calls = 0;
    do {
        // Runs at least once, even for a query already Done, so the result is never 0. The loop
        // relies on ProcessAPI reaching Done or Canceled in the end.
        ProcessAPI(workingMemory);
        ++calls;
    } while (m_processStatus != QueryProcessStatus_Done && m_processStatus != QueryProcessStatus_Canceled);
    return calls;
}

bool IQuery::SendVisualDebug() {
    if (m_processStatus == QueryProcessStatus_InProgress || !m_database) return false;
    World *world = m_database->GetWorld();
    VisualDebugServer *server = world ? world->GetVisualDebugServer() : nullptr;
    if (!server || !server->IsStarted() || !server->IsConnected()) return false;
    Ptr<BlobHandler> handler;
    CreateQueryBlobHandler(handler);
    // The base class makes no handler, so a query type without its own blob stops here.
    if (!handler) return false;
    BuildQueryBlob(handler.Get());
    if (!handler->GetBlob()) return false;
    // Opened before the send and closed on return, so SendBlob runs inside the named scope.
    DisplayListScope scope(world->GetDisplayListManager(), true);
    scope.SetNameAndGroup(handler->GetBlobTypeName(), "Queries");
    server->SendBlob(*handler);
    return true;
}

} // namespace Ostra
