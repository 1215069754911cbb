/*
 * Checks how a light is split into shadow faces, how each face becomes a camera, and how a
 * camera's matrix is moved into a region of the atlas. The tests fill a LightState by hand, pass
 * it through shadow_face and make_face_camera, and project world points whose image position
 * follows from plain geometry. Points are row vectors multiplied from the left, cameras look along
 * their pose's second row, and depth runs from 0 at the near plane to 1 at the far plane.
 */
#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_faces.h"
#include "engine/scene/render_camera.h"
#include "foundation/config/global_allocators.h"
#include "foundation/memory/temp_allocator.h"

#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::resource_generator;

namespace {

// The offset goes in the last row because points are row vectors here. The omni test reads a
// face's position back from that same row, m[3][0] to m[3][2].
Matrix4x4 translation(float x, float y, float z) {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

// Clip position divided by w.
Vector3 project(const Matrix4x4 &m, Vector3 p) {
    const Vector4 c = camera::transform({p.x, p.y, p.z, 1}, m);
    return {c.x / c.w, c.y / c.w, c.z / c.w};
}

class ShadowAtlasFacesTest : public test::WithGlobalAllocators {
protected:
    TempAllocator scratch;
};

TEST_F(ShadowAtlasFacesTest, OmniLightGivesSixNinetyDegreeFacesAlongTheAxes) {
    LightState omni = {};
    omni.type = LightState::OMNI;
    omni.falloff_end = 10;
    omni.flags = LightState::CASTS_SHADOWS;
    ASSERT_EQ(shadow_face_count(omni), 6u);
    const Matrix4x4 pose = translation(1, 2, 3);
    // The faces run in pairs, negative before positive, through x, y and z, so face 3 looks along
    // +y. With the light at (1, 2, 3), face 0 is probed at (-4, 2, 3) and at (-9, 2, 3), its
    // falloff end.
    const Vector3 directions[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (u32 f = 0; f < 6; ++f) {
        const ShadowFace face = shadow_face(omni, pose, f);
        EXPECT_EQ(face.shape.type, u32(LightState::SPOT)) << f;
        EXPECT_FLOAT_EQ(face.shape.spot_angle_end, 1.5707964f);
        EXPECT_EQ(face.pose.m[3][0], 1.0f);
        EXPECT_EQ(face.pose.m[3][2], 3.0f);
        const RenderCamera *cam = make_face_camera(scratch, face, 0, 256);
        EXPECT_EQ(cam->projection.projection_type, u32(CameraProjection::PERSPECTIVE));
        EXPECT_EQ(cam->projection.far_range, 10.0f);
        const Vector3 &d = directions[f];
        // Along the face's direction: the centre of its image, in front; at the falloff end: depth 1.
        const Vector3 mid = project(cam->view_projection, {1 + 5 * d.x, 2 + 5 * d.y, 3 + 5 * d.z});
        EXPECT_NEAR(mid.x, 0, 1e-5) << f;
        EXPECT_NEAR(mid.y, 0, 1e-5) << f;
        EXPECT_GT(mid.z, 0) << f;
        EXPECT_LT(mid.z, 1) << f;
        EXPECT_NEAR(project(cam->view_projection, {1 + 10 * d.x, 2 + 10 * d.y, 3 + 10 * d.z}).z, 1, 1e-4);
        // 45 degrees off the axis lies on the image's edge: a 90 degree field of view.
        const Vector3 side = {face.pose.m[2][0], face.pose.m[2][1], face.pose.m[2][2]};
        // Five units forward and five along the pose's third row make a 45 degree angle, whose
        // tangent is 1, so y lands exactly on the edge. This also fixes the third row as the
        // image's up direction.
        const Vector3 edge =
            project(cam->view_projection,
                    {1 + 5 * d.x + 5 * side.x, 2 + 5 * d.y + 5 * side.y, 3 + 5 * d.z + 5 * side.z});
        EXPECT_NEAR(edge.y, 1, 1e-4) << f;
    }
}

TEST_F(ShadowAtlasFacesTest, BoxLightGetsAnOrthographicCameraOnItsNearFace) {
    LightState box = {};
    box.type = LightState::BOX;
    box.falloff_start = -2; // min x
    box.falloff_end = 2;    // max x
    box.box_min_y = 1;
    box.spot_angle_end = 9;    // max y
    box.spot_angle_start = -1; // min z
    box.box_max_z = 1;
    ASSERT_EQ(shadow_face_count(box), 1u);
    // The pose moves the box 5 along z, so its bounds in the world are x -2 to 2, y 1 to 9 and z 4
    // to 6, and the camera looks along +y.
    const ShadowFace face = shadow_face(box, translation(0, 0, 5), 0);
    const RenderCamera *cam = make_face_camera(scratch, face, 0, 128);
    EXPECT_EQ(cam->projection.projection_type, u32(CameraProjection::ORTHOGRAPHIC));
    EXPECT_EQ(cam->pose.m[3][1], 1.0f) << "moved to the box's minimum y";
    EXPECT_NEAR(project(cam->view_projection, {0, 1.1f, 5}).z, 0, 1e-4) << "near plane 0.1 past the face";
    EXPECT_NEAR(project(cam->view_projection, {0, 9, 5}).z, 1, 1e-4) << "far plane at the maximum y";
    // This is the box's largest x and z at a depth halfway through. An orthographic image position
    // does not depend on depth, so another y would give the same x and y.
    const Vector3 corner = project(cam->view_projection, {2, 5, 6});
    EXPECT_NEAR(corner.x, 1, 1e-4);
    EXPECT_NEAR(corner.y, 1, 1e-4);
}

TEST_F(ShadowAtlasFacesTest, PaddingShrinksTheImage) {
    // Two texels are kept free on both sides: (256 - 2 * 2) / 256 = 252 / 256 = 0.984375, which a
    // float holds exactly.
    EXPECT_EQ(face_padding_scale(2, 256), 0.984375f);
    LightState spot = {};
    spot.type = LightState::SPOT;
    spot.falloff_end = 10;
    spot.spot_angle_end = 1.0f;
    const RenderCamera *cam = make_face_camera(scratch, shadow_face(spot, camera::identity(), 0), 2, 256);
    EXPECT_EQ(cam->post_projection.m[0][0], 0.984375f);
    EXPECT_EQ(cam->post_projection.m[1][1], 0.984375f);
    // Depth keeps its scale, so padding changes where a caster lands in the image but not the
    // depth stored for it.
    EXPECT_EQ(cam->post_projection.m[2][2], 1.0f);
}

TEST_F(ShadowAtlasFacesTest, WorldToAtlasLandsInTheRegionWithVDownwards) {
    LightState spot = {};
    spot.type = LightState::SPOT;
    spot.falloff_end = 10;
    spot.spot_angle_end = 1.5707964f;
    const RenderCamera *cam = make_face_camera(scratch, shadow_face(spot, camera::identity(), 0), 0, 256);
    // The region is u, v, width and height. Its centre is 0.5 + 0.25 / 2 = 0.625 and 0.25 + 0.125
    // / 2 = 0.3125, and its right edge is 0.5 + 0.25 = 0.75.
    const float region[4] = {0.5f, 0.25f, 0.25f, 0.125f};
    const Matrix4x4 m = world_to_atlas(cam->view_projection, region);
    const Vector3 centre = project(m, {0, 5, 0});
    EXPECT_NEAR(centre.x, 0.625f, 1e-5);
    EXPECT_NEAR(centre.y, 0.3125f, 1e-5);
    // The image's top edge (view z up) is the region's smallest v; its right edge the largest u.
    EXPECT_NEAR(project(m, {0, 5, 5}).y, 0.25f, 1e-5);
    EXPECT_NEAR(project(m, {5, 5, 0}).x, 0.75f, 1e-5);
}

} // namespace
