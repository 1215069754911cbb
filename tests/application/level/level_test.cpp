/*
 * Checks how a world loads, fills, queries and tears down levels. Writers build the level data in
 * memory, the fixture loads it into a block and registers that block by name, and the world then
 * makes a level from it whose unit, effect, story and flow tables the tests read directly. Nested
 * levels are found by name, so the tests register an inner block before they load the level that
 * holds it. The world uses the blocks until it is destroyed, so they are freed after it. Refused
 * calls are fatal and run inside a crash capture, which keeps the report for checking.
 */
#include "application/entity/entity_manager.h"
#include "application/flow/flow_parents.h"
#include "application/level/level.h"
#include "application/level/level_overrides.h"
#include "application/level/level_resource.h"
#include "application/plugin/c_api/c_api_world.h"
#include "application/story/story_data.h"
#include "application/story/storyteller.h"
#include "application/world/scatter_system_impl.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"
#include "foundation/os/clock.h"
#include "foundation/utility/id_names.h"
#include "game_data/brush_set_writer.h"
#include "game_data/level_writer.h"
#include "game_data/particle_effect_writer.h"
#include "support/crash_capture.h"
#include "support/material_resource.h"
#include "support/story_writer.h"

#include "../world/world_test_support.h"

#include <functional>
#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

const char CRATE[] = "units/crate";

// Without object sets the unit is in no set and passes any filter, so tests that do not care about
// sets can leave the argument out.
LevelWriter::Unit crate(u64 id, std::vector<u32> object_sets = {}) {
    LevelWriter::Unit u;
    u.id = id;
    u.resource = IdString64(CRATE).id();
    u.object_sets = std::move(object_sets);
    return u;
}

// Gives the 12 raw bytes of three floats, the form in which a nested override carries its value.
std::vector<u8> vector3(float x, float y, float z) {
    Bytes b;
    b.raw(&x, 4).raw(&y, 4).raw(&z, 4);
    return b.data;
}

// A world with the "level" type, the crate unit and the materials the level's own units take.
class LevelTest : public WorldTest {
protected:
    // The types are registered first because the lookup of "particles" below is dereferenced at
    // once, and the blocks are added under "level" later.
    LevelTest() : material(memory_globals::default_allocator(), nullptr), materials(&material) {
        resources.register_type("level");
        resources.register_type("particles");
        {
            // The resource tables are changed only under their lock, here and in the destructor.
            ScopedLock l(resources.lock);
            resources.find_type(IdString64("particles").id())->resources[IdString64(u64(0x77))] = {
                const_cast<u8 *>(effect.data()), 1};
        }
        add("material", "core/editor_slave/materials/prototype_set", &materials);
        add("material", "core/editor_slave/materials/volume", &materials);
        unit_resource(CRATE);
        make_world();
    }
    // The order matters: the world goes first because its levels still point into the blocks, then
    // the blocks are freed, and last the particle entry is taken out, since it points at bytes
    // that die with this fixture.
    ~LevelTest() override {
        world.reset();
        // The particle records name the effect below, which goes before the base's teardown.
        drop_pending_records();
        for (void *b : blocks)
            level_resource::destroy(nullptr, b, allocator, nullptr);
        ScopedLock l(resources.lock);
        resources.find_type(IdString64("particles").id())->resources.remove(IdString64(u64(0x77)));
    }
    // The resource table holds the address of these bytes, and one test asks for the resource's
    // lock by that address, so the vector must not change. Its initialiser runs before the
    // constructor's body, which already uses it.
    const std::vector<u8> effect = ParticleEffectWriter().bytes();
    // Serialises the writer's data, loads it as a level resource and registers it under the name.
    // The fixture keeps the block and frees it in its destructor, so callers must not destroy the
    // returned pointer.
    void *block(const char *name, const LevelWriter &w) {
        const IdString64 id(name);
        ArchiveOver in(allocator, w.write());
        blocks.push_back(level_resource::load(nullptr, &id, in.archive, allocator, nullptr));
        add("level", name, blocks.back());
        return blocks.back();
    }
    // Loads at the identity pose with level id 1. Units of the level carry that id, and the ids of
    // nested levels are derived from it.
    Level *load(const char *name, const LevelWriter &w) {
        return world->load_level(block(name, w), IdString64(name).id(), identity(), 1);
    }
    static Unit *unit(UnitReference r) { return unit_reference::dereference(r); }

    Material material;
    SingleMaterialResource materials;
    // Owns every block made by the fixture; the resource table only borrows them.
    std::vector<void *> blocks;
};

// An item passes if nothing was requested, if it is in no set, if one of its sets is requested, or
// if all its sets are ignored. Otherwise it is left out.
TEST(ObjectSetFilter, AdmitsItemsByTheirSets) {
    const u32 a = 1, b = 2, c = 3;
    const u32 requested_names[] = {a}, ignored_names[] = {b};
    // An empty request is not the same as none: a null pointer lets everything in, while a list of
    // no names still leaves out an item such as the one in set a.
    const ObjectSetNames requested = {requested_names, 1}, ignored = {ignored_names, 1}, empty = {nullptr, 0};
    // In a_and_c the requested set comes second, so a filter that looked only at the first set
    // would fail that case.
    const u32 only_a[] = {a}, a_and_c[] = {c, a}, only_b[] = {b}, only_c[] = {c};
    const struct {
        const char *what;
        ObjectSetFilter filter;
        const u32 *sets;
        u32 count;
        bool included;
    } cases[] = {
        {"no request", {nullptr, nullptr}, only_c, 1, true},
        {"in no set", {&requested, &ignored}, nullptr, 0, true},
        {"one requested among several", {&requested, &ignored}, a_and_c, 2, true},
        {"all ignored", {&requested, &ignored}, only_b, 1, true},
        {"neither requested nor ignored", {&requested, &ignored}, only_c, 1, false},
        {"an empty request, a set", {&empty, &ignored}, only_a, 1, false},
        {"an empty request, ignored", {&empty, &ignored}, only_b, 1, true},
        {"an empty request, no set", {&empty, nullptr}, nullptr, 0, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.filter.includes(c.sets, c.count), c.included) << c.what;
}

TEST(LevelPose, RowsAreNormalisedAndScaledAndAZeroRotationIsTheIdentity) {
    const float position[3] = {1, 2, 3}, scale[3] = {2, 3, 4};
    // The half turn has length 2 and must be normalised to (0, 0, 1, 0). Used as it is, the first
    // diagonal term would be 1 - 2*4 = -7 before scaling, not -1. The zero rotation has no length
    // to divide by, so it counts as no rotation.
    const float zero[4] = {0, 0, 0, 0}, half_turn_z[4] = {0, 0, 2, 0}; // not unit length
    const Matrix4x4 plain = compose_level_pose(position, zero, scale);
    EXPECT_THAT(plain.m[0], ElementsAre(2, 0, 0, 0));
    EXPECT_THAT(plain.m[1], ElementsAre(0, 3, 0, 0));
    EXPECT_THAT(plain.m[2], ElementsAre(0, 0, 4, 0));
    // The translation is in the last row and is not scaled.
    EXPECT_THAT(plain.m[3], ElementsAre(1, 2, 3, 1));
    // Half a turn about z negates x and y and keeps z, so the scale 2, 3, 4 shows up as -2, -3, 4
    // on the diagonal.
    const Matrix4x4 turned = compose_level_pose(position, half_turn_z, scale);
    EXPECT_FLOAT_EQ(turned.m[0][0], -2.0f);
    EXPECT_FLOAT_EQ(turned.m[1][1], -3.0f);
    EXPECT_FLOAT_EQ(turned.m[2][2], 4.0f);
}

TEST(LevelProgressTest, RunsOncePerTenthOfASecondOfSpawning) {
    // The lambdas become plain function pointers and so cannot capture, which is why the clock and
    // the counter are static. Both are set again here because statics keep their values if the
    // test is repeated in one process.
    static u64 now;
    now = 0;
    os::set_performance_counter_override([] { return now; });
    static u32 calls;
    calls = 0;
    LevelProgress progress = {[](void *) { ++calls; }, nullptr, 0, 0};
    const u64 step = os::performance_frequency() / 20; // 0.05 s
    std::vector<u32> seen;
    for (u32 i = 0; i < 7; ++i) {
        now += step;
        progress.due();
        seen.push_back(calls);
    }
    // The real clock is put back before the check, so that later tests do not run on the frozen
    // one.
    os::set_performance_counter_override(nullptr);
    // At 0.05 s a step the calls come at the third and sixth steps, 0.15 s apart. Two steps, 0.10
    // s, are not yet enough to make the next call due.
    EXPECT_THAT(seen, ElementsAre(0, 0, 1, 1, 1, 2, 2));
}

TEST_F(LevelTest, OverridesOfTheEnclosingLevelWinAndTheLaterOfAKindWins) {
    // Outer level: nested level 5, whose unit 7 gets position 9 (and a scale).
    LevelWriter outer;
    outer.nested = {{5, "levels/inner", {}}};
    outer.has_nested_overrides = true;
    // Each override is a kind, a path and a value. The checks below show kind 2 setting the
    // position and kind 4 the scale; the path 5, 7 leads through nested level 5 to its unit 7.
    outer.nested_overrides = {{2, {5, 7}, vector3(9, 9, 9)}, {4, {5, 7}, vector3(2, 2, 2)}};
    // Inner level: its own overrides of unit 7 (the second position wins over the first) and of unit 8.
    LevelWriter inner;
    inner.units = {crate(7), crate(8), crate(6)};
    inner.has_nested_overrides = true;
    // Unit 8 has two overrides of one kind, so the later one must win and its x is 4, not 3. Unit
    // 7 also has a position here, which must give way to the outer level's 9, 9, 9.
    inner.nested_overrides = {
        {2, {7}, vector3(1, 1, 1)}, {2, {8}, vector3(3, 0, 0)}, {2, {8}, vector3(4, 0, 0)}};
    // Unit 6 has no override at all and shows that its own placement is then kept.
    inner.units[2].placement.position = {5, 6, 7};
    block("levels/inner", inner);
    Level *level = load("levels/outer", outer);
    ASSERT_EQ(level->nested.size(), 1u);
    const Level &n = *level->nested[0];
    // A nested level's id is its parent's id xor its own id in the parent: 1 ^ 5 = 4.
    EXPECT_EQ(n.level_id, 1u ^ 5u);
    // Reads the translation row of the root node's world matrix, so the override is checked where
    // it takes effect and not in the level's data.
    auto position = [&](u32 i) {
        const float *row = unit(n.units[i])->scene_graph.world[0].m[3];
        return std::vector<float>(row, row + 3);
    };
    EXPECT_THAT(position(0), ElementsAre(9, 9, 9));
    EXPECT_FLOAT_EQ(unit(n.units[0])->scene_graph.world[0].m[0][0], 2.0f);
    EXPECT_THAT(position(1), ElementsAre(4, 0, 0));
    EXPECT_THAT(position(2), ElementsAre(5, 6, 7));
    // Destroying the outer level must take the nested level's units with it, or some would remain
    // in the world.
    world->destroy_level(level);
    EXPECT_TRUE(world->units.empty());
}

TEST_F(LevelTest, SpawnFillsTheTablesAndDestroySkipsUnitsTheScriptDestroyed) {
    LevelWriter w;
    w.units = {crate(1), crate(2), crate(3)};
    // Counts from the end of the unit list: the last unit, index 2, is not spawned by the load.
    w.background = 1;
    // Placements stand for level units by index: the background unit's is left to the level.
    BrushSetWriter scatter;
    // The number after each position is a unit index. Index 1 is an ordinary unit and its
    // placement becomes a scatter instance; index 2 is the background unit, so only the instance
    // at x = 1 is expected.
    scatter.brushes = {{brush_settings(IdString64(CRATE).id(), 10, 20), {{{1, 0, 0}, 1}, {{2, 0, 0}, 2}}}};
    w.scatter = scatter.write();
    // The first two effects have start 0 and are only placed. The third keeps the writer's default
    // start and names the effect the fixture registered, so it runs at once.
    w.effects.resize(3);
    w.effects[0].start = 0;
    w.effects[1].object_sets = {IdString32("far").id()};
    w.effects[1].start = 0;
    w.effects[2].name = 0x77;
    w.stories = StoryWriter::table({{1, StoryWriter().write()}});
    // With both set lists null nothing is filtered, so the effect in the set "far" is placed like
    // the others.
    Level *level = world->load_level_with_object_sets(block("levels/a", w), IdString64("levels/a").id(),
                                                      identity(), 1, nullptr, nullptr);
    const u32 table = level_resource::header(level->block).stories;
    // The story's id is kept because it is needed after the level is gone, to show that the
    // storyteller stopped it.
    const u32 story =
        world->storyteller->play(level, story_data::story(level->block, table, 0), level->pose, 0, nullptr);
    EXPECT_EQ(level->type_tag, u32(Level::TYPE_TAG));
    ASSERT_EQ(level->units.size(), 3u);
    EXPECT_EQ(unit(level->units[0])->level, level);
    EXPECT_EQ(unit(level->units[1])->id, 2u);
    EXPECT_EQ(unit(level->units[1])->level_id, 1u);
    EXPECT_EQ(level->units[2], u32(UNIT_REFERENCE_NONE)) << "background units wait for a request";
    EXPECT_EQ(unit(level->prototype_unit)->level, level);
    // The scatter system belongs to the world, so this reference still holds after the level is
    // destroyed and can be read again then.
    const auto &scatters = static_cast<const ScatterSystemImpl &>(*world->scatter_system);
    ASSERT_EQ(scatters.instances.size(), 1u);
    EXPECT_EQ(scatters.instances[0].position.x, 1.0f);
    EXPECT_EQ(level->effects[0], u32(Level::EFFECT_PLACED));
    EXPECT_EQ(level->effects[1], u32(Level::EFFECT_PLACED)) << "no sets requested: every effect is placed";
    // One table holds both states and handles: values below EFFECT_PLACED are handles of effects
    // in the particle world, so this must hold before the entry is used as one.
    ASSERT_LT(level->effects[2], u32(Level::EFFECT_PLACED));
    u64 effect_name = 0;
    world->particle_world->particles_resource_name(effect_name, level->effects[2]);
    EXPECT_EQ(effect_name, 0x77u);

    // The background range twice: the table holds the second set.
    level->spawn_units(2, 3, {nullptr, nullptr}, nullptr);
    const UnitReference first = level->units[2];
    level->spawn_units(2, 3, {nullptr, nullptr}, nullptr);
    EXPECT_NE(level->units[2], first);
    // Spawning a range again replaces the table's entry but does not destroy the earlier unit,
    // which lives on without being listed.
    EXPECT_NE(unit(first), nullptr);

    // The level's table still holds a reference to this unit when the level is destroyed, so the
    // teardown has to cope with an entry whose unit is gone.
    world->destroy_unit(unit(level->units[0]));
    world->destroy_level(level);
    EXPECT_EQ(world->units.size(), 1u) << "the first background unit is no longer the level's";
    EXPECT_EQ(scatters.live_brushes, 0u);
    // The running effect locks its resource by the address of the bytes. A lock left here would
    // mean that the effect outlived the level.
    EXPECT_FALSE(resources.is_locked(reinterpret_cast<u64>(effect.data())))
        << "the level's effect is destroyed";
    EXPECT_FALSE(world->storyteller->is_playing(story)) << "the level's stories end with it";
    EXPECT_TRUE(world->levels.empty());
}

TEST_F(LevelTest, ObjectSetsLeaveOutUnitsAndEffectsAndNoScatterLeavesItsHandle) {
    const u32 near = IdString32("near").id(), far = IdString32("far").id();
    LevelWriter w;
    w.units = {crate(1, {near}), crate(2, {far}), crate(3)};
    w.effects.resize(1);
    w.effects[0].object_sets = {far};
    // Only "near" is requested and nothing is ignored, so unit 1 passes by its set, unit 3 because
    // it has none, and unit 2 and the effect are left out.
    const ObjectSetNames requested = {&near, 1};
    Level *level = world->load_level_with_object_sets(block("levels/b", w), IdString64("levels/b").id(),
                                                      identity(), 1, &requested, nullptr);
    EXPECT_NE(unit(level->units[0]), nullptr);
    // A unit that was left out keeps its place in the table as an empty entry, so the indices of
    // the units after it still match the level's data.
    EXPECT_EQ(level->units[1], u32(UNIT_REFERENCE_NONE));
    EXPECT_NE(unit(level->units[2]), nullptr);
    EXPECT_EQ(level->effects[0], u32(Level::EFFECT_EXCLUDED));
    EXPECT_EQ(level->scatter, u32(Level::NO_HANDLE));
    EXPECT_TRUE(static_cast<const ScatterSystemImpl &>(*world->scatter_system).sets.empty());
}

TEST_F(LevelTest, QueriesAnswerNoneForDestroyedUnitsAndEffectsFollowTheirEntry) {
    const u32 near = IdString32("near").id();
    LevelWriter w;
    w.units = {crate(1), crate(2), crate(3)};
    w.background = 1;
    w.effects.resize(2);
    w.effects[0].name = 0x77;
    w.effects[0].object_sets = {IdString32("far").id()};
    w.effects[1].name = 0x77;
    w.effects[1].start = 0;
    const ObjectSetNames requested = {&near, 1};
    Level *level = world->load_level_with_object_sets(block("levels/q", w), IdString64("levels/q").id(),
                                                      identity(), 1, &requested, nullptr);
    Unit *second = unit(level->units[1]);
    EXPECT_EQ(level->unit_index(second), 1u);
    world->destroy_unit(unit(level->units[0]));
    // Destroying a unit does not move the others: the second unit keeps index 1.
    EXPECT_EQ(level->unit_index(second), 1u);
    Unit *stranger = world->spawn_unit(0, IdString64(CRATE), IdString64(), identity());
    EXPECT_EQ(level->unit_index(stranger), u32(Level::NO_HANDLE));

    // The excluded effect starts on request; the call answers the entry it found.
    ASSERT_EQ(level->effects[0], u32(Level::EFFECT_EXCLUDED));
    // The call answers the entry as it was before the command, so a start answers EFFECT_EXCLUDED
    // and the new handle has to be read from the table.
    EXPECT_EQ(level->control_effect(0, Level::EFFECT_START), u32(Level::EFFECT_EXCLUDED));
    const u32 handle = level->effects[0];
    ASSERT_LT(handle, u32(Level::EFFECT_PLACED));
    EXPECT_EQ(level->control_effect(0, Level::EFFECT_START), handle)
        << "a running effect is not started again";
    EXPECT_EQ(level->effects[0], handle);
    EXPECT_EQ(level->control_effect(0, Level::EFFECT_STOP), handle);
    EXPECT_EQ(level->effects[0], handle) << "a stopped effect keeps its entry";
    EXPECT_EQ(level->control_effect(0, Level::EFFECT_DESTROY), handle);
    EXPECT_EQ(level->effects[0], u32(Level::EFFECT_PLACED));
    // Destroying an effect sets its entry back to placed, and a second destroy then finds nothing
    // to do and leaves it so.
    EXPECT_EQ(level->control_effect(0, Level::EFFECT_DESTROY), u32(Level::EFFECT_PLACED));
    EXPECT_EQ(level->control_effect(1, Level::EFFECT_STOP), u32(Level::EFFECT_PLACED));
    EXPECT_EQ(level->effects[1], u32(Level::EFFECT_PLACED));
    // There are two effects, so index 2 is past the table and answers NO_HANDLE.
    EXPECT_EQ(level->control_effect(2, Level::EFFECT_START), u32(Level::NO_HANDLE));

    EXPECT_EQ(level->play_story(0), -1) << "no story table";
    const size_t before = world->units.size();
    level->spawn_background();
    level->spawn_background();
    EXPECT_EQ(world->units.size(), before + 2) << "each request spawns the background units again";
    // After two requests the table holds the newer background unit, and the lookup by unit finds
    // that one at index 2.
    EXPECT_EQ(level->unit_index(unit(level->units[2])), 2u);
}

TEST_F(LevelTest, TheWorldListsItsEntitiesThenEachLevelsInLoadOrder) {
    Level *first = load("levels/e1", LevelWriter());
    Level *second = load("levels/e2", LevelWriter());
    EntityManager &entities = *world->entity_manager;
    // The entities are made in an order that differs from the expected one: second level, world,
    // first level. A list in creation order would therefore fail the check.
    const Entity b = entities.create(second), w = entities.create(world.get()), a = entities.create(first);
    Array<Entity> out(allocator);
    world->entities(out);
    EXPECT_THAT(std::vector<Entity>(out.begin(), out.end()), ElementsAre(w, a, b));
}

TEST_F(LevelTest, NavigationMeshesGoInOrderAndAnUnknownOneIsFatal) {
    // One triangle without a tree; the world frees the meshes' data.
    alignas(4) static const u8 triangle[12 + 24 + 36] = {
        1,    0,    0,    0,    3,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    1,    0,    2,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The mesh and its data both come from the world's allocator, because the world frees both
    // once the mesh is in its list. Memory from another allocator would be given back to the wrong
    // one.
    auto make_mesh = [&] {
        void *data = world->allocator.allocate(sizeof triangle, 4).pointer; // the world frees it
        memcpy(data, triangle, sizeof triangle);
        auto *mesh = make_new<navigation::Mesh>(world->allocator, world->allocator, identity(), data);
        world->navigation_meshes.push_back(mesh);
        return mesh;
    };
    navigation::Mesh *a = make_mesh(), *b = make_mesh(), *c = make_mesh();
    EXPECT_EQ(c->search_nodes.size(), 1u);
    c->release();
    // The sum is 0 only if both arrays have given up their memory, not merely their elements.
    EXPECT_EQ(c->obstruction.capacity() + c->search_nodes.capacity(), 0u);
    EXPECT_EQ(c->tag, u32(navigation::Mesh::TAG)) << "the mesh itself stays";
    // Takes a mesh from the front, so the check that follows also shows that the others keep their
    // order.
    world->destroy_navigation_mesh(a);
    EXPECT_THAT(
        std::vector<navigation::Mesh *>(world->navigation_meshes.begin(), world->navigation_meshes.end()),
        ElementsAre(b, c));
    // This mesh was never put in the world's list, and looking for it there is what fails.
    navigation::Mesh stranger(allocator, identity(), nullptr);
    CrashCapture crash;
    // The call is fatal, so it runs under the capture, which lets the test go on and read the
    // report. The message and the details are joined because the expected text may be in either.
    crash.exit_code_of([&] { world->destroy_navigation_mesh(&stranger); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_THAT(crash.reports[0].message + crash.reports[0].details, HasSubstr("Navigation mesh not found"));
    EXPECT_THAT(crash.reports[0].message + crash.reports[0].details,
                HasSubstr("tarrowen::World::destroy_navigation_mesh"));
    // b and c go with the world.
}

TEST_F(LevelTest, AStoryGetsTheLevelUnitsItListsAndAnIndexPastTheTableIsNone) {
    LevelWriter w;
    w.units = {crate(1), crate(2)};
    StoryWriter story;
    story.extra_units = {1, 7, 1}; // 7 is past the level's units: left out
    w.stories = StoryWriter::table({{1, story.write()}});
    Level *level = load("levels/s", w);
    // The answer is signed so that -1 can mean that no story was played; any other value is the
    // storyteller's id, which takes it unsigned.
    const i32 id = level->play_story(0);
    EXPECT_GE(id, 0);
    EXPECT_TRUE(world->storyteller->is_playing(u32(id)));
    // The table holds one story, so index 1 is already past its end.
    EXPECT_EQ(level->play_story(1), -1);
}

TEST_F(LevelTest, LightOverridesAndScriptDataReachOnlyTheUnitsOfTheirCall) {
    UnitWriter lamp;
    lamp.lights = 1; // light 0 on node 0
    unit_resource("units/lamp", 1, nullptr, lamp);
    LevelWriter w;
    w.units = {crate(1), crate(2)};
    for (LevelWriter::Unit &u : w.units)
        u.resource = IdString64("units/lamp").id();
    // Puts the second lamp in the background, so the two units come from two separate spawn calls
    // and each call has to pick out its own light override.
    w.background = 1;
    w.units[0].script_data = ScriptDataWriter().number({3}, 2.5f).write();
    LevelWriter::LightOverride first, second;
    const float five = 5.0f, seven = 7.0f;
    // The first four bytes of the settings end up as the first colour component of the light, so 5
    // and 7 tell the two overrides apart.
    memcpy(first.settings.data(), &five, 4);
    memcpy(second.settings.data(), &seven, 4);
    second.unit = 1;
    w.light_overrides = {first, second};
    Level *level = load("levels/lamps", w);
    Unit &spawned = *unit(level->units[0]);
    EXPECT_EQ(spawned.lights[0]->state.color[0], 5.0f);
    const u32 value = level_resource::table_offset(spawned.script_data, 0, 3);
    // The value must have been found before its offset is used to read from the script data;
    // offset 0 is not a place to read from.
    ASSERT_NE(value, 0u);
    float number = 0;
    memcpy(&number, spawned.script_data.data().data() + value, 4);
    EXPECT_EQ(number, 2.5f);

    level->spawn_units(1, 2, {nullptr, nullptr}, nullptr);
    EXPECT_EQ(unit(level->units[1])->lights[0]->state.color[0], 7.0f);
    // The later spawn also enters the unit in the map from unit to index, which a load alone would
    // not show for a background unit.
    EXPECT_EQ(level->unit_indices[unit(level->units[1])], 1u);
}

TEST_F(LevelTest, DestroyingALevelRemovesTheQueuedEventsOfItsNestedLevels) {
    LevelWriter inner;
    block("levels/inner", inner);
    LevelWriter outer;
    outer.nested = {{5, "levels/inner", {}}};
    Level *level = load("levels/outer", outer);
    // Declared before the environments so that it is destroyed after them.
    TestAllocator environment_allocator;
    FlowEnvironment own(environment_allocator, nullptr, world.get(), level),
        nested(environment_allocator, nullptr, world.get(), level->nested[0]),
        other(environment_allocator, nullptr, world.get(), nullptr);
    // Events are told apart by their environment's level. Two belong to the nested level, one to
    // the outer level and one to no level, and one of the nested events has no delay, so both the
    // delayed events and the ring are covered.
    world->queue_flow_event(1.0f, {nullptr, nullptr, &nested, nullptr}, 1);
    world->queue_flow_event(0.0f, {nullptr, nullptr, &nested, nullptr}, 2);
    world->queue_flow_event(2.0f, {nullptr, nullptr, &own, nullptr}, 3);
    world->queue_flow_event(3.0f, {nullptr, nullptr, &other, nullptr}, 4);
    world->destroy_level(level);
    // Only the event whose environment has no level is left.
    EXPECT_EQ(world->flow_events.delayed_count(), 1u);
    EXPECT_EQ(world->flow_events.ring_count(), 0u);
}

TEST_F(LevelTest, DestroyingALevelCutsTheFlowsLinkedIntoItsInstance) {
    const FlowWriter graph = recording_flow();
    const UnitResource &spawned = unit_resource("units/spawned", 1, &graph);
    LevelWriter w;
    FlowWriter f;
    f.nodes = {{}};
    w.flow = f.build();
    Level *level = load("levels/flow", w);
    ASSERT_NE(level->flow_instance, nullptr);
    // A unit that the level's Flow spawned: its instance points back into the level's.
    Unit *child = spawn(spawned);
    flow::FlowParentLink link = {};
    link.parent_data = reinterpret_cast<u64>(level->flow_data);
    link.parent_instance = reinterpret_cast<u64>(level->flow_instance);
    link.parent_environment = reinterpret_cast<u64>(&level->flow_owner);
    link.node = 1;
    flow::set_parent_link(static_cast<u8 *>(child->flow.instance), link);
    // The level's flow instance is freed here. A link left in the child would point at that
    // memory, so all three pointers must be zero afterwards.
    world->destroy_level(level);
    const flow::FlowParentLink after = flow::parent_link(static_cast<u8 *>(child->flow.instance));
    EXPECT_EQ(after.parent_instance, 0u);
    EXPECT_EQ(after.parent_environment, 0u);
    EXPECT_EQ(after.parent_data, 0u);
}

TEST_F(LevelTest, ABoundNodeTakesItsUnitAndTheUnitsFlowReturnsToIt) {
    const FlowWriter graph = recording_flow();
    unit_resource("units/flow", 1, &graph);
    LevelWriter w;
    w.units = {crate(1)};
    w.units[0].resource = IdString64("units/flow").id();
    FlowWriter f;
    // The 32 is the offset within the flow instance where the node keeps its unit; the same offset
    // is read back below.
    f.nodes = {{}, {10, 0, {32, 0, 0, 0, 0, 0, 0, 0, 0}}}; // a Unit Flow node with an empty binding
    w.flow = f.build();
    w.bindings = {{0, 1, 0}};
    Level *level = load("levels/bound", w);
    const Unit *bound = unit(level->units[0]);
    u32 slot;
    // The slot holds the unit's reference and not a pointer, so it is copied out as a u32.
    memcpy(&slot, level->flow_instance + 32, 4);
    EXPECT_EQ(slot, bound->reference);
    const flow::FlowParentLink link = flow::parent_link(bound->flow.instance);
    EXPECT_EQ(link.parent_instance, reinterpret_cast<u64>(level->flow_instance));
    EXPECT_EQ(link.node, 1u) << "a level's flow needs no registry check";

    // After its Flow is rebuilt the unit is bound again and told it spawned.
    Unit *rebuilt = unit(level->units[0]);
    // Rebuilding the Flow makes its instance anew, so the link to the level's node has to be set
    // again by the rebind.
    rebuilt->reload_flow();
    // Clears what the load and the reload logged, so the single event counted below comes from the
    // rebind.
    flow_log.unit_events.clear();
    level->rebind_unit_flow(rebuilt);
    EXPECT_EQ(flow::parent_link(rebuilt->flow.instance).parent_instance,
              reinterpret_cast<u64>(level->flow_instance));
    ASSERT_EQ(flow_log.unit_events.size(), 1u);
    EXPECT_EQ(flow_log.unit_events[0].index, u32(UNIT_SPAWNED_EVENT));
}

// Loading such a level would recurse without end, so the depth limit has to catch it. The report
// lists the chain of levels joined by " < ".
TEST_F(LevelTest, ALevelThatContainsItselfStopsNamingTheChain) {
    LevelWriter w;
    w.nested = {{5, "levels/loop", {}}};
    void *b = block("levels/loop", w);
    // By name where the data writer's list of names gives it, else by the id's text.
    for (const bool named : {false, true}) {
        if (named) id_names::remember("levels/loop", 11);
        CrashCapture crash;
        crash.exit_code_of([&] { world->load_level(b, IdString64("levels/loop").id(), identity(), 1); });
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_THAT(crash.reports[0].message, HasSubstr("nested more than 64 deep"));
        EXPECT_THAT(crash.reports[0].message,
                    HasSubstr(named ? "levels/loop < levels/loop < "
                                    : std::string(IdString64("levels/loop").to_string()) + " < "));
    }
    // The list of names is shared by the whole process, and other tests expect the id's text in
    // their messages.
    id_names::forget_all();
}

// A chain of levels, each holding the next: 64 in a row load, 65 are refused before any is made.
TEST_F(LevelTest, LevelsNestSixtyFourDeepAndNoDeeper) {
    for (const u32 length : {64u, 65u}) {
        // The length is part of the name because the blocks of both chains stay registered
        // together until the fixture ends.
        const std::string prefix = "levels/chain" + std::to_string(length) + "_";
        void *top = nullptr;
        // Goes from the deepest level up to 0, so each level's nested one is registered before it.
        // The decrement is in the condition because i is unsigned: a test for i >= 0 would never
        // end.
        for (u32 i = length; i-- > 0;) {
            LevelWriter w;
            // The deepest level holds no other and ends the chain.
            if (i + 1 < length) w.nested = {{i + 1, prefix + std::to_string(i + 1), {}}};
            void *b = block((prefix + std::to_string(i)).c_str(), w);
            if (i == 0) top = b;
        }
        const u64 name = IdString64((prefix + "0").c_str()).id();
        if (length == 64) {
            const Level *level = world->load_level(top, name, identity(), 1);
            // Counting starts at 1 for the top level, so 63 steps down give a depth of 64.
            u32 depth = 1;
            for (; !level->nested.empty(); ++depth)
                level = level->nested[0];
            EXPECT_EQ(depth, 64u);
            continue;
        }
        CrashCapture crash;
        crash.exit_code_of([&] { world->load_level(top, name, identity(), 1); });
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_THAT(crash.reports[0].message, HasSubstr("nested more than 64 deep"));
        // The world lists only top-level ones, so the whole chain of 64 counts as one, and the
        // refused chain has added nothing.
        EXPECT_EQ(world->levels.size(), 1u) << "only the chain of 64";
    }
}

TEST_F(LevelTest, UnitsWithFlowGetTheirSpawnedEventAndOthersNone) {
    const FlowWriter graph = recording_flow();
    unit_resource("units/flow", 1, &graph);
    LevelWriter w;
    w.units = {crate(1), crate(2)};
    w.units[1].resource = IdString64("units/flow").id();
    Level *level = load("levels/c", w);
    // The crate has no Flow, so two units spawn but only one event is logged.
    ASSERT_EQ(flow_log.unit_events.size(), 1u);
    EXPECT_EQ(flow_log.unit_events[0].unit, unit(level->units[1]));
    EXPECT_EQ(flow_log.unit_events[0].index, u32(UNIT_SPAWNED_EVENT));
}

TEST_F(LevelTest, TheWorldFunctionsRefuseMissingLevelsAndNestedOnes) {
    LevelWriter inner;
    block("levels/inner", inner);
    LevelWriter outer;
    outer.nested = {{5, "levels/inner", {}}};
    block("levels/outer", outer);
    Level *level =
        plugin_api::world::load_level(*world, IdString64("levels/outer"), identity(), IdString64(), nullptr);
    EXPECT_TRUE(world->has_level(level));
    // No names are remembered here, so the messages give the levels by the text of their ids.
    const std::string missing = std::string("Level not loaded: ") + IdString64("levels/missing").to_string();
    const std::string nested = std::string("The level '") + IdString64("levels/inner").to_string() +
                               "' does not belong to the World. Is it a nested level?";
    const std::pair<std::string, std::function<void()>> cases[] = {
        {missing,
         [&] {
             plugin_api::world::load_level(*world, IdString64("levels/missing"), identity(), IdString64(),
                                           nullptr);
         }},
        {missing,
         [&] {
             // Empty set lists do not get in the way of the check: the missing level is reported
             // as in the plain load.
             const ObjectSetNames none = {nullptr, 0};
             plugin_api::world::load_level_with_object_sets(*world, IdString64("levels/missing"), none, none,
                                                            identity(), IdString64(), nullptr);
         }},
        {nested, [&] { plugin_api::world::destroy_level(*world, level->nested[0]); }},
    };
    for (const auto &c : cases) {
        CrashCapture crash;
        crash.exit_code_of(c.second);
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_THAT(crash.reports[0].message + crash.reports[0].details, HasSubstr(c.first));
    }
    // The refused calls left the outer level as it was, so it can still be destroyed in the usual
    // way.
    plugin_api::world::destroy_level(*world, level);
    EXPECT_TRUE(world->levels.empty());
}

} // namespace
} // namespace tarrowen::test
