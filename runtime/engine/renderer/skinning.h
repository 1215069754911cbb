#pragma once

#include "foundation/utility/math_types.h"

namespace tarrowen {

namespace skinning {

// The parts of a mesh's skin data the palette reads.
struct BoneSet {
    u32 count;
    const u32 *bones; // bone indices
};
struct SkinData {
    const Matrix4x4 *inverse_bind_matrices; // one per bone
    const u32 *node_of_bone;                // the scene-graph node that drives each bone
    const BoneSet *bone_sets;
};

// Writes one matrix per bone of the set, in the set's order: inverse bind x pose(node) x object.
// `object` takes the node poses into the mesh's object space (the inverse of its world matrix).
void compute_bone_matrices(Matrix4x4 *output, const Matrix4x4 &object, const Matrix4x4 *node_poses,
                           const SkinData &skin, u32 bone_set);

} // namespace skinning

} // namespace tarrowen
