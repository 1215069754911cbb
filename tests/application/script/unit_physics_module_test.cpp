/*
 * Calls the physics functions of the Unit script table from Lua and compares the results with the
 * engine's actors, movers, joints and vehicles. The fixtures build unit resources from records,
 * spawn units from them and publish these as Lua globals. Tests tell three outcomes apart:
 * returned values, Lua errors read as text, and fatal reports caught by expect_fatal() or fatal().
 * locked_step() runs a script while the world's physics is being updated, when several of these
 * calls are refused.
 */
#include "application/unit/remote_unit.h"
#include "application/unit/unit_resource_callbacks.h"
#include "engine/physics/actor.h"
#include "engine/physics/physics_joint_desc.h"
#include "support/pxl_mesh_writer.h"
#include "support/script_handles.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

// A crate of one box actor "box" in mid-air as the global `c`.
class UnitPhysicsModuleTest : public ScriptPhysicsTest {
protected:
    UnitPhysicsModuleTest() {
        add_box_unit("units/crate");
        crate = spawn("units/crate", at(0, 0, 10));
        set_unit("c", crate);
    }
    Unit &u() { return unit(crate); }

    UnitReference crate;
};

TEST_F(UnitPhysicsModuleTest, ActorsByIndexAndName) {
    Actor *box = u().actors[0];
    // Publishes the engine's own actor, so that scripts can check whether a call returns this very
    // actor.
    push_script_object(env->L, box, "Actor");
    lua_setglobal(env->L, "box");
    struct Case {
        // A missing actor gives no value, while an index below 1 is an error. create_actor on a
        // filled slot returns the actor already there.
        const char *code, *result;
    } cases[] = {
        {"return Unit.num_actors(c)", "1"},
        {"return Unit.find_actor(c, 'box')", "1"},
        {"return select('#', Unit.find_actor(c, 'lid'))", "0"},
        {"return Unit.actor(c, 1) == box", "true"},
        {"return Unit.actor(c, 'box') == box", "true"},
        {"return select('#', Unit.actor(c, 2))", "0"},
        {"return select('#', Unit.actor(c, 'lid'))", "0"},
        {"return Unit.create_actor(c, 'box', 2) == box", "true"},
        {"return Unit.actor(c, 0)", "index 0 is less than minimal index value 1"},
    };
    // eval gives the error text when a chunk fails, so one substring check serves results and
    // errors alike.
    for (const Case &c : cases)
        EXPECT_THAT(eval(c.code), HasSubstr(c.result)) << c.code;
    // Script index 2 becomes engine index 1, and 1 is not less than the crate's single actor slot.
    // Reading that index above just gave no value; creating there is fatal.
    expect_fatal("Unit.create_actor(c, 2)",
                 "UnitApi create_actor failed, index 1 is out of bounds in unit `" +
                     std::string(IdString64("units/crate").to_string()) + "`",
                 "index < unit->num_actors()");

    // Destroyed, the slot is empty; destroying it again leaves it alone; creating fills it anew.
    EXPECT_EQ(run("Unit.destroy_actor(c, 'box') Unit.destroy_actor(c, 1)"), "");
    // The slot itself stays in the list and holds null, which is why index 1 can still be used to
    // create the actor again.
    EXPECT_EQ(u().actors[0], nullptr);
    EXPECT_EQ(eval("return select('#', Unit.actor(c, 1))"), "0");
    EXPECT_EQ(run("fresh = Unit.create_actor(c, 1)"), "");
    EXPECT_NE(u().actors[0], nullptr);
}

// Beside the crate, `g`: a unit of one static actor "ground" whose height field has 3 rows 1 m apart
// along y and 4 columns 2 m apart along x, in 1 cm steps, flat at height 0 from the origin on, every
// sample of material 3.
class UnitHeightFieldTest : public UnitPhysicsModuleTest {
protected:
    UnitHeightFieldTest() {
        // Each of the first three rows tells where a local axis goes: x to y, y to z and z to x.
        // PhysX lays a height field's rows along local x, heights along y and columns along z, so
        // they end up along y, z and x.
        const float turned[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
        // Three rows 1 m apart span 2 m along y, and four columns 2 m apart span 6 m along x.
        ShapeRecord field = height_field_shape(3, 4, 0.01f, 1, 2, turned);
        field.shape_template = IdString32("group_a").id();
        field.material_template = IdString32("wood").id();
        // Twelve samples, one for each of the 3 * 4 grid points.
        field.cooked = pxl_mesh_writer::height_samples(std::vector<int16_t>(12, 0), 3);
        UnitWriter writer;
        writer.actors = {ActorRecord{
            IdString32("ground").id(), IdString32("fixed").id(), IdString32("root").id(), 0.0f, {field}}};
        // make_physics_objects and release_physics_objects are given the resource as mutable,
        // hence the cast. The field is made before the spawn because the ground's shape uses it.
        resource = const_cast<UnitResource *>(&add_unit("units/ground", {{"root"}}, writer));
        unit_resource::make_physics_objects(*resource, *application.physics);
        ground = spawn("units/ground");
        set_unit("g", ground);
    }
    // The shapes keep the field until the world releases them.
    ~UnitHeightFieldTest() override { unit_resource::release_physics_objects(*resource); }

    // A ray down from 400 m on the ground's actor: the height it meets and the triangle's material.
    std::pair<float, u32> ground_at(float x, float y) {
        ActorRaycastHit hit;
        // Starting at 400 m, a ray of 800 m reaches down to -400 m, past the lowest height the
        // field can hold.
        unit(ground).actors[0]->raycast(hit, {x, y, 400}, {0, 0, -1}, 800);
        // A hit after 399.7 m means a height of 0.3 m. A miss gives -1000, which no field height
        // can equal, so it fails the height checks.
        return {hit.hit ? 400 - hit.distance : -1000, hit.material};
    }

    UnitResource *resource = nullptr;
    UnitReference ground;
};

// Rows run along y and columns along x; each height goes to the nearest centimetre and every
// sample keeps its material.
TEST_F(UnitHeightFieldTest, HeightsOfEveryRowAndColumnReachTheField) {
    // The last value tests the rounding: 2.304 m is 230.4 steps of 1 cm, which becomes 230, or 2.3
    // m.
    EXPECT_EQ(run("Unit.terrain_update_height_field(g, {{0, 0.1, 0.2, 0.3}, {1, 1.1, 1.2, 1.3}, "
                  "{2, 2.1, 2.2, 2.304}})"),
              "");
    // Corners a millimetre inside the field, where the slope moves the height by up to 1.1 mm.
    const struct {
        // The point (4, 1) lies exactly on column 2 of row 1 and so expects 1.2. The other four
        // lie by the corners, where swapped rows and columns would show.
        float x, y, height;
    } samples[] = {{0.001f, 0.001f, 0},
                   {5.999f, 0.001f, 0.3f},
                   {0.001f, 1.999f, 2},
                   {4, 1, 1.2f},
                   {5.999f, 1.999f, 2.3f}};
    for (const auto &p : samples) {
        const auto [height, material] = ground_at(p.x, p.y);
        // The tolerance is above the 1.1 mm slope error but still notices a missing rounding: an
        // unrounded 2.304 would read about 2.303 at the last corner, 2.9 mm off.
        EXPECT_NEAR(height, p.height, 2e-3f) << p.x << ", " << p.y;
        EXPECT_EQ(material, 3u) << p.x << ", " << p.y;
    }
}

// A table that does not fit the field, or a value that is no height it holds, changes nothing.
TEST_F(UnitHeightFieldTest, ATableThatDoesNotFitTheFieldIsRefusedWhole) {
    const struct {
        // The limits follow from 16-bit steps of 1 cm: -32768 gives -327.68 m and 32767 gives
        // 327.67 m. -327.686 m would round to step -32769, just outside. 0/0 is NaN, which
        // compares false with both limits and so needs a case of its own.
        const char *heights, *error;
    } cases[] = {
        {"g", "(table expected, got userdata)"},
        {"5", "(table expected, got number)"},
        {"{}", "takes 3 rows of 4 heights; the table has 0"},
        {"{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}", "the table has 4"},
        {"{{0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0, 0}}", "takes 3 rows of 4 heights; row 2 has 3"},
        {"{{0, 0, 0, 0}, 5, {0, 0, 0, 0}}", "row 2 is a number, a table of 4 heights expected"},
        {"{{0, 0, 0, 'x'}, {0, 0, 0, 0}, {0, 0, 0, 0}}",
         "row 1, column 4 is a string, a height in metres expected"},
        {"{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 400}}",
         "row 3, column 4: 400 m is outside the -327.68 to 327.67 m the height field of actor `"},
        {"{{1, 1, 1, 1}, {1, 0/0, 1, 1}, {1, 1, 1, 1}}", "nan m is outside"},
        {"{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, -327.686}}", "row 3, column 4: -327.686 m is outside"},
    };
    for (const auto &c : cases) {
        const std::string error = run("Unit.terrain_update_height_field(g, " + std::string(c.heights) + ")");
        EXPECT_THAT(error, HasSubstr("bad argument #2 to 'terrain_update_height_field'")) << c.heights;
        EXPECT_THAT(error, HasSubstr(c.error)) << c.heights;
        // Several tables hold valid heights of 1 before the bad value. The ground still being at 0
        // shows that none of them was applied.
        EXPECT_EQ(ground_at(2, 1).first, 0.0f) << c.heights;
    }
    // The extremes the 16-bit heights hold are taken.
    for (const float height : {-327.68f, 327.67f}) {
        // As floats the limits print as -327.679993 and 327.670013. Rounding to the nearest
        // centimetre brings both back onto the last steps, so they must be accepted.
        const std::string row = "{" + std::to_string(height) + ", " + std::to_string(height) + ", " +
                                std::to_string(height) + ", " + std::to_string(height) + "}";
        EXPECT_EQ(run("Unit.terrain_update_height_field(g, {" + row + ", " + row + ", " + row + "})"), "");
        // All samples are equal, so the ground is flat and the place of the ray does not matter.
        EXPECT_NEAR(ground_at(2, 1).first, height, 1e-3f);
    }
}

// A unit without height fields keeps its shapes.
TEST_F(UnitPhysicsModuleTest, AUnitWithoutHeightFieldsKeepsItsShapes) {
    // The table is not measured against anything here, since the crate has no height field: the
    // call succeeds without effect.
    EXPECT_EQ(run("Unit.terrain_update_height_field(c, {{1, 2}, {3, 4}})"), "");
    EXPECT_EQ(u().actors[0]->px_actor->getNbShapes(), 1u);
}

TEST_F(UnitPhysicsModuleTest, PhysicsOffAndOnGivesFreshActorsOnce) {
    EXPECT_EQ(run("Unit.disable_physics(c)"), "");
    // Switching physics off removes the slots as well, unlike destroy_actor, which leaves an empty
    // one.
    EXPECT_TRUE(u().actors.empty());
    EXPECT_EQ(eval("return Unit.num_actors(c)"), "0");
    EXPECT_EQ(run("Unit.enable_physics(c)"), "");
    ASSERT_EQ(u().actors.size(), 1u);
    Actor *fresh = u().actors[0];
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(run("Unit.enable_physics(c)"), "");
    EXPECT_EQ(u().actors[0], fresh) << "a second call does nothing";
    // The re-made body falls, and the unit with it.
    for (int i = 0; i < 10; ++i)
        next_frame();
    // Row 3 of a world matrix holds the translation, so this is the unit's height, which started
    // at 10.
    EXPECT_LT(u().scene_graph.world[0].m[3][2], 9.9f);
}

TEST_F(UnitPhysicsModuleTest, PhysicsSwitchesRefuseTheLockedWorld) {
    for (const char *name : {"disable_physics", "enable_physics", "apply_initial_actor_velocities",
                             "enable_proximity_unit", "disable_proximity_unit"}) {
        const CrashCapture::Report report = fatal([&] { locked_step(std::string("Unit.") + name + "(c)"); });
        EXPECT_EQ(report.message, "Trying to access physics for a unit whose physics is being updated.")
            << name;
        EXPECT_THAT(report.details, HasSubstr("!unit->world().is_thread_locked()")) << name;
    }
    // Reading the actor count is still allowed during the update; the calls above are refused
    // because they change physics.
    EXPECT_EQ(locked_step("Unit.num_actors(c)"), "");
}

TEST_F(UnitPhysicsModuleTest, ProximityLinksOnce) {
    EXPECT_EQ(run("Unit.enable_proximity_unit(c) Unit.enable_proximity_unit(c)"), "");
    ASSERT_NE(physics().proximity_first, nullptr);
    // First and last being the same entry means the second enable did not link the unit again.
    EXPECT_EQ(physics().proximity_first, physics().proximity_last);
    EXPECT_EQ(run("Unit.disable_proximity_unit(c) Unit.disable_proximity_unit(c)"), "");
    EXPECT_EQ(physics().proximity_first, nullptr);
}

TEST_F(UnitPhysicsModuleTest, FrozenUnitsAreValidButNotAlive) {
    struct Case {
        // The cases run in order on the same crate: the second freezes it and the third thaws it
        // for the checks after the loop.
        const char *code, *result;
    } cases[] = {
        {"return tostring(Unit.alive(c)) .. tostring(Unit.is_valid(c)) .. tostring(Unit.is_frozen(c))",
         "truetruefalse"},
        {"Unit.set_frozen(c, true) return tostring(Unit.alive(c)) .. tostring(Unit.is_valid(c)) .. "
         "tostring(Unit.is_frozen(c))",
         "falsetruetrue"},
        {"Unit.set_frozen(c, false) return Unit.alive(c)", "true"},
        // Nil names no unit.
        {"Unit.set_frozen(nil, true) return tostring(Unit.is_frozen(nil)) .. tostring(Unit.alive(nil)) .. "
         "tostring(Unit.is_valid(nil))",
         "falsefalsefalse"},
        {"return Unit.alive()", "bad argument #1"},
        {"return Unit.is_valid(5)", "bad argument #1"},
        {"return Unit.set_frozen(c)", "bad argument #2"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(eval(c.code), HasSubstr(c.result)) << c.code;
    EXPECT_EQ(run("tarrowen.World.destroy_unit(world, c)"), "");
    // The global still holds its reference after the unit is destroyed. Both questions then answer
    // false instead of raising an error; a frozen unit, by contrast, stays valid.
    EXPECT_EQ(eval("return tostring(Unit.alive(c)) .. tostring(Unit.is_valid(c))"), "falsefalse");
}

TEST_F(UnitPhysicsModuleTest, MoversAndJoints) {
    UnitWriter writer;
    writer.movers = 2; // named by their index ids 0 and 1
    add_unit("units/walker", {{"root"}}, writer);
    const UnitReference walker = spawn("units/walker", at(20, 0, 0));
    set_unit("w", walker);
    Unit &w = unit(walker);
    ASSERT_EQ(w.movers.size(), 2u);
    // The first mover is active right after the spawn, before a script has chosen one.
    EXPECT_EQ(w.active_mover, w.movers[0]);
    EXPECT_EQ(run("PhysicsWorld.spawn_box(pw, Vector3(0, 0, 0), Vector3(2, 2, 2))"), "");
    struct Case {
        // Order matters here. The second case ends with mover 1 active, and the fourth clears it,
        // so neither set_mover nor mover returns a value. The mover_fits_at cases then run without
        // an active mover, as their index argument picks the one to test.
        const char *code, *result;
    } cases[] = {
        {"return Unit.num_movers(w)", "2"},
        {"return Unit.set_mover(w, 2) ~= Unit.set_mover(w, 1)", "true"},
        {"return Unit.set_mover(w)", "string expected"},
        {"return select('#', Unit.set_mover(w, nil)) .. select('#', Unit.mover(w))", "00"},
        // Inside the box nothing fits: no value, and the caller's position is not touched.
        {"return select('#', Unit.mover_fits_at(w, 1, Vector3(0, 0, 0)))", "0"},
        {"local fits, at = Unit.mover_fits_at(w, 2, Vector3(20, 0, 0), 1) return tostring(fits) .. "
         "Vector3.x(at)",
         "true20"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(eval(c.code), HasSubstr(c.result)) << c.code;
    // Clearing the mover is allowed while the physics is being updated; choosing one is not.
    EXPECT_EQ(run("Unit.set_mover(w, 1)"), "");
    // The line above made a mover active again, so the null check below proves that this call
    // cleared it.
    EXPECT_EQ(locked_step("Unit.set_mover(w, nil)"), "");
    EXPECT_EQ(w.active_mover, nullptr);
    const CrashCapture::Report report = fatal([&] { locked_step("Unit.set_mover(w, 1)"); });
    EXPECT_EQ(report.message, "Trying to write to mover for a unit whose physics is being updated.");
    // An unknown mover name is fatal and is reported as index -1, whereas find_actor simply
    // returns no value for an unknown name.
    expect_fatal("Unit.find_mover(w, 'legs')",
                 "Mover -1 not found in unit `" + std::string(IdString64("units/walker").to_string()) + "`",
                 "index < unit->num_movers()");
    // UINT_MAX marks a joint name that was not found. This is fatal here, while
    // create_custom_joint answers an unknown name with a Lua error.
    expect_fatal("Unit.create_joint(w, 'hinge')",
                 "Joint `" + std::string(IdString32("hinge").to_string()) + "` not found in unit `" +
                     IdString64("units/walker").to_string() + "`",
                 "index != UINT_MAX");
}

TEST_F(UnitPhysicsModuleTest, ARemoteUnitTurnsKinematicAndHangsItsFreeNodesUnderItsRoot) {
    UnitWriter writer;
    const float half[3] = {0.5f, 0.5f, 0.5f};
    writer.actors = {box_actor(IdString32("box").id(), IdString32("root").id(), half,
                               IdString32("dynamic").id(), IdString32("group_a").id(),
                               IdString32("wood").id())};
    // The nodes cover the different starting links: "arm" is a child of the root, "free" is a root
    // of its own, and "loose" starts as a child but is detached below.
    add_unit("units/mirror", {{"root"}, {"arm", 0}, {"free"}, {"loose", 0}}, writer);
    Unit &mirror = unit(spawn("units/mirror", at(1, 2, 3)));
    SceneGraph &graph = mirror.scene_graph;
    graph.local[2].pos = {5, 0, 0};
    // Writing to local directly does not tell the graph about the change, so the node is marked
    // for the next frame to update its world matrix.
    graph.mark_changed(2);
    graph.unlink_node(3); // detached
    next_frame();
    // Copies, taken after a frame has brought the world matrices up to date, because the graph's
    // own are rewritten later.
    const Matrix4x4 before[4] = {graph.world[0], graph.world[1], graph.world[2], graph.world[3]};
    // Makes sure the actor starts out dynamic; otherwise the check after prepare_remote_unit would
    // prove nothing.
    ASSERT_TRUE(mirror.actors[0]->is_simulated_dynamic());

    prepare_remote_unit(mirror);
    EXPECT_FALSE(mirror.actors[0]->is_simulated_dynamic());
    EXPECT_TRUE(mirror.simulated_actors.empty());
    const u32 kinds[4] = {SCENE_GRAPH_ROOT, SCENE_GRAPH_CHILD, SCENE_GRAPH_CHILD, SCENE_GRAPH_CHILD};
    for (u32 node = 0; node < 4; ++node) {
        EXPECT_EQ(graph.link_kind(node), kinds[node]) << node;
        // Node 0 is the root and has no parent to ask for.
        if (node) {
            EXPECT_EQ(graph.parent(node), 0u) << node;
        }
    }
    // Hanging a node under the root must adjust its local transform so that its world position
    // stays the same. Computing that position again rounds, hence the small tolerance.
    next_frame();
    for (u32 node = 0; node < 4; ++node)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(graph.world[node].m[3][c], before[node].m[3][c], 1e-4f) << node << " " << c;
}

TEST_F(UnitPhysicsModuleTest, CustomJointsTakeTheirOptionsAndRefuseMissingActors) {
    const float half[3] = {0.5f, 0.5f, 0.5f};
    const u32 root = IdString32("root").id(), dynamic = IdString32("dynamic").id();
    const u32 shape = IdString32("group_a").id(), wood = IdString32("wood").id();
    // Spherical, between the actors named 11 and 12.
    const JointRecord hinge = {IdString32("hinge").id(), 0, std::vector<u32>(15, 0)};
    UnitWriter both;
    both.actors = {box_actor(11, root, half, dynamic, shape, wood),
                   box_actor(12, root, half, dynamic, shape, wood)};
    both.joints = {hinge};
    add_unit("units/pair", {{"root"}}, both);
    // Copies the joint along with both actors, then drops the last actor, 12. The joint record
    // thus names an actor this unit lacks.
    UnitWriter one = both;
    one.actors.pop_back();
    add_unit("units/single", {{"root"}}, one);
    set_unit("pair", spawn("units/pair", at(5, 0, 0)));
    set_unit("single", spawn("units/single", at(8, 0, 0)));
    push_script_object(env->L, u().actors[0], "Actor");
    lua_setglobal(env->L, "other");

    // Options come as name and value pairs. 'actor_1' puts the crate's actor in place of the
    // record's first one, and the unknown 'bogus' is passed over with its value, without an error.
    EXPECT_EQ(run("j = Unit.create_custom_joint(pair, 'hinge', 'actor_1', other, 'bogus', 3, 'global_axis', "
                  "Vector3(0, 0, 1))"),
              "");
    lua_getglobal(env->L, "j");
    // The pointer stays usable after the pop because the global j keeps the Lua object from being
    // collected.
    const JointHandle *joint = static_cast<const JointHandle *>(script_object_at(env->L, -1));
    lua_pop(env->L, 1);
    ASSERT_NE(joint, nullptr);
    physx::PxRigidActor *first = nullptr, *second = nullptr;
    joint->joint->getActors(first, second);
    // Actor 11 from the record would stand here if the 'actor_1' option had been ignored.
    EXPECT_EQ(first, u().actors[0]->px_actor);
    EXPECT_THAT(run("Unit.create_custom_joint(single, 'hinge')"),
                HasSubstr("Joint hinge names actor " + std::string(IdString32(u32(12)).to_string()) +
                          ", which the unit does not have"));
    EXPECT_THAT(run("Unit.create_custom_joint(pair, 'elbow')"), HasSubstr("Joint not found in unit elbow"));
    EXPECT_THAT(locked_step("Unit.create_custom_joint(pair, 'hinge')"),
                HasSubstr("Trying to access physics for a unit whose physics is being updated."));
}

// A truck whose box actor is the chassis of its one vehicle description, made on request.
TEST_F(UnitPhysicsModuleTest, TheVehicleIsMadeOnceAndHoldsItsChassis) {
    const float half[3] = {0.5f, 1, 0.25f};
    UnitWriter writer;
    writer.actors = {box_actor(IdString32("box").id(), IdString32("root").id(), half,
                               IdString32("dynamic").id(), IdString32("group_a").id(),
                               IdString32("wood").id())};
    VehicleRecord v;
    // With 0 the spawn makes no vehicle, so the first case below finds none and create_vehicle has
    // something to do.
    v.created_at_spawn = 0;
    v.chassis_actor = IdString32("box").id();
    v.chassis_node = IdString32("root").id();
    writer.vehicles = {v};
    add_unit("units/truck", {{"root"}}, writer);
    set_unit("t", spawn("units/truck", at(0, 0, 10)));
    EXPECT_EQ(run("Vehicle = tarrowen.Vehicle"), "");
    const std::string truck = IdString64("units/truck").to_string();

    struct Case {
        // The second case stores the new vehicle in the global v, which the third case and the
        // check on a released handle use later.
        const char *code, *result;
    } cases[] = {
        {"return select('#', Unit.vehicle(t))", "0"},
        {"v = Unit.create_vehicle(t) return tostring(Unit.vehicle(t) == v) .. tostring(Vehicle.unit(v) == t)",
         "truetrue"},
        {"return tostring(Vehicle.has_wheeled_physics(v))", "true"},
        // A unit resource without a vehicle description gives none.
        {"return tostring(Unit.create_vehicle(c)) .. select('#', Unit.vehicle(c))", "nil0"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(eval(c.code), HasSubstr(c.result)) << c.code;
    // Unlike create_actor, which returns the existing actor, making a second vehicle is fatal.
    expect_fatal("Unit.create_vehicle(t)", "Vehicle exists in unit `" + truck + "`", "!unit->has_vehicle()");
    // The chassis actor must outlive the vehicle, so the vehicle has to be destroyed before its
    // actor.
    expect_fatal("Unit.destroy_actor(t, 1)",
                 "UnitApi destroy_actor failed, actor `" + std::string(IdString32("box").to_string()) +
                     "` index 0 is used by vehicle in unit `" + truck + "` and cannot be destroyed.",
                 "unit->vehicle()->actor_name() != ac->name()");

    // Destroyed, the vehicle is gone and its handle refused; a second destroy does nothing and the
    // chassis may go; a vehicle can then be made again.
    EXPECT_EQ(run("Unit.destroy_vehicle(t) Unit.destroy_vehicle(t) Unit.destroy_vehicle(c)"), "");
    EXPECT_EQ(eval("return select('#', Unit.vehicle(t))"), "0");
    // The global v still holds the old handle, and using it gives a Lua error.
    EXPECT_THAT(run("Vehicle.num_wheels(v)"), HasSubstr("Accessing a released Vehicle."));
    EXPECT_EQ(run("Unit.destroy_actor(t, 1)"), "");
    EXPECT_EQ(eval("return tostring(Unit.create_vehicle(t))"), "nil"); // no chassis
    // The actor has to come back first, since the vehicle needs its chassis. The record describes
    // no wheels, so the count is 0.
    EXPECT_EQ(eval("Unit.create_actor(t, 1) return tostring(Vehicle.num_wheels(Unit.create_vehicle(t)))"),
              "0");
    for (const char *name : {"create_vehicle", "destroy_vehicle"}) {
        // The truck has a vehicle again at this point. create_vehicle still reports the running
        // update and not the existing vehicle, so the lock is checked first.
        const CrashCapture::Report report = fatal([&] { locked_step(std::string("Unit.") + name + "(t)"); });
        EXPECT_THAT(report.message, HasSubstr("whose physics is being updated.")) << name;
    }
}

} // namespace
} // namespace tarrowen::test
