/*
 * Spawns, links, detaches and destroys units and entities in a real World and checks what the
 * world records about them: the lookup, the moving, awake, linked and unit lists, and the unit
 * references. The fixture starts without a world, so a test calls make_world before it spawns.
 * Unit resources come from the fixture's unit_resource, which keeps them alive until after the
 * world is gone. No job manager is started here, so the worlds are given a null one.
 */
#include "application/world/unit_lookup.h"
#include "engine/scene/material.h"
#include "foundation/utility/id_names.h"
#include "support/material_resource.h"
#include "world_test_support.h"

#include "application/unit/unit_resource_callbacks.h"
#include "engine/physics/actor.h"
#include "engine/scene/render_scene_graph.h"
#include "support/captured_log.h"
#include "support/pxl_mesh_writer.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using WorldUnitsTest = WorldTest;

// A given name takes precedence and the resource is then ignored. Sorting by address makes the
// result comparable whatever order the lookup uses; duplicates are kept, so a unit entered twice
// would show.
std::vector<Unit *> units_of(const UnitLookup &lookup, IdString64 resource, IdString64 name = IdString64()) {
    Array<Unit *> found(memory_globals::default_allocator());
    if (name.id())
        lookup.units_by_name(name, found);
    else
        lookup.units_by_resource(resource, found);
    std::vector<Unit *> out(found.begin(), found.end());
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(WorldUnitsTest, TheLookupFindsUnitsByResourceAndByNameOnceEach) {
    make_world();
    const UnitResource &r = unit_resource("crate");
    Unit *a = world->spawn_unit_from_resource(0, &r, IdString64(), identity(), 0, nullptr, true, 0x51);
    Unit *b = world->spawn_unit_from_resource(0, &r, IdString64(), identity(), 0, nullptr, true, 0x51);
    Unit *nameless = world->spawn_unit_from_resource(0, &r, IdString64(), identity());
    std::vector<Unit *> all = {a, b, nameless}, named = {a, b};
    std::sort(all.begin(), all.end());
    std::sort(named.begin(), named.end());
    UnitLookup &lookup = *world->unit_lookup;
    EXPECT_EQ(units_of(lookup, r.name), all) << "a unit without a name is found by its resource";
    EXPECT_EQ(units_of(lookup, r.name, IdString64(u64(0x51))), named);

    lookup.add(a);
    EXPECT_EQ(units_of(lookup, r.name), all) << "adding twice keeps one entry";
    // The first remove meets an empty lookup, the second one that holds only b, which shares a's
    // resource and name: b must stay.
    UnitLookup other(memory_globals::default_allocator());
    other.remove(a);
    other.add(b);
    other.remove(a);
    EXPECT_EQ(units_of(other, r.name), std::vector<Unit *>{b}) << "removing an absent unit changes nothing";

    Array<Unit *> untouched(memory_globals::default_allocator());
    untouched.push_back(a);
    lookup.units_by_name(IdString64(u64(0x99)), untouched);
    EXPECT_EQ(untouched.size(), 1u) << "an unknown key leaves the array as it was";
    world->destroy_unit(a);
    EXPECT_EQ(units_of(lookup, r.name, IdString64(u64(0x51))), std::vector<Unit *>{b});
}

// While alive, makes logged errors carry the thread's error contexts, which is how the captured
// text comes to show the context stack. The destructor removes the decorator so that later tests
// log without it.
struct DecoratedErrors {
    DecoratedErrors() { logging::add_error_decorator(error_context::print_error_context, nullptr); }
    ~DecoratedErrors() { logging::remove_error_decorator(error_context::print_error_context); }
};

// The requested unit is not loaded, so the fallback is spawned in its place, and each of the two
// pushes an error context. An error logged from the spawn event shows both, the request first; one
// logged after the spawn must show neither. The passes differ only in whether the fallback has an
// animation, which decides if the spawn lists the unit as moving.
TEST_F(WorldUnitsTest, SpawningByNameNamesTheRequestAndTheResourceAndPopsBoth) {
    const FlowWriter flow = recording_flow();
    for (bool animated : {true, false}) {
        SCOPED_TRACE(animated);
        make_world();
        UnitWriter animation;
        animation.has_animation = animated;
        const UnitResource &fallback = unit_resource("fallback", 1, &flow, animation);
        resources.set_fallback_resource(IdString64("unit").id(), IdString64("fallback").id());

        CapturedLog log;
        DecoratedErrors decorated;
        // The spawn event fires inside both contexts; an error logged there prints them.
        flow_log.on_event = [](Unit *, u32) { logging::log_error("Test", "inside spawn"); };
        Unit *unit = world->spawn_unit(7, IdString64("missing"), IdString64(), identity());
        // Each by the name the process knows for it, if any (other tests may have named them).
        const std::string inside = "While spawning unit:\t" +
                                   std::string(id_names::text(IdString64("missing"))) +
                                   "\nWhile spawning unit:\t" + id_names::text(IdString64("fallback")) + "\n";
        EXPECT_NE(log.text.find(inside), std::string::npos) << log.text;
        EXPECT_EQ(unit->resource, &fallback);
        EXPECT_EQ(unit->id, 7u);
        EXPECT_EQ(unit->moving_index != UNIT_NOT_LISTED, animated);

        // The log still holds the contexts printed during the spawn, so the search covers only
        // what is added from here on.
        const size_t after = log.text.size();
        logging::log_error("Test", "after spawn");
        EXPECT_EQ(log.text.find("While spawning unit:", after), std::string::npos) << log.text.substr(after);
        // make_world builds the new world before its assignment drops the old one; without this
        // reset the worlds of the two passes would overlap.
        world.reset();
    }
}

TEST_F(WorldUnitsTest, TheDefaultMaterialIsTakenOnlyWhenLoaded) {
    make_world();
    Material material(memory_globals::default_allocator(), nullptr);
    SingleMaterialResource named(&material), loaded_default(&material);
    add("material", "named", &named);
    add("material", "loaded_default", &loaded_default);
    // A requested material wins over the resource's default. Without a request the default counts
    // only if the resource manager holds it; otherwise the unit gets null. The expected pointers
    // are the resource wrappers, not the Material they share.
    const struct {
        const char *requested, *default_material;
        const void *expected;
    } cases[] = {
        {nullptr, "loaded_default", &loaded_default},
        {nullptr, "not_loaded", nullptr},
        {nullptr, nullptr, nullptr},
        {"named", "loaded_default", &named},
    };
    for (const auto &c : cases) {
        UnitWriter writer;
        writer.default_material = c.default_material ? IdString64(c.default_material).id() : 0;
        const UnitResource &r = unit_resource("crate", 1, nullptr, writer);
        Unit *unit = world->spawn_unit_from_resource(
            0, &r, c.requested ? IdString64(c.requested) : IdString64(), identity());
        EXPECT_EQ(unit->material, c.expected)
            << (c.requested ? c.requested : "-") << " / " << (c.default_material ? c.default_material : "-");
    }
}

TEST_F(WorldUnitsTest, SetMovingListsOnceAndMovesTheFrame) {
    make_world();
    Unit *unit = spawn(unit_resource("crate"));
    EXPECT_EQ(unit->moving_index, UNIT_NOT_LISTED); // nothing asked for updates
    // The second call must find the unit already listed and only move its end: with the counter at
    // f, the unit moves until f + 10, not f + 3.
    world->set_moving(unit, 3);
    world->set_moving(unit, 10);
    ASSERT_EQ(world->moving_units.size(), 1u);
    EXPECT_EQ(unit->moving_index, 0u);
    EXPECT_EQ(unit->moving_until_frame, world->frame_counter() + 10);
}

TEST_F(WorldUnitsTest, DestroyFillsTheMovingHoleWithTheLastAndKeepsTheUnitOrder) {
    make_world();
    const UnitResource &r = unit_resource("crate");
    Unit *u[4];
    for (Unit *&unit : u) {
        unit = spawn(r);
        world->set_moving(unit, 1);
    }
    world->add_awake_unit(u[1]);
    const UnitReference dead = u[1]->reference;
    world->destroy_unit(u[1]);

    // The list was u0, u1, u2, u3. Removing index 1 puts the last unit, u3, into the hole, so its
    // moving_index must go from 3 to 1 while u2 keeps 2. The world's unit list closes the gap
    // instead and keeps spawn order.
    EXPECT_THAT(std::vector<Unit *>(world->moving_units.begin(), world->moving_units.end()),
                testing::ElementsAre(u[0], u[3], u[2]));
    EXPECT_EQ(u[3]->moving_index, 1u);
    EXPECT_EQ(u[2]->moving_index, 2u);
    EXPECT_TRUE(world->awake_units.empty());
    EXPECT_THAT(std::vector<Unit *>(world->units.begin(), world->units.end()),
                testing::ElementsAre(u[0], u[2], u[3]));
    EXPECT_EQ(unit_reference::dereference(dead), nullptr);
    EXPECT_EQ(units_of(*world->unit_lookup, r.name).size(), 3u);

    // Detaching takes the unit out of every list and recycles it: alive for the pool, but its
    // reference is gone.
    const UnitReference recycled = u[0]->reference;
    const UnitReference further = unit_reference::add_reference("test", recycled);
    world->detach_unit(u[0]);
    EXPECT_EQ(unit_reference::dereference(recycled), nullptr);
    EXPECT_EQ(unit_reference::dereference(further), nullptr);
    EXPECT_EQ(u[0]->reference, UnitReference(UNIT_REFERENCE_NONE));
    EXPECT_EQ(u[0]->active, 0);
    EXPECT_EQ(u[0]->moving_index, UNIT_NOT_LISTED);
    EXPECT_EQ(world->units.size(), 2u);
    EXPECT_EQ(units_of(*world->unit_lookup, r.name).size(), 2u);
    // A detached unit is in no list of the world, so the test frees it, while the world and its
    // unit allocator still exist.
    make_delete(world->unit_allocator, u[0]);
}

TEST_F(WorldUnitsTest, LinkingTwiceMovesTheChildAndUnlinkingAlwaysDetaches) {
    make_world();
    const UnitResource &r = unit_resource("crate", 2);
    Unit *first = spawn(r, at(1, 0, 0)), *second = spawn(r, at(0, 5, 0)), *child = spawn(r);
    // The arguments are child, child node, parent, parent node. The second call must undo the
    // first link: one entry in linked_units, and no child left on first.
    world->link_unit(child, 0, first, 1);
    world->link_unit(child, 0, second, 0);

    EXPECT_EQ(world->linked_units.size(), 1u);
    EXPECT_EQ(child->link_parent, second);
    EXPECT_EQ(first->first_child, nullptr);
    EXPECT_EQ(second->first_child, child);
    EXPECT_EQ(child->scene_graph.external_parent_poses, second->scene_graph.world);
    EXPECT_EQ(child->scene_graph.links[0], u32(SCENE_GRAPH_LINKED));
    EXPECT_TRUE(child->scene_graph.is_changed(0));

    world->unlink_unit(child);
    EXPECT_EQ(child->linked_index, UNIT_NOT_LISTED);
    EXPECT_EQ(child->link_parent, nullptr);
    EXPECT_EQ(second->first_child, nullptr);
    EXPECT_EQ(child->scene_graph.external_parent_poses, nullptr);

    // A graph pointed at another unit without the world's link still comes loose.
    Unit *loose = spawn(r);
    // Only the graph is linked here, not link_parent or linked_index, so unlink_unit cannot rely
    // on those two to decide whether there is something to undo.
    loose->scene_graph.external_parent_poses = first->scene_graph.world;
    loose->scene_graph.links[1] = SCENE_GRAPH_LINKED;
    world->unlink_unit(loose);
    EXPECT_EQ(loose->scene_graph.external_parent_poses, nullptr);
    EXPECT_EQ(loose->scene_graph.link_kind(1), u32(SCENE_GRAPH_ROOT));
    EXPECT_EQ(loose->link_parent, nullptr);
}

TEST_F(WorldUnitsTest, ASpawnedUnitFollowsItsFallingBodyFromTheFirstFrame) {
    PhysicsProperties properties(allocator);
    const u32 dynamic = IdString32("dynamic").id();
    properties.actors.push_back({dynamic, {1, 10.0f, 0.1f, {0, 0, 0}, 0.0f, 0.0f}});
    physics_properties::set_current(&properties);
    make_world();
    UnitWriter writer;
    const float half[3] = {0.5f, 0.5f, 0.5f};
    writer.actors = {box_actor(1, 1000, half, dynamic, 0, 0)};
    Unit *unit = spawn(unit_resource("crate", 1, nullptr, writer), at(0, 0, 10));
    ASSERT_EQ(unit->actors.size(), 1u);
    EXPECT_EQ(world->awake_units.size(), 1u);
    // Ten steps of 1/30 s make a third of a second. At 9.81 m/s² free fall covers about 0.54 m in
    // that time, just past the 0.5 m between the start height of 10 and the bound.
    for (int i = 0; i < 10; ++i)
        world->update_scene(1.0f / 30.0f, 0.0f, {nullptr, nullptr});
    EXPECT_LT(unit->scene_graph.world[0].m[3][2], 9.5f);
    // The properties are a local behind a global pointer, and the fixture's destructor runs after
    // they are gone. So the world ends here first, and then the pointer is cleared.
    world.reset();
    physics_properties::set_current(nullptr);
}

// A terrain unit's height field is made as the unit comes online: a crate dropped on it comes to
// rest on its surface, and new samples move that surface.
TEST_F(WorldUnitsTest, ACrateDroppedOnATerrainRestsOnItsSurface) {
    PhysicsProperties properties(allocator);
    const u32 dynamic = IdString32("dynamic").id(), fixed = IdString32("static").id();
    properties.actors.push_back({dynamic, {1, 10.0f, 0.1f, {0, 0, 0}, 0.0f, 0.0f}});
    properties.actors.push_back({fixed, {0, 0.0f, 0.1f, {0, 0, 0}, 0.0f, 0.0f}});
    // The ids are hashes, so the order of the pushes need not be ascending; the sort makes it so.
    std::sort(properties.actors.begin(), properties.actors.end(),
              [](const auto &a, const auto &b) { return a.id < b.id; });
    const u32 solid = IdString32("solid").id();
    properties.shapes.push_back({solid, {0, 1, 1}}); // collides with itself
    physics_properties::set_current(&properties);
    make_world();

    // 2 rows 4 m apart along x and 4 columns 2 m apart along the field's z, 1 m high; the shape's
    // pose turns the field's up (y) to z, so that its columns run along -y.
    const float turned[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    ShapeRecord field = height_field_shape(2, 4, 0.01f, 4, 2, turned);
    field.shape_template = solid;
    // 2 rows by 4 columns need 8 samples; 100 times the height scale 0.01 gives 1 m.
    field.cooked = pxl_mesh_writer::height_samples(std::vector<int16_t>(8, 100));
    UnitWriter ground;
    ground.actors = {ActorRecord{1, fixed, 1000, 0.0f, {field}}};
    UnitResource &terrain = unit_resource("terrain", 1, nullptr, ground);
    // unit_resource only reads the record; this call makes the height field and empties the cooked
    // samples. It has to come before the spawn that uses the field.
    unit_resource::make_physics_objects(terrain, physics_system);
    ASSERT_EQ(terrain.height_fields.size(), 1u);
    EXPECT_TRUE(terrain.actors[0]->shapes[0].cooked.empty());
    Unit *land = spawn(terrain, at(10, 0, -1)); // x 10 .. 14, y 0 .. -6, surface at z 0
    ASSERT_NE(land->actors[0], nullptr);

    UnitWriter box;
    const float half[3] = {0.5f, 0.5f, 0.5f};
    box.actors = {box_actor(1, 1000, half, dynamic, solid, 0)};
    // Over the last columns: ground only while rows come before columns.
    Unit *crate = spawn(unit_resource("crate", 1, nullptr, box), at(12, -5, 3));
    // 90 steps are 3 s. Falling 2.5 m takes about 0.7 s at 9.81 m/s², which leaves over 2 s to
    // settle with the centre half a metre above the surface.
    for (int i = 0; i < 90; ++i)
        world->update_scene(1.0f / 30.0f, 0.0f, {nullptr, nullptr});
    EXPECT_NEAR(crate->scene_graph.world[0].m[3][2], 0.5f, 0.02f);

    // Samples of 300 make the field 3 m high, so its surface is at z -1 + 3 = 2 and a ray going
    // down from z 10 hits after 8. No update runs in between, so the new samples must count at
    // once. The ray tests the land's actor alone, so the crate cannot block it.
    const std::vector<u8> higher = pxl_mesh_writer::height_samples(std::vector<int16_t>(8, 300));
    land->set_height_field_samples(higher.data());
    ActorRaycastHit hit;
    land->actors[0]->raycast(hit, {11, -1, 10}, {0, 0, -1}, 100);
    ASSERT_TRUE(hit.hit);
    EXPECT_NEAR(hit.distance, 8.0f, 1e-3f);
    // The height fields are released after the world whose actors use them.
    world.reset();
    unit_resource::release_physics_objects(terrain);
    physics_properties::set_current(nullptr);
}

// Without physics the world has no physics world and no actor component, and the spawner does not
// know the "actor" type, while the eight types listed here stay registered.
TEST_F(WorldUnitsTest, ActorComponentsExistOnlyWithPhysics) {
    // Debug names and data come from the application's two managers, the others from the world.
    const char *always[] = {"debug_name",
                            "tag",
                            "mesh",
                            "transform",
                            "scene_graph",
                            "animation_blender",
                            "animation_state_machine",
                            "data"};
    for (bool physics : {true, false}) {
        World &w = make_world(physics);
        auto registered = [&w](const char *type) {
            return w.entity_spawner->types.find(IdString32(type).id()) != HASH_MAP_END;
        };
        EXPECT_EQ(w.physics_world != nullptr, physics);
        EXPECT_EQ(w.actor_component != nullptr, physics);
        EXPECT_EQ(registered("actor"), physics);
        for (const char *type : always)
            EXPECT_TRUE(registered(type)) << type;
    }
}

TEST_F(WorldUnitsTest, DestroyingTheWorldEndsItsOwnEntitiesOnly) {
    World &w = make_world();
    // The argument to create is the owner: the world for one entity, the fixture for the other.
    // The entity manager belongs to the fixture, so it can still be asked once the world is gone.
    // The tag gives the entity a component in the world that ends.
    const Entity own = entities.create(&w), other = entities.create(this);
    w.tag_component->add_tag(own, IdString32("crate").id());
    world.reset();
    EXPECT_FALSE(entities.alive(own));
    EXPECT_TRUE(entities.alive(other));
}

TEST_F(WorldUnitsTest, UpdateUnitWritesTheChangedNodesIntoTheMainThreadsStream) {
    make_world();
    Unit *unit = spawn(unit_resource("crate", 3));
    unit->scene_graph.local[2].pos = {4, 5, 6};
    unit->scene_graph.mark_changed(2);
    ASSERT_TRUE(written_streams().empty());
    world->update_unit(unit);
    EXPECT_TRUE(written_streams().empty()) << "a graph without a render twin writes nothing";

    // The earlier update may have used up the change mark, so the node is marked again; the render
    // id is what now makes the update write.
    unit->scene_graph.render_id = 3;
    unit->scene_graph.mark_changed(2);
    world->update_unit(unit);
    ASSERT_EQ(written_streams().size(), 1u);
    CommandStream &stream = *written_streams()[0];
    EXPECT_EQ(&stream, proxy.current->update_streams[0]) << "the main thread writes stream 0";
    CommandRecord record;
    ASSERT_TRUE(stream.next_record(record));
    EXPECT_EQ(record.kind, u32(SCENE_GRAPH_TRANSFORM_RECORD));
    const u32 *header = static_cast<const u32 *>(record.payload);
    EXPECT_EQ(header[2], 1u); // one node
    // Four u32 header words come before the entries. Node 2 is a root, so its world position
    // equals its local one, (4, 5, 6).
    const auto *entry = reinterpret_cast<const SceneGraphTransformEntry *>(header + 4);
    EXPECT_EQ(entry->node, 2u);
    EXPECT_EQ(entry->world.m[3][0], 4.0f);
    EXPECT_EQ(entry->world.m[3][2], 6.0f);
    EXPECT_FALSE(stream.next_record(record));

    // written_streams counts streams, not records, so another record in stream 0 leaves the count
    // at 1.
    unit->scene_graph.mark_changed(0);
    world->update_unit(unit);
    EXPECT_EQ(written_streams().size(), 1u);
}

} // namespace
} // namespace tarrowen::test
