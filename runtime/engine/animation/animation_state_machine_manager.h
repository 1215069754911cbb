#pragma once

#include "engine/animation/animation_state_machine.h"
#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/memory/heap_allocator.h"

namespace tarrowen {

class ThreadPool;

// A world's animation state machines, in creation order, and the event stream of their updates
// (which the blender manager adds to and the world empties). The machines live in their own heap
// so that their allocations do not fragment the general ones.
class AnimationStateMachineManager {
public:
    AnimationStateMachineManager(ResourceManager *resource_manager, const AnimationStateMachineHooks &hooks);
    ~AnimationStateMachineManager();
    AnimationStateMachineManager(const AnimationStateMachineManager &) = delete;
    AnimationStateMachineManager &operator=(const AnimationStateMachineManager &) = delete;

    // Null, with an error naming both resources, when a bone weight set of the machine is shorter
    // than the skeleton.
    AnimationStateMachine *create(const AnimationStateMachineResource &resource, IdString64 resource_name,
                                  AnimationBlender &blender, void *unit, SceneGraph &scene_graph,
                                  const void *bones, IdString64 bones_name);
    // The later machines move down one place. The blender is left as it is.
    void destroy(AnimationStateMachine *machine);
    // Every machine's parallel phase as one job each on the pool (on this thread without a pool),
    // then their serial phases and event records in list order.
    void update(ThreadPool *pool, float dt);

    HeapAllocator heap;       // "animation_blenders_heap"
    ChildAllocator allocator; // "animation_blenders"
    ResourceManager *resource_manager;
    Array<AnimationStateMachine *> machines;
    Array<u8> events;
    AnimationStateMachineHooks hooks;
};

} // namespace tarrowen
