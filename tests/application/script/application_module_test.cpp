/*
 * Drives the Lua Application module with script snippets and checks the C++ state they leave
 * behind: the application's world list, world configs, viewports and the camera record of the last
 * render. Snippets go through run, which gives an empty string on success and the error text
 * otherwise, or through eval, which gives the returned value as text. Lua globals persist from one
 * snippet to the next within a test, so later calls build on earlier ones. Viewports point into
 * the fixture's templates, so teardown has to remove the viewports before it frees the templates.
 */
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world_proxy.h"
#include "application/script/interface/world_handle.h"
#include "engine/renderer/render_config_text.h"
#include "engine/renderer/viewport.h"
#include "engine/scene/camera.h"
#include "foundation/config/make_const_config.h"
#include "foundation/config/settings_text.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The fixture's application with `Application` as a global, and viewport templates "main" and
// "overlay" in its render interface.
class ApplicationModuleTest : public ScriptWorldTest {
protected:
    // Uses EXPECT rather than ASSERT because a fatal assertion returns from the function, which a
    // constructor does not allow.
    ApplicationModuleTest() {
        EXPECT_EQ(run("Application = tarrowen.Application"), "");
        RenderInterface &ri = *application.render_interface;
        for (const char *name : {"main", "overlay"})
            ri.viewport_templates.push_back({IdString32(name).id(), make_new<ViewportTemplate>(ri, ri)});
        // Orders the entries by numeric id, not by text, so the order of the names in the loop
        // above says nothing about their final positions.
        std::sort(ri.viewport_templates.begin(), ri.viewport_templates.end(),
                  [](const auto &a, const auto &b) { return a.name < b.name; });
    }
    // Walks a copy of the world list, since release_world removes entries from the list itself.
    // The fixture's own world is not released here and only loses its viewports.
    ~ApplicationModuleTest() override {
        for (World *w : std::vector<World *>(application.worlds.begin(), application.worlds.end()))
            if (w != world) application.release_world(w);
        while (!world->viewports.empty())
            world->destroy_viewport(world->viewports.back());
        application.render_interface->free_viewport_templates();
    }

    // Replaces the application's settings with the parsed text. parse returns null on success, and
    // the old block is freed only after that check, so a text that fails to parse leaves the
    // previous settings in place. The assertion then ends this helper, not the calling test.
    void set_settings(const std::string &text) {
        ConfigValue root(memory_globals::default_allocator());
        ASSERT_EQ(config::parse(text.c_str(), u32(text.size()), root), nullptr);
        application.allocator.deallocate(application.settings);
        application.settings = make_const_config(application.allocator, root).pointer;
    }
    // Relies on new_world appending to the list. The list must not be empty, as the index is
    // size() - 1; the fixture's world keeps it filled.
    World *last_world() { return application.worlds[application.worlds.size() - 1]; }
    // The world `main_world` returns; null for no result.
    World *main_world() {
        // Clears the stack so that index -1 is the chunk's result. A chunk that returns nothing is
        // padded with nil, which fails the userdata test below and becomes null.
        lua_settop(env->L, 0);
        EXPECT_EQ(run_chunk(*env, "return Application.main_world()", 1), "");
        World *w = lua_isuserdata(env->L, -1) ? *static_cast<World **>(lua_touserdata(env->L, -1)) : nullptr;
        lua_settop(env->L, 0);
        return w;
    }
};

TEST_F(ApplicationModuleTest, NewWorldReadsFlagsNamesAndTheBudget) {
    application.default_physics_settings.apex_lod_resource_budget = 2.0f;
    application.default_physics_settings.max_substeps = 7;
    // The budget constant takes the next argument as its value, so 0.5 is the budget and not a
    // flag. It overrides the default of 2.0 for this world only: the next world reads 2.0 again.
    ASSERT_EQ(run("w = Application.new_world(Application.APEX_LOD_RESOURCE_BUDGET, 0.5, 'w')"), "");
    EXPECT_EQ(last_world()->name, "w");
    EXPECT_EQ(last_world()->config.apex_lod_resource_budget, 0.5f);
    EXPECT_EQ(last_world()->config.max_substeps, 7) << "the application's further defaults";

    ASSERT_EQ(run("Application.new_world(Application.DISABLE_ESRAM)"), "");
    const WorldConfig plain = last_world()->config;
    EXPECT_EQ(last_world()->name, "");
    EXPECT_EQ(plain.apex_lod_resource_budget, 2.0f);
    for (u8 flag : {plain.physics_disabled, plain.sound_disabled, plain.rendering_disabled,
                    plain.replay_enabled, plain.occlusion_enabled, plain.volumetrics_enabled})
        EXPECT_EQ(flag, 0);
    // Cloth is the one field here that is on by default, so its flag works the other way round and
    // clears 1 to 0 in the flagged world below.
    EXPECT_EQ(plain.apex_cloth_enabled, 1);

    // Names and flags may be mixed in any order, and of several names the last wins: 'a' comes
    // first, yet the world is called 'b'.
    ASSERT_EQ(
        run("Application.new_world('a', Application.DISABLE_PHYSICS, Application.DISABLE_RENDERING, "
            "Application.ENABLE_REPLAY, Application.DISABLE_APEX_CLOTH, Application.ENABLE_VOLUMETRICS, "
            "'b')"),
        "");
    const WorldConfig flagged = last_world()->config;
    EXPECT_EQ(last_world()->name, "b");
    EXPECT_EQ(flagged.physics_disabled + flagged.rendering_disabled + flagged.replay_enabled +
                  flagged.volumetrics_enabled,
              4);
    EXPECT_EQ(flagged.apex_cloth_enabled, 0);

    // Counted before the refused calls, to show that a bad argument leaves no half-made world in
    // the list. In Lua 0/0 is NaN, which the float getter rejects.
    const u32 worlds = application.worlds.size();
    EXPECT_THAT(run("Application.new_world(9)"), HasSubstr("Unknown flag 9"));
    EXPECT_THAT(run("Application.new_world(-1)"), HasSubstr("Unknown flag -1"));
    EXPECT_THAT(run("Application.new_world({})"), HasSubstr("bad argument #1"));
    EXPECT_THAT(run("Application.new_world(Application.APEX_LOD_RESOURCE_BUDGET, 0/0)"),
                HasSubstr("Invalid float in get_float."));
    EXPECT_EQ(application.worlds.size(), worlds);
}

// Sound is disabled by the script flag first, then by the settings, then by the user setting, and
// is otherwise on. In the third row the settings say false and the user setting says true, which
// gives 0; in the last row the flag wins over both.
TEST_F(ApplicationModuleTest, SoundFollowsSettingsOverUserSettings) {
    struct Case {
        const char *settings;
        int user; // -1: no user setting
        const char *flags;
        u8 disabled;
    } cases[] = {
        {"", -1, "", 0},
        {"", 1, "", 1},
        {"sound = { disabled = false }", 1, "", 0},
        {"sound = { disabled = true }", 0, "", 1},
        {"sound = { disabled = 3 }", 0, "", 0},
        {"", -1, "Application.DISABLE_SOUND", 1},
        {"sound = { disabled = false }", 0, "Application.DISABLE_SOUND", 1},
    };
    for (const Case &c : cases) {
        set_settings(c.settings);
        // Without the reset, a user setting from an earlier row would leak into the rows marked
        // -1, which need the key to be absent and not merely false.
        application.user_settings.reset();
        if (c.user >= 0) application.user_settings["sound"]["disabled"].set_bool(c.user == 1);
        ASSERT_EQ(run(std::string("Application.new_world(") + c.flags + ")"), "");
        EXPECT_EQ(last_world()->config.sound_disabled, c.disabled) << c.settings << " / " << c.user;
    }
    set_settings("surface_properties = \"physics/surfaces\"");
    ASSERT_EQ(run("Application.new_world()"), "");
    EXPECT_EQ(last_world()->config.surface_properties, IdString64("physics/surfaces"));
}

// The latest render time decides, then the number of units, then the position in the list. A world
// that has neither been rendered nor holds a unit does not count, so the result can be null.
TEST_F(ApplicationModuleTest, MainWorldIsTheLastRenderedThenTheFullest) {
    add_unit("units/box");
    EXPECT_EQ(main_world(), nullptr) << "a fresh empty world";
    ASSERT_EQ(run("Application.new_world('second')"), "");
    World *second = last_world();
    EXPECT_EQ(main_world(), nullptr);

    second->last_render_camera_time = 2.0;
    EXPECT_EQ(main_world(), second) << "the last rendered";
    world->last_render_camera_time = 2.0;
    EXPECT_EQ(main_world(), world) << "equal time and units: list order";
    second->spawn_unit(0, IdString64("units/box"), IdString64(), identity());
    EXPECT_EQ(main_world(), second) << "equal time: more units";
    // Now both worlds have one unit and time 2.0, so list order decides again and the fixture's
    // world, being first, is returned.
    spawn("units/box");
    EXPECT_EQ(main_world(), world);
    second->last_render_camera_time = 2.5;
    EXPECT_EQ(main_world(), second);
}

// Each handle is a new userdata, so rawequal is false, while == is true because the metatable
// compares what the handles refer to. Scripts must therefore compare worlds with ==, and cannot
// rely on handles as table keys.
TEST_F(ApplicationModuleTest, WorldsAreFreshHandlesInApplicationOrder) {
    ASSERT_EQ(run("Application.new_world('b')"), "");
    EXPECT_EQ(
        eval("local all = Application.worlds() return #all .. ' ' .. tostring(rawequal(all[1], world)) .. ' "
             "' .. "
             "tostring(all[1] == world) .. ' ' .. tostring(getmetatable(all[2]) == getmetatable(world))"),
        "2 false true true");
}

TEST_F(ApplicationModuleTest, AReleasedWorldsHandlesAreRefused) {
    // Two separate handles to one world: the fixture's world is at index 1, so index 2 is the new
    // one. Releasing through the first must also invalidate the second.
    ASSERT_EQ(run("other = Application.new_world('other') copy = Application.worlds()[2]"), "");
    ASSERT_EQ(run("Application.release_world(other)"), "");
    EXPECT_EQ(application.worlds.size(), 1u);
    for (const char *code : {"Application.release_world(other)", "Application.release_world(copy)",
                             "Application.create_viewport(other, 'main')"})
        EXPECT_THAT(run(code), HasSubstr("Accessing a released world.")) << code;
    EXPECT_THAT(run("Application.release_world(5)"), HasSubstr("World expected"));

    LuaStack stack{env->L, 0, 0};
    // With the stack emptied, the global pushed next lands at index 1, the position get_world is
    // asked to read.
    lua_settop(env->L, 0);
    lua_getglobal(env->L, "world");
    EXPECT_EQ(get_world(stack, 1), world) << "the getter other modules share";
    lua_settop(env->L, 0);
}

TEST_F(ApplicationModuleTest, RenderWorldRecordsTheCameraPoseAndTime) {
    add_unit("units/eye");
    const UnitReference eye = spawn("units/eye", at(3, 4, 5));
    // The camera follows node 0 of the unit spawned at (3, 4, 5), so the recorded pose must carry
    // that translation in row 3 of the matrix.
    Camera camera(allocator, &unit(eye).scene_graph, 0, CameraProjection{});
    push_script_object(env->L, &camera, "Camera");
    lua_setglobal(env->L, "camera");
    push_stand_in("ShadingEnvironment");
    lua_setglobal(env->L, "shading");
    push_stand_in("Camera");
    lua_setglobal(env->L, "not_a_viewport");
    ASSERT_EQ(run("viewport = Application.create_viewport(world, 'main')"), "");
    application.total_time = 12.5;

    ASSERT_EQ(run("Application.render_world(world, camera, viewport, shading)"), "");
    EXPECT_EQ(world->last_render_camera_pose.m[3][0], 3.0f);
    EXPECT_EQ(world->last_render_camera_pose.m[3][2], 5.0f);
    EXPECT_EQ(world->last_render_camera_time, 12.5);

    struct Case {
        const char *code, *error;
    } cases[] = {
        {"Application.render_world(world, viewport, viewport, shading)", "Camera expected"},
        {"Application.render_world(world, camera, not_a_viewport, shading)", "Viewport expected"},
        {"Application.render_world(world, camera, viewport, camera)", "ShadingEnvironment expected"},
        {"Application.render_world(world, camera, viewport, shading, 4)", "Window expected"},
        {"Application.render_world(nil, camera, viewport, shading)", "World expected"},
    };
    // Moves the clock on, so that a refused call which still recorded something would show 20
    // instead of 12.5.
    application.total_time = 20.0;
    for (const Case &c : cases)
        EXPECT_THAT(run(c.code), HasSubstr(c.error)) << c.code;
    EXPECT_EQ(world->last_render_camera_time, 12.5) << "refused calls record nothing";
    // The camera is a local object, while the Lua global still refers to it; the script side has
    // to let go of it before it is destroyed.
    forget_script_object(env->L, &camera);
}

TEST_F(ApplicationModuleTest, ViewportsComeFromTemplatesAndBelongToOneWorld) {
    EXPECT_THAT(run("Application.create_viewport(world, 'missing')"),
                HasSubstr("Unknown viewport template 'missing'"));
    EXPECT_TRUE(world->viewports.empty());

    ASSERT_EQ(run("first = Application.create_viewport(world, 'main') "
                  "second = Application.create_viewport(world, 'overlay') "
                  "third = Application.create_viewport(world, 'main')"),
              "");
    ASSERT_EQ(world->viewports.size(), 3u);
    Viewport *second = world->viewports[1], *third = world->viewports[2];
    EXPECT_EQ(second->template_name, IdString32("overlay"));
    EXPECT_EQ(second->viewport_template,
              application.render_interface->find_viewport_template(IdString32("overlay")));

    ASSERT_EQ(run("other = Application.new_world('other') mine = Application.create_viewport(other, 'main')"),
              "");
    EXPECT_THAT(run("Application.destroy_viewport(world, mine)"),
                HasSubstr("The viewport does not belong to this world."));
    EXPECT_EQ(world->viewports.size(), 3u);
    EXPECT_EQ(last_world()->viewports.size(), 1u);

    ASSERT_EQ(run("Application.destroy_viewport(world, first)"), "");
    // Removal fills the gap with the last element: [first, second, third] becomes [third, second].
    // Indices into the list are not stable across a destroy.
    EXPECT_THAT(std::vector<Viewport *>(world->viewports.begin(), world->viewports.end()),
                ElementsAre(third, second));
    push_stand_in("ShadingEnvironment");
    lua_setglobal(env->L, "shading");
    EXPECT_THAT(run("Application.destroy_viewport(world, shading)"), HasSubstr("Viewport expected"));
}

TEST_F(ApplicationModuleTest, ATemplateReloadResendsEveryViewportOfEveryWorld) {
    ASSERT_EQ(run("first = Application.create_viewport(world, 'main') "
                  "second = Application.create_viewport(world, 'overlay')"),
              "");
    StateReflectionStream &stream = *world->render_proxy()->current;
    // Drops the records written when the viewports were created, so that whatever is found later
    // comes from a reload.
    stream.reset();
    const ConfigText unchanged("viewports = { unknown = { } }");
    application.render_interface->reload_viewport_templates(unchanged["viewports"]);
    EXPECT_EQ(stream.update_stream(0).size, 0u) << "no template of theirs was reloaded";

    const ConfigText config("viewports = { overlay = { output_rt = \"hud\" } }");
    application.render_interface->reload_viewport_templates(config["viewports"]);
    EXPECT_EQ(application.render_interface->find_viewport_template(IdString32("overlay"))->output_rt,
              IdString32("hud"));
    // Mirrors the start of a record's payload: two 32-bit ids, then the viewport pointer. It is
    // filled with memcpy, which needs no alignment of the payload bytes.
    struct Payload {
        u32 class_id, object;
        const Viewport *viewport;
    };
    std::vector<const Viewport *> sent;
    CommandStream &updates = stream.update_stream(0);
    updates.read_position = 0;
    CommandRecord r;
    while (updates.next_record(r)) {
        ASSERT_EQ(r.kind, 1u);
        Payload p;
        memcpy(&p, r.payload, sizeof p);
        EXPECT_EQ(p.class_id, Viewport::class_id);
        EXPECT_EQ(p.object, p.viewport->render_handle);
        sent.push_back(p.viewport);
    }
    // Only 'overlay' was reloaded, yet the viewport made from 'main' is sent as well: one matching
    // template is enough to resend both.
    EXPECT_THAT(sent, ElementsAre(world->viewports[0], world->viewports[1])) << "in creation order";
}

TEST_F(ApplicationModuleTest, RegistrationHoldsConstantsAndAliases) {
    EXPECT_EQ(eval("return Application.WIN32 .. Application.PS4 .. Application.XB1"), "win32ps4xb1");
    EXPECT_EQ(eval("return Application.DISABLE_ESRAM + Application.ERROR_CAN_NOT_OPEN_FILE"), "11");
    EXPECT_EQ(eval("return tarrowen.Window.KEYSTROKE_ALT_F4"), "3");
    EXPECT_EQ(eval("return Application.user_setting == Application.win32_user_setting and "
                   "Application.resolution == Application.back_buffer_size and "
                   "Application.debug_world == Application.set_kinect_enabled"),
              "true");

    // Called twice but reported once, so the deprecation warning does not repeat.
    ASSERT_EQ(run("Application.update_render_world() Application.update_render_world()"), "");
    EXPECT_THAT(lines("Application", true),
                ElementsAre("warning: Application.update_render_world is deprecated."));
    ASSERT_EQ(run("Application.quit()"), "");
    EXPECT_EQ(application.quit, 1);
    // lines does not consume what it returns: the deprecation message read above appears again,
    // this time without its level prefix.
    EXPECT_THAT(lines("Application"), ElementsAre("Application.update_render_world is deprecated.",
                                                  "Lua signals application exit."));
}

} // namespace
} // namespace tarrowen::test
