/*
 * Runs short Lua scripts against a test world and checks the C++ state or error text they leave
 * behind. In the first fixture the world's particle world is swapped for a recorder, so particle
 * calls are compared as text lines, while GUIs, video players and line objects are read straight
 * from the world's own lists. A second fixture, with physics, covers update callbacks and the
 * brightness query, which needs a box to cast shade. Scripts keep objects in Lua globals between
 * `run` calls, so the order of calls within a test matters.
 */
#include "application/gui/ivf_player.h"
#include "application/rendering/shading_environment.h"
#include "application/world/gui_world.h"
#include "engine/animation/animation_constraint.h"
#include "engine/physics/vector_field_table.h"
#include "engine/scene/material.h"
#include "support/material_resource.h"
#include "support/script_handles.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

// The `World` functions on the objects a world owns: GUIs, video players, line objects, the
// storyteller and scatter system, vector fields, particle effects, the constraint switches and the
// brightness under the sun.
namespace tarrowen::test {
namespace {

using testing::HasSubstr;

// Formats `n` consecutive floats as comma-separated hundredths, so {1, 0.5} gives "100,50". The
// cast truncates toward zero, hence the half added with the value's own sign: -0.006 becomes -0.6,
// then -1.1, then -1. Callers pass the address of a first member, so the floats after it must be
// contiguous.
std::string text(const float *v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += (i ? "," : "") + std::to_string(int(v[i] * 100.0f + (v[i] < 0 ? -0.5f : 0.5f)));
    return out;
}

// A particle world that writes each call it gets as a line: values are hundredths.
struct RecordingParticles : ParticleWorld {
    // The effect's name hash is left out of the line; the pose is written as all sixteen elements,
    // row by row. The fixed id 7 is what scripts get back.
    u32 create_particles(u64, const Matrix4x4 &pose) override {
        log.push_back("create " + text(&pose.m[0][0], 16));
        return 7;
    }
    // The unit and the offset matrix are not written, so a test on this line proves only the id,
    // node index and policy.
    void link_particles(u32 id, Unit *, const ParticleNode &node, const Matrix4x4 &, u32 policy) override {
        log.push_back("link " + std::to_string(id) + " node " + std::to_string(node.node) + " policy " +
                      std::to_string(policy));
    }
    // Knows a single variable, "first", at index 0. The all-ones value for other names is what the
    // script function turns into its "does not exist" error.
    u32 find_particles_variable(u64, u32 variable) override {
        return variable == IdString32("first").id() ? 0 : 0xFFFFFFFF;
    }
    void set_particles_variable(u32 id, u32 variable, const Vector3 &v) override {
        log.push_back("variable " + std::to_string(id) + " " + std::to_string(variable) + " " +
                      text(&v.x, 3));
    }
    void set_particles_material_vector2(u32 id, u32, u32, const Vector2 &v) override {
        log.push_back("vector2 " + std::to_string(id) + " " + text(&v.x, 2));
    }
    // Material and variable hashes are dropped from the line. Colours end up here as well.
    void set_particles_material_vector4(u32 id, u32, u32, const Vector4 &v) override {
        log.push_back("vector4 " + std::to_string(id) + " " + text(&v.x, 4));
    }
    void set_particles_light_intensity(float intensity) override {
        log.push_back("light " + text(&intensity, 1));
    }
    // The rest records nothing.
    void reload_particles(u64, u64, u64) override {}
    // Calls to these empty overrides leave no trace in the log, so an empty log does not prove
    // that none of them was called.
    void destroy_particles(u32) override {}
    void stop_spawning_particles(u32) override {}
    bool are_particles_endless(u32) override { return false; }
    bool are_particles_playing(u32) override { return false; }
    void move_particles(u32, const Matrix4x4 &) override {}
    void particles_resource_name(u64 &out, u32) override { out = 0; }
    void unlink_scene_graph(const SceneGraph *) override {}
    void set_particles_life_time(u32, float) override {}
    bool has_particles_material(u32, u32) override { return false; }
    void set_particles_material_scalar(u32, u32, u32, float) override {}
    void set_particles_material_vector3(u32, u32, u32, const Vector3 &) override {}
    void set_particles_material_matrix4x4(u32, u32, u32, const Matrix4x4 &) override {}
    // Unlike its neighbours this one does leave a line: it forwards to the vector4 setter, so a
    // colour shows up in the log as "vector4".
    void set_particles_material_color(u32 id, u32 material, u32 variable, const Vector4 &color) override {
        set_particles_material_vector4(id, material, variable, color);
    }
    void update(Array<u8> &, Array<u32> &, u32) override {}
    void skip_particles_time(u32, float) override {}
    void set_particles_light_intensity_exponent(u32, float) override {}
    void answer_ray_cast(const ParticleRequestHeader &, const ParticleRayHit &) override {}
    void answer_vector_field(const ParticleRequestHeader &, const Vector4 *) override {}
    void answer_heightfield(const ParticleRequestHeader &, const float *) override {}
    std::vector<std::string> log;
};

class WorldObjectsTest : public ScriptWorldTest {
protected:
    // `material` is declared before `single`, which takes its address. The resources are
    // registered by pointer to members of the fixture, so they live as long as the test does.
    WorldObjectsTest()
        : material(memory_globals::default_allocator(), nullptr), single(&material),
          set(nullptr), particles{} {
        add_unit("units/crate");
        add_resource("material", "gui/single", &single);
        add_resource("material", "gui/set", &set);
        resources.register_type("particles");
        // The recorder never looks at effect data, so the material set object serves here; what
        // matters is that the name "fx/spark" can be found while "fx/none" cannot.
        add_resource("particles", "fx/spark", &set);
        // The real particle world is kept so that the destructor can put it back.
        real_particles = world->particle_world;
        world->particle_world = &particles;
        // Sets short global names for the scripts of this fixture. `Vector4` is the quaternion
        // constructor from raw elements, which lets a script hand over four plain numbers.
        EXPECT_EQ(run("World = tarrowen.World Vector3 = tarrowen.Vector3 Matrix4x4 = tarrowen.Matrix4x4 "
                      "Vector4 = tarrowen.Quaternion.from_elements"),
                  "");
    }
    // Runs before the members and the base class are destroyed, so the world never tears down
    // while pointing at the recorder, which is a member of this class.
    ~WorldObjectsTest() override { world->particle_world = real_particles; }

    // GUIs are indexed in creation order and the index is not checked; destroying one changes the
    // list.
    Gui &gui(u32 i) const { return *world->gui_world->guis[i]; }

    Material material;
    SingleMaterialResource single;
    MaterialSetResource set;
    RecordingParticles particles;
    ParticleWorld *real_particles;
};

TEST_F(WorldObjectsTest, GuisTakeTheirPlacementAndOptions) {
    // With no leading numbers the position stays at 0,0; `scale` takes the two numbers after it.
    // The GUI is kept in the global `g` for the destroy checks below.
    EXPECT_EQ(run("g = World.create_screen_gui(world, 'scale', 2, 2, 'immediate')"), "");
    EXPECT_EQ(text(&gui(0).settings.position.x, 2) + " " + text(&gui(0).settings.scale.x, 2), "0,0 200,200");
    EXPECT_EQ(gui(0).settings.immediate, 1);
    EXPECT_EQ(gui(0).settings.legacy, 0);
    EXPECT_EQ(
        run("World.create_screen_gui(world, 3, 4, 'dock_top', 'material', 'gui/set', 'material', 'gui/set')"),
        "");
    EXPECT_EQ(text(&gui(1).settings.position.x, 2), "300,400");
    EXPECT_EQ(gui(1).settings.dock_top, 1);
    EXPECT_EQ(gui(1).settings.legacy, 1);
    // The twelve matrix numbers are three axes followed by the translation, so 5, 6, 7 land in row
    // 3 of the pose. The 8 and 9 after it are the size.
    EXPECT_EQ(run("World.create_world_gui(world, Matrix4x4(1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7), 8, 9, "
                  "'shadow_caster')"),
              "");
    EXPECT_EQ(text(&gui(2).settings.pose.m[3][0], 3) + " " + text(&gui(2).settings.width, 2),
              "500,600,700 800,900");
    EXPECT_EQ(gui(2).settings.is_screen, 0);
    EXPECT_EQ(gui(2).settings.shadow_caster, 1);
    EXPECT_THAT(run("World.create_screen_gui(world, 'bogus')"),
                HasSubstr("Bad argument 'bogus' to create_gui"));
    EXPECT_THAT(run("World.create_world_gui(world, Matrix4x4.identity(), 1, 1, 'dock_top')"),
                HasSubstr("Bad argument 'dock_top' to create_gui"));
    EXPECT_THAT(run("World.create_screen_gui()"), HasSubstr("Missing parameters"));
    EXPECT_THAT(run("World.create_screen_gui(5)"), HasSubstr("Incorrect parameter, World is missing"));
    // A destroyed GUI is no longer one of the world's: it is refused without being read.
    EXPECT_EQ(run("World.destroy_gui(world, g)"), "");
    // Three GUIs were created and one destroyed, leaving two, so the refused calls above added
    // nothing to the list.
    EXPECT_EQ(world->gui_world->guis.size(), 2u);
    EXPECT_THAT(run("World.destroy_gui(world, g)"), HasSubstr("Accessing a released Gui."));
    // Both names are registered as type "material", but "gui/single" holds a single material
    // instead of a set. That mismatch ends in a fatal error, not in a script error.
    expect_fatal("World.create_screen_gui(world, 'material', 'gui/single')", "",
                 "material->type == material_resource::MATERIAL_SET");
}

TEST_F(WorldObjectsTest, VideoPlayersJoinAndLeaveThePlayingList) {
    // Two lists are in play: `players` holds what the world owns, `video_players` those that are
    // playing. This is a reference, so later size checks see the live list.
    const Array<IvfPlayer *> &playing = world->gui_world->video_players;
    EXPECT_EQ(run("a = World.create_video_player(world, 'videos/intro') "
                  "b = World.create_video_player(world, 'videos/intro', false, false)"),
              "");
    ASSERT_EQ(playing.size(), 1u);
    ASSERT_EQ(world->gui_world->players.size(), 2u);
    // Refers to the player itself, not to its list entry. It dangles once the script destroys `b`,
    // so nothing below that call may use it.
    IvfPlayer &b = *world->gui_world->players[1].player;
    // Removing one that is not listed leaves the list as it was.
    EXPECT_EQ(run("World.remove_video_player(world, b)"), "");
    EXPECT_EQ(playing.size(), 1u);
    EXPECT_EQ(run("World.add_video_player(world, b) World.remove_video_player(world, a)"), "");
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_EQ(playing[0], &b);
    // Destroying a player that is still playing must take it out of both lists, leaving only `a`,
    // owned but not playing.
    EXPECT_EQ(run("World.destroy_video_player(world, b)"), "");
    EXPECT_EQ(playing.size(), 0u);
    EXPECT_EQ(world->gui_world->players.size(), 1u);
    // A destroyed player is refused unread.
    for (const char *call : {"destroy_video_player", "add_video_player", "remove_video_player"})
        EXPECT_THAT(run(std::string("World.") + call + "(world, b)"), HasSubstr("VideoPlayer expected"))
            << call;
}

// The `true` argument picks the second set, index 1, as the owner check on `over` shows.
TEST_F(WorldObjectsTest, LineObjectsBelongToTheirSet) {
    EXPECT_EQ(run("normal, over = World.create_line_object(world), World.create_line_object(world, true)"),
              "");
    lua_getglobal(env->L, "over");
    auto *over = static_cast<LineObject *>(script_object_at(env->L, -1));
    // The value is popped again to keep the Lua stack balanced. After the destroy call the pointer
    // serves only as a map key and is not dereferenced.
    lua_pop(env->L, 1);
    EXPECT_EQ(world->line_object_owners[over], world->line_drawers[1]);
    EXPECT_EQ(run("World.destroy_line_object(world, over)"), "");
    EXPECT_EQ(world->line_object_owners.find(over), HASH_MAP_END);
    EXPECT_THAT(run("World.destroy_line_object(world, over)"), HasSubstr("Accessing a released LineObject."));
    // Puts a line directly into the world's own line object at index 1, so the clear call has
    // something to remove.
    world->line_objects[1]->add_line(0, {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(run("World.clear_permanent_lines(world)"), "");
    EXPECT_EQ(world->line_objects[1]->lines.size(), 0u);
}

TEST_F(WorldObjectsTest, OwnedObjectsAndSwitches) {
    EXPECT_EQ(
        eval("return tostring(World.vector_field(world, 'wind') == World.vector_field(world, 'wind')) .. "
             "tostring(World.vector_field(world, 'wind') == World.vector_field(world, 'rain'))"),
        "truefalse");
    // Four lookups under two names leave two fields: a name creates its field once and later
    // lookups return the same one.
    EXPECT_EQ(world->vector_fields->count(), 2u);
    EXPECT_EQ(eval("return getmetatable(World.storyteller(world)) == tarrowen.Storyteller and "
                   "getmetatable(World.scatter_system(world)) == tarrowen.ScatterSystem"),
              "true");
    EXPECT_EQ(run("World.enable_chain_constraints(false) World.enable_constraint_collisions(false)"), "");
    EXPECT_FALSE(animation_constraint::chain_constraints_enabled());
    EXPECT_FALSE(animation_constraint::constraint_collisions_enabled());
    // The switches take no world, so their state outlasts this one. Turning them back on keeps
    // other tests unaffected, and since the checks above are EXPECT, not ASSERT, this runs even
    // when one fails.
    EXPECT_EQ(run("World.enable_chain_constraints(true) World.enable_constraint_collisions(true)"), "");
    EXPECT_TRUE(animation_constraint::chain_constraints_enabled() &&
                animation_constraint::constraint_collisions_enabled());
    // The argument must be a real boolean; a number is refused, not taken as true.
    EXPECT_THAT(run("World.enable_chain_constraints(1)"), HasSubstr("boolean"));
}

// Script indices start at 1 and engine indices at 0: the variable found as 1 is recorded as 0, and
// node 1 as node 0. The colour's elements 255, 255, 0, 0 are recorded as 1, 0, 0, 1, so they are
// both reordered and scaled down from 255.
TEST_F(WorldObjectsTest, ParticleCallsReachTheParticleWorld) {
    set_unit("u", spawn("units/crate"));
    const struct {
        const char *code, *call;
    } cases[] = {
        // nil rotation and a scale: the identity, scaled.
        {"World.create_particles(world, 'fx/spark', Vector3(1, 2, 3), nil, Vector3(2, 2, 2))",
         "create 200,0,0,0,0,200,0,0,0,0,200,0,100,200,300,100"},
        {"World.set_particles_material_color(world, 7, 'm', 'v', Vector4(255, 255, 0, 0))",
         "vector4 7 100,0,0,100"},
        {"World.set_particles_material_vector2(world, 7, 'm', 'v', Vector3(1, 2, 3))", "vector2 7 100,200"},
        {"World.set_particles_variable(world, 7, World.find_particles_variable(world, 'fx/spark', 'first'), "
         "Vector3(1, 0, 0))",
         "variable 7 0 100,0,0"},
        {"World.link_particles(world, 7, u, 1, Matrix4x4.identity(), 'unlink')", "link 7 node 0 policy 2"},
        {"World.set_particles_light_intensity(world, 0.5)", "light 50"},
    };
    for (const auto &c : cases) {
        particles.log.clear();
        EXPECT_EQ(run(c.code), "") << c.code;
        // Comparing the whole log means exactly one recorded call per script, not merely that the
        // expected one is among them.
        EXPECT_EQ(particles.log, std::vector<std::string>{c.call}) << c.code;
    }
    EXPECT_EQ(eval("return World.create_particles(world, 'fx/spark', Vector3(0, 0, 0))"), "7");
    EXPECT_EQ(eval("return World.find_particles_variable(world, 'fx/spark', 'first')"), "1");
    particles.log.clear();
    EXPECT_THAT(run("World.link_particles(world, 7, u, 1, Matrix4x4.identity(), 'Destroy')"),
                HasSubstr("Unknown particle link policy."));
    // The policy name is checked before the particle world is called, so a bad one links nothing.
    EXPECT_TRUE(particles.log.empty());
    EXPECT_THAT(fatal_of("World.create_particles(world, 'fx/none', Vector3(0, 0, 0))").message,
                HasSubstr("WorldApi create_particles failed, Particle effect '#ID["));
    // A script's mistake names what the script gave, and is its own error, not the engine's end.
    EXPECT_THAT(run("World.find_particles_variable(world, 'fx/spark', 'second')"),
                HasSubstr("Variable 'second' does not exist in particle effect 'fx/spark'"));
    EXPECT_THAT(run("World.find_particles_variable(world, 'fx/none', 'second')"),
                HasSubstr("Particle effect 'fx/none' not loaded"));
}

// A shading environment of two vector3 variables, "sun_direction" and "sun_color", in that order.
struct SunEnvironment {
    // Variable data is one packed buffer: the last field of each entry is its byte offset, 0 and
    // 12, and two vectors of three floats fill 24 bytes. `environment` points at the sibling
    // `resource`, so an instance must not be copied or moved.
    explicit SunEnvironment(Allocator &a, const Vector3 &direction, const Vector3 &color)
        : resource(a), environment(a, nullptr) {
        resource.variables.push_back({2, 1, IdString32("sun_direction").id(), 0});
        resource.variables.push_back({2, 1, IdString32("sun_color").id(), 12});
        environment.resource = &resource;
        environment.buffer.resize(24);
        memcpy(environment.buffer.data(), &direction, 12);
        memcpy(environment.buffer.data() + 12, &color, 12);
    }
    ShadingEnvironmentResource resource;
    ShadingEnvironment environment;
};

// Scripts here spell out `tarrowen.World`, as the short names are set only by the other fixture.
class WorldPhysicsTest : public ScriptPhysicsTest {};

TEST_F(WorldPhysicsTest, UpdateCallbacksRunOnceWithoutArguments) {
    for (const char *update : {"update_scene_with_callback", "update_animations_with_callback"}) {
        // Each call adds 1 plus its number of arguments, so a total of 1 means one call with none.
        // A single call with one argument, or two calls, would give 2.
        EXPECT_EQ(run(std::string("calls = 0 tarrowen.World.") + update +
                      "(world, 0.1, function(...) calls = calls + 1 + select('#', ...) end)"),
                  "")
            << update;
        EXPECT_EQ(eval("return calls"), "1") << update;
    }
}

TEST_F(WorldPhysicsTest, BrightnessIsZeroInTheShadeElseTheSunsLuminance) {
    // The sun shines straight down; a box floats 10 above the shaded point.
    SunEnvironment sun(allocator, {0, 0, -1}, {1, 0.5f, 0});
    push_script_object(env->L, &sun.environment, "ShadingEnvironment");
    lua_setglobal(env->L, "sun");
    add_box_unit("units/roof", 0.5f, "fixed");
    spawn("units/roof", at(0, 0, 10));
    EXPECT_EQ(eval("return tarrowen.World.get_world_brightness(world, sun, Vector3(0, 0, 0), 'only_a')"),
              "0");
    // Five units to the side the box no longer blocks the way to the sun. The colour 1, 0.5, 0
    // with Rec. 709 weights gives 0.2126 + 0.7152 * 0.5 = 0.5702, printed as 0.570.
    EXPECT_EQ(eval("return string.format('%.3f', tarrowen.World.get_world_brightness(world, sun, "
                   "Vector3(5, 0, 0), 'only_a'))"),
              "0.570");
    // The filter decides what shades.
    EXPECT_EQ(eval("return string.format('%.3f', tarrowen.World.get_world_brightness(world, sun, "
                   "Vector3(0, 0, 0), 'only_b'))"),
              "0.570");
    // An unknown filter name is a script error that quotes the name, not a silent result of full
    // brightness.
    EXPECT_THAT(run("tarrowen.World.get_world_brightness(world, sun, Vector3(0, 0, 0), 'nothing')"),
                HasSubstr("nothing"));
}

} // namespace
} // namespace tarrowen::test
