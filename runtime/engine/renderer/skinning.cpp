/*
 * Combines inverse bind matrix, node pose and object matrix, in that order, for the bones of one
 * set.
 */
#include "engine/renderer/skinning.h"

#include "foundation/utility/math_helpers.h"

#include <cstring>

namespace tarrowen {

namespace skinning {

void compute_bone_matrices(Matrix4x4 *output, const Matrix4x4 &object, const Matrix4x4 *node_poses,
                           const SkinData &skin, u32 bone_set) {
    const BoneSet &set = skin.bone_sets[bone_set];
    // Output follows the set's order: bones 4 and 7 fill output[0] and output[1], so `output`
    // needs room for `set.count` matrices.
    for (u32 i = 0; i < set.count; ++i) {
        const u32 bone = set.bones[i];
        const Matrix4x4 in_object = math::multiply(node_poses[skin.node_of_bone[bone]], object);
        const Matrix4x4 m = math::multiply(skin.inverse_bind_matrices[bone], in_object);
        memcpy(&output[i], &m, sizeof(Matrix4x4)); // constant data need not be aligned
    }
}

} // namespace skinning

} // namespace tarrowen
