#pragma once

#include "engine/physics/actor_reference.h"
#include "foundation/collection/array.h"
#include "foundation/thread/mutex.h"

namespace physx {
class PxRigidActor;
}

namespace tarrowen {

class Actor;
class ActorShapeFlags;
class PhysxPhysicsWorld;
class Unit;

// What a new actor record starts with.
struct ActorRecordDesc {
    PhysxPhysicsWorld *world;
    physx::PxRigidActor *px_actor;
    void *owner;
    Unit *unit;
    u32 name_id;
    ActorShapeFlags *shape_flags; // from the pool's allocator; the record owns it
};

// A physics world's actor records, in blocks of BLOCK_SIZE that never move, with a free list.
// Safe to use from several threads.
class ActorPool {
public:
    enum : u32 { BLOCK_SIZE = 1024 };

    explicit ActorPool(Allocator &a);
    // Destroys the shape flags of the records still live, then the blocks.
    ~ActorPool();
    ActorPool(const ActorPool &) = delete;
    ActorPool &operator=(const ActorPool &) = delete;

    Actor *allocate(const ActorRecordDesc &desc);
    // Destroys the record's shape flags and clears its tag and sequence number.
    void free(Actor *actor);
    // The next event sequence number.
    u32 next_sequence();
    // The actor with its sequence number, which it takes now when it has none; {null, NONE} for null.
    ActorReference reference(Actor *actor);
    // Whether the address is one of this pool's records (live or free).
    bool holds(const void *address) const;

    // While the pool exists (it registers itself for its lifetime).
    static bool is_live(const ActorPool *pool);
    // The actor at an address kept by a script: a record of a live pool that holds an actor; null
    // for anything else, without reading memory that is not such a record.
    static Actor *live_actor(const void *address);

    Allocator *allocator;
    Array<Actor *> blocks;
    u32 used_in_last_block; // BLOCK_SIZE when a new block is needed
    Actor *free_list;
    u32 live;
    u32 sequence_counter;
    Mutex lock;
};

} // namespace tarrowen
