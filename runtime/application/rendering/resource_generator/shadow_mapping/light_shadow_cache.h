#pragma once

#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_packing.h"
#include "foundation/collection/hash_map.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

namespace resource_generator {

// What the cached atlas keeps of one light between frames. Spot and box lights use face 0 only.
struct CachedLightEntry {
    u32 last_used_frame;
    PackingNode *tile[6]; // null: the face has no tile
    Matrix4x4 world_to_atlas[6];
    u32 caster_hash[6];
    u32 pose_hash[6];
    // Faces whose last static culling, at the pose of pose_hash, found no caster: they need no tile
    // and are culled again only when the light moves or the static set changes.
    u8 empty_faces;
};

// The cached atlas divided into equal square tiles, and which light face owns which. A tile stays
// with its face until its light is evicted, least recently used first.
struct LightShadowCache {
    explicit LightShadowCache(Allocator &allocator);

    // Fills the free list with every tile of a square atlas, row by row from the top. False when
    // the grid needs more nodes than the tree holds; the cache then has no tiles.
    bool build_tile_grid(u32 atlas_width, u32 tile_resolution);

    CachedLightEntry *find(u64 light);
    // The light's entry (made when missing), with a tile for the face when one was free.
    CachedLightEntry &acquire(u64 light, u32 face);
    // Frees the tiles of the entry unused for longest; false when every entry was used this frame.
    bool evict(u32 frame);

    HashMap<u64, CachedLightEntry, Fold64Hash> entries;
    PackingTree tree;
    Array<PackingNode *> free_tiles;
};

} // namespace resource_generator

} // namespace tarrowen
