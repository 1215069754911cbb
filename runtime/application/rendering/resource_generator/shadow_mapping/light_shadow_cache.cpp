/*
 * Hands the tiles of a shadow atlas to light faces and takes them back. build_tile_grid fills
 * free_tiles, acquire moves a tile from there to a light's entry, and evict returns the tiles of
 * the light unused for longest, after which acquire can succeed again.
 */
#include "application/rendering/resource_generator/shadow_mapping/light_shadow_cache.h"

#include <cstring>

namespace tarrowen {

namespace resource_generator {

LightShadowCache::LightShadowCache(Allocator &allocator)
    : entries(allocator), tree(allocator), free_tiles(allocator) {}

bool LightShadowCache::build_tile_grid(u32 atlas_width, u32 tile_resolution) {
    tree.nodes.clear();
    tree.root = PackingNode();
    tree.root.width = tree.root.height = 1.0f;
    tree.out_of_nodes = false;
    free_tiles.clear();
    if (!atlas_width || !tile_resolution) return true;
    const float t = float(tile_resolution) / float(atlas_width);
    // A 256 texel tile in a 1024 atlas has side 0.25 of the unit root, giving 16 tiles.
    while (PackingNode *tile = insert_packing_node(tree.root, t, t, tree)) {
        tile->full = 1;
        free_tiles.push_back(tile);
    }
    if (!tree.out_of_nodes) return true;
    free_tiles.clear();
    return false;
}

CachedLightEntry *LightShadowCache::find(u64 light) {
    const u32 i = entries.find(light);
    return i == HASH_MAP_END ? nullptr : &entries.entries[i].value;
}

// last_used_frame is left to the caller: a new entry holds 0 and looks 500 frames old to evict at
// frame 500.
CachedLightEntry &LightShadowCache::acquire(u64 light, u32 face) {
    u32 i = entries.find(light);
    if (i == HASH_MAP_END) {
        i = entries.insert(light);
        memset(&entries.entries[i].value, 0, sizeof(CachedLightEntry));
    }
    CachedLightEntry &e = entries.entries[i].value;
    if (!e.tile[face] && !free_tiles.empty()) {
        e.tile[face] = free_tiles[free_tiles.size() - 1];
        free_tiles.pop_back();
    }
    return e;
}

bool LightShadowCache::evict(u32 frame) {
    u32 best_age = 0;
    u64 best = 0;
    const CachedLightEntry *victim = nullptr;
    for (const auto &e : entries) {
        // Unsigned subtraction stays right when the frame counter wraps.
        const u32 age = frame - e.value.last_used_frame;
        if (age > best_age) {
            best_age = age;
            best = e.key;
            victim = &e.value;
        }
    }
    if (!victim) return false;
    // victim points into the map, so its tiles are saved before the entry goes.
    for (PackingNode *tile : victim->tile)
        if (tile) free_tiles.push_back(tile);
    entries.remove(best);
    return true;
}

} // namespace resource_generator

} // namespace tarrowen
