/*
 * Keeps the entity-tag relation in two maps, tags by entity and entities by tag, so that it can be
 * queried from both sides. Each map points to lists in a buddy arena of its own, where a list is a
 * count followed by its items. Adding and removing a tag changes both sides, but an entity's death
 * is not reported here: entities_with_tag drops the dead it meets, and update clears out others by
 * random sampling. List pointers hold only until the next append, which may move a list or a whole
 * arena.
 */
#include "application/entity/tag_component.h"

#include "application/entity/component_maintenance.h"
#include "application/entity/entity_manager.h"
#include "application/entity/entity_spawner.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/random.h"

#include <cstring>

namespace tarrowen {

namespace {

enum : u32 { FIRST_ARENA_BYTES = 8192, ENTITY_LEAF = 128, TAG_LEAF = 64 };

u32 &list_count(u32 *block) {
    return block[0];
}
u32 *list_items(u32 *block) {
    return block + 1;
}
// The first word is the count, so a block of 64 bytes holds (64 - 4) / 4 = 15 items.
u32 list_capacity(BuddyAllocator &pool, u32 *block) {
    return u32((pool.allocated_size(block) - 4) / 4);
}

bool list_contains(u32 *block, u32 item) {
    for (u32 i = 0; i < list_count(block); ++i)
        if (list_items(block)[i] == item) return true;
    return false;
}

// The last item fills the gap, so order is not kept and a caller walking the list must look at
// position i again.
void list_remove_at(u32 *block, u32 i) {
    u32 &count = list_count(block);
    --count;
    list_items(block)[i] = list_items(block)[count];
}

void list_remove(u32 *block, u32 item) {
    for (u32 i = 0; i < list_count(block); ++i) {
        if (list_items(block)[i] != item) continue;
        list_remove_at(block, i);
        return;
    }
}

u32 *find_list(HashMap<u32, u32 *> &map, u32 key) {
    const u32 found = map.find(key);
    return found == HASH_MAP_END ? nullptr : map.entries[found].value;
}

// Keeps the map's entry storage in proportion to what it holds, then draws a slot in use.
u32 draw_live_entry(HashMap<u32, u32 *> &map, u32 &state) {
    // Random draws must hit live slots often enough to end soon: with 64 slots and 7 live entries,
    // 7 < 8 triggers the rehash. The map must not be empty, or the loop below would never end. The
    // index is valid only until the map next changes.
    if (map.count < map.entries.size() / 8) map.rehash(map.count);
    for (;;) {
        const u32 at = draw_component_index(state, map.entries.size());
        if (HashMap<u32, u32 *>::is_live(map.entries[at])) return at;
    }
}

// Spawn data, per instance in record order: i32 n, then n tags.
void spawn_tags(void *context, const Entity *entities, u32 n, const u32 *indices, const void *data,
                u32 data_size) {
    auto &self = *static_cast<TagComponent *>(context);
    const u32 *words = static_cast<const u32 *>(data);
    const u32 word_count = data_size / 4;
    u32 at = 0;
    for (u32 i = 0; i < n; ++i) {
        // The first test keeps word_count - at - 1 from wrapping below zero, and the second bounds
        // the tag count by the words that are left.
        TW_ASSERT(at < word_count && words[at] <= word_count - at - 1,
                  "Corrupt entity data: tags of instance %u run past the %u bytes of the record", i,
                  data_size);
        const u32 tags = words[at++];
        for (u32 t = 0; t < tags; ++t)
            self.add_tag(entities[indices[i]], words[at++]);
    }
}

} // namespace

TagComponent::Lists::Lists(Allocator &a, u32 leaf) : map(a), arena(nullptr), arena_size(0), leaf_size(leaf) {}

TagComponent::TagComponent(Allocator &backing, EntityManager &entities)
    : allocator("tag", backing), entities(&entities), entities_by_tag(allocator, ENTITY_LEAF),
      tags_by_entity(allocator, TAG_LEAF) {
    make_arena(entities_by_tag, FIRST_ARENA_BYTES);
    make_arena(tags_by_entity, FIRST_ARENA_BYTES);
}

TagComponent::~TagComponent() {
    allocator.deallocate(entities_by_tag.arena);
    allocator.deallocate(tags_by_entity.arena);
}

// Overwrites the arena pointer without freeing it, so grow_arena saves the old one first.
void TagComponent::make_arena(Lists &lists, u32 size) {
    lists.arena = allocator.allocate(size, 4).pointer;
    lists.arena_size = size;
    lists.pool = BuddyAllocator(lists.leaf_size, lists.arena, size);
}

void TagComponent::grow_arena(Lists &lists) {
    // At the limit of 0x40000000 the doubled size, 0x80000000, still fits in 32 bits.
    TW_ASSERT(lists.arena_size <= 0x40000000u, "Tag lists outgrow %u bytes", lists.arena_size);
    void *old = lists.arena;
    BuddyAllocator old_pool = static_cast<BuddyAllocator &&>(lists.pool);
    make_arena(lists, 2 * lists.arena_size);
    // Only blocks that an entry references move; each takes exactly what its items need.
    for (auto &entry : lists.map) {
        u32 *from = entry.value;
        const u64 bytes = 4 + 4 * u64(list_count(from));
        u32 *to = static_cast<u32 *>(lists.pool.allocate(bytes, 4).pointer);
        TW_ASSERT(to, "A tag list of %llu bytes does not fit an arena twice the size",
                  (unsigned long long)bytes);
        memcpy(to, from, bytes);
        entry.value = to;
    }
    allocator.deallocate(old);
}

// Starts over from the lookup after each growth, because grow_arena moves every list and gives it
// a block sized for its current items. The pointer found before is then stale, and the list may be
// full again even if it had spare room.
void TagComponent::append(Lists &lists, u32 key, u32 item) {
    for (;;) {
        u32 *block = find_list(lists.map, key);
        if (!block) {
            // Eight bytes are the least a list needs: its count and one item.
            block = static_cast<u32 *>(lists.pool.allocate(8, 4).pointer);
            if (!block) {
                grow_arena(lists);
                continue;
            }
            list_count(block) = 0;
            lists.map[key] = block;
        }
        if (list_count(block) == list_capacity(lists.pool, block)) {
            const u64 size = lists.pool.allocated_size(block);
            u32 *larger = static_cast<u32 *>(lists.pool.allocate(2 * size, 4).pointer);
            if (!larger) {
                grow_arena(lists);
                continue;
            }
            // Copies the whole block, count included, before the old one goes back to the pool.
            memcpy(larger, block, size);
            lists.pool.deallocate(block);
            lists.map[key] = larger;
            block = larger;
        }
        list_items(block)[list_count(block)++] = item;
        return;
    }
}

void TagComponent::add_tag(Entity entity, u32 tag) {
    // Keeps both lists free of duplicates, which list_remove relies on, as it stops at the first
    // match.
    if (has_tag(entity, tag)) return;
    append(tags_by_entity, entity, tag);
    append(entities_by_tag, tag, entity);
}

// Lists that become empty stay in their maps. prune_one_tag_list can free the one of the tag; the
// entity's own remains until remove_all_tags or the pruning after its death.
void TagComponent::remove_tag(Entity entity, u32 tag) {
    u32 *tags = find_list(tags_by_entity.map, entity);
    if (!tags || !list_contains(tags, tag)) return;
    list_remove(tags, tag);
    if (u32 *tagged = find_list(entities_by_tag.map, tag)) list_remove(tagged, entity);
}

void TagComponent::remove_all_tags(Entity entity) {
    u32 *tags = find_list(tags_by_entity.map, entity);
    if (!tags) return;
    for (u32 i = 0; i < list_count(tags); ++i)
        if (u32 *tagged = find_list(entities_by_tag.map, list_items(tags)[i])) list_remove(tagged, entity);
    // Freed only after the walk above, which reads the tags from this block.
    tags_by_entity.pool.deallocate(tags);
    tags_by_entity.map.remove(entity);
}

bool TagComponent::has_tag(Entity entity, u32 tag) {
    u32 *tags = find_list(tags_by_entity.map, entity);
    return tags && list_contains(tags, tag);
}

void TagComponent::entities_with_tag(u32 tag, Array<Entity> &out) {
    u32 *tagged = find_list(entities_by_tag.map, tag);
    if (!tagged) return;
    for (u32 i = 0; i < list_count(tagged);) {
        const Entity e = list_items(tagged)[i];
        if (!entities->alive(e)) {
            // i stays put, since the former last entity now sits there and has not been checked
            // yet.
            list_remove_at(tagged, i);
            continue;
        }
        out.push_back(e);
        ++i;
    }
}

void TagComponent::tags_of(Entity entity, Array<u32> &out) {
    u32 *tags = find_list(tags_by_entity.map, entity);
    if (!tags) return;
    for (u32 i = 0; i < list_count(tags); ++i)
        out.push_back(list_items(tags)[i]);
}

// Drops the lists of dead entities one random draw after another and stops at the first live one,
// so the work grows with the share of dead entries. Their mentions in the tag lists are left to
// entities_with_tag and prune_one_tag_list.
void TagComponent::prune_dead_entity_lists() {
    u32 state = global_random();
    HashMap<u32, u32 *> &map = tags_by_entity.map;
    while (map.count) {
        const u32 at = draw_live_entry(map, state);
        const Entity e = map.entries[at].key;
        if (entities->alive(e)) return;
        tags_by_entity.pool.deallocate(map.entries[at].value);
        map.remove(e);
    }
}

// Samples one tag per call and removes dead entities from random places in its list until it draws
// a live one. With no live entity left, or a list already emptied by remove_tag, the block and the
// map entry go too.
void TagComponent::prune_one_tag_list() {
    u32 state = global_random();
    HashMap<u32, u32 *> &map = entities_by_tag.map;
    if (map.count == 0) return;
    const u32 at = draw_live_entry(map, state);
    const u32 tag = map.entries[at].key;
    u32 *tagged = map.entries[at].value;
    while (list_count(tagged) != 0) {
        const u32 p = draw_component_index(state, list_count(tagged));
        if (entities->alive(list_items(tagged)[p])) return;
        list_remove_at(tagged, p);
    }
    entities_by_tag.pool.deallocate(tagged);
    map.remove(tag);
}

void TagComponent::update() {
    prune_dead_entity_lists();
    prune_one_tag_list();
}

void TagComponent::register_types(EntitySpawner &spawner) {
    spawner.register_component_type("tag", spawn_tags, nullptr, this);
}

} // namespace tarrowen
