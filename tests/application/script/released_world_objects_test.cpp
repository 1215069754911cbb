// What a released world handed to scripts dies with it: every kind of object it, its physics world
// and its units gave out is "Accessing a released <type>." afterwards, never a read of freed memory,
// and what a script holds of a world that lives goes on working.
#include "application/rendering/render_interface.h"
#include "application/script/interface/world_handle.h"
#include "engine/renderer/viewport.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

class ReleasedWorldObjectsTest : public ScriptPhysicsTest {
protected:
    ReleasedWorldObjectsTest() {
        RenderInterface &ri = *application.render_interface;
        ri.viewport_templates.push_back({IdString32("main").id(), make_new<ViewportTemplate>(ri, ri)});
        add_box_unit("units/crate");
        UnitWriter w;
        w.cameras = {UnitCameraRecord{IdString32("eye").id(), 0}};
        w.lights = 1;
        w.lod_objects = 1;
        w.movers = 1;
        add_unit("units/parts", {{"root"}}, w);
        EXPECT_EQ(run("Application, Unit, World = tarrowen.Application, tarrowen.Unit, tarrowen.World"), "");
    }
    ~ReleasedWorldObjectsTest() override {
        for (World *w : std::vector<World *>(application.worlds.begin(), application.worlds.end()))
            if (w != world) application.release_world(w);
        application.render_interface->free_viewport_templates();
    }

    // A new world and one object of every kind a world hands out, in the global table `name`.
    World *world_with_objects(const char *name) {
        World *w = application.new_world(env, WorldConfig{}, name);
        push_world(env->L, w);
        lua_setglobal(env->L, "made");
        const std::string code =
            std::string(name) + " = {world = made} local o = " + name +
            "\n"
            "o.pw = World.physics_world(made) o.story = World.storyteller(made)\n"
            "o.scatter = World.scatter_system(made) o.field = World.vector_field(made, 'wind')\n"
            "o.lines = World.create_line_object(made) o.viewport = Application.create_viewport(made, "
            "'main')\n"
            "o.box = PhysicsWorld.spawn_box(o.pw, Vector3(0, 0, 0), Vector3(1, 1, 1))\n"
            "o.ray = PhysicsWorld.make_raycast(o.pw, function() end)\n"
            "o.actor = Unit.actor(World.spawn_unit(made, 'units/crate'), 1)\n"
            "local parts = World.spawn_unit(made, 'units/parts')\n"
            "o.camera, o.light = Unit.camera(parts, 1), Unit.light(parts, 1)\n"
            "o.lod = Unit.lod_object(parts, 1) o.bounds = tarrowen.LODObject.bounding_volume(o.lod)\n"
            "o.mover = Unit.mover(parts)";
        EXPECT_EQ(run(code.c_str()), "") << code;
        return w;
    }
    // The call with `o` the objects of the world named.
    std::string run_on(const char *name, const char *call) {
        return run((std::string("local o = ") + name + " " + call).c_str());
    }
};

TEST_F(ReleasedWorldObjectsTest, EveryKindOfAReleasedWorldsObjectsIsReleased) {
    const struct {
        const char *call, *type;
    } calls[] = {
        {"World.num_units(o.world)", "world"},
        {"PhysicsWorld.set_gravity(o.pw, Vector3(0, 0, -9.8))", "PhysicsWorld"},
        {"PhysicsWorld.clear_kinematic(o.pw, o.box)", "PhysicsWorld"},
        {"tarrowen.Storyteller.is_playing(o.story, 1)", "Storyteller"},
        {"tarrowen.ScatterSystem.destroy_all_brushes(o.scatter)", "ScatterSystem"},
        {"tarrowen.VectorField.evaluate(o.field, {Vector3(0, 0, 0)})", "VectorField"},
        {"tarrowen.LineObject.reset(o.lines)", "LineObject"},
        {"tarrowen.Viewport.set_rect(o.viewport, 0, 0, 1, 1)", "Viewport"},
        {"tarrowen.Actor.position(o.box)", "Actor"},
        {"tarrowen.Raycast.cast(o.ray, Vector3(0, 0, 0), Vector3(0, 0, -1))", "Raycast"},
        {"tarrowen.Actor.teleport_position(o.actor, Vector3(0, 0, 0))", "Actor"},
        {"tarrowen.Camera.local_pose(o.camera)", "Camera"},
        {"tarrowen.Light.intensity(o.light)", "Light"},
        {"tarrowen.LODObject.bounding_volume(o.lod)", "LODObject"},
        {"tarrowen.LODObject.set_bounding_volume(kept.lod, o.bounds)", "BoundingVolume"},
        {"tarrowen.Mover.position(o.mover)", "Mover"},
    };
    World *doomed = world_with_objects("doomed");
    world_with_objects("kept");
    for (const auto &c : calls)
        EXPECT_EQ(run_on("doomed", c.call), "") << c.call;

    application.release_world(doomed);
    for (const auto &c : calls) {
        EXPECT_THAT(run_on("doomed", c.call), HasSubstr(std::string("Accessing a released ") + c.type + "."))
            << c.call;
        // The world that lives keeps what it handed out.
        EXPECT_EQ(run_on("kept", c.call), "") << c.call;
    }
}

// A viewport made after a released world's, at whatever address, is its own: the old handle
// neither passes for it nor destroys it.
TEST_F(ReleasedWorldObjectsTest, ANewViewportNeverPassesForAReleasedOne) {
    application.release_world(world_with_objects("first"));
    world_with_objects("second");
    World *second = application.worlds[application.worlds.size() - 1];
    EXPECT_EQ(run("assert(second.viewport ~= first.viewport)"), "");
    EXPECT_THAT(run("Application.destroy_viewport(second.world, first.viewport)"),
                HasSubstr("Accessing a released Viewport."));
    EXPECT_EQ(second->viewports.size(), 1u);
    EXPECT_EQ(run("Application.destroy_viewport(second.world, second.viewport)"), "");
    EXPECT_TRUE(second->viewports.empty());
    EXPECT_THAT(run("tarrowen.Viewport.set_rect(second.viewport, 0, 0, 1, 1)"),
                HasSubstr("Accessing a released Viewport."));
}

} // namespace
} // namespace tarrowen::test
