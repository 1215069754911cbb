/*
 * Builds a world's one or two queue arrays from a configuration and picks the queue for each
 * pushed query. CreateQueues fills each array before adding it to the world, so SetWorld must come
 * first: Init receives m_world. GetQueue routes by the flag that CreateQueues copied, and
 * DestroyQueues undoes the arrays.
 */
#include "wendralruntime/querysystem/defaultqueryqueueprovider.h"

#include "wendralruntime/log/log.h"

namespace Ostra {

DefaultQueryQueueProvider::DefaultQueryQueueProvider(const DefaultQueryQueueProviderConfig &config)
    : m_config(config) {}

DefaultQueryQueueProvider::~DefaultQueryQueueProvider() {
    // Harmless after an explicit DestroyQueues, since that resets both pointers and null ones are
    // skipped.
    DestroyQueues();
}

void DefaultQueryQueueProvider::CreateQueues() {
    m_queriesGoToWorkerThreadArray = m_config.m_queriesGoToWorkerThreadArray;
    m_mainThreadArray.Adopt(new QueryQueueArray());
    BuildQueueArray(*m_mainThreadArray, QueryQueueArray::MainThread);
    m_mainThreadArray->AddToWorld();
    if (m_config.m_createWorkerThreadArray) {
        m_workerThreadArray.Adopt(new QueryQueueArray());
        BuildQueueArray(*m_workerThreadArray, QueryQueueArray::WorkerThread);
        m_workerThreadArray->AddToWorld();
    }
}

void DefaultQueryQueueProvider::BuildQueueArray(QueryQueueArray &array, u32 flavour) {
    // The nesting keeps the indices contiguous, so a queue's index equals its role. PathFinder and
    // DynamicNavMesh without PathFollower give 3 queues; without PathFinder the count stays 1,
    // whatever the other flags say.
    u32 count = 1;
    if (m_config.m_pathFinderQueue) {
        ++count;
        if (m_config.m_dynamicNavMeshQueue) {
            ++count;
            if (m_config.m_pathFollowerQueue) ++count;
        }
    }
    array.Init(m_world, count, flavour);
    static const char *const roles[QueryQueue_RoleCount] = {"Default", "PathFinder", "DynamicNavMesh",
                                                            "PathFollower"};
    const char *prefix = flavour == QueryQueueArray::MainThread ? "MainThread_" : "WorkerThread_";
    for (u32 i = 0; i < count; ++i) {
        // A reference into m_config: building the worker array replaces the MainThread_ names
        // stored there.
        QueryQueueConfig &config = m_config.m_queues[i];
        config.m_name = String(prefix, roles[i], "");
        array.GetQueue(i)->SetConfig(config);
    }
}

void DefaultQueryQueueProvider::DestroyQueues() {
    for (Ptr<QueryQueueArray> *array : {&m_mainThreadArray, &m_workerThreadArray}) {
        if (!*array) continue;
        (*array)->RemoveFromWorld();
        array->Reset();
    }
}

QueryQueue *DefaultQueryQueueProvider::GetQueue(IQuery *, u32 queueIndex, void *) {
    QueryQueueArray *array =
        m_queriesGoToWorkerThreadArray ? m_workerThreadArray.Get() : m_mainThreadArray.Get();
    // With two queues per array, index 3 fails this test and ends at index 1 of the main array.
    if (array && queueIndex < array->GetQueueCount()) return array->GetQueue(queueIndex);
    // A push the configuration has no queue for: the main array's last queue takes it rather than
    // an index past the array.
    QueryQueueArray *main = m_mainThreadArray.Get();
    // Null comes back before CreateQueues and after DestroyQueues.
    if (!main || main->GetQueueCount() == 0) return nullptr;
    if (!m_fallbackWarned) {
        m_fallbackWarned = true;
        OSTRA_LOG_WARNING("No query queue %u in the %s queue array: queries pushed there go to %s",
                          queueIndex, array ? "chosen" : "missing worker-thread",
                          main->GetQueue(main->GetQueueCount() - 1)->GetName().CStr());
    }
    return main->GetQueue(main->GetQueueCount() - 1);
}

} // namespace Ostra
