/*
 * Calls the Viewport script functions on a viewport that the fixture owns, and checks both the
 * viewport's own fields and the record it sends to a recording render world. The state writer is
 * attached by the test that needs it and detached again at its end.
 */
#include "engine/renderer/viewport.h"
#include "support/recording_render_world.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

class ViewportModuleTest : public ScriptWorldTest {
protected:
    ViewportModuleTest()
        : viewport_template(allocator), viewport(viewport_template, allocator), render(allocator) {
        push_script_object(env->L, &viewport, "Viewport");
        lua_setglobal(env->L, "viewport");
        EXPECT_EQ(run("Viewport = tarrowen.Viewport"), "");
    }

    // Has to stay declared before the viewport, which is constructed from it, since members are
    // initialised in declaration order.
    ViewportTemplate viewport_template;
    Viewport viewport;
    RecordingRenderWorld render;
};

TEST_F(ViewportModuleTest, SetRectStoresAndMirrorsTheFourFloats) {
    viewport.render_handle = 12;
    viewport.state_writer = &render.current;
    ASSERT_EQ(run("Viewport.set_rect(viewport, 0, 0.25, 0.5, 1)"), "");
    EXPECT_EQ(viewport.rect[1], 0.25f);
    EXPECT_EQ(viewport.rect[2], 0.5f);
    // A record holds the class id at byte 0, the render handle at 4 and the four floats at 8, 12,
    // 16 and 20.
    const std::vector<RecordingRenderWorld::Record> r = render.take_records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, u32(Viewport::SET_RECT));
    EXPECT_EQ(r[0].at<u32>(0), Viewport::class_id);
    EXPECT_EQ(r[0].at<u32>(4), 12u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(r[0].at<float>(8 + 4 * i), viewport.rect[i]) << i;
    EXPECT_THAT(run("Viewport.set_rect(viewport, 0, 0, 0/0, 1)"), HasSubstr("Invalid float in get_float."));
    EXPECT_THAT(run("Viewport.set_rect(world, 0, 0, 1, 1)"), HasSubstr("Viewport expected"));
    // The first take emptied the recorder, so this shows that the two refused calls sent nothing.
    EXPECT_TRUE(render.take_records().empty());
    // The recorder is declared after the viewport and so is destroyed first; a writer left here
    // would point into a dead object while the viewport goes.
    viewport.state_writer = nullptr;
}

TEST_F(ViewportModuleTest, ScriptDataRoundTripsANestedKeyPath) {
    // The last argument is the value and those before it form the path, in which numbers may be
    // keys too. A path that stops at an inner table, such as 'hud', 'scale', also counts as
    // present.
    ASSERT_EQ(run("Viewport.set_data(viewport, 'hud', 'scale', 2, 'left')"), "");
    EXPECT_EQ(eval("return Viewport.get_data(viewport, 'hud', 'scale', 2)"), "left");
    EXPECT_EQ(eval("return tostring(Viewport.has_data(viewport, 'hud', 'scale'))"), "true");
    EXPECT_EQ(eval("return tostring(Viewport.has_data(viewport, 'hud', 'zoom'))"), "false");
}

} // namespace
} // namespace tarrowen::test
