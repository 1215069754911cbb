#pragma once

#include "foundation/types.h"

namespace tarrowen {

// The state records the main-thread particle world sends its render-side twin. Every payload
// starts with the particle world's class and object id; offsets are from the payload start.
namespace particle_record {

enum Kind : u32 {
    CREATE = 0,               // 8 u64 resource data, 16 pose, 80 id, 88 u64 name (96 bytes)
    RELOAD = 1,               // 8 u64 old resource data, 16 u64 value, 24 u64 name (32 bytes)
    DESTROY = 2,              // 8 id (12 bytes)
    MOVE = 3,                 // 8 id, 12 pose (76 bytes)
    LINK = 4,                 // see LinkRecord (120 bytes)
    MATERIALS = 5,            // 8 id, 12 n, 16 n {render name, material object id}
    STOP = 6,                 // 8 id (12 bytes)
    VARIABLE = 7,             // 8 id, 12 index, 16 value (28 bytes)
    SKIP_TIME = 8,            // 8 id, 12 seconds (16 bytes)
    RAY_CAST_ANSWER = 9,      // 8 the request's 40 bytes, 48 the 20-byte answer (68 bytes)
    VECTOR_FIELD_ANSWER = 10, // 8 id, 12 cloud, 16 n, 20 channel, 32 n values of 16 bytes
    MESH = 11,                // 8 u64 unit, 16 mesh, 24 u64 key, 32 u64 mesh data, 40 n, 44 n material ids
    LIGHT_INTENSITY = 12,     // 8 intensity (12 bytes)
    LIGHT_EXPONENT = 13,      // 8 id, 12 value (16 bytes)
    LIFE_TIME = 14,           // 8 id, 12 seconds (16 bytes)
    HEIGHTFIELD_ANSWER = 15,  // 8 id, 12 cloud, 16 state offset, 20 R, 24 R x R heights
    KIND_COUNT = 16,
};

// Which of the buffer's streams a kind goes to, and its payload alignment.
enum Stream : u32 { CREATION = 0, DESTRUCTION = 1, VALUE = 2 };
Stream stream_of(u32 kind);
u32 alignment_of(u32 kind);

enum : u32 {
    LINK_ID = 8,
    LINK_UNIT = 16,
    LINK_EMITTER_MESH = 24,
    LINK_NODE = 32,
    LINK_SCENE_GRAPH = 36,
    LINK_LOCAL_POSE = 48,
    LINK_POLICY = 112,
    LINK_SIZE = 120,
    CREATE_SIZE = 96,
    VECTOR_FIELD_VALUES = 32,
    HEIGHTFIELD_HEIGHTS = 24,
    NO_OBJECT = 0xFFFFFFFF,
};

} // namespace particle_record

} // namespace tarrowen
