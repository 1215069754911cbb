#pragma once

#include "application/rendering/lod_object.h"
#include "engine/renderer/state_reflection_stream.h"

namespace tarrowen {

// The payloads of LODObject's state records, as LODObject writes them and RenderLODObject and the
// render world's culling read them. Every byte is a named field, so a record is written whole.

struct LodSwitchRecord { // SET_VISIBILITY and SET_CULLING
    StateRecordHead head;
    u8 value; // 0xFF or 0
    u8 reserved[3];
    u32 culling_flags;
};

struct LodForcedStepRecord { // SET_FORCED_STEP
    StateRecordHead head;
    u32 step;
};

struct LodBoundsRecord { // SET_BOUNDS
    StateRecordHead head;
    LODObject::Bounds bounds;
};

struct LodOrientationNodeRecord { // SET_ORIENTATION_NODE
    StateRecordHead head;
    u32 scene_graph_render_id;
    u32 node_index;
};

struct LodHeightOverrideRecord { // SET_HEIGHT_OVERRIDE
    StateRecordHead head;
    float height;
};

static_assert(sizeof(LodSwitchRecord) == 16 && sizeof(LodForcedStepRecord) == 12 &&
                  sizeof(LodBoundsRecord) == 8 + sizeof(LODObject::Bounds) &&
                  sizeof(LodOrientationNodeRecord) == 16 && sizeof(LodHeightOverrideRecord) == 12,
              "LOD state records have no padding");

} // namespace tarrowen
