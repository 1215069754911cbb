#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

// Stand-ins for the parts a world owns whose code does not exist yet: navigation meshes. They do
// nothing beyond what the world's own code and the script bindings read back; the world makes and
// destroys them in their final order, so that the real ones drop in without reordering.
namespace tarrowen {

namespace navigation {
// A navigation mesh remembers the navigation data it was built from; its two element arrays stay
// empty until the builder lands.
struct Mesh {
    enum : u32 { TAG = 0x4760754E };
    Mesh(Allocator &a, const Matrix4x4 &pose, const void *navigation_data)
        : tag(TAG), pose(pose), data(navigation_data), vertices(a), polygons(a) {}
    u32 tag;
    Matrix4x4 pose;
    const void *data;
    Array<u8> vertices;
    Array<u8> polygons;
};
} // namespace navigation

} // namespace tarrowen
