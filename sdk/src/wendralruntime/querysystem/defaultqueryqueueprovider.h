#pragma once

#include "wendralruntime/querysystem/iqueryqueueprovider.h"
#include "wendralruntime/querysystem/queryqueue.h"
#include "wendralruntime/querysystem/queryqueuearray.h"

namespace Ostra {

// The roles of the queue indices.
enum QueryQueueIndex : u32 {
    QueryQueue_Default = 0,        // the plug-in's script queries
    QueryQueue_PathFinder = 1,     // bots' path computations
    QueryQueue_DynamicNavMesh = 2, // the database update's rebuild queries
    QueryQueue_PathFollower = 3,   // spline computations of trajectories
    QueryQueue_RoleCount = 4,
};

struct DefaultQueryQueueProviderConfig {
    u8 m_createWorkerThreadArray = 0;
    u8 m_queriesGoToWorkerThreadArray = 0;
    // These nest: DynamicNavMesh counts only with PathFinder, PathFollower only with both.
    u8 m_pathFinderQueue = 1;
    u8 m_dynamicNavMeshQueue = 1;
    u8 m_pathFollowerQueue = 1;
    // Their names are given by the provider from the flavour and the role.
    QueryQueueConfig m_queues[QueryQueue_RoleCount];
};

// One main-thread array and, when configured, one worker-thread array, each with a queue per
// enabled role.
class DefaultQueryQueueProvider : public IQueryQueueProvider {
public:
    explicit DefaultQueryQueueProvider(const DefaultQueryQueueProviderConfig &config = {});
    ~DefaultQueryQueueProvider() override;

    void CreateQueues() override;
    void DestroyQueues() override;
    // The chosen array's queue at the index. An index past its queues, or a worker array that was
    // not created, falls back on the main array's last queue (warned once).
    QueryQueue *GetQueue(IQuery *query, u32 queueIndex, void *extra) override;

    QueryQueueArray *GetMainThreadArray() const { return m_mainThreadArray.Get(); }
    QueryQueueArray *GetWorkerThreadArray() const { return m_workerThreadArray.Get(); }
    const DefaultQueryQueueProviderConfig &GetConfig() const { return m_config; }

private:
    void BuildQueueArray(QueryQueueArray &array, u32 flavour);

    DefaultQueryQueueProviderConfig m_config;
    Ptr<QueryQueueArray> m_mainThreadArray;
    Ptr<QueryQueueArray> m_workerThreadArray;
    u8 m_queriesGoToWorkerThreadArray = 0;
    bool m_fallbackWarned = false;
};

} // namespace Ostra
