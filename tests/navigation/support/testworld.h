// A navigation world for the tests: an element registry and a recording visual-debug server.
#pragma once

#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/querysystem/queryqueue.h"
#include "wendralruntime/querysystem/queryqueuearray.h"
#include "wendralruntime/world/world.h"
#include "wendralruntime/world/worldelementregistry.h"

namespace navtest {

struct TestWorld {
    Ostra::WorldElementRegistry registry;
    RecordingVisualDebugServer server;
    Ostra::World world;

    TestWorld() {
        world.SetWorldElementRegistry(&registry);
        world.SetVisualDebugServer(&server);
    }
};

// The main-thread queue at the index, with its pushes and cancels applied: what the world's next
// update would see.
inline Ostra::QueryQueue &FlushedQueue(Ostra::World &world, Ostra::u32 queueIndex) {
    Ostra::QueryQueue &queue = *world.GetQueryQueueArrays()[0]->GetQueue(queueIndex);
    queue.FlushCommands();
    return queue;
}

// Queries waiting in the queue; a cancelled one keeps its entry, empty, until the queue passes it.
inline Ostra::u32 QueuedQueries(Ostra::World &world, Ostra::u32 queueIndex) {
    Ostra::QueryQueue &queue = FlushedQueue(world, queueIndex);
    Ostra::u32 count = 0;
    for (Ostra::u32 i = 0; i < queue.GetQueryCount(); ++i)
        count += queue.GetQuery(i) != nullptr;
    return count;
}

// Runs every waiting query of the queue to its end and tells its observer, as updates would over
// as many frames as it takes; the number that ran.
inline Ostra::u32 RunQueuedQueries(Ostra::World &world, Ostra::u32 queueIndex) {
    const Ostra::u32 ran = QueuedQueries(world, queueIndex);
    Ostra::QueryQueue &queue = *world.GetQueryQueueArrays()[0]->GetQueue(queueIndex);
    while (queue.GetQueryCount() != 0) {
        queue.ProcessQueries();
        queue.FlushQueries();
    }
    return ran;
}

} // namespace navtest
