/*
 * Checks the world part of the plugin API: spawning and destroying units, finding them by resource
 * or level name, linking them and controlling the occlusion culler. The fixture registers two unit
 * resources, and the tests compare returned references with the state of the world. Expected
 * failures run through fatal and are told apart by message and asserted expression. Two pieces of
 * state dictate the order of steps: the global random state, which is set before a pick, and the
 * culler, which is absent until give_umbra adds it.
 */
#include "application/plugin/c_api/c_api_world.h"
#include "foundation/utility/random.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

namespace world_api = plugin_api::world;
using testing::ElementsAre;
using testing::HasSubstr;

class WorldApiTest : public ScriptWorldTest {
protected:
    WorldApiTest() {
        add_unit("units/crate");
        add_unit("units/barrel");
    }
    // The random state is global and outlives the fixture, so it goes back to 0 to keep a state
    // set in one test out of the next.
    ~WorldApiTest() override { global_random() = 0; }

    // Puts start into the output array before the query, so a test can see whether
    // units_by_resource appends or overwrites. The result is copied out while the allocator is
    // still alive.
    std::vector<UnitReference> by_resource(const char *name, std::vector<UnitReference> start = {}) {
        TestAllocator a;
        Array<UnitReference> out(a);
        for (UnitReference r : start)
            out.push_back(r);
        world_api::units_by_resource(*world, IdString64(name), out);
        return std::vector<UnitReference>(out.begin(), out.end());
    }
    std::string assertion(const CrashCapture::Report &r) {
        const size_t at = r.details.find("Assertion failed `");
        return at == std::string::npos ? ""
                                       : r.details.substr(at + 18, r.details.find('`', at + 18) - at - 18);
    }
};

TEST_F(WorldApiTest, SpawnFormsCheckTheirResourcesFirst) {
    const UnitReference plain = world_api::spawn_unit(*world, IdString64("units/crate"), at(1, 2, 3));
    EXPECT_EQ(unit(plain).scene_graph.world[0].m[3][1], 2.0f);
    EXPECT_EQ(unit(plain).level_id, 0u);

    const UnitReference named = world_api::spawn_unit(*world, IdString64("units/crate"), identity(),
                                                      IdString64(), false, IdString64("level/crate_1"), true);
    EXPECT_EQ(unit(named).level_id, IdString64("level/crate_1").id());
    TestAllocator a;
    Array<world_api::SlotMaterial> none(a);
    const UnitReference listed =
        world_api::spawn_unit(*world, IdString64("units/crate"), identity(), none, true, IdString64(), false);
    EXPECT_THAT(by_resource("units/crate"), ElementsAre(plain, named, listed));

    const auto missing = fatal([&] { world_api::spawn_unit(*world, IdString64("units/none"), identity()); });
    EXPECT_EQ(missing.message, std::string("Unit not found ") + IdString64("units/none").to_string());
    // Names print as 16 lowercase hex digits, not as their text, which is why the expected
    // messages are built with to_string.
    EXPECT_THAT(missing.message, testing::MatchesRegex("Unit not found #ID\\[[0-9a-f]{16}\\]"));
    EXPECT_EQ(assertion(missing), "world.resource_manager().can_get(unit_type, unit_name)");
    EXPECT_THAT(missing.details, HasSubstr("runtime/application/plugin/c_api/c_api_world:"));
    EXPECT_THAT(missing.details, HasSubstr("`tarrowen::plugin_api::world::spawn_unit`"));

    // Counted before the refused spawn and compared after it. The material check has to come
    // before the unit is created, or the failed call would leave a unit behind.
    const u32 units = world->units.size();
    const auto material = fatal([&] {
        world_api::spawn_unit(*world, IdString64("units/crate"), identity(), IdString64("materials/none"),
                              true, IdString64(), false);
    });
    EXPECT_EQ(material.message,
              std::string("Material not found ") + IdString64("materials/none").to_string());
    EXPECT_EQ(assertion(material), "world.resource_manager().can_get(material_type, material_name)");
    EXPECT_EQ(world->units.size(), units);

    // A single entry makes the list form check a material. The pair holds the slot's 32-bit id and
    // the material's 64-bit id, so the asserted expression names slot.second.
    none.push_back({IdString32("body").id(), IdString64("materials/none").id()});
    EXPECT_EQ(assertion(fatal([&] {
                  world_api::spawn_unit(*world, IdString64("units/crate"), identity(), none, true,
                                        IdString64(), false);
              })),
              "world.resource_manager().can_get(material_type, slot.second)");
}

TEST_F(WorldApiTest, UnitsByResourceAppendInSpawnOrder) {
    const UnitReference a = spawn("units/crate"), b = spawn("units/barrel"), c = spawn("units/crate");
    // 77 is just a marker already in the array. It must stay first with the matches behind it in
    // spawn order, and stay alone when nothing matches.
    EXPECT_THAT(by_resource("units/crate", {77}), ElementsAre(77, a, c));
    EXPECT_THAT(by_resource("units/barrel"), ElementsAre(b));
    EXPECT_THAT(by_resource("units/none", {77}), ElementsAre(77));
    world_api::destroy_unit(*world, a);
    EXPECT_THAT(by_resource("units/crate"), ElementsAre(c));
    EXPECT_EQ(fatal([&] { world_api::destroy_unit(*world, a); }).message,
              "WorldApi destroy_unit failed, the unit_ref is not valid.");
}

// The pick is trunc(s' x 2^-32 x n) of the next random state s'.
TEST_F(WorldApiTest, UnitByNamePicksFromTheRandomState) {
    const u64 name = IdString64("level/crate").id();
    // The candidates share a level name but not a resource, and the unit spawned next under
    // another level name must not count. If it did, the last row would give trunc(0.903 x 4) = 3
    // instead of trunc(0.903 x 3) = 2.
    const UnitReference units[3] = {spawn("units/crate", identity(), name),
                                    spawn("units/barrel", identity(), name),
                                    spawn("units/crate", identity(), name)};
    spawn("units/crate", identity(), IdString64("level/other").id());
    struct Case {
        u32 state;
        u32 pick;
    } cases[] = {
        {0, 0},           // s' = 0x3C6EF35F
        {0x9A5C1A7Fu, 1}, // s' = 0x5C11E5D2
        {0x55555555u, 2}, // s' = 0xE71126B0
    };
    for (const Case &c : cases) {
        global_random() = c.state;
        // One generator step in wrapping 32-bit arithmetic. From state 0 it gives 1013904223;
        // divided by 2^32 and multiplied by 3 that is about 0.71, so unit 0 is picked.
        const u32 next = c.state * 1664525u + 1013904223u;
        ASSERT_EQ(u32(double(next) / 4294967296.0 * 3), c.pick) << c.state; // the table itself
        EXPECT_EQ(world_api::unit_by_name(*world, IdString64(name)), units[c.pick]) << c.state;
        EXPECT_EQ(global_random(), next);
    }
    // Without a match the result is the none reference and no random step is used up, so the state
    // stays 5.
    global_random() = 5;
    EXPECT_EQ(world_api::unit_by_name(*world, IdString64("level/none")), UnitReference(UNIT_REFERENCE_NONE));
    EXPECT_EQ(global_random(), 5u);
}

TEST_F(WorldApiTest, RelinkingNeedsTheSameParent) {
    const UnitReference child = spawn("units/crate"), parent = spawn("units/crate"),
                        other = spawn("units/barrel");
    world_api::link_unit(*world, child, 0, parent, 0);
    // Repeating a link to the same parent is accepted; a different parent needs unlink_unit first.
    world_api::link_unit(*world, child, 0, parent, 0);
    EXPECT_EQ(unit(child).link_parent, &unit(parent));

    const auto relink = fatal([&] { world_api::link_unit(*world, child, 0, other, 0); });
    EXPECT_EQ(relink.message, "Unit is already linked to a different unit, must unlink before relinking.");
    EXPECT_EQ(assertion(relink), "child->parent() == nullptr || child->parent() == parent");

    world_api::unlink_unit(*world, child);
    world_api::link_unit(*world, child, 0, other, 0);
    EXPECT_EQ(unit(child).link_parent, &unit(other));

    // The child is still linked to other here, so getting the parent assertion shows that the null
    // check runs before the relinking check. The message is empty, which leaves the expression to
    // identify the failure.
    const auto no_parent = fatal([&] { world_api::link_unit(*world, child, 0, UNIT_REFERENCE_NONE, 0); });
    EXPECT_EQ(no_parent.message, "");
    EXPECT_EQ(assertion(no_parent), "parent");
    struct Case {
        std::function<void()> call;
        const char *message;
    } cases[] = {
        {[&] { world_api::link_unit(*world, UNIT_REFERENCE_NONE, 0, parent, 0); },
         "WorldApi link_unit failed, the child_unit_ref is not valid."},
        {[&] { world_api::unlink_unit(*world, UNIT_REFERENCE_NONE); },
         "WorldApi unlink_unit failed, the unit_ref is not valid."},
        {[&] { world_api::update_unit(*world, UNIT_REFERENCE_NONE); },
         "WorldApi update_unit failed, the unit_ref is not valid."},
        {[&] { world_api::physics_world(*world); },
         "World does not have a PhysicsWorld. Did you disable physics when creating the World?"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fatal(c.call).message, c.message);
}

TEST_F(WorldApiTest, OcclusionNeedsItsDataAndTogglesWithALogLine) {
    struct Case {
        std::function<void()> call;
        const char *function;
    } cases[] = {
        {[&] { world_api::umbra_toggle(*world); }, "umbra_toggle"},
        {[&] { world_api::umbra_toggle_shadow_culling(*world); }, "umbra_toggle_shadow_culling"},
        {[&] { world_api::umbra_config(*world, IdString32("portal_query_distance"), 1.0f); }, "umbra_config"},
    };
    // Has to run before give_umbra, since these failures depend on the world having no culler.
    for (const Case &c : cases) {
        const auto report = fatal(c.call);
        EXPECT_EQ(report.message,
                  std::string("WorldApi ") + c.function + " failed, world 'main' has no umbra data");
        EXPECT_EQ(assertion(report), "world.umbra()");
    }

    UmbraCuller &culler = give_umbra();
    // Drops earlier log lines so that just the toggles below are compared. The culler starts on,
    // so two toggles bring it back to on.
    log.writes.clear();
    world_api::umbra_toggle(*world);
    world_api::umbra_toggle(*world);
    EXPECT_THAT(lines("PluginAPI::World"),
                ElementsAre("umbra_toggle on => toggled_off", "umbra_toggle toggled_off => on"));
    // Shadow culling switches without a log line, so the count below stays at 2.
    world_api::umbra_toggle_shadow_culling(*world);
    EXPECT_EQ(culler.shadow_culling, 0);
    EXPECT_THAT(lines("PluginAPI::World"), testing::SizeIs(2));

    world_api::umbra_config(*world, IdString32("portal_query_contribution_threshold"), 0.5f);
    EXPECT_EQ(culler.portal_query_contribution_threshold, 0.5f);
    // An unknown key is fatal too, but its report carries no asserted expression, unlike the one
    // for a missing culler.
    const auto unknown =
        fatal([&] { world_api::umbra_config(*world, IdString32("portal_query_range"), 1.0f); });
    EXPECT_EQ(unknown.message, std::string("'") + IdString32("portal_query_range").to_string() +
                                   "' is not a valid umbra config value");
    EXPECT_THAT(unknown.details, testing::Not(HasSubstr("Assertion failed")));
}

// Without occlusion data the culler answers nothing: every pair reads as visible.
TEST_F(WorldApiTest, LineOfSightResultsArePrefilledAsVisible) {
    give_umbra();
    TestAllocator a;
    Array<Vector3> from(a), to(a);
    Array<u32> results(a);
    // With no pairs the old 7 has to go: results ends up with one entry per pair, here none.
    results.push_back(7);
    world_api::umbra_has_line_of_sight_many(*world, from, to, results);
    EXPECT_TRUE(results.empty());
    for (u32 i = 0; i < 3; ++i) {
        from.push_back({0, 0, float(i)});
        to.push_back({10, 0, float(i)});
    }
    results.resize(3);
    // The array already has the right size, so resizing alone would leave 0, 9, 0. Expecting three
    // ones shows that old values are overwritten.
    results[0] = 0, results[1] = 9, results[2] = 0;
    world_api::umbra_has_line_of_sight_many(*world, from, to, results);
    EXPECT_THAT(std::vector<u32>(results.begin(), results.end()), ElementsAre(1, 1, 1));

    to.pop_back();
    const auto uneven = fatal([&] { world_api::umbra_has_line_of_sight_many(*world, from, to, results); });
    EXPECT_EQ(uneven.message, "start_points and end_points size differs");
    EXPECT_EQ(assertion(uneven), "start_points.size() == end_points.size()");
}

} // namespace
} // namespace tarrowen::test
