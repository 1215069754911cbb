/*
 * Works a brush's unit pool through its own calls: give() fills a slot, take_back() empties it,
 * fade_step() moves the running fades on by a distance travelled, and unspawn_scan() gathers far
 * slots a few at a time. A unit is parked, fading or standing, and the tests check that state from
 * both sides, in the pool's lists and in the world's unit list and resource lookup. Making a brush
 * creates its pool, so tests reach the pool through the brush handle. The fixture and its helpers
 * come from the scatter support header.
 */
#include "scatter_test_support.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using UnitPoolTest = ScatterTest;

TEST_F(UnitPoolTest, PreheatingParksThePoolSizeButNeverForAnUnlimitedPool) {
    // The last argument is the pool size, and -1 means no limit. Preheating then has no count to
    // fill up to, so nothing is parked until the size becomes 3.
    BrushSettings s = settings(10, 20, FADE_POP, -1);
    s.preheat_pool = 1;
    EXPECT_TRUE(pool(scatter().make_brush(s)).parked.empty());
    s.pool_size = 3;
    const u32 b = scatter().make_brush(s);
    EXPECT_EQ(pool(b).parked.size(), 3u);
    EXPECT_TRUE(world->units.empty());
    EXPECT_TRUE(by_resource().empty()) << "parked units are out of the lookup";
    // Parked units do not use up the size: three of three are parked and the pool still has room.
    // In the give test one active unit fills a pool of one.
    EXPECT_FALSE(pool(b).full());
}

// Parked units used to stay in the world's lookup and were then freed by the pool.
TEST_F(UnitPoolTest, DestroyingAPreheatedBrushLeavesNothingInTheLookup) {
    // Two units are preheated and one is spawned, so the brush is destroyed with one unit in play
    // and one parked, and both must go.
    BrushSettings s = settings(10, 20, FADE_POP, 2);
    s.preheat_pool = 1;
    const u32 b = scatter().make_brush(s);
    scatter().make_observer(xy(0, 0), IDENTITY);
    const u32 near = scatter().spawn(b, xy(1, 0), IDENTITY);
    EXPECT_THAT(by_resource(), testing::ElementsAre(unit_on(near)));
    scatter().destroy_brush(b);
    for (Unit *u : by_resource())
        ADD_FAILURE() << "still listed: " << u->resource->name.to_string();
    EXPECT_TRUE(world->units.empty());
}

TEST_F(UnitPoolTest, GiveTakesAParkedUnitBackIntoPlayAtThePose) {
    BrushSettings s = settings(10, 20, FADE_POP, 1);
    s.preheat_pool = 1;
    UnitPool &p = pool(scatter().make_brush(s));
    Unit *parked = p.parked[0];
    const Quaternion quarter = {0, 0, 0.70710678f, 0.70710678f};
    // The last argument says whether to skip the fade, as the destroy test shows with true. The
    // rotation is 90 degrees about z: sine and cosine of the half angle are both 0.7071, with w
    // last.
    const u32 slot = p.give(7, {3, 4, 5}, quarter, false);
    ASSERT_EQ(slot, 0u);
    EXPECT_TRUE(p.parked.empty());
    // The very same unit comes back, so preheating saved a spawn.
    EXPECT_EQ(unit_reference::dereference(p.slots[slot].unit), parked);
    EXPECT_EQ(p.slots[slot].instance, 7u);
    EXPECT_EQ(p.active, 1u);
    EXPECT_TRUE(p.full());
    EXPECT_THAT(std::vector<Unit *>(world->units.begin(), world->units.end()), testing::ElementsAre(parked));
    EXPECT_THAT(by_resource(), testing::ElementsAre(parked));
    EXPECT_NE(parked->moving_index, UNIT_NOT_LISTED);
    // Being placed counts as moving: the unit enters the moving list and stays due until one frame
    // past the current counter.
    EXPECT_EQ(parked->moving_until_frame, world->frame_counter() + 1);
    const NodeTransform &root = parked->scene_graph.local[0];
    EXPECT_FLOAT_EQ(root.pos.y, 4.0f);
    EXPECT_NEAR(root.rot.m[0][1], 1.0f, 1e-6f) << "x turned onto y";
    EXPECT_TRUE(p.fades.empty()) << "POP does not fade";

    // Given back at once: parked again, no fade.
    p.take_back(slot, false);
    EXPECT_EQ(p.parked.size(), 1u);
    EXPECT_TRUE(world->units.empty());
    EXPECT_EQ(p.free_slot, 0u);
}

TEST_F(UnitPoolTest, AScaleFadeGrowsOverFiveUnitsOfTravelAndStandsStillWithoutTravel) {
    UnitPool &p = pool(brush(10, 20, FADE_SCALE));
    const u32 slot = p.give(0, {1, 2, 3}, IDENTITY, false);
    Unit *unit = unit_reference::dereference(p.slots[slot].unit);
    // A reference into the unit's own graph, so it shows the result of later steps. It can still
    // be read after the fade-out because the unit is parked then, not destroyed.
    const NodeTransform &root = unit->scene_graph.local[0];
    EXPECT_EQ(root.scale.x, 0.0f) << "starts at fade_from";
    // The argument is distance travelled, not time, so a step of 0 leaves the progress where it
    // was.
    p.fade_step(0.0f);
    EXPECT_EQ(p.fades[0].progress, 0.0f);
    // Four steps of 1 out of 5 give 4 / 5 = 0.8. The fifth ends the fade, removes its entry and
    // leaves the scale at exactly 1.
    for (int i = 0; i < 4; ++i)
        p.fade_step(1.0f);
    ASSERT_EQ(p.fades.size(), 1u);
    EXPECT_NEAR(root.scale.z, 0.8f, 1e-6f);
    p.fade_step(1.0f);
    EXPECT_TRUE(p.fades.empty());
    EXPECT_EQ(root.scale.x, 1.0f);
    EXPECT_EQ(root.pos.z, 3.0f);

    // The fade-out shrinks it and parks it at the end.
    p.take_back(slot, false);
    EXPECT_EQ(world->units.size(), 1u) << "in the world while it fades";
    for (int i = 0; i < 5; ++i)
        p.fade_step(1.0f);
    EXPECT_EQ(root.scale.x, 0.0f);
    EXPECT_EQ(p.parked.size(), 1u);
    EXPECT_TRUE(world->units.empty());
}

TEST_F(UnitPoolTest, SlideZPutsTheUnitWhereItsProjectionOnThePoseZAxisIsTheValue) {
    UnitPool &p = pool(brush(10, 20, FADE_SLIDE_Z));
    // A quarter turn about x: the pose's z axis is -y.
    const u32 slot = p.give(0, {3, 4, 5}, {0.70710678f, 0, 0, 0.70710678f}, false);
    const NodeTransform &root = unit_reference::dereference(p.slots[slot].unit)->scene_graph.local[0];
    // The pose's z axis is (0, -1, 0), so the position (3, 4, 5) projects to -4. Bringing that to
    // -2 moves the unit 2 along -y, from y = 4 to 2; the end value 0 brings it to y = 0. The x and
    // z parts do not change.
    EXPECT_NEAR(root.pos.x, 3.0f, 1e-5f);
    EXPECT_NEAR(root.pos.y, 2.0f, 1e-5f) << "value -2 along -y from a projection of -4";
    EXPECT_NEAR(root.pos.z, 5.0f, 1e-5f);
    for (int i = 0; i < 5; ++i)
        p.fade_step(1.0f);
    EXPECT_NEAR(root.pos.y, 0.0f, 1e-5f) << "fade_to 0: not put back where it was placed";
}

TEST_F(UnitPoolTest, AUnitDestroyedElsewhereFreesItsSlotAndDropsItsFade) {
    UnitPool &p = pool(brush(10, 20, FADE_SCALE));
    const u32 slot = p.give(0, {0, 0, 0}, IDENTITY, false);
    world->destroy_unit(unit_reference::dereference(p.slots[slot].unit));
    // The pool is not told of the destruction. It finds the dead reference during the step and
    // drops the fade.
    p.fade_step(1.0f);
    EXPECT_TRUE(p.fades.empty());
    // A fade-out is allowed here, but there is no unit left to fade or park, so the slot is freed
    // at once.
    p.take_back(slot, false);
    EXPECT_EQ(p.active, 0u);
    EXPECT_EQ(p.slots[slot].used, 0);
    EXPECT_TRUE(p.parked.empty());
}

TEST_F(UnitPoolTest, DestroyEndsStandingFadingAndParkedUnits) {
    BrushSettings s = settings(10, 20, FADE_SCALE, 3);
    s.preheat_pool = 1;
    UnitPool &p = pool(scatter().make_brush(s));
    const u32 standing = p.give(0, {0, 0, 0}, IDENTITY, true);
    const u32 fading = p.give(1, {1, 0, 0}, IDENTITY, true);
    p.take_back(fading, false);
    ASSERT_EQ(p.parked.size(), 1u);
    ASSERT_EQ(p.fades.size(), 1u);
    EXPECT_EQ(p.slots[standing].used, 1);
    // The standing and the fading unit hold one reference each and the parked one none, hence a
    // drop of 2 for three units.
    const u32 live = unit_reference::live_count();
    scatter().destroy_brush(0);
    EXPECT_TRUE(world->units.empty());
    EXPECT_EQ(unit_reference::live_count(), live - 2) << "the parked unit holds no reference";
}

TEST_F(UnitPoolTest, TheUnspawnScanVisitsAThirtiethOfTheSlotsFromItsCursor) {
    UnitPool &p = pool(brush(10, 20));
    // Units stand at x = slot, so a slot's number is also its distance from the observer. A scan
    // visits three slots here, one more than 60 / 30.
    for (u32 i = 0; i < 60; ++i)
        p.give(i, {float(i), 0, 0}, IDENTITY, true);
    Array<u32> far(allocator);
    const Vector3 observer = {0, 0, 0};
    p.unspawn_scan(&observer, 1, far);
    EXPECT_TRUE(far.empty()) << "slots 0-2 are near";
    // From 19 the scan sees slots 19, 20 and 21. Slot 19 is nearer than 20 and is left out, while
    // slot 20, exactly at the limit, counts as far.
    p.scan_cursor = 19;
    p.unspawn_scan(&observer, 1, far);
    EXPECT_THAT(std::vector<u32>(far.begin(), far.end()), testing::ElementsAre(p.handle(20), p.handle(21)))
        << "at least the unspawn distance away";
    far.clear();
    p.scan_cursor = 59;
    p.unspawn_scan(nullptr, 0, far);
    EXPECT_THAT(std::vector<u32>(far.begin(), far.end()),
                testing::ElementsAre(p.handle(59), p.handle(0), p.handle(1)))
        << "no observer: every used slot is far; the scan wraps";
    EXPECT_EQ(p.scan_cursor, 2u);
}

} // namespace
} // namespace tarrowen::test
