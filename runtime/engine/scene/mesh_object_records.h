#pragma once

#include "engine/renderer/state_reflection_stream.h"

namespace tarrowen {

// The payloads of MeshObject's state records, as MeshObject writes them and RenderMeshObject reads
// them. Every byte is a named field, so a record is written whole; lists follow the head and are
// found through its offsets, which count from the payload's start.

struct MeshVisibilityRecord { // SET_VISIBILITY
    StateRecordHead head;
    u32 culling_flags;
    u8 visibility_flags;
    u8 reserved[3];
};

struct MeshSsmVisibilityRecord { // SET_SSM_VISIBILITY
    StateRecordHead head;
    u8 value;
    u8 reserved0[3];
    u32 culling_flags;
    u8 visibility_flags;
    u8 reserved1[3];
};

struct MeshCullingRecord { // SET_CULLING
    StateRecordHead head;
    u32 culling_flags;
    u8 enabled; // 0xFF or 0
    u8 reserved[3];
};

struct MeshPassFlagsRecord { // SET_PASS_FLAGS
    StateRecordHead head;
    u64 pass_flags;
};

struct MeshInstanceKeyRecord { // SET_INSTANCE_KEY
    StateRecordHead head;
    u32 instance_key;
};

struct MeshResourceRecord { // ADD_RESOURCE, REMOVE_RESOURCE
    StateRecordHead head;
    u32 handle;
};

struct MeshSortValueRecord { // SET_SORT_VALUE
    StateRecordHead head;
    u64 sort_bits;
};

// Then `count` material render object ids (u32) at `list_offset`.
struct MeshMaterialsRecord { // SET_MATERIALS
    StateRecordHead head;
    u32 count;
    u32 list_offset;
};

// Then `count` material template pointers at `list_offset`, 8 bytes each, unaligned, then
// `function_count` condition function entries.
struct MeshSkinningRecord { // SET_SKINNING
    StateRecordHead head;
    u32 skin_weight_count;
    u32 count;
    u32 function_count;
    u32 list_offset;
};

static_assert(sizeof(MeshVisibilityRecord) == 16 && sizeof(MeshSsmVisibilityRecord) == 20 &&
                  sizeof(MeshCullingRecord) == 16 && sizeof(MeshPassFlagsRecord) == 16 &&
                  sizeof(MeshInstanceKeyRecord) == 12 && sizeof(MeshSortValueRecord) == 16 &&
                  sizeof(MeshMaterialsRecord) == 16 && sizeof(MeshSkinningRecord) == 24,
              "mesh state records have no padding");

} // namespace tarrowen
