/*
 * Runs compute_bone_matrices on a skin of two bones and two bone sets, and compares each output
 * matrix with the bone's inverse bind matrix multiplied by the pose of the node that drives it.
 * The output buffer is filled with a byte pattern beforehand, so that slots the call has to leave
 * alone can be told from written ones.
 */
#include "engine/renderer/skinning.h"

#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace tarrowen;

namespace {

// The last row holds the translation, so points are row vectors and the left factor of a product
// applies first.
Matrix4x4 pose(float radians_z, Vector3 pos, float scale) {
    const float c = cosf(radians_z), s = sinf(radians_z);
    return {{{c * scale, s * scale, 0, 0},
             {-s * scale, c * scale, 0, 0},
             {0, 0, scale, 0},
             {pos.x, pos.y, pos.z, 1}}};
}

void expect_near(const Matrix4x4 &a, const Matrix4x4 &b, const char *what) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << what << " [" << r << "][" << c << "]";
}

const Matrix4x4 IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

TEST(Skinning, BoneMatricesOfASet) {
    // Bone 0 is driven by node 2, bone 1 by node 0.
    const Matrix4x4 bind[2] = {pose(0.4f, {1, 2, 3}, 1), pose(-1.0f, {0, 5, 0}, 2)};
    const Matrix4x4 inverse_bind[2] = {math::inverse(bind[0]), math::inverse(bind[1])};
    const u32 node_of_bone[2] = {2, 0};
    // Node 2 stands exactly at bone 0's bind pose, so inverse bind times node cancels to the
    // identity; node 1 drives no bone.
    Matrix4x4 nodes[3] = {pose(0.3f, {4, 4, 4}, 1), IDENTITY, bind[0]};
    const u32 first_bones[] = {0, 1, 0};
    const skinning::BoneSet sets[2] = {{3, first_bones}, {0, nullptr}};
    const skinning::SkinData skin = {inverse_bind, node_of_bone, sets};

    Matrix4x4 out[4];
    memset(out, 0xAB, sizeof out);
    skinning::compute_bone_matrices(out, IDENTITY, nodes, skin, 0);
    expect_near(out[0], IDENTITY, "bone at its bind pose");
    EXPECT_EQ(memcmp(&out[0], &out[2], sizeof(Matrix4x4)), 0); // one bone twice, two equal slots
    expect_near(out[1], math::multiply(inverse_bind[1], nodes[0]), "moved bone");
    // Set 0 lists three bones, so the fourth slot must keep the fill byte.
    EXPECT_EQ(reinterpret_cast<const u8 *>(&out[3])[0], 0xAB);

    const Matrix4x4 object = math::inverse(pose(1.2f, {-3, 0, 8}, 0.5f));
    skinning::compute_bone_matrices(out, object, nodes, skin, 0);
    expect_near(out[1], math::multiply(inverse_bind[1], math::multiply(nodes[0], object)), "object space");

    memset(out, 0xAB, sizeof out);
    skinning::compute_bone_matrices(out, IDENTITY, nodes, skin, 1); // no bones: nothing written
    EXPECT_EQ(reinterpret_cast<const u8 *>(out)[0], 0xAB);
}

} // namespace
