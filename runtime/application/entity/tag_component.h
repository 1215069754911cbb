#pragma once

#include "application/entity/entity.h"
#include "foundation/collection/hash_map.h"
#include "foundation/memory/buddy_allocator.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class EntityManager;
class EntitySpawner;

// Any number of tags (IdString32 of their names) per entity, answered both ways: the tags of an
// entity and the entities of a tag. Each list is a block {i32 count, u32 items[]} of a buddy pool
// over an arena that doubles when the pool runs out; item order means nothing. Lists of dead
// entities are pruned a little every update and whenever a tag's entities are listed.
class TagComponent {
public:
    TagComponent(Allocator &backing, EntityManager &entities);
    virtual ~TagComponent();
    TagComponent(const TagComponent &) = delete;
    TagComponent &operator=(const TagComponent &) = delete;

    virtual void add_tag(Entity entity, u32 tag);
    virtual void remove_tag(Entity entity, u32 tag);
    // Gives the entity's own list back at once.
    virtual void remove_all_tags(Entity entity);
    virtual bool has_tag(Entity entity, u32 tag);
    // Appends the tag's live entities and drops the dead ones from its list.
    virtual void entities_with_tag(u32 tag, Array<Entity> &out);
    virtual void tags_of(Entity entity, Array<u32> &out);
    // One pruning step on each map; draws from copies of `global_random`, which stays as it was.
    virtual void update();
    virtual void register_types(EntitySpawner &spawner);

    // Lists of one map and the pool their blocks come from.
    struct Lists {
        Lists(Allocator &a, u32 leaf_size);
        HashMap<u32, u32 *> map;
        void *arena;
        u32 arena_size;
        u32 leaf_size;
        BuddyAllocator pool;
    };

    ChildAllocator allocator; // "tag"
    EntityManager *entities;
    Lists entities_by_tag;
    Lists tags_by_entity;

private:
    void make_arena(Lists &lists, u32 size);
    void grow_arena(Lists &lists);
    void append(Lists &lists, u32 key, u32 item);
    void prune_dead_entity_lists();
    void prune_one_tag_list();
};

} // namespace tarrowen
