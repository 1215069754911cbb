/*
 * Calls the Lua Camera functions on the fixture's camera and checks the projection they change,
 * the records they write for a render world and the numbers they return. A setter checks its value
 * first, then stores it in the camera, and writes a record only while the camera is attached to a
 * render world. The screen conversions also depend on the application's main window and the
 * graphics option, which a test may set and must put back. Reading the records empties them, so
 * each check sees only what was written since the last one.
 */
#include "foundation/os/win32/window.h"
#include "render_object_script_test.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class CameraModuleTest : public RenderObjectScriptTest {
protected:
    // Returns a reference, so each use reads the camera's current values and not a snapshot.
    CameraProjection &projection() { return camera->projection; }
};

TEST_F(CameraModuleTest, RangesMustReachTheSmallestFloatTheProjectionTakes) {
    struct Case {
        const char *setter, *message;
        float CameraProjection::*field;
    } setters[] = {
        {"set_near_range", "Near range must be greater than 0.000001", &CameraProjection::near_range},
        {"set_far_range", "Far range must be greater than 0.000001", &CameraProjection::far_range},
    };
    // The limit itself is accepted and 0.0000009 is refused. The pointer to member lets one loop
    // check both fields, and the last check shows that refused values, NaN included, leave the
    // stored range alone.
    for (const Case &c : setters) {
        const std::string call = std::string("Camera.") + c.setter + "(camera, ";
        EXPECT_EQ(run(call + "0.000001)"), "") << c.setter;
        EXPECT_EQ(projection().*c.field, 0.000001f) << c.setter;
        for (const char *refused : {"0.0000009", "0", "-5"})
            EXPECT_THAT(run(call + refused + ")"), HasSubstr(c.message)) << c.setter << " " << refused;
        EXPECT_THAT(run(call + "0/0)"), HasSubstr("Invalid float in get_float.")) << c.setter;
        EXPECT_EQ(projection().*c.field, 0.000001f) << c.setter;
    }
    // Near and far are not compared with each other.
    EXPECT_EQ(run("Camera.set_near_range(camera, 50) Camera.set_far_range(camera, 10)"), "");
    EXPECT_EQ(eval("return Camera.near_range(camera) .. ' ' .. Camera.far_range(camera)"), "50 10");
}

TEST_F(CameraModuleTest, FieldOfViewAndViewSettersChooseTheFrustumMode) {
    EXPECT_THAT(run("Camera.set_vertical_fov(camera, 0)"), HasSubstr("Vertical field of view cannot be 0"));
    struct Step {
        const char *code;
        u32 mode;
    } steps[] = {
        {"Camera.set_frustum(camera, -1, 2, -3, 4)", 1},
        {"Camera.set_orthographic_view(camera, -5, 6, -7, 8)", 1},
        {"Camera.set_vertical_fov(camera, -1)", 0},
        {"Camera.set_frustum_half_angles(camera, 1, 2, 3, 4)", 2},
        {"Camera.set_orthographic_view(camera, -5, 6, -7, 8)", 2},
    };
    // The steps share one camera, so the mode carries over. The orthographic setter keeps whatever
    // mode it finds, first 1 and later 2, while the other three each choose their own.
    for (const Step &s : steps) {
        ASSERT_EQ(run(s.code), "") << s.code;
        EXPECT_EQ(projection().frustum_mode, s.mode) << s.code;
    }
    EXPECT_EQ(projection().left, -5.0f);
    EXPECT_EQ(projection().right, 6.0f);
    EXPECT_EQ(projection().bottom, -7.0f);
    EXPECT_EQ(projection().top, 8.0f);
    // Zero is the only field of view refused above; -1 is stored, and the later switch to half
    // angles does not overwrite it.
    EXPECT_EQ(eval("return Camera.vertical_fov(camera)"), "-1");
    EXPECT_EQ(run("Camera.set_projection_type(camera, Camera.ORTHOGRAPHIC)"), "");
    EXPECT_EQ(eval("return Camera.projection_type(camera) .. ' ' .. Camera.PERSPECTIVE"), "0 1");
    EXPECT_THAT(run("Camera.set_frustum(mesh, 1, 2, 3, 4)"), HasSubstr("Camera expected"));
}

TEST_F(CameraModuleTest, SettersMirrorTheWholeProjectionOnlyFromARenderWorld) {
    // Outside a render world the camera keeps the change and writes nothing.
    ASSERT_EQ(run("Camera.set_near_range(camera, 0.5)"), "");
    EXPECT_EQ(projection().near_range, 0.5f);
    ASSERT_EQ(run("Camera.set_post_projection_transform(camera, Matrix4x4.identity())"), "");
    EXPECT_TRUE(records().empty());

    // From here on the camera has render handle 21, which each record carries at byte 4, after the
    // class id.
    attach(camera->reference, 21);
    const char *setters[] = {
        "Camera.set_near_range(camera, 0.25)",
        "Camera.set_far_range(camera, 500)",
        "Camera.set_vertical_fov(camera, 0.8)",
        "Camera.set_projection_type(camera, 1)",
        "Camera.set_orthographic_view(camera, 1, 2, 3, 4)",
        "Camera.set_frustum(camera, 1, 2, 3, 4)",
        "Camera.set_frustum_half_angles(camera, 1, 2, 3, 4)",
    };
    for (const char *code : setters) {
        ASSERT_EQ(run(code), "") << code;
        const std::vector<RecordingRenderWorld::Record> r = records();
        ASSERT_EQ(r.size(), 1u) << code;
        EXPECT_EQ(r[0].kind, u32(Camera::SET_PROJECTION)) << code;
        EXPECT_EQ(r[0].at<u32>(0), Camera::class_id) << code;
        EXPECT_EQ(r[0].at<u32>(4), 21u) << code;
        // Each setter sends the two 32-bit ids and then the complete projection, whichever field
        // changed, so the receiver can copy it as a block.
        ASSERT_EQ(r[0].payload.size(), 8 + sizeof(CameraProjection)) << code;
        EXPECT_EQ(memcmp(r[0].payload.data() + 8, &projection(), sizeof(CameraProjection)), 0) << code;
    }
    ASSERT_EQ(
        run("Camera.set_post_projection_transform(camera, Matrix4x4(1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 8, 9))"),
        "");
    const std::vector<RecordingRenderWorld::Record> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, u32(Camera::SET_POST_PROJECTION));
    // The last three arguments are the translation, which fills row 3 of the matrix. Element 13 is
    // row 3, column 1, hence 8.0, and it starts at byte 8 + 52 = 60 of the payload.
    EXPECT_EQ(r[0].at<float>(8 + 4 * 13), 8.0f);
    // A refused value writes nothing.
    EXPECT_THAT(run("Camera.set_far_range(camera, 0)"), HasSubstr("Far range"));
    // Infinity times zero is NaN, so the product of the two matrices holds a value the getter must
    // refuse.
    EXPECT_THAT(
        run("m = Matrix4x4(math.huge, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0) "
            "Camera.set_post_projection_transform(camera, Matrix4x4.multiply(m, Matrix4x4.from_elements("
            "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)))"),
        HasSubstr("Invalid float in get_matrix4x4."));
    EXPECT_TRUE(records().empty());
}

TEST_F(CameraModuleTest, ScriptDataLivesInTheCamera) {
    EXPECT_EQ(run("Camera.set_data(camera, 'shake', 'amount', 0.5)"), "");
    EXPECT_EQ(eval("return Camera.get_data(camera, 'shake', 'amount')"), "0.5");
    EXPECT_EQ(eval("return Camera.has_data(camera, 'shake', 'amount')"), "true");
    EXPECT_EQ(eval("return Camera.has_data(camera, 'zoom')"), "false");
    // A path through a missing table answers false instead of raising an error.
    EXPECT_EQ(eval("return Camera.has_data(camera, 'zoom', 'x')"), "false");
}

// The unit's camera sits at the origin looking along +y: near 0.1, far 100, field of view 1.
TEST_F(CameraModuleTest, ScreenConversionsUseTheMainWindowOr1280x720) {
    // The fixture's application has no window.
    EXPECT_EQ(v3("Camera.world_to_screen(camera, Vector3(0, 10, 0))"), "640 360 360");
    // A point at the near distance of 0.1 has depth 0, within rounding.
    EXPECT_EQ(eval("return math.abs(select(2, Camera.world_to_screen(camera, Vector3(0, 0.1, 0)))) < 1e-5"),
              "true");

    win32::Window window(allocator, true, false, false, false);
    window.width = 4;
    window.height = 4;
    application.main_window = &window;
    // The window counts only when it is set and graphics is on; turning graphics off below brings
    // back 1280x720 although the window is still set.
    options->graphics = 1;
    // The centre of a 4 by 4 window would be 2. The result is 4, so a size this small is not used
    // as it stands.
    EXPECT_EQ(v3("Camera.world_to_screen(camera, Vector3(0, 10, 0))"), "4 4 4");
    window.width = 300;
    window.height = 200;
    EXPECT_EQ(v3("Camera.world_to_screen(camera, Vector3(0, 10, 0))"), "150 100 100");
    options->graphics = 0;
    EXPECT_EQ(v3("Camera.world_to_screen(camera, Vector3(0, 10, 0))"), "640 360 360");
    // The window is local to this test, so the application must not keep pointing at it.
    application.main_window = nullptr;
}

TEST_F(CameraModuleTest, ScreenToWorldInvertsWorldToScreen) {
    // The 99 in z has no effect: once a depth is passed, only x and y of the position are read.
    ASSERT_EQ(run("p, depth = Camera.world_to_screen(camera, Vector3(3, 20, -2)) "
                  "q = Camera.screen_to_world(camera, Vector3(Vector3.x(p), Vector3.y(p), 99), depth)"),
              "");
    EXPECT_EQ(eval("return string.format('%.3f %.3f %.3f', Vector3.x(q), Vector3.y(q), Vector3.z(q))"),
              "3.000 20.000 -2.000");
    EXPECT_TRUE(lines("Lua").empty());

    // The old form reads (x, z) as the screen and y as the depth, and says so at every call.
    ASSERT_EQ(run("a = Camera.screen_to_world(camera, Vector3(100, 0.5, 200)) "
                  "b = Camera.screen_to_world(camera, Vector3(100, 200, 7), 0.5) "
                  "c = Camera.screen_to_world(camera, Vector3(100, 0.5, 200), '0.5')"),
              "");
    EXPECT_EQ(eval("return Vector3.distance(a, b) == 0 and Vector3.distance(a, c) == 0"), "true");
    const std::string warning =
        "warning: tarrowen.Camera.screen_to_world(camera, position) is deprecated. Use "
        "tarrowen.Camera.screen_to_world(camera, position, depth). Position should be "
        "(screen_x, screen_y, 0)";
    // Two warnings for three calls: a has no depth and c passes it as a string, which selects the
    // old form too. Only b, with a real number, uses the new form.
    EXPECT_THAT(lines("Lua", true), ElementsAre(warning, warning));
}

TEST_F(CameraModuleTest, WorldToScreenOfAPointBesideTheCameraStaysFinite) {
    // The camera looks along +y, so a point with y = 0 has no distance along the view and the
    // perspective divide would be by zero. The comparison v == v below is false only for NaN.
    ASSERT_EQ(run("p, depth = Camera.world_to_screen(camera, Vector3(1, 0, 1))"), "");
    EXPECT_EQ(
        eval("local ok = function(v) return v == v and math.abs(v) < math.huge end "
             "return ok(Vector3.x(p)) and ok(Vector3.y(p)) and ok(depth) and Vector3.y(p) == Vector3.z(p)"),
        "true");
}

// The smallest distance decides the sign, so one plane with the point on its outer side is enough
// for a negative result: y = 200 is past the far range of 100, y = -10 is behind the camera.
TEST_F(CameraModuleTest, InsideFrustumGivesTheSmallestPlaneDistance) {
    EXPECT_EQ(eval("return Camera.inside_frustum(camera, Vector3(0, 10, 0)) > 0"), "true");
    EXPECT_EQ(eval("return Camera.inside_frustum(camera, Vector3(0, -10, 0)) < 0"), "true");
    EXPECT_EQ(eval("return Camera.inside_frustum(camera, Vector3(0, 200, 0)) < 0"), "true");
    EXPECT_THAT(run("Camera.inside_frustum(camera, Vector3(math.huge, 0, 0) - Vector3(math.huge, 0, 0))"),
                HasSubstr("Invalid float in get_vector3."));
}

} // namespace
} // namespace tarrowen::test
