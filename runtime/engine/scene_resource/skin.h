#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

// The skin data of a skinned mesh: bind matrices, the scene-graph nodes they follow and the bone
// sets of the mesh's draw ranges.
struct Skin {
    explicit Skin(Allocator &a) : matrices(a), node_ids(a), sets(a) {}
    Array<Matrix4x4> matrices;
    Array<u32> node_ids;
    Array<Array<u32>> sets;
};

} // namespace tarrowen
