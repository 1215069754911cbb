/*
 * Tests the camera, the render-side twin that takes its changes as records, and the projection,
 * frustum and screen conversion maths around them. The fixture puts one camera on node 0 of a
 * scene graph, and tests move the camera by writing that node's world matrix. The expected values
 * rest on one convention: the camera looks along +y with z up, and depth runs from 0 on the near
 * plane to 1 on the far plane.
 */
#include "engine/scene/camera.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/config/global_allocators.h"
#include "foundation/utility/math_helpers.h"
#include "support/recording_render_world.h"

#include <cmath>
#include <gtest/gtest.h>

namespace tarrowen::test {
namespace {

const float PI = 3.14159265358979f;

// The four bounds stay 0 because a projection built from the field of view does not depend on
// them.
CameraProjection perspective(float n, float f, float fov) {
    return {n, f, fov, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, CameraProjection::FROM_FOV};
}

class CameraTest : public WithGlobalAllocators {
protected:
    CameraTest()
        : world(allocator()), graph(allocator(), 1),
          camera(allocator(), &graph, 0, perspective(1, 10, PI / 2)) {
        graph.world[0] = camera::identity();
        graph.render_id = 4;
    }
    static Allocator &allocator() { return memory_globals::default_allocator(); }

    RecordingRenderWorld world;
    // The camera is given the graph's address, so the graph must be declared first, to be built
    // before the camera and destroyed after it.
    SceneGraph graph;
    Camera camera;
};

TEST_F(CameraTest, RegisteredCamerasSendProjectionAndPostProjectionToTheirTwin) {
    Matrix4x4 scale = camera::identity();
    scale.m[0][0] = 3;
    camera.reflect_projection();
    camera.set_post_projection_transform(scale);
    EXPECT_TRUE(world.take_records().empty()) << "an unregistered camera writes nothing";

    Camera::class_id = 8;
    world.attach(camera.reference, 2);
    // The twin is made before the projection changes, so the new values can reach it only through
    // the records applied below.
    RenderCamera *twin = static_cast<RenderCamera *>(make_render_camera(&camera, world.buffer));
    EXPECT_EQ(twin->scene_graph_id, 4u);
    EXPECT_EQ(twin->node, 0u);
    camera.projection.far_range = 50;
    camera.projection.frustum_mode = CameraProjection::NEAR_BOUNDS;
    camera.reflect_projection();
    camera.set_post_projection_transform(scale);
    const std::vector<RecordingRenderWorld::Record> r = world.take_records();
    ASSERT_EQ(r.size(), 2u);
    // 44 bytes are two 4-byte ids and the nine 4-byte projection fields; 72 are two ids and a
    // 64-byte matrix.
    EXPECT_EQ(r[0].payload.size(), 44u);
    EXPECT_EQ(r[1].payload.size(), 72u);
    EXPECT_EQ(r[0].at<u32>(0), 8u);
    EXPECT_EQ(r[0].at<u32>(4), 2u);
    for (const RecordingRenderWorld::Record &record : r)
        twin->apply(record.kind, record.payload.data());
    twin->apply(7, r[0].payload.data());
    EXPECT_EQ(twin->projection.far_range, 50.0f);
    EXPECT_EQ(twin->projection.frustum_mode, u32(CameraProjection::NEAR_BOUNDS));
    EXPECT_EQ(twin->post_projection.m[0][0], 3.0f);
    make_delete(allocator(), twin);
}

TEST_F(CameraTest, ProjectionMatricesFollowTypeAndFrustumMode) {
    struct Entry {
        int r, c;
        float value;
    };
    // In the fov case half the angle is 45 degrees, so the vertical scale is 1 and the horizontal
    // one 1 / 2 for the aspect. Depth uses far / (far - near) = 3 / 2 and -near * far / (far -
    // near) = -1.5, which gives 0 at y = 1 and 1 at y = 3.
    struct Case {
        const char *what;
        CameraProjection p;
        float aspect;
        std::vector<Entry> entries; // every other element is 0
    } cases[] = {
        {"fov",
         perspective(1, 3, PI / 2),
         2,
         {{0, 0, 0.5f}, {1, 2, 1.5f}, {1, 3, 1}, {2, 1, 1}, {3, 2, -1.5f}}},
        {"near bounds",
         {1, 2, 0, -1, 3, -2, 2, 1, 1},
         7,
         {{0, 0, 0.5f}, {1, 0, -0.5f}, {1, 2, 2}, {1, 3, 1}, {2, 1, 0.5f}, {3, 2, -2}}},
        {"tangents",
         {2, 4, 0, 0.5f, 1.5f, 1, 1, 1, 2},
         7,
         {{0, 0, 1}, {1, 0, -0.5f}, {1, 2, 2}, {1, 3, 1}, {2, 1, 1}, {3, 2, -4}}},
        {"orthographic",
         {1, 5, 0, 0, 4, -1, 1, 0, 0},
         2,
         {{0, 0, 0.25f}, {3, 0, -1}, {2, 1, 1}, {1, 2, 0.25f}, {3, 2, -0.25f}, {3, 3, 1}}},
        {"other type", {1, 5, 0, 0, 4, -1, 1, 2, 0}, 2, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}}},
    };
    // The near bounds and tangents cases pass an aspect of 7, which must not affect them. Bounds
    // -1 and 3 at near 1 give a horizontal scale of 2 / 4 = 0.5 and an offset of -(3 - 1) / 4 =
    // -0.5.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Matrix4x4 expected = {};
        for (const Entry &e : k.entries)
            expected.m[e.r][e.c] = e.value;
        const Matrix4x4 m = camera::projection_matrix(k.p, k.aspect);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(m.m[r][c], expected.m[r][c], 1e-6f) << r << "," << c;
    }
}

TEST_F(CameraTest, UpdateFrustumTakesTheAspectAndRebuildsTheFixedFovOnlyForFovPerspective) {
    RenderCamera c(perspective(1, 10, PI / 2), camera::identity());
    // A negative last argument means the aspect comes from the size: 800 / 400 = 2. Zero is not
    // negative, so the second call stores it as given.
    RenderCamera::update_frustum(c, 800, 400, -1.0f);
    EXPECT_EQ(c.aspect, 2.0f);
    EXPECT_NEAR(c.fixed_fov_projection.m[0][0], 1 / (tanf(RenderCamera::FIXED_FOV / 2) * 2), 1e-6f);
    EXPECT_EQ(c.fixed_fov_projection.m[1][1], 0.0f);
    RenderCamera::update_frustum(c, 800, 400, 0.0f);
    EXPECT_EQ(c.aspect, 0.0f);

    const CameraProjection others[] = {
        {1, 2, 0, -1, 1, -1, 1, 1, 1}, {1, 2, 0, 1, 1, 1, 1, 1, 2}, {1, 2, 0, -1, 1, -1, 1, 0, 0}};
    for (const CameraProjection &p : others) {
        RenderCamera o(p, camera::identity());
        // A marker that a rebuild would overwrite. It must survive for near bounds, tangents and
        // orthographic projections.
        o.fixed_fov_projection.m[2][3] = 42;
        RenderCamera::update_frustum(o, 100, 100, -1.0f);
        EXPECT_EQ(o.fixed_fov_projection.m[2][3], 42.0f);
        EXPECT_EQ(o.fixed_fov_projection.m[0][0], 1.0f);
    }
}

TEST_F(CameraTest, FrustumTestIsStrictAndUsesTheNodesPose) {
    float distance;
    // The point 5 ahead lies between the near plane at 1 and the far plane at 10. The distance is
    // signed: positive inside, 0 on a plane, negative outside.
    EXPECT_TRUE(Camera::inside_frustum(camera, {0, 5, 0}, 100, 100, distance));
    EXPECT_GT(distance, 0.0f);
    EXPECT_FALSE(Camera::inside_frustum(camera, {0, 1, 0}, 100, 100, distance)) << "on the near plane";
    EXPECT_EQ(distance, 0.0f);
    EXPECT_FALSE(Camera::inside_frustum(camera, {0, -5, 0}, 100, 100, distance));
    EXPECT_LT(distance, 0.0f);
    graph.world[0].m[3][1] = -10; // moved back: the point behind is now in front
    EXPECT_TRUE(Camera::inside_frustum(camera, {0, -5, 0}, 100, 100, distance));
}

TEST_F(CameraTest, ScreenAndWorldConvertThroughTheNodesPose) {
    graph.world[0].m[3][0] = 5;
    graph.world[0].m[3][1] = 6;
    graph.world[0].m[3][2] = 7;
    // The middle of a 100 by 50 screen at depth 0 is the point on the near plane straight ahead.
    // From a camera at (5, 6, 7) that is one unit further along y: (5, 7, 7).
    const Vector3 near_centre = Camera::screen_to_world(camera, 50, 25, 0, 100, 50);
    EXPECT_NEAR(near_centre.x, 5, 1e-5f);
    EXPECT_NEAR(near_centre.y, 7, 1e-5f);
    EXPECT_NEAR(near_centre.z, 7, 1e-5f);

    float depth = -1;
    const Vector2 back = Camera::world_to_screen(camera, {5, 7, 7}, 100, 50, depth);
    EXPECT_NEAR(back.x, 50, 1e-3f);
    EXPECT_NEAR(back.y, 25, 1e-3f);
    EXPECT_NEAR(depth, 0, 1e-5f);

    // In the camera's xz plane the point still projects, as if 1e-7 in front.
    graph.world[0] = camera::identity();
    // The divisor of the projection is the point's y in camera space, here 0. With 1e-7 in its
    // place the results are huge but finite.
    const Vector2 side = Camera::world_to_screen(camera, {1, 0, 0}, 100, 50, depth);
    const Matrix4x4 p = camera::projection_matrix(camera.projection, 2);
    const float w = 1e-7f;
    EXPECT_FLOAT_EQ(depth, (w * p.m[1][2] + p.m[3][2]) / w);
    // Maps -1..1 to pixels: add 1, then multiply by half the screen width of 100.
    EXPECT_FLOAT_EQ(side.x, (p.m[0][0] / w + 1) * 50);
}

TEST_F(CameraTest, SliceCornersLieBetweenTheDistancesPastTheNearPlane) {
    RenderCamera c(perspective(1, 3, PI / 2), camera::identity());
    RenderCamera::update_frustum(c, 100, 100, -1.0f);
    Vector3 corners[8];
    // Distances count from the near plane, so 0 and 2 mean y = 1 and y = 3. At 90 degrees and
    // aspect 1, half the width equals y, which puts the outermost corners at 1 and 3.
    RenderCamera::frustum_slice_corners(corners, c, 0, 2);
    EXPECT_NEAR(corners[0].x, 1, 1e-5f);
    EXPECT_NEAR(corners[0].y, 1, 1e-5f);
    EXPECT_NEAR(corners[7].x, -3, 1e-5f);
    EXPECT_NEAR(corners[7].y, 3, 1e-5f);
    EXPECT_NEAR(corners[7].z, 3, 1e-5f);
    // With equal distances both ends of the slice fall on y = 2, so all eight corners share that
    // depth.
    RenderCamera::frustum_slice_corners(corners, c, 1, 1);
    for (const Vector3 &v : corners) {
        EXPECT_NEAR(v.y, 2, 1e-5f);
        EXPECT_NEAR(fabsf(v.x), 2, 1e-5f);
    }
}

} // namespace
} // namespace tarrowen::test
