/*
 * Hands out actor records from fixed blocks and takes them back through a free list. A record's
 * tag tells whether it holds an actor, and its sequence number tells one use of the record from
 * the next. Pools enter a shared registry when built and leave it when destroyed, which lets an
 * address kept by a script be checked before it is read.
 */
#include "engine/physics/actor_pool.h"

#include "engine/physics/actor.h"
#include "engine/physics/actor_shape_flags.h"
#include "engine/physics/pool_registry.h"

#include <cstring>

namespace tarrowen {

namespace {
PoolRegistry<ActorPool> live_pools;
} // namespace

// Starting with a "full" last block makes the first allocate create a block, with no special case
// for an empty pool.
ActorPool::ActorPool(Allocator &a)
    : allocator(&a), blocks(a), used_in_last_block(BLOCK_SIZE), free_list(nullptr), live(0),
      sequence_counter(0) {
    live_pools.add(this);
}

ActorPool::~ActorPool() {
    live_pools.remove(this);
    for (u32 b = 0; b < blocks.size(); ++b) {
        // Slots past the used count were never initialised, so their tags mean nothing. With two
        // blocks and 10 used in the last, 1024 and then 10 records are checked.
        const u32 used = b + 1 == blocks.size() ? used_in_last_block : u32(BLOCK_SIZE);
        for (u32 i = 0; i < used; ++i) {
            Actor &actor = blocks[b][i];
            if (actor.tag == Actor::TAG) make_delete(*allocator, actor.shape_flags);
        }
        allocator->deallocate(blocks[b]);
    }
}

Actor *ActorPool::allocate(const ActorRecordDesc &desc) {
    ScopedLock guard(lock);
    Actor *actor;
    if (free_list) {
        actor = free_list;
        // The link must be read before the memset below wipes it.
        free_list = actor->next_free;
    } else {
        if (used_in_last_block == BLOCK_SIZE) {
            blocks.push_back(
                static_cast<Actor *>(allocator->allocate(sizeof(Actor) * BLOCK_SIZE, 16).pointer));
            used_in_last_block = 0;
        }
        actor = blocks.back() + used_in_last_block++;
    }
    ++live;
    memset(static_cast<void *>(actor), 0, sizeof(Actor));
    actor->tag = Actor::TAG;
    actor->world = desc.world;
    actor->name_id = desc.name_id;
    actor->owner = desc.owner;
    actor->unit = desc.unit;
    actor->node = Actor::NONE;
    actor->scale[0] = actor->scale[1] = actor->scale[2] = 1.0f;
    // Zero is a valid list index and sequence number, so these need NONE after the memset.
    actor->awake_index = actor->kinematic_index = actor->sequence = Actor::NONE;
    for (u32 &id : actor->event_ids)
        id = Actor::NONE;
    actor->px_actor = desc.px_actor;
    actor->collision_enabled = actor->scene_query_enabled = 1;
    actor->contact_response_enabled = actor->proximity_queries_enabled = 1;
    actor->shape_flags = desc.shape_flags;
    return actor;
}

// The actor must be live: freeing it twice would link the record to itself. The cleared tag makes
// live_actor reject the address, and the cleared sequence makes older numbered references stale.
void ActorPool::free(Actor *actor) {
    ScopedLock guard(lock);
    make_delete(*allocator, actor->shape_flags);
    actor->shape_flags = nullptr;
    actor->sequence = Actor::NONE;
    actor->tag = 0;
    actor->next_free = free_list;
    free_list = actor;
    --live;
}

u32 ActorPool::next_sequence() {
    ScopedLock guard(lock);
    return sequence_counter++;
}

ActorReference ActorPool::reference(Actor *actor) {
    if (!actor) return {nullptr, Actor::NONE};
    // Queries of several jobs may meet the same actor: the number is taken once, under the lock.
    ScopedLock guard(lock);
    // With the counter at 7, the first call gives the actor 7 and later calls return 7 again until
    // the record is freed.
    if (actor->sequence == Actor::NONE) actor->sequence = sequence_counter++;
    return {actor, actor->sequence};
}

bool ActorPool::holds(const void *address) const {
    return pool_registry::in_blocks(blocks.data(), blocks.size(), BLOCK_SIZE, used_in_last_block,
                                    sizeof(Actor), address);
}

bool ActorPool::is_live(const ActorPool *pool) {
    return live_pools.contains(pool);
}

// The registry check must come first, since the tag may be read only inside a record. A reused
// record passes with its new actor, so telling the two apart takes the sequence number.
Actor *ActorPool::live_actor(const void *address) {
    if (!live_pools.holder(address)) return nullptr;
    Actor *actor = static_cast<Actor *>(const_cast<void *>(address));
    return actor->tag == Actor::TAG ? actor : nullptr;
}

} // namespace tarrowen
