/*
 * Calls the script functions with known arguments and reads the outcome in two places: the
 * object's own line list for the add functions, and the recorded messages for dispatch. Shapes are
 * mostly checked by their number of lines, in part against the same shape added from C++.
 * Dispatching leaves the list as it is, so lines pile up until reset, and count() therefore resets
 * before it runs its code.
 */
#include "application/world/world.h"
#include "engine/renderer/line_object.h"
#include "support/recording_render_world.h"
#include "support/script_handles.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

#include <cmath>

// The `LineObject` functions on a line object of the fixture's world (`lines`); dispatches land in
// the recording render world.
namespace tarrowen::test {
namespace {

using testing::HasSubstr;

class LineObjectModuleTest : public ScriptWorldTest {
protected:
    // The script creates the line object so that the world owns it, and the C++ pointer is then
    // taken from its handle. `Color` is simply a four-element value in the order alpha, red,
    // green, blue.
    LineObjectModuleTest() : render(allocator) {
        EXPECT_EQ(run("LineObject = tarrowen.LineObject Vector3 = tarrowen.Vector3 "
                      "Matrix4x4 = tarrowen.Matrix4x4 Color = tarrowen.Quaternion.from_elements "
                      "lines = tarrowen.World.create_line_object(world)"),
                  "");
        lua_getglobal(env->L, "lines");
        object = static_cast<LineObject *>(script_object_at(env->L, -1));
        lua_pop(env->L, 1);
        drawer = world->line_object_owners[object];
        // Saved before attach gives the drawer the recording world's reference, because the
        // destructor has to put the original back.
        drawer_reference = drawer->reference;
        render.attach(drawer->reference, 44);
    }
    // Runs before `render` is destroyed and before the base class takes down the world, so the
    // drawer does not keep a reference into the recording world.
    ~LineObjectModuleTest() override { drawer->reference = drawer_reference; }

    const Array<LineObject::Line> &lines() const { return object->lines; }
    // A script error is recorded but does not stop the test, and the lines added up to that point
    // are still counted.
    u32 count(const std::string &code) {
        object->reset();
        EXPECT_EQ(run(code), "") << code;
        return lines().size();
    }

    RecordingRenderWorld render;
    LineObject *object;
    LineObjectDrawer *drawer;
    RenderObjectReference drawer_reference;
};

// Each component loses its fraction and keeps its lowest 8 bits, without clamping: 256 becomes 00,
// -1 becomes FF and 12.9 becomes 0C, which packs to 0x00FF0C01.
TEST_F(LineObjectModuleTest, ColoursPackAlphaRedGreenBlueTruncatedToTheirLowBits) {
    struct Case {
        const char *colour;
        u32 packed;
    } cases[] = {
        {"255, 255, 0, 0", 0xFFFF0000},
        {"256, -1, 12.9, 1", 0x00FF0C01},
        {"0, 0, 0, 1e30", 0x00000000},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(count(std::string("LineObject.add_line(lines, Color(") + c.colour +
                        "), Vector3(0, 0, 0), Vector3(1, 2, 3))"),
                  1u);
        EXPECT_EQ(lines()[0].colour, c.packed) << c.colour;
    }
    EXPECT_EQ(lines()[0].to[2], 3.0f);
    EXPECT_THAT(run("LineObject.add_line(lines, Vector3(1, 2, 3), Vector3(0, 0, 0), Vector3(1, 2, 3))"),
                HasSubstr("Vector4"));
    EXPECT_THAT(run("LineObject.add_line(lines, Color(1, 1, 1, 1), Vector3(0, 0, 0), 5)"),
                HasSubstr("Vector3"));
    EXPECT_THAT(
        run("LineObject.add_line(Vector3(0, 0, 0), Color(1, 1, 1, 1), Vector3(0, 0, 0), Vector3(0, 0, 0))"),
        HasSubstr("LineObject"));
}

TEST_F(LineObjectModuleTest, SegmentedLinesShareTheLengthBetweenDashesAndGaps) {
    const std::string head = "LineObject.add_segmented_line(lines, Color(255, 1, 2, 3), Vector3(0, 0, 0), "
                             "Vector3(100, 0, 0), ";
    // Three dashes over half the length, two equal gaps.
    ASSERT_EQ(count(head + "3, 50)"), 3u);
    float dashes = 0;
    for (u32 i = 0; i < 3; ++i)
        dashes += lines()[i].to[0] - lines()[i].from[0];
    EXPECT_NEAR(dashes, 50.0f, 1e-3f);
    EXPECT_NEAR(lines()[1].from[0] - lines()[0].to[0], 25.0f, 1e-3f);
    EXPECT_NEAR(lines()[2].from[0] - lines()[1].to[0], 25.0f, 1e-3f);
    EXPECT_NEAR(lines()[2].to[0], 100.0f, 1e-3f);
    // Five and seven arguments both use the 20 percent gap.
    for (const char *tail : {"5)", "5, 50, 50)"}) {
        // With 20 percent, five dashes share 80 and are 16 long, and four gaps share 20 and are 5
        // long, so the second dash starts at 21. The 50 in the longer call is ignored; it would
        // have made the dashes 10 long.
        ASSERT_EQ(count(head + tail), 5u) << tail;
        EXPECT_NEAR(lines()[0].to[0], 16.0f, 1e-3f) << tail;
        EXPECT_NEAR(lines()[1].from[0], 21.0f, 1e-3f) << tail;
    }
    // Zero and negative counts add nothing and raise no error. 2.5 gives three dashes, so the
    // fraction is not cut off here as it is for colours.
    EXPECT_EQ(count(head + "0)"), 0u);
    EXPECT_EQ(count(head + "-2)"), 0u);
    EXPECT_EQ(count(head + "2.5)"), 3u);
    // One segment: a single dash of (1 - gap) of the length, never NaN.
    ASSERT_EQ(count(head + "1, 30)"), 1u);
    EXPECT_EQ(lines()[0].from[0], 0.0f);
    EXPECT_NEAR(lines()[0].to[0], 70.0f, 1e-3f);
    EXPECT_THAT(run(head + "0/0)"), HasSubstr("Invalid float in get_float."));
}

TEST_F(LineObjectModuleTest, OptionalArgumentsFollowTheArgumentCount) {
    const std::string sphere = "LineObject.add_sphere(lines, Color(255, 0, 0, 255), Vector3(0, 0, 0), 2";
    // Adds the shapes from C++ to get the expected counts, which ties the script's defaults to 20
    // and 2 without fixing a number of lines here.
    object->add_sphere(0, {0, 0, 0}, 2, 20, 2);
    const u32 default_sphere = lines().size();
    object->reset();
    object->add_sphere(0, {0, 0, 0}, 2, 8, 3);
    const u32 small_sphere = lines().size();
    EXPECT_EQ(count(sphere + ")"), default_sphere);
    EXPECT_EQ(count(sphere + ", 8, 3)"), small_sphere);
    // One argument too many is no error, but nothing is drawn.
    EXPECT_EQ(count(sphere + ", 8, 3, 1)"), 0u);
    const std::string capsule = "LineObject.add_capsule(lines, Color(255, 0, 0, 255), Vector3(0, 0, 0), "
                                "Vector3(0, 0, 4), 1";
    EXPECT_THAT(run(capsule + ", 8, 'two')"), HasSubstr("number expected")); // checked, though unused
    EXPECT_EQ(count(capsule + ", 8, 2, 4, 1)"), 0u);
    // From equal to to: a sphere of the capsule's segments.
    object->reset();
    // The expected count for a capsule whose two ends coincide, with 8 segments as in the script
    // call.
    object->add_sphere(0, {0, 0, 0}, 1, 8, 2);
    const u32 capsule_sphere = lines().size();
    EXPECT_EQ(
        count("LineObject.add_capsule(lines, Color(255, 0, 0, 255), Vector3(0, 0, 0), Vector3(0, 0, 0), "
              "1, 8)"),
        capsule_sphere);
    EXPECT_EQ(
        count(
            "LineObject.add_circle(lines, Color(255, 0, 0, 255), Vector3(0, 0, 0), 1, Vector3(0, 0, 1), 6)"),
        6u);
    EXPECT_EQ(
        count("LineObject.add_box(lines, Color(255, 0, 0, 255), Matrix4x4.identity(), Vector3(1, 1, 1))"),
        12u);
    // The axes start at the translation (1, 2, 3) and are 2 long, so the third ends at z = 3 + 2 =
    // 5. The first is opaque red and the second opaque green.
    ASSERT_EQ(count("LineObject.add_axes(lines, Matrix4x4.from_translation(Vector3(1, 2, 3)), 2)"), 3u);
    EXPECT_EQ(lines()[0].colour, 0xFFFF0000u);
    EXPECT_EQ(lines()[1].colour, 0xFF00FF00u);
    EXPECT_EQ(lines()[2].to[2], 5.0f);
}

TEST_F(LineObjectModuleTest, DispatchSendsTheLinesEachTimeUntilReset) {
    ASSERT_EQ(run("LineObject.add_line(lines, Color(255, 255, 0, 0), Vector3(0, 0, 0), Vector3(1, 0, 0)) "
                  "LineObject.add_line(lines, Color(255, 0, 255, 0), Vector3(0, 0, 0), Vector3(0, 1, 0)) "
                  "LineObject.dispatch(world, lines) LineObject.dispatch(world, lines)"),
              "");
    const std::vector<RecordingRenderWorld::Record> r = render.take_records();
    ASSERT_EQ(r.size(), 2u);
    // Both records hold the same two lines, since dispatching does not empty the list. After the
    // class id come the drawer's object 44, the line object's id, the line count and the offset of
    // the lines, which is 20, the size of the five words in front of them.
    for (const RecordingRenderWorld::Record &record : r) {
        EXPECT_EQ(record.kind, 0u);
        EXPECT_EQ(record.at<u32>(0), LineObjectDrawer::class_id);
        EXPECT_EQ(record.at<u32>(4), 44u);
        EXPECT_EQ(record.at<u32>(8), object->id);
        EXPECT_EQ(record.at<u32>(12), 2u);
        EXPECT_EQ(record.at<u32>(16), 20u);
        ASSERT_EQ(record.payload.size(), 20 + 2 * sizeof(DebugLine));
        // The second line's colour is read from behind the first, which shows that the lines are
        // packed in the order they were added.
        EXPECT_EQ(record.at<DebugLine>(20 + sizeof(DebugLine)).colour, 0xFF00FF00u);
    }
    // An empty list still sends a record, with a count of 0, rather than nothing.
    ASSERT_EQ(run("LineObject.reset(lines) LineObject.dispatch(world, lines)"), "");
    const std::vector<RecordingRenderWorld::Record> after = render.take_records();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].at<u32>(12), 0u);
    // Only the world's own objects are dispatched.
    lua_pushlightuserdata(env->L, &render);
    lua_setglobal(env->L, "stranger");
    EXPECT_THAT(run("LineObject.dispatch(world, stranger)"), HasSubstr("LineObject expected"));
    EXPECT_THAT(run("LineObject.dispatch(lines, lines)"), HasSubstr("World"));
    // take_records emptied the list above, so this covers just the two refused calls.
    EXPECT_TRUE(render.take_records().empty());
}

} // namespace
} // namespace tarrowen::test
