#pragma once

#include "wendralruntime/base/refcount.h"

namespace Ostra {

class IQuery;
class QueryQueue;
class World;

// Decides which queue arrays a world has and which queue receives a pushed query.
class IQueryQueueProvider : public RefCountImpl {
public:
    ~IQueryQueueProvider() override = default;
    // Creates the world's queue arrays and adds them to it.
    virtual void CreateQueues() = 0;
    // Takes them out of the world and releases them.
    virtual void DestroyQueues() = 0;
    // The queue that receives the query pushed with that index; never null once the queues exist.
    virtual QueryQueue *GetQueue(IQuery *query, u32 queueIndex, void *extra) = 0;

    World *GetWorld() const { return m_world; }
    void SetWorld(World *world) { m_world = world; }

protected:
    World *m_world = nullptr;
};

} // namespace Ostra
