#pragma once

#include "engine/renderer/state_reflection_stream.h"

#include <cstddef>

namespace tarrowen {

// The payloads of TerrainObject's state records, as TerrainObject writes them and
// RenderTerrainObject and the render world's culling read them (the layers record is
// TerrainLayersRecord). Every byte is a named field, so a record is written whole.

struct TerrainVisibilityRecord { // SET_VISIBILITY: written up to and with `visibility`
    StateRecordHead head;
    u32 culling_flags;
    u8 visibility;
    u8 reserved[3];
};
enum : u32 { TERRAIN_VISIBILITY_RECORD_BYTES = offsetof(TerrainVisibilityRecord, visibility) + 1 };

struct TerrainPassFlagsRecord { // SET_PASS_FLAGS
    StateRecordHead head;
    u64 pass_flags;
};

// Then `count` {u32 slot, u32 material render object id} at `list_offset`.
struct TerrainMaterialsRecord { // SET_MATERIALS
    StateRecordHead head;
    u32 list_offset;
    u32 count;
};

struct TerrainRefreshMaterialsRecord { // REFRESH_MATERIALS
    StateRecordHead head;
};

static_assert(TERRAIN_VISIBILITY_RECORD_BYTES == 13 && sizeof(TerrainPassFlagsRecord) == 16 &&
                  sizeof(TerrainMaterialsRecord) == 16 && sizeof(TerrainRefreshMaterialsRecord) == 8,
              "terrain state records have no padding");

} // namespace tarrowen
