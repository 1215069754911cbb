#pragma once

#include "foundation/types.h"

namespace tarrowen {

// Type tags of the temporary math values in the environment's ring. A value made stale by
// `clear_temp_variables` holds its tag plus one, so it fails every tag test.
enum LuaTempTag : u32 {
    LUA_TEMP_VECTOR2 = 0x7796C581,
    LUA_TEMP_VECTOR3 = 0x02B4DAB5,
    LUA_TEMP_VECTOR4 = 0x58235806, // also quaternions
    LUA_TEMP_MATRIX4X4 = 0x7FD2E074,
    LUA_TEMP_WRAP_MARKER = 0x29D243C5, // the rest of the ring is unused
};

// Record sizes: the tag and the f32 components.
enum : u32 {
    LUA_TEMP_VECTOR2_SIZE = 12,
    LUA_TEMP_VECTOR3_SIZE = 16,
    LUA_TEMP_VECTOR4_SIZE = 20,
    LUA_TEMP_MATRIX4X4_SIZE = 68,
};

// A temporary math value: Lua holds a light userdata pointing at its tag; the components follow.
struct LuaTempValue {
    u32 tag;
    float *components() { return reinterpret_cast<float *>(this + 1); }
};

} // namespace tarrowen
