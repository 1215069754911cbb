/*
 * Builds unit resources in memory, spawns units from them in a test world and checks what reaches
 * the unit, the physics world, the log and the render streams. The fixture supplies a render proxy
 * that writes into a recording buffer, a set of physics properties and small builders for meshes,
 * script flags and actors. A typical test fills a UnitWriter, turns it into a resource, adds mesh,
 * LOD or terrain records by hand and then spawns, because the unit's objects are made from those
 * records at spawn. Tests of render records empty the recording first, so that they see just the
 * step under test.
 */
#include "application/flow/flow_parents.h"
#include "application/plugin/c_api/c_api_unit.h"
#include "application/rendering/lod_object.h"
#include "application/rendering/render_world_proxy.h"
#include "application/terrain/terrain_object.h"
#include "application/unit/unit.h"
#include "application/world/world_test_support.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/physics/mover.h"
#include "engine/physics/mover_desc.h"
#include "engine/physics/physics_joint_desc.h"
#include "engine/physics/physics_properties.h"
#include "engine/physics/proximity_group.h"
#include "engine/physics/unit_hit_box_set.h"
#include "engine/renderer/render_globals.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"
#include "engine/scene/material_manager.h"
#include "engine/scene/render_scene_graph.h"
#include "foundation/utility/murmur_hash.h"
#include "support/captured_log.h"
#include "support/material_resource.h"
#include "support/recording_render_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

// The recording, the proxy and the properties are members here, while the world is inherited.
// Units in the world use these members, so both construction and teardown have an order to keep.
class UnitTest : public WorldTest {
protected:
    // Id of the actor template that the constructor registers in the physics properties. A record
    // that names it spawns as a simulated dynamic body, and it also counts against the unit being
    // static; a record with template 0 does neither.
    enum : u32 { DYNAMIC_TEMPLATE = 0xD1 };

    // The physics properties and the render globals are set up before make_world, so the world
    // finds them in place. The proxy is handed over last, since render_objects is a field of the
    // world that make_world has just made.
    UnitTest() : recording(allocator), objects(allocator, &render_interface, false), properties(allocator) {
        properties.actors.push_back({DYNAMIC_TEMPLATE, {1, 10.0f, 0.0f, {0, 0, 0}, 0.0f, 0.0f}});
        physics_properties::set_current(&properties);
        render_globals::init(allocator);
        // At this level a mesh slot whose material is missing gets a fallback material, so meshes
        // with geometry can spawn without any material resource being added.
        render_globals::set_missing_material_level(render_globals::MISSING_MATERIAL_WARNING);
        objects.current = &recording.buffer;
        make_world();
        world->render_objects = &objects;
    }
    // The world has to go first and by hand. Members of a derived class are destroyed before those
    // of its base, so if the base released the world, its remaining units would be torn down after
    // the proxy and the recording were gone.
    ~UnitTest() override {
        world.reset();
        physics_properties::set_current(nullptr);
        render_globals::shutdown();
    }
    // A mesh record of the resource without geometry, spanning z from -1 to 3.
    static void add_mesh(UnitResource &r, u32 name, u32 flags) {
        // The record comes from the resource's own allocator and joins its mesh list. Call this
        // before spawning: a unit gets its meshes from the list at spawn, in the same order, so
        // the first call describes meshes[0].
        UnitMeshResource *m = make_new<UnitMeshResource>(*r.allocator);
        m->name = name;
        m->flags = flags;
        const float bounds[6] = {-1, -1, -1, 1, 1, 3};
        memcpy(m->bounds, bounds, sizeof bounds);
        r.meshes.push_back(m);
    }
    // Packs name and value pairs into the byte form that UnitWriter::script_data takes. Each key
    // is the 32-bit hash of the name and each value is four bytes; a value of 0 is still stored,
    // which differs from leaving the flag out.
    static std::vector<u8> script_flags(std::vector<std::pair<const char *, u32>> flags) {
        TestAllocator a;
        DynamicDataStore store(a);
        for (auto &f : flags)
            store.set_value(0, IdString32(f.first).id(), 1, 4, &f.second);
        // The bytes are copied out because the store and its allocator end with this function.
        return std::vector<u8>(store.data().begin(), store.data().end());
    }

    // An actor at the first node with one small sphere.
    static ActorRecord actor_record(u32 name, u32 actor_template = 0, u32 shape_template = 0,
                                    u32 node = 1000) {
        // The nodes of a test resource are named from 1000 upwards, so 1000 is the root and 1001
        // the second node. A name outside that range, such as 77, gives a record whose node cannot
        // be found.
        ActorRecord a;
        a.name = name;
        a.node = node;
        a.actor_template = actor_template;
        ShapeRecord sphere;
        sphere.shape_template = shape_template;
        sphere.geometry = {0x3F000000}; // 0.5
        a.shapes = {sphere};
        return a;
    }
    static bool listed(const Array<Actor *> &list, const Actor *a) {
        return std::find(list.begin(), list.end(), a) != list.end();
    }

    // Declared before the proxy, which keeps a pointer to this buffer. Members are destroyed in
    // reverse order, so the proxy goes while the buffer still exists.
    RecordingRenderWorld recording;
    RenderWorldProxy objects;
    PhysicsProperties properties;
};

// The baseline for the other tests: without records in the resource, the lists stay empty and the
// optional parts stay null, so code that walks a unit must accept a null mover, hit box set and
// flow.
TEST_F(UnitTest, AnEmptyResourceGivesOnlyASceneGraphAndAReference) {
    Unit *unit = spawn(unit_resource("empty", 2));
    EXPECT_EQ(unit_reference::dereference(unit->reference), unit);
    EXPECT_EQ(unit->scene_graph.node_count, 2u);
    EXPECT_TRUE(unit->meshes.empty());
    EXPECT_TRUE(unit->cameras.empty());
    EXPECT_TRUE(unit->lights.empty());
    EXPECT_TRUE(unit->actors.empty());
    EXPECT_TRUE(unit->joints.empty());
    EXPECT_EQ(unit->active_mover, nullptr);
    EXPECT_EQ(unit->hit_box_set, nullptr);
    EXPECT_EQ(unit->flow.data, nullptr);
    EXPECT_FALSE(unit->has_physics_objects());
}

// The decision runs in a fixed order: a nonzero is_static settles it, then is_dynamic or a dynamic
// actor template makes the unit non-static, and what is left takes the default given to the spawn
// call. The result shows in the meshes as bit 6 of the culling flags: 0x2 becomes 0x2 | 0x40 =
// 0x42 on a static unit.
TEST_F(UnitTest, TheStaticDecisionAndTheStaticBitOfThisUnitsMeshes) {
    struct Case {
        const char *what;
        std::vector<std::pair<const char *, u32>> script;
        u32 actor_template;
        bool static_default, expected;
    } cases[] = {
        {"is_static wins over is_dynamic", {{"is_static", 1}, {"is_dynamic", 1}}, 0, false, true},
        {"is_dynamic over a static default", {{"is_dynamic", 1}}, 0, true, false},
        {"a dynamic actor template", {}, DYNAMIC_TEMPLATE, true, false},
        {"a false is_static is no answer", {{"is_static", 0}}, 0, true, true},
        {"the default", {}, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UnitWriter w;
        w.script_data = script_flags(c.script);
        w.actors = {actor_record(5, c.actor_template)};
        UnitResource &r = unit_resource(c.what, 1, nullptr, w);
        // One record with flag bit 1 and one without it, so each case shows both a mesh that can
        // take the static bit and one that cannot.
        add_mesh(r, 1, 0x2);
        add_mesh(r, 2, 0x1);
        Unit *unit = world->spawn_unit_from_resource(0, &r, IdString64(), identity(), 0, nullptr, false, 0,
                                                     c.static_default);
        EXPECT_EQ(unit->is_static(), c.expected);
        EXPECT_EQ(unit->meshes[0]->culling_flags, c.expected ? 0x42u : 0x2u);
        EXPECT_EQ(unit->meshes[1]->culling_flags, 0x1u) << "bit 6 needs flag bit 1";
        EXPECT_EQ(r.meshes[0]->flags, 0x2u) << "the shared record keeps its flags";
    }
}

TEST_F(UnitTest, OcclusionIdsHashTheNamesWithoutOcclusionData) {
    UnitResource &r = unit_resource("units/box");
    Unit *unit = world->spawn_unit_from_resource(7, &r, IdString64(), identity());
    // Three 64-bit words, 24 bytes in all: the id asked for, the hash of the name and the 7 that
    // was the first argument of the spawn call. A change to the order or width of these words
    // changes the ids of all objects.
    const u64 key[3] = {0x1234, IdString64("units/box").id(), 7};
    const u32 hash = murmur_hash_32(key, 24, 0);
    EXPECT_EQ(unit->occlusion_id(0x1234), hash) << "no occlusion data";

    // The occlusion kit's tomes list no objects: with occlusion data every object is unknown.
    alignas(8) u8 culler[8] = {};
    world->occlusion_queries_enabled = 1;
    world->occlusion_cache = reinterpret_cast<UmbraCuller *>(culler); // as if found, never read
    EXPECT_EQ(unit->occlusion_id(0x1234), 0u) << "not in the tome";
    // The pointer names a local array, so it is cleared before the test body ends; the world
    // itself lives on until the fixture's destructor.
    world->occlusion_cache = nullptr;
    world->occlusion_queries_enabled = 0;
    unit->name = IdString64();
    EXPECT_EQ(unit->occlusion_id(0x1234), 0u) << "an unnamed unit";
}

// Overrides are matched to nodes by name and applied in array order before the spawn pose. A name
// without a node costs a warning and does not stop the ones after it, which is why the missing
// node stands in the middle.
TEST_F(UnitTest, OverridesPlaceNamedNodesAndWarnAboutMissingOnes) {
    UnitResource &r = unit_resource("crate", 2);
    UnitPoseOverride overrides[3] = {};
    // Zeroed records would hold a zero quaternion and a zero scale, so the identity rotation (0,
    // 0, 0, 1) and scale 1 are filled in first; after that just the positions matter.
    for (UnitPoseOverride &o : overrides) {
        o.rotation[3] = 1;
        o.scale[0] = o.scale[1] = o.scale[2] = 1;
    }
    overrides[0].node_name = 1001;
    overrides[0].position[0] = 4;
    overrides[1].node_name = 77;
    overrides[2].node_name = 1001;
    overrides[2].position[0] = 9;
    CapturedLog log;
    // The 3 is the length of the override array. The spawn pose lifts the unit by 1 in z, so node
    // 1 should end at x = 9 from its override and z = 0 + 1 from the pose.
    Unit *unit = world->spawn_unit_from_resource(0, &r, IdString64(), at(0, 0, 1), 3, overrides);
    EXPECT_THAT(log.text, HasSubstr("Level"));
    EXPECT_THAT(log.text, HasSubstr(std::string("Could not apply orientation override for node `") +
                                    IdString32(77).to_string() + "` in unit `" +
                                    IdString64("crate").to_string() + "`."));
    EXPECT_EQ(unit->scene_graph.world[1].m[3][0], 9.0f) << "the second override of the node wins";
    EXPECT_EQ(unit->scene_graph.world[1].m[3][2], 1.0f) << "then the spawn pose";
    EXPECT_EQ(unit->scene_graph.world[0].m[3][0], 0.0f);
}

// Membership in the set follows the shape records. The actor with the ai_afro shape becomes the
// main one, those with the enemy_hit_box shape go to the others in resource order, and the physics
// world lists the set until the unit is destroyed.
TEST_F(UnitTest, TheHitBoxSetTakesTheAfroAndTheEnemyHitBoxes) {
    const u32 AI_AFRO = IdString32("ai_afro").id(), ENEMY = IdString32("enemy_hit_box").id();
    UnitWriter w;
    // The afro is second and a plain actor sits between the two enemy shapes, so the result cannot
    // come from position alone: main is actors[1], the others are actors 0 and 3, and actors[2] is
    // left out.
    w.actors = {actor_record(1, 0, ENEMY), actor_record(IdString32("c_afro").id(), 0, AI_AFRO),
                actor_record(2), actor_record(3, 0, ENEMY)};
    UnitResource &r = unit_resource("soldier", 1, nullptr, w);
    add_mesh(r, 1, 0);
    Unit *unit = spawn(r);
    ASSERT_NE(unit->hit_box_set, nullptr);
    EXPECT_EQ(unit->hit_box_set->main, unit->actors[1]);
    EXPECT_THAT(std::vector<Actor *>(unit->hit_box_set->others.begin(), unit->hit_box_set->others.end()),
                testing::ElementsAre(unit->actors[0], unit->actors[3]));
    // The mesh bounds run from -1 to 1 in x and y and from -1 to 3 in z, so the half extents are
    // 1, 1 and 2. The radius equals the largest of them, and the set keeps its square, 4.
    EXPECT_EQ(unit->hit_box_radius, 2.0f);
    EXPECT_EQ(unit->hit_box_set->radius_squared, 4.0f);
    ASSERT_EQ(physics().hit_box_sets.size(), 1u);
    EXPECT_EQ(physics().hit_box_sets[0], unit->hit_box_set);
    EXPECT_EQ(unit->actors[1]->unit, unit);
    EXPECT_EQ(unit->actors[1]->scene_graph, &unit->scene_graph);
    // The count is taken just before destruction, so the check below is about the unit's own four
    // actors, whatever else is alive.
    const u32 before = physics().actors.live;
    world->destroy_unit(unit);
    EXPECT_TRUE(physics().hit_box_sets.empty());
    EXPECT_EQ(physics().actors.live, before - 4);
}

// Order matters on destruction: the unspawned event fires while the reference still resolves, then
// the references end and linked children are let go. A flow graph can thus still use the unit it
// is told about.
TEST_F(UnitTest, DestructionSendsUnspawnedFirstAndEndsEveryReferenceAndLink) {
    const FlowWriter flow = recording_flow();
    UnitResource &r = unit_resource("crate", 2, &flow);
    Unit *parent = spawn(r), *child = spawn(r);
    world->link_unit(child, 0, parent, 1);
    const UnitReference own = parent->reference;
    // A second reference to the same unit, made from the first. Destruction has to end it as well,
    // although the unit itself stores just its own.
    const UnitReference extra = unit_reference::add_reference("test", own);
    // Spawning and linking may have logged events of their own; clearing them leaves the log to
    // the destruction alone.
    flow_log.unit_events.clear();
    world->destroy_unit(parent);

    // The event node holds the unit when the event fires.
    ASSERT_EQ(flow_log.unit_events.size(), 1u);
    EXPECT_EQ(flow_log.unit_events[0].index, u32(UNIT_UNSPAWNED_EVENT));
    EXPECT_EQ(flow_log.unit_events[0].slot, own);
    EXPECT_EQ(unit_reference::dereference(own), nullptr);
    EXPECT_EQ(unit_reference::dereference(extra), nullptr) << "plug-in references end too";
    EXPECT_EQ(child->link_parent, nullptr);
    EXPECT_EQ(child->linked_index, UNIT_NOT_LISTED);
    EXPECT_EQ(child->scene_graph.external_parent_poses, nullptr) << "no node names the freed poses";
    // The child updates on its own afterwards (ASan watches the parent's freed poses).
    child->scene_graph.mark_changed(0);
    // Marking the root and setting the child moving makes the next scene update work on its poses,
    // which is where a pointer left over from the parent would be followed.
    world->set_moving(child, 1);
    world->update_scene(0.1f, 0, {nullptr, nullptr});
}

// Detaching ends the reference but keeps the Unit object, which can then be respawned with a new
// pose and name. The old reference must stay dead even though the same object is in use again, or
// a holder from before the recycling would reach the new unit.
TEST_F(UnitTest, RecyclingAndRespawningGiveANewReference) {
    UnitResource &r = unit_resource("crate", 1);
    Unit *unit = spawn(r);
    const UnitReference before = unit->reference;
    world->detach_unit(unit);
    EXPECT_EQ(unit_reference::dereference(before), nullptr);
    const IdString64 name("pooled");
    unit->respawn(at(2, 0, 0), &name);
    EXPECT_NE(unit->reference, before);
    EXPECT_EQ(unit_reference::dereference(unit->reference), unit);
    EXPECT_EQ(unit_reference::dereference(before), nullptr);
    EXPECT_EQ(unit->scene_graph.world[0].m[3][0], 2.0f);
    EXPECT_EQ(unit->name, name);
    // A detached unit is no longer the world's to destroy, so the test frees it, with the
    // allocator the world makes its units from.
    make_delete(world->unit_allocator, unit);
}

// The context is a bit mask on meshes: hiding clears its bits, so 0xFF becomes 0xFD for context 2,
// 0xFE for 1 and 0x00 for 255. Lights have no such mask, just bit 1 of their flags, which is set
// while they are hidden.
TEST_F(UnitTest, VisibilityReachesLightsOnlyForContextsOneAndAll) {
    UnitWriter w;
    w.lights = 1;
    UnitResource &r = unit_resource("lamp", 1, nullptr, w);
    add_mesh(r, 1, 0x1);
    Unit *unit = spawn(r);
    ASSERT_EQ(unit->lights.size(), 1u);
    struct Case {
        u8 context;
        bool lights;
    } cases[] = {{2, false}, {1, true}, {255, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.context));
        // The states are put back in each round, because an earlier case leaves the mesh bits
        // cleared and may leave the light hidden.
        unit->lights[0]->state.flags = 0;
        unit->meshes[0]->visibility_flags = 0xFF;
        unit->set_unit_visibility(false, c.context, false);
        EXPECT_EQ(unit->meshes[0]->visibility_flags, u8(~c.context));
        EXPECT_EQ((unit->lights[0]->state.flags & 2) != 0, c.lights);
    }
}

// A LOD object shares the unit's scene graph, takes the static bit as meshes do (0x3 | 0x40 =
// 0x43) and gets its render id after the meshes. Reference ids grow with registration, so
// comparing them shows the order: scene graph, meshes, LOD object.
TEST_F(UnitTest, LODObjectsRegisterAfterTheMeshesAndFollowVisibilityAndCulling) {
    UnitWriter w;
    w.script_data = script_flags({{"is_static", 1}});
    UnitResource &r = unit_resource("tree", 2, nullptr, w);
    add_mesh(r, 1, 0x1);
    add_mesh(r, 2, 0x1);
    UnitLodObjectDesc *d = make_new<UnitLodObjectDesc>(*r.allocator, *r.allocator);
    d->name = 9;
    d->value = 1;
    d->flags = 0x3;
    d->steps.push_back(UnitLodObjectDesc::Step(*r.allocator));
    d->steps[0].indices.push_back(1);
    r.lod_objects.push_back(d);
    // Empties the stream before the spawn, so the first call of lod_records below sees what this
    // spawn wrote.
    recording.buffer.reset();
    Unit *unit = spawn(r);

    ASSERT_EQ(unit->lod_objects.size(), 1u);
    const LODObject &lod = *unit->lod_objects[0];
    EXPECT_EQ(lod.node, 1u);
    EXPECT_EQ(lod.scene_graph, &unit->scene_graph);
    EXPECT_EQ(lod.culling_flags, 0x43u) << "static bit on this unit's object";
    EXPECT_EQ(d->flags, 0x3u) << "the shared description keeps its flags";
    EXPECT_GT(lod.reference.id, unit->meshes[1]->reference.id) << "registered after the meshes";
    EXPECT_LT(unit->scene_graph.render_id, unit->meshes[0]->reference.id) << "the graph before its objects";

    // Visibility travels with the creations; culling too. {kind, byte} of this object's records.
    auto lod_records = [&] {
        // Picks this object's records out of the creation stream: the class id is at offset 0, the
        // reference id at 4, the changed byte at 8 and the culling flags at 12. Resetting the
        // buffer afterwards makes each call return just what was written since the one before.
        std::vector<std::pair<u32, u32>> out;
        for (const RecordingRenderWorld::Record &rec :
             RecordingRenderWorld::records_of(recording.buffer.create_stream))
            if (rec.at<u32>(0) == LODObject::class_id && rec.at<u32>(4) == lod.reference.id) {
                EXPECT_EQ(rec.at<u32>(12), 0x43u);
                out.push_back({rec.kind, rec.at<u8>(8)});
            }
        recording.buffer.reset();
        return out;
    };
    using Records = std::vector<std::pair<u32, u32>>;
    EXPECT_EQ(lod_records(), (Records{{LODObject::SET_VISIBILITY, 0xFF}})) << "shown once registered";
    unit->set_unit_visibility(false, 2, false);
    EXPECT_TRUE(lod_records().empty()) << "context 2 changes meshes only";
    // Unlike a mesh, the LOD object does not keep the other contexts' bits: hiding in context 1
    // sends 0, not 0xFE.
    unit->set_unit_visibility(false, 1, false);
    unit->set_culling(false);
    EXPECT_EQ(lod_records(), (Records{{LODObject::SET_VISIBILITY, 0}, {LODObject::SET_CULLING, 0}}));
    world->destroy_unit(unit);
}

// The flag number is reduced modulo 64 before it becomes a bit, so 64 and 0 name the same one:
// setting 64 gives 1 << 0 = 1, and clearing 0 takes it away again.
TEST_F(UnitTest, PassFlagsActOnRegisteredMeshesModulo64) {
    UnitResource &r = unit_resource("crate");
    add_mesh(r, 1, 0x1);
    add_mesh(r, 2, 0x0); // not a render object: never registered
    Unit *unit = spawn(r);
    unit->set_shader_pass_flag_for_meshes(64, true, false);
    EXPECT_EQ(unit->meshes[0]->pass_flags, 1u);
    EXPECT_EQ(unit->meshes[1]->pass_flags, 0u);
    unit->set_shader_pass_flag_for_meshes(0, false, false);
    EXPECT_EQ(unit->meshes[0]->pass_flags, 0u);
}

// Actors are looked up by name and returned as an index, with UNIT_NO_ACTOR for an unknown name. A
// mover that becomes active starts where the previous one stood, or at the root node if there was
// none, and the physics world lists just the active one of the unit's movers.
TEST_F(UnitTest, ActorsAreFoundByNameAndTheActiveMoverCarriesItsPosition) {
    UnitWriter w;
    w.actors = {actor_record(5), actor_record(6)};
    w.movers = 1;
    Unit *unit = spawn(unit_resource("crate", 1, nullptr, w), at(1, 2, 3));
    EXPECT_EQ(unit->find_actor(6), 1u);
    EXPECT_EQ(unit->find_actor(0x99), u32(UNIT_NO_ACTOR));
    ASSERT_EQ(unit->movers.size(), 1u);

    Mover &first = *unit->movers[0];
    unit->set_mover(nullptr); // the unit starts with its first mover active
    // Deliberately wrong values: activating the mover has to overwrite the position with the
    // root's (1, 2, 3) and drop the displacement still waiting to be applied.
    first.position = {9, 9, 9};
    first.pending_displacement = {1, 1, 1};
    MoverDesc desc = {};
    desc.height = 2, desc.radius = 0.5f;
    // This mover is made straight from the physics world and is not in the unit's list, so the
    // test has to destroy it, after the unit has let go of it.
    Mover &second = *physics().create_mover(desc, {0, 0, 0}, nullptr);
    Array<Mover *> &active = physics().active_movers();
    unit->set_mover(&first);
    EXPECT_EQ(first.position.z, 3.0f) << "the root's translation";
    EXPECT_EQ(first.pending_displacement.x, 0.0f);
    first.position = {4, 5, 6};
    unit->set_mover(&second);
    EXPECT_EQ(second.position.x, 4.0f) << "the previous mover's position";
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0], &second);
    unit->set_mover(&second);
    EXPECT_EQ(active.size(), 1u) << "listed once";
    unit->set_mover(nullptr);
    EXPECT_TRUE(active.empty());
    physics().destroy_mover(&second);
    EXPECT_EQ(unit->active_mover, nullptr);
}

// A record that cannot be made leaves a null entry in its place instead of shortening the list.
// Indices into unit->actors and unit->joints therefore keep matching the resource, and code that
// walks the lists has to expect null.
TEST_F(UnitTest, ActorsWithoutTheirNodeAndJointsWithoutTheirActorsAreSkipped) {
    const auto actor = [](u32 name, u32 node) { return actor_record(name, DYNAMIC_TEMPLATE, 0, node); };
    UnitWriter w;
    // Actor 13 hangs on node 77, which does not exist, and no record is named 12, so one resource
    // covers both the missing node and the missing joint partner.
    w.actors = {actor(11, 1000), actor(13, 77)};
    w.joints = {JointRecord{0, 0, std::vector<u32>(15, 0)}}; // spherical, between actors 11 and 12
    CapturedLog log;
    Unit *unit = spawn(unit_resource("hinge", 1, nullptr, w));
    EXPECT_EQ(unit->actors[1], nullptr);
    EXPECT_THAT(log.text, HasSubstr(std::string("Actor `") + IdString32(13).to_string() + "` in unit `" +
                                    IdString64("hinge").to_string() +
                                    "` cannot be created because it is connected to the scene graph node `" +
                                    IdString32(77).to_string() + "` which doesn't exist"));
    ASSERT_EQ(unit->joints.size(), 1u);
    EXPECT_EQ(unit->joints[0], nullptr) << "actor 12 is not the unit's";

    w.actors = {actor(11, 1000), actor(12, 1000)};
    UnitResource &hinge = unit_resource("hinge2", 1, nullptr, w);
    // Both sides get the x axis (1, 0, 0) and the y axis (0, 1, 0), which are perpendicular unit
    // vectors. This must happen before the spawn, when the joint is made from the description.
    JointDesc &frames = hinge.joints[0]; // the writer's axes are not a frame
    for (float *x : {frames.first_x_axis, frames.second_x_axis})
        x[0] = 1, x[1] = x[2] = 0;
    for (float *y : {frames.first_y_axis, frames.second_y_axis})
        y[1] = 1, y[0] = y[2] = 0;
    Unit *both = spawn(hinge);
    ASSERT_NE(both->joints[0], nullptr);
    EXPECT_FALSE(both->joints[0]->broken());
    EXPECT_EQ(both->create_joint(0), both->joints[0]) << "a joint that holds is kept";
    physics().break_joints(both->actors[0], both->actors[1]);
    world->update_scene(0.1f, 0, {nullptr, nullptr}); // the layer breaks it during the step
    ASSERT_TRUE(both->joints[0]->broken());
    // Create_joint looks at the state of the entry it finds: a holding joint is returned as it is,
    // a broken one is released and replaced. The joint count of 1 below shows that the old one is
    // not left behind.
    JointHandle *again = both->create_joint(0);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->broken()) << "a broken joint is made anew";
    EXPECT_EQ(physics().joints.count, 1u) << "the broken one went";
}

// A unit gets a vehicle when its resource has exactly one vehicle record and that record is made
// at spawn. The vehicle depends on its chassis actor, so it goes with that actor or with the
// unit's physics, and the shared vehicle list returns to null when the last one is gone.
TEST_F(UnitTest, ASingleVehicleRecordGivesTheUnitItsVehicleUntilTeardown) {
    UnitWriter w;
    w.actors = {actor_record(1), actor_record(2, DYNAMIC_TEMPLATE)};
    VehicleRecord v;
    // The chassis is given by actor name, not by index: name 2 belongs to the second record, hence
    // actors[1] below.
    v.chassis_actor = 2;
    v.name = 0x77;
    v.wheels.resize(4);
    w.vehicles = {v};
    Unit *unit = spawn(unit_resource("car", 1, nullptr, w));
    ASSERT_NE(unit->vehicle, nullptr);
    EXPECT_EQ(unit->vehicle->physics.actor, unit->actors[1]->px_actor);
    EXPECT_EQ(unit->vehicle->name, 0x77u);
    EXPECT_EQ(unit->vehicle->physics.total_wheels(), 4u);
    ASSERT_NE(physics().vehicle_shared.vehicles, nullptr);
    unit->disable_physics();
    EXPECT_EQ(unit->vehicle, nullptr);
    EXPECT_EQ(physics().vehicle_shared.vehicles, nullptr);
    unit->enable_physics();
    EXPECT_NE(unit->vehicle, nullptr);
    // Destroying the chassis takes the vehicle with it.
    unit->destroy_actor(1);
    EXPECT_EQ(unit->vehicle, nullptr);
    EXPECT_EQ(physics().vehicle_shared.vehicles, nullptr);
    // With the chassis gone, a full disable and enable is used to make the actors anew, and the
    // vehicle with them.
    unit->disable_physics();
    unit->enable_physics();
    ASSERT_NE(unit->vehicle, nullptr);
    world->destroy_unit(unit);
    EXPECT_EQ(physics().vehicle_shared.vehicles, nullptr);

    // Two records, or one not made at spawn, give no vehicle.
    UnitWriter two = w;
    two.vehicles = {v, v};
    EXPECT_EQ(spawn(unit_resource("two_cars", 1, nullptr, two))->vehicle, nullptr);
    UnitWriter later = w;
    later.vehicles[0].created_at_spawn = 0;
    EXPECT_EQ(spawn(unit_resource("later_car", 1, nullptr, later))->vehicle, nullptr);
}

// Actors left out at spawn can be made later by name, from one list of dynamic and one of
// kinematic names. The same template serves both; the list decides. Dynamic ones join the unit's
// simulated actors, kinematic ones the physics world's kinematic list, and destruction has to
// remove them from both.
TEST_F(UnitTest, RagdollActorsAreMadeByNameAsDynamicOrKinematicAndGoAgain) {
    const auto actor = [](u32 name) {
        ActorRecord a = actor_record(name, DYNAMIC_TEMPLATE);
        a.flag = 0; // not made at spawn
        return a;
    };
    UnitWriter w;
    w.actors = {actor(1), actor(2), actor(3)};
    Unit *unit = spawn(unit_resource("ragdoll", 1, nullptr, w));
    EXPECT_TRUE(unit->simulated_actors.empty());
    // No record is called 9, so that name is passed over. Actor 2 is in neither list and stays
    // null between the two that are made.
    const u32 dynamic[] = {1, 9}, kinematic[] = {3};
    unit->create_actors_by_name(dynamic, 2, kinematic, 1);
    ASSERT_NE(unit->actors[0], nullptr);
    EXPECT_EQ(unit->actors[1], nullptr);
    ASSERT_NE(unit->actors[2], nullptr);
    EXPECT_TRUE(unit->actors[0]->is_simulated_dynamic());
    EXPECT_FALSE(unit->actors[2]->is_simulated_dynamic());
    EXPECT_TRUE(listed(physics().kinematic_actors, unit->actors[2]));
    EXPECT_THAT(std::vector<Actor *>(unit->simulated_actors.begin(), unit->simulated_actors.end()),
                testing::ElementsAre(unit->actors[0]));
    EXPECT_EQ(unit->create_actor(0, 1.0f), unit->actors[0]) << "an existing actor is returned unchanged";

    const u32 before = physics().actors.live;
    // The count of 1 leaves out the unknown name 9, so exactly actors 1 and 3 go.
    unit->destroy_actors_by_name(dynamic, 1, kinematic, 1);
    EXPECT_EQ(unit->actors[0], nullptr);
    EXPECT_EQ(unit->actors[2], nullptr);
    EXPECT_TRUE(unit->simulated_actors.empty());
    EXPECT_TRUE(physics().kinematic_actors.empty());
    EXPECT_EQ(physics().actors.live, before - 2);
}

// While nothing is near, the unit's actors are kept out of scene queries by one group, linked into
// a list that starts at proximity_first. The group needs a living actor as its owner, so
// destroying actors has to hand the ownership on or end the group.
TEST_F(UnitTest, ProximityHidesTheUnitsActorsInOneGroupOwnedByTheFirst) {
    UnitWriter w;
    w.actors = {actor_record(5), actor_record(6)};
    UnitResource &r = unit_resource("watched", 1, nullptr, w);
    add_mesh(r, 1, 0);
    Unit *unit = spawn(r, at(1, 2, 3));
    // The local name hides the fixture's accessor of the same name, even within its own
    // initializer, so the call has to go through this.
    PhysxPhysicsWorld &physics = this->physics();
    unit->enable_proximity();
    ProximityGroup *g = unit->proximity;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(physics.proximity_first, g);
    EXPECT_EQ(g->owner, unit->actors[0]);
    EXPECT_THAT(std::vector<Actor *>(g->actors.begin(), g->actors.end()),
                testing::ElementsAre(unit->actors[0], unit->actors[1]));
    // The half extents are 1, 1 and 2, so the squared distance from the centre to a corner is 1 +
    // 1 + 4 = 6.
    EXPECT_EQ(g->radius_squared, 6.0f) << "a sphere through the corners of the box -1..1, -1..1, -1..3";
    EXPECT_FALSE(g->committed);
    EXPECT_FALSE(unit->actors[1]->scene_query_enabled) << "hidden until something comes near";
    unit->enable_proximity();
    EXPECT_EQ(unit->proximity, g);
    EXPECT_EQ(g->next, nullptr) << "linked once";

    // The shape is committed at (1, 2, 3), the unit's own position, so it meets the group. The
    // update that follows is what turns the actors' scene queries back on.
    physics.commit_actor_proximity_shape({1, 2, 3}, {0, 0, 0}, 1, 0, false);
    physics.update_actor_proximity();
    EXPECT_TRUE(unit->actors[1]->scene_query_enabled);

    // The group follows its actors: the owner's place passes on, the last one takes the group along.
    Actor *second = unit->actors[1];
    unit->destroy_actor(0);
    EXPECT_EQ(g->owner, second);
    // Disabling must leave the remaining actor as it would be without a group, with both its scene
    // and its proximity queries on; otherwise it would stay hidden with nothing left to wake it.
    unit->disable_proximity();
    EXPECT_EQ(physics.proximity_first, nullptr);
    EXPECT_TRUE(second->scene_query_enabled && second->proximity_queries_enabled);
    unit->enable_proximity();
    unit->destroy_actor(1);
    EXPECT_EQ(unit->proximity, nullptr);
    EXPECT_EQ(physics.proximity_first, nullptr);
    unit->enable_proximity();
    EXPECT_EQ(unit->proximity, nullptr) << "no actors, no group";

    // The second unit checks that destroying a unit with an active group also unlinks the group
    // from the world's list.
    Unit *other = spawn(r);
    other->enable_proximity();
    world->destroy_unit(other);
    EXPECT_EQ(physics.proximity_first, nullptr);
}

TEST_F(UnitTest, VisibilityGroupsNameTheirMeshes) {
    UnitWriter w;
    // Each entry is a group name and the indices of its meshes. Mesh 1 is in both groups and mesh
    // 0 just in group 9, so hiding group 5 must clear all bits of mesh 1 and leave mesh 0 at 0xFF.
    w.visibility_groups = {{5, {1}}, {9, {0, 1}}};
    UnitResource &r = unit_resource("crate", 1, nullptr, w);
    add_mesh(r, 1, 0x1);
    add_mesh(r, 2, 0x1);
    Unit *unit = spawn(r);
    EXPECT_TRUE(unit->has_visibility_group(5));
    EXPECT_FALSE(unit->has_visibility_group(6));
    unit->set_visibility(5, false);
    EXPECT_EQ(unit->meshes[0]->visibility_flags, 0xFF);
    EXPECT_EQ(unit->meshes[1]->visibility_flags, 0x00);
    unit->set_visibility(6, false);
    EXPECT_EQ(unit->meshes[0]->visibility_flags, 0xFF) << "an unknown group does nothing";
}

// Resting bodies report tiny differences, and a node marked as changed costs an update, so a pose
// within the tolerance leaves the node and the bits alone.
TEST_F(UnitTest, PhysicsPosesWithinTheToleranceMarkNothing) {
    UnitWriter w;
    w.actors = {actor_record(5, DYNAMIC_TEMPLATE)};
    Unit *unit = spawn(unit_resource("ball", 1, nullptr, w), at(1, 2, 3));
    ASSERT_EQ(unit->simulated_actors.size(), 1u);
    BitArray changed(allocator);
    changed.grow(2);
    physx::PxRigidActor &body = *unit->simulated_actors[0]->px_actor;
    // The rotation differs from identity by 0.000005 in one component: not equal, yet small enough
    // to count as unchanged.
    body.setGlobalPose(physx::PxTransform(physx::PxVec3(1, 2, 3), physx::PxQuat(0, 0, 0.000005f, 1)));
    // The layer's round trip may move the position by an ulp; the node sits where the body reports.
    Quaternion rotation;
    Vector3 position;
    unit->simulated_actors[0]->world_pose(rotation, position);
    Matrix4x4 &node = unit->scene_graph.world[0];
    // The node takes the exact position the body reports, so the small rotation is the one
    // difference the first update can see.
    node.m[3][0] = position.x, node.m[3][1] = position.y, node.m[3][2] = position.z;
    unit->update_from_physics(changed);
    EXPECT_EQ(changed.words[0], 0u);
    // A step from 3 to 4 in z is far beyond the tolerance: both bits asked for by grow(2) are set
    // and the node follows the body.
    body.setGlobalPose(physx::PxTransform(physx::PxVec3(1, 2, 4), physx::PxQuat(0, 0, 0, 1)));
    unit->update_from_physics(changed);
    EXPECT_EQ(changed.words[0] & 3u, 3u);
    EXPECT_FLOAT_EQ(unit->scene_graph.world[0].m[3][2], 4.0f);
}

// The two kinds of replacement treat a miss differently: a light loses its material when the new
// one is not found, while a mesh slot that a variation does not name keeps what it has.
TEST_F(UnitTest, LightMaterialsAndVariationsKeepWhatTheyCannotReplace) {
    UnitWriter w;
    w.lights = 1;
    UnitResource &r = unit_resource("lamp", 1, nullptr, w);
    Unit *unit = spawn(r);
    Material source(allocator, nullptr);
    // The shader value serves as a mark, so the test can tell which source a material came from
    // without comparing pointers.
    source.shader = 0x51;
    SingleMaterialResource glow(&source);
    add("material", "glow", &glow);
    unit->set_light_material(*unit->lights[0], IdString64("glow").id());
    ASSERT_NE(unit->lights[0]->material, nullptr);
    EXPECT_EQ(unit->lights[0]->material->shader, 0x51u);
    CapturedLog log;
    // The light already has a material here, so the null below shows that a failed lookup clears
    // it, besides writing the warning.
    unit->set_light_material(*unit->lights[0], IdString64("missing").id());
    EXPECT_EQ(unit->lights[0]->material, nullptr);
    EXPECT_THAT(log.text, HasSubstr(std::string("Cannot retrieve material resource: `") +
                                    IdString64("missing").to_string() + "` to bind to light"));
    EXPECT_THAT(log.text, HasSubstr("Unit"));

    MeshGeometry geometry(allocator);
    geometry.materials.push_back(IdString32("wood").id());
    geometry.materials.push_back(IdString32("metal").id());
    MeshObjectPrototype p = {};
    p.culling_flags = 1;
    // The resource has no meshes, so one with two material slots is added to the unit by hand. It
    // uses the test's allocator and a local geometry, which is why it is taken off the list and
    // freed below before the unit is destroyed.
    unit->meshes.push_back(make_new<MeshObject>(allocator, allocator, p, &geometry));
    MeshObject &mesh = *unit->meshes.back();
    mesh.assign_materials(nullptr, 0);
    Material *metal_before = mesh.materials[1];
    MaterialManager variation(allocator);
    MaterialSlot *slot = make_new<MaterialSlot>(variation, variation);
    slot->name = IdString32("wood").id();
    slot->material = make_new<Material>(variation, variation, nullptr);
    slot->material->shader = 0x77;
    variation.slots.push_back(slot);
    unit->set_material_variation(&variation);
    EXPECT_EQ(mesh.materials[0]->shader, 0x77u);
    EXPECT_EQ(mesh.materials[1], metal_before) << "no slot in the variation: the current material stays";
    unit->meshes.pop_back();
    make_delete(allocator, &mesh);
    // Destroyed here and not by the fixture, because the source material, the geometry and the
    // variation are locals that end with the test body, before the world does.
    world->destroy_unit(unit);
}

// A new material goes to the matching slot of each mesh that is a render object. It is registered,
// and the mesh then sends its material list and its skinning again.
TEST_F(UnitTest, SetMaterialReplacesTheSlotOnRenderMeshesAndRegistersTheNewMaterial) {
    MeshGeometry geometry(allocator);
    geometry.materials.push_back(IdString32("wood").id());
    UnitResource &r = unit_resource("crate");
    add_mesh(r, 1, 0x1);
    add_mesh(r, 2, 0x0);
    // Both meshes have the same slot name, so flag bit 0 is the one thing that separates the mesh
    // that changes from the one that does not.
    r.meshes[0]->geometry = &geometry;
    r.meshes[1]->geometry = &geometry;
    Unit *unit = spawn(r);
    ASSERT_NE(unit->meshes[0]->materials[0], nullptr) << "a fallback at the warning level";
    Material source(allocator, nullptr);
    source.shader = 0x51;
    SingleMaterialResource single(&source);
    // Drops the records of the spawn. What follows is a single pair of records, although two
    // meshes have the slot, because just the first is registered.
    recording.take_records();
    unit->set_material(IdString32("wood").id(), &single);
    Material *now = unit->meshes[0]->materials[0];
    EXPECT_EQ(now->shader, 0x51u);
    EXPECT_NE(now->reference.id, u32(MeshObject::NO_ID)) << "registered";
    EXPECT_NE(unit->meshes[1]->materials[0]->shader, 0x51u) << "not a render mesh";
    std::vector<u32> kinds;
    for (const RecordingRenderWorld::Record &rec : recording.take_records())
        kinds.push_back(rec.kind);
    EXPECT_THAT(kinds, testing::ElementsAre(u32(MeshObject::SET_MATERIALS), u32(MeshObject::SET_SKINNING)));
    // The geometry is a local of this test, so the shared records must stop pointing at it before
    // it ends.
    r.meshes[0]->geometry = nullptr;
    r.meshes[1]->geometry = nullptr;
    world->destroy_unit(unit);
}

// Follows a terrain from its description to the records of its destruction. It takes its material
// from the unit's table through the slot name, takes part in the unit's box, and reacts to
// visibility and material changes like other render objects.
TEST_F(UnitTest, TerrainsAreMadeRegisteredShownAndDestroyedWithTheUnit) {
    const u32 ground = IdString32("ground").id();
    Material source(allocator, nullptr), other(allocator, nullptr);
    source.shader = 0x51;
    other.shader = 0x77;
    SingleMaterialResource single(&source), second(&other);
    add("material", "terrain/ground", &single);
    UnitWriter w;
    w.materials = {{ground, IdString64("terrain/ground").id()}};
    UnitResource &r = unit_resource("hills", 1, nullptr, w);
    UnitTerrainDesc *d = make_new<UnitTerrainDesc>(*r.allocator, *r.allocator);
    const float bounds[6] = {-10, -20, -1, 10, 20, 4};
    memcpy(d->bounds, bounds, sizeof bounds);
    d->flags = 0x1;
    d->material_slot = ground;
    d->name = IdString32("hills").id();
    r.terrains.push_back(d);
    // With rendering on, so that destruction writes its records; the twins are freed here.
    objects.rendering_enabled = 1;
    recording.buffer.reset();
    Unit *unit = spawn(r, at(5, 0, 0));
    std::vector<void *> twins;
    // Each creation record carries a pointer to the render-side twin at offset 16. No renderer
    // consumes the stream here, so the test gathers the pointers to free the twins itself.
    for (const RecordingRenderWorld::Record &rec :
         RecordingRenderWorld::records_of(recording.buffer.create_stream))
        twins.push_back(reinterpret_cast<void *>(rec.at<u64>(16)));
    ASSERT_EQ(twins.size(), 3u) << "scene graph, material, terrain";

    ASSERT_EQ(unit->terrains.size(), 1u);
    TerrainObject &t = *unit->terrains[0];
    EXPECT_EQ(t.scene_graph, &unit->scene_graph);
    EXPECT_EQ(t.node, 0u);
    EXPECT_EQ(t.materials[0].material->shader, 0x51u) << "from the unit's material table";
    EXPECT_NE(t.reference.id, u32(RenderObjectReference::NOT_REGISTERED)) << "flag bit 0";
    const UnitBox box = unit->box();
    // The box is kept in the unit's space with the pose beside it: the spawn offset 5 appears in
    // the pose, while min and max stay at the values of the description.
    EXPECT_EQ(box.pose.m[3][0], 5.0f);
    EXPECT_EQ(box.min.y, -20.0f);
    EXPECT_EQ(box.max.z, 4.0f);
    // The plug-in C functions see the unit's terrains by index and by name.
    EXPECT_EQ(plugin_api::unit::num_terrains(unit->reference), 1u);
    EXPECT_TRUE(plugin_api::unit::has_terrain(unit->reference, IdString32("hills")));
    EXPECT_FALSE(plugin_api::unit::has_terrain(unit->reference, IdString32("dales")));
    EXPECT_EQ(plugin_api::unit::terrain(unit->reference, 0u), &t);
    EXPECT_EQ(plugin_api::unit::terrain(unit->reference, IdString32("hills")), &t);

    auto kinds = [&] {
        std::vector<u32> out;
        for (const RecordingRenderWorld::Record &rec : recording.take_records())
            out.push_back(rec.kind);
        return out;
    };
    // The result is thrown away: this call just empties the recording, so that the following
    // checks start from nothing.
    kinds();
    unit->set_unit_visibility(false, 2, false);
    EXPECT_TRUE(kinds().empty()) << "context 2 leaves terrains alone";
    unit->set_unit_visibility(false, 255, false);
    EXPECT_THAT(kinds(), testing::ElementsAre(u32(TerrainObject::SET_VISIBILITY)));
    unit->set_material(ground, &second);
    EXPECT_EQ(t.materials[0].material->shader, 0x77u);
    // Setting the material also created a twin for the new one. Its creation record is read before
    // kinds() empties the recording, or there would be no pointer left to free it by.
    for (const RecordingRenderWorld::Record &rec :
         RecordingRenderWorld::records_of(recording.buffer.create_stream))
        twins.push_back(reinterpret_cast<void *>(rec.at<u64>(16)));
    EXPECT_THAT(kinds(), testing::ElementsAre(u32(TerrainObject::SET_MATERIALS),
                                              u32(TerrainObject::REFRESH_MATERIALS)));

    // The ids are copied now because the objects that hold them are gone once the unit is
    // destroyed.
    const u32 material = t.materials[0].material->reference.id, terrain = t.reference.id;
    const u32 graph = unit->scene_graph.render_id;
    recording.buffer.reset();
    world->destroy_unit(unit);
    std::vector<u32> destroyed;
    for (const RecordingRenderWorld::Record &rec :
         RecordingRenderWorld::records_of(recording.buffer.destroy_stream))
        destroyed.push_back(rec.at<u32>(4));
    EXPECT_THAT(destroyed, testing::ElementsAre(graph, material, terrain));
    // The scene graph's twin came first; the others are render objects.
    make_delete(allocator, static_cast<RenderSceneGraph *>(twins[0]));
    for (size_t i = 1; i < twins.size(); ++i)
        make_delete(allocator, static_cast<RenderObject *>(twins[i]));
    // Switched off again before the fixture tears down the world.
    objects.rendering_enabled = 0;
}

// A flow that spawned this unit is stored as three addresses and a node number. Bit 31 of the node
// tells whether a unit owns that parent flow: node 7 is stored as 0x80000007 with an owner and as
// plain 7 without.
TEST_F(UnitTest, AFlowParentOwnedByAUnitIsCheckedInTheRegistry) {
    const FlowWriter flow = recording_flow();
    Unit *unit = spawn(unit_resource("spawner", 1, &flow));
    // The three addresses point to nothing; the test just compares them as numbers and must never
    // let them be followed.
    const auto *data = reinterpret_cast<const flow::FlowData *>(uintptr_t(0x1000));
    u8 *instance = reinterpret_cast<u8 *>(uintptr_t(0x2000));
    FlowEnvironment *environment = reinterpret_cast<FlowEnvironment *>(uintptr_t(0x3000));
    // The second round, with a null owner, shows that the bit is written afresh and does not
    // linger from the first. Both entries need the cast, since a braced list in a range-for has to
    // have one element type.
    for (const Unit *owner : {static_cast<const Unit *>(unit), static_cast<const Unit *>(nullptr)}) {
        unit->set_flow_spawner(data, instance, environment, FlowWriter::entry(7, 3), owner);
        const flow::FlowParentLink link = flow::parent_link(unit->flow.instance);
        EXPECT_EQ(link.parent_data, 0x1000u);
        EXPECT_EQ(link.parent_instance, 0x2000u);
        EXPECT_EQ(link.parent_environment, 0x3000u);
        EXPECT_EQ(link.node, owner ? 0x80000007u : 7u);
    }
    // The link has to be cleared before the unit is torn down, while it still holds the made-up
    // addresses.
    flow::clear_parent_link(unit->flow.instance);
}

} // namespace
} // namespace tarrowen::test
