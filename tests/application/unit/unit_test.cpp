#include "application/rendering/render_world_proxy.h"
#include "application/unit/unit.h"
#include "application/unit/unit_physics_records.h"
#include "application/world/world_test_support.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/renderer/render_globals.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"
#include "engine/scene/material_manager.h"
#include "foundation/utility/murmur_hash.h"
#include "support/captured_log.h"
#include "support/material_resource.h"
#include "support/recording_render_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

// The unit's physics as a recording: actors are records of the test, dynamic by template.
struct RecordingUnitPhysics : UnitPhysics {
    enum : u32 { DYNAMIC_TEMPLATE = 0xD1 };
    bool dynamic_template(u32 t) override { return t == DYNAMIC_TEMPLATE; }
    u32 instantiate_extra_data(Unit &) override { return u32(extra_names.size()); }
    void destroy_extra_data(Unit &) override { calls.push_back("destroy extra"); }
    void extra_actor(Unit &, u32 i, u32 &name, u32 &node, bool &at_spawn) override {
        name = extra_names[i];
        node = 1000;
        at_spawn = false;
    }
    ActorSeam *create_actor(Unit &unit, const ActorResource &a, u32 node, const Matrix4x4 &pose) override {
        made.push_back(std::make_unique<ActorSeam>());
        ActorSeam &s = *made.back();
        s = {};
        s.unit = &unit;
        s.node = node;
        s.dynamic = a.actor_template == DYNAMIC_TEMPLATE;
        s.awake = 1;
        s.position = {pose.m[3][0], pose.m[3][1], pose.m[3][2]};
        s.rotation = {0, 0, 0, 1};
        return &s;
    }
    ActorSeam *create_extra_actor(Unit &unit, u32, u32 node) override {
        made.push_back(std::make_unique<ActorSeam>());
        *made.back() = {};
        made.back()->unit = &unit;
        return made.back().get();
    }
    void destroy_actors(Unit &, ActorSeam *const *, u32 count, bool extra) override {
        calls.push_back((extra ? "destroy extra actors " : "destroy actors ") + std::to_string(count));
    }
    void set_kinematic(ActorSeam &a, bool k) override { a.kinematic = k; }
    void set_velocity(ActorSeam &, const Vector3 &, const Vector3 &) override {}
    void *create_joint(Unit &, const JointDesc &, ActorSeam *, ActorSeam *, const Matrix4x4 &) override {
        calls.push_back("joint");
        return this;
    }
    bool joint_broken(void *) override { return false; }
    void destroy_joint(void *) override { calls.push_back("destroy joint"); }
    MoverSeam *create_mover(Unit &unit, const MoverDesc &, const Vector3 &) override {
        movers.push_back(std::make_unique<MoverSeam>());
        *movers.back() = {0, &unit, 0, 0};
        return movers.back().get();
    }
    void destroy_mover(MoverSeam *) override { calls.push_back("destroy mover"); }
    void deactivate_mover(MoverSeam *) override { calls.push_back("deactivate mover"); }
    void activate_mover(MoverSeam *, const Vector3 &) override { calls.push_back("activate mover"); }
    Vector3 mover_position(MoverSeam *) override { return {}; }
    void register_hit_box_set(UnitHitBoxSet &set) override {
        registered.push_back(&set);
        radius_squared = set.radius_squared;
    }
    void unregister_hit_box_set(UnitHitBoxSet &) override { calls.push_back("unregister hit boxes"); }

    std::vector<std::unique_ptr<ActorSeam>> made;
    std::vector<std::unique_ptr<MoverSeam>> movers;
    std::vector<u32> extra_names;
    std::vector<std::string> calls;
    std::vector<UnitHitBoxSet *> registered;
    float radius_squared = 0;
};

class UnitTest : public WorldTest {
protected:
    UnitTest() : recording(allocator), objects(allocator, &render_interface, false) {
        unit_physics = &physics_hook;
        render_globals::init(allocator);
        render_globals::set_missing_material_level(render_globals::MISSING_MATERIAL_WARNING);
        objects.current = &recording.buffer;
        make_world();
        world->render_objects = &objects;
    }
    ~UnitTest() override {
        world.reset();
        unit_physics = nullptr;
        occlusion_object_lookup = nullptr;
        render_globals::shutdown();
    }
    // A mesh record of the resource without geometry, spanning z from -1 to 3.
    static void add_mesh(UnitResource &r, u32 name, u32 flags) {
        UnitMeshResource *m = make_new<UnitMeshResource>(*r.allocator);
        m->name = name;
        m->flags = flags;
        const float bounds[6] = {-1, -1, -1, 1, 1, 3};
        memcpy(m->bounds, bounds, sizeof bounds);
        r.meshes.push_back(m);
    }
    static std::vector<u8> script_flags(std::vector<std::pair<const char *, u32>> flags) {
        TestAllocator a;
        DynamicDataStore store(a);
        for (auto &f : flags)
            store.set_value(0, IdString32(f.first).id(), 1, 4, &f.second);
        return std::vector<u8>(store.data().begin(), store.data().end());
    }

    RecordingUnitPhysics physics_hook;
    RecordingRenderWorld recording;
    RenderWorldProxy objects;
};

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
    EXPECT_EQ(unit->flow.flow, nullptr);
    EXPECT_FALSE(unit->has_physics_objects());
}

TEST_F(UnitTest, TheStaticDecisionAndTheStaticBitOfThisUnitsMeshes) {
    struct Case {
        const char *what;
        std::vector<std::pair<const char *, u32>> script;
        u32 actor_template;
        bool static_default, expected;
    } cases[] = {
        {"is_static wins over is_dynamic", {{"is_static", 1}, {"is_dynamic", 1}}, 0, false, true},
        {"is_dynamic over a static default", {{"is_dynamic", 1}}, 0, true, false},
        {"a dynamic actor template", {}, RecordingUnitPhysics::DYNAMIC_TEMPLATE, true, false},
        {"a false is_static is no answer", {{"is_static", 0}}, 0, true, true},
        {"the default", {}, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UnitWriter w;
        w.script_data = script_flags(c.script);
        ActorRecord actor;
        actor.name = 5;
        actor.node = 1000;
        actor.actor_template = c.actor_template;
        w.actors = {actor};
        UnitResource &r = unit_resource(c.what, 1, nullptr, w);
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

TEST_F(UnitTest, OcclusionIdsHashTheNamesUnlessTheTomeLacksTheObject) {
    UnitResource &r = unit_resource("units/box");
    Unit *unit = world->spawn_unit_from_resource(7, &r, IdString64(), identity());
    const u64 key[3] = {0x1234, IdString64("units/box").id(), 7};
    const u32 hash = murmur_hash_32(key, 24, 0);
    EXPECT_EQ(unit->occlusion_id(0x1234), hash) << "no occlusion data";

    static i32 answer;
    static bool tome;
    occlusion_object_lookup = [](const void *, u32, bool *has_tome) {
        *has_tome = tome;
        return answer;
    };
    const int data = 0;
    world->occlusion_data = &data;
    struct Case {
        const char *what;
        bool tome;
        i32 answer;
        u32 expected;
    } cases[] = {{"found", true, 3, hash}, {"not in the tome", true, -1, 0}, {"no tome", false, 3, 0}};
    for (const Case &c : cases) {
        tome = c.tome;
        answer = c.answer;
        EXPECT_EQ(unit->occlusion_id(0x1234), c.expected) << c.what;
    }
    tome = true;
    answer = 3;
    unit->name = IdString64();
    EXPECT_EQ(unit->occlusion_id(0x1234), 0u) << "an unnamed unit";
    world->occlusion_data = nullptr;
}

TEST_F(UnitTest, OverridesPlaceNamedNodesAndWarnAboutMissingOnes) {
    UnitResource &r = unit_resource("crate", 2);
    UnitPoseOverride overrides[3] = {};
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
    Unit *unit = world->spawn_unit_from_resource(0, &r, IdString64(), at(0, 0, 1), 3, overrides);
    EXPECT_THAT(log.text, HasSubstr("Level"));
    EXPECT_THAT(log.text, HasSubstr(std::string("Could not apply orientation override for node `") +
                                    IdString32(77).to_string() + "` in unit `" +
                                    IdString64("crate").to_string() + "`."));
    EXPECT_EQ(unit->scene_graph.world[1].m[3][0], 9.0f) << "the second override of the node wins";
    EXPECT_EQ(unit->scene_graph.world[1].m[3][2], 1.0f) << "then the spawn pose";
    EXPECT_EQ(unit->scene_graph.world[0].m[3][0], 0.0f);
}

TEST_F(UnitTest, TheHitBoxSetTakesTheAfroAndTheEnemyHitBoxes) {
    const u32 AI_AFRO = IdString32("ai_afro").id(), ENEMY = IdString32("enemy_hit_box").id();
    UnitWriter w;
    const auto actor = [](u32 name, u32 shape_template) {
        ActorRecord a;
        a.name = name;
        a.node = 1000;
        ShapeRecord s;
        s.type = 0;
        s.shape_template = shape_template;
        s.geometry = {0};
        a.shapes = {s};
        return a;
    };
    w.actors = {actor(1, ENEMY), actor(IdString32("c_afro").id(), AI_AFRO), actor(2, 0), actor(3, ENEMY)};
    UnitResource &r = unit_resource("soldier", 1, nullptr, w);
    add_mesh(r, 1, 0);
    Unit *unit = spawn(r);
    ASSERT_NE(unit->hit_box_set, nullptr);
    EXPECT_EQ(unit->hit_box_set->main, unit->actors[1]);
    EXPECT_THAT(std::vector<ActorSeam *>(unit->hit_box_set->others.begin(), unit->hit_box_set->others.end()),
                testing::ElementsAre(unit->actors[0], unit->actors[3]));
    EXPECT_EQ(unit->hit_box_radius, 2.0f);
    EXPECT_EQ(physics_hook.radius_squared, 4.0f);
    ASSERT_EQ(physics_hook.registered.size(), 1u);
    world->destroy_unit(unit);
    EXPECT_THAT(physics_hook.calls, testing::Contains("unregister hit boxes"));
    EXPECT_THAT(physics_hook.calls, testing::Contains("destroy actors 4"));
}

TEST_F(UnitTest, DestructionSendsUnspawnedFirstAndEndsEveryReferenceAndLink) {
    static const FlowData flow = {};
    static std::vector<std::pair<u32, u32>> events;
    events.clear();
    unit_flow_hooks.event_nodes = [](Unit *, u32 e, u32 kind) { events.push_back({e, kind}); };
    unit_flow_hooks.flow_event = [](Unit *, u32 e) { events.push_back({e, 0}); };
    UnitResource &r = unit_resource("crate", 2, &flow);
    Unit *parent = spawn(r), *child = spawn(r);
    world->link_unit(child, 0, parent, 1);
    const UnitReference own = parent->reference;
    const UnitReference extra = unit_reference::add_reference("test", own);
    events.clear();
    world->destroy_unit(parent);

    EXPECT_THAT(events, testing::ElementsAre(std::make_pair(0xEF55A45Bu, 0xE0A48D0Bu),
                                             std::make_pair(0xEF55A45Bu, 0u)));
    EXPECT_EQ(unit_reference::dereference(own), nullptr);
    EXPECT_EQ(unit_reference::dereference(extra), nullptr) << "plug-in references end too";
    EXPECT_EQ(child->link_parent, nullptr);
    EXPECT_EQ(child->linked_index, UNIT_NOT_LISTED);
    EXPECT_EQ(child->scene_graph.external_parent_poses, nullptr) << "no node names the freed poses";
    // The child updates on its own afterwards (ASan watches the parent's freed poses).
    child->scene_graph.mark_changed(0);
    world->set_moving(child, 1);
    world->update_scene(0.1f, 0, {nullptr, nullptr});
}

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
    make_delete(world->unit_allocator, unit);
}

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
        unit->lights[0]->state.flags = 0;
        unit->meshes[0]->visibility_flags = 0xFF;
        unit->set_unit_visibility(false, c.context, false);
        EXPECT_EQ(unit->meshes[0]->visibility_flags, u8(~c.context));
        EXPECT_EQ((unit->lights[0]->state.flags & 2) != 0, c.lights);
    }
}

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

TEST_F(UnitTest, ExtraActorsFollowTheResourceActorsAndMoversSwitch) {
    physics_hook.extra_names = {0xE1, 0xE2};
    UnitWriter w;
    ActorRecord a;
    a.name = 5;
    a.node = 1000;
    w.actors = {a};
    w.movers = 1;
    UnitResource &r = unit_resource("crate", 1, nullptr, w);
    r.physics_scene.push_back(1);
    Unit *unit = spawn(r);
    EXPECT_EQ(unit->find_actor(5), 0u);
    EXPECT_EQ(unit->find_actor(0xE1), 1u) << "the first extra actor: the resource's actor count";
    EXPECT_EQ(unit->find_actor(0xE2), 2u);
    EXPECT_EQ(unit->find_actor(0x99), u32(UNIT_NO_ACTOR));
    ASSERT_NE(unit->active_mover, nullptr);

    physics_hook.calls.clear();
    unit->set_mover(nullptr);
    EXPECT_THAT(physics_hook.calls, testing::ElementsAre("deactivate mover"));
    EXPECT_EQ(unit->active_mover, nullptr);
    EXPECT_EQ(unit->movers.size(), 1u);
}

TEST_F(UnitTest, ActorsWithoutTheirNodeAndJointsWithoutTheirActorsAreSkipped) {
    const auto actor = [](u32 name, u32 node) {
        ActorRecord a;
        a.name = name;
        a.node = node;
        return a;
    };
    UnitWriter w;
    w.actors = {actor(11, 1000), actor(13, 77)};
    w.joints = {JointRecord{0, 2, {}}}; // between actors 11 and 12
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
    Unit *both = spawn(unit_resource("hinge2", 1, nullptr, w));
    EXPECT_NE(both->joints[0], nullptr);
}

TEST_F(UnitTest, RagdollActorsAreMadeByNameAsDynamicOrKinematicAndGoAgain) {
    const auto actor = [](u32 name) {
        ActorRecord a;
        a.name = name;
        a.node = 1000;
        a.actor_template = RecordingUnitPhysics::DYNAMIC_TEMPLATE;
        a.flag = 0; // not made at spawn
        return a;
    };
    UnitWriter w;
    w.actors = {actor(1), actor(2), actor(3)};
    Unit *unit = spawn(unit_resource("ragdoll", 1, nullptr, w));
    EXPECT_TRUE(unit->simulated_actors.empty());
    const u32 dynamic[] = {1, 9}, kinematic[] = {3};
    unit->create_actors_by_name(dynamic, 2, kinematic, 1);
    ASSERT_NE(unit->actors[0], nullptr);
    EXPECT_EQ(unit->actors[1], nullptr);
    ASSERT_NE(unit->actors[2], nullptr);
    EXPECT_EQ(unit->actors[0]->kinematic, 0);
    EXPECT_EQ(unit->actors[2]->kinematic, 1);
    EXPECT_THAT(std::vector<ActorSeam *>(unit->simulated_actors.begin(), unit->simulated_actors.end()),
                testing::ElementsAre(unit->actors[0]));
    EXPECT_EQ(unit->create_actor(0, 1.0f), unit->actors[0]) << "an existing actor is returned unchanged";

    physics_hook.calls.clear();
    unit->destroy_actors_by_name(dynamic, 1, kinematic, 1);
    EXPECT_EQ(unit->actors[0], nullptr);
    EXPECT_EQ(unit->actors[2], nullptr);
    EXPECT_TRUE(unit->simulated_actors.empty());
    EXPECT_THAT(physics_hook.calls, testing::ElementsAre("destroy actors 1", "destroy actors 1"));
}

TEST_F(UnitTest, VisibilityGroupsNameTheirMeshes) {
    UnitWriter w;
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

TEST_F(UnitTest, PhysicsPosesWithinTheToleranceMarkNothing) {
    UnitWriter w;
    ActorRecord a;
    a.name = 5;
    a.node = 1000;
    a.actor_template = RecordingUnitPhysics::DYNAMIC_TEMPLATE;
    w.actors = {a};
    Unit *unit = spawn(unit_resource("ball", 1, nullptr, w), at(1, 2, 3));
    ASSERT_EQ(unit->simulated_actors.size(), 1u);
    BitArray changed(allocator);
    changed.grow(2);
    unit->simulated_actors[0]->rotation = {0, 0, 0.000005f, 1};
    unit->update_from_physics(changed);
    EXPECT_EQ(changed.words[0], 0u);
    unit->simulated_actors[0]->position = {1, 2, 4};
    unit->update_from_physics(changed);
    EXPECT_EQ(changed.words[0] & 3u, 3u);
    EXPECT_EQ(unit->scene_graph.world[0].m[3][2], 4.0f);
}

TEST_F(UnitTest, LightMaterialsAndVariationsKeepWhatTheyCannotReplace) {
    UnitWriter w;
    w.lights = 1;
    UnitResource &r = unit_resource("lamp", 1, nullptr, w);
    Unit *unit = spawn(r);
    Material source(allocator, nullptr);
    source.shader = 0x51;
    SingleMaterialResource glow(&source);
    add("material", "glow", &glow);
    unit->set_light_material(*unit->lights[0], IdString64("glow").id());
    ASSERT_NE(unit->lights[0]->material, nullptr);
    EXPECT_EQ(unit->lights[0]->material->shader, 0x51u);
    CapturedLog log;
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
    world->destroy_unit(unit);
}

TEST_F(UnitTest, SetMaterialReplacesTheSlotOnRenderMeshesAndRegistersTheNewMaterial) {
    MeshGeometry geometry(allocator);
    geometry.materials.push_back(IdString32("wood").id());
    UnitResource &r = unit_resource("crate");
    add_mesh(r, 1, 0x1);
    add_mesh(r, 2, 0x0);
    r.meshes[0]->geometry = &geometry;
    r.meshes[1]->geometry = &geometry;
    Unit *unit = spawn(r);
    ASSERT_NE(unit->meshes[0]->materials[0], nullptr) << "a fallback at the warning level";
    Material source(allocator, nullptr);
    source.shader = 0x51;
    SingleMaterialResource single(&source);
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
    r.meshes[0]->geometry = nullptr;
    r.meshes[1]->geometry = nullptr;
    world->destroy_unit(unit);
}

TEST_F(UnitTest, TheFlowSpawnerRecordPacksPersistenceIntoBit31) {
    static const FlowData flow = {};
    Unit *unit = spawn(unit_resource("spawner", 1, &flow));
    unit->set_flow_spawner(1, 2, 3, 0xFFFFFFFF, true);
    const u8 *p = static_cast<const u8 *>(unit->flow.instance);
    u64 words[3];
    u32 last;
    memcpy(words, p, 24);
    memcpy(&last, p + 24, 4);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[2], 3u);
    EXPECT_EQ(last, 0xFFFFFFFFu);
    unit->set_flow_spawner(1, 2, 3, 0xFFFFFFFF, false);
    memcpy(&last, p + 24, 4);
    EXPECT_EQ(last, 0x7FFFFFFFu);
}

} // namespace
} // namespace tarrowen::test
