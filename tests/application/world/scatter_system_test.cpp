/*
 * Drives the scatter system through brushes, instances and observers and checks which instances
 * have a unit standing on them. A brush puts its instances into a grid chosen by spawn distance;
 * observers search the cells around them and take units from the brush's pool, and units left
 * behind fade out and are parked there. Much of this depends on travel: a new observer scans
 * everything once, while a standing one examines nothing. The tests therefore care about the order
 * of spawn, observer and update calls, and many read the system's internal arrays directly.
 */
#include "scatter_test_support.h"

#include "support/captured_log.h"

#include <cmath>
#include <functional>
#include <gmock/gmock.h>
#include <set>

namespace tarrowen::test {
using namespace game_data;
namespace {

using ScatterSystemTest = ScatterTest;
using testing::HasSubstr;

// A grid is shared when its radius covers the spawn distance without being much larger. Otherwise
// the new radius is 1.25 times that of a smaller grid if this reaches the distance, 1.25 x 9 =
// 11.25 for 10, or else the distance itself, as 1.25 x 7 = 8.75 falls short.
TEST_F(ScatterSystemTest, ABrushSharesAGridOfANearRadiusOrMakesOne) {
    const struct {
        std::vector<float> earlier; // spawn distances of brushes made first
        float spawn;
        float r;
    } cases[] = {
        {{12}, 10, 12},       // 12 < 12.6: shared
        {{13}, 10, 10},       // too coarse: a grid of its own
        {{9, 13}, 10, 11.25}, // 1.25 x the smaller grid
        {{7, 13}, 10, 10},    // 1.25 x 7 is less than the distance
        {{10}, 10, 10},
    };
    for (const auto &c : cases) {
        // A grid from the case before could be shared by this one and change the expected radius.
        scatter().destroy_all_brushes();
        for (float r : c.earlier)
            brush(r, r);
        const u32 b = brush(c.spawn, c.spawn);
        EXPECT_EQ(scatter().grids[scatter().brushes[b].grid]->r, c.r) << c.spawn << " after " << c.earlier[0];
        // With a cell as wide as the circle, an instance touches at most two cells along each
        // axis, so four in all.
        EXPECT_EQ(scatter().grids[scatter().brushes[b].grid]->cell, 2 * c.r);
    }
}

TEST_F(ScatterSystemTest, AnInstanceIsListedInTheCellsItsCircleTouchesNegativeOnesIncluded) {
    const u32 b = brush(1, 2); // cells of 2
    // A key holds the cell's y in the high 16 bits and its x in the low 16, each in two's
    // complement. At (-6, 3) with radius 1, x spans -7 to -5, cells -4 and -3, and y spans 2 to 4,
    // cell 1, which gives 0x1FFFC and 0x1FFFD. Cells round down, not towards zero, or -5 would
    // land in cell -2.
    const struct {
        Vector3 at;
        std::set<u32> keys;
    } cases[] = {
        {xy(1, 1), {0}},
        {xy(2, 2), {0, 1, 0x10000, 0x10001}}, // a corner: four cells
        {xy(2, 1), {0, 1}},
        {xy(-5, -5), {0xFFFDFFFD}},      // cell (-3, -3)
        {xy(-6, 3), {0x1FFFD, 0x1FFFC}}, // x on the line between -4 and -3
        {xy(-1.9f, -1.9f), {0xFFFFFFFF, 0xFFFFFFFE, 0xFFFEFFFF, 0xFFFEFFFE}}, // near (-2, -2): four
    };
    for (const auto &c : cases) {
        const u32 i = scatter().spawn(b, c.at, IDENTITY);
        std::set<u32> keys;
        // The whole grid is searched, not just the expected cells, so that a stray entry shows up
        // too.
        for (const auto &cell : scatter().grids[0]->cells)
            for (u32 entry : cell.value)
                if (entry == i) keys.insert(cell.key);
        EXPECT_EQ(keys, c.keys) << c.at.x << ", " << c.at.y;
        // The freed index goes to the next spawn, so an entry left in some cell would then stand
        // for an instance that is elsewhere.
        scatter().unspawn(i);
        for (const auto &cell : scatter().grids[0]->cells)
            EXPECT_THAT(std::vector<u32>(cell.value.begin(), cell.value.end()),
                        testing::Not(testing::Contains(i)));
    }
    // An observer in a negative cell finds its instance.
    const u32 i = scatter().spawn(b, xy(-5, -5), IDENTITY);
    scatter().make_observer(xy(-5.5f, -5.5f), IDENTITY);
    scatter().update();
    EXPECT_NE(unit_on(i), nullptr);
}

TEST_F(ScatterSystemTest, ANewObserverScansEverythingOnceWithoutFadesAndAStandingOneNothing) {
    const u32 b = brush(10, 20, FADE_SCALE, 1);
    const u32 first = scatter().spawn(b, xy(1, 0), IDENTITY);
    const u32 second = scatter().spawn(b, xy(2, 0), IDENTITY);
    // At 15 the instance lies between the spawn distance of 10 and the unspawn distance of 20:
    // near enough to keep a unit, too far to be given one.
    const u32 out_of_reach = scatter().spawn(b, xy(15, 0), IDENTITY);
    EXPECT_EQ(unit_on(first), nullptr) << "no observer yet";
    const u32 o = scatter().make_observer(xy(0, 0), IDENTITY);
    scatter().update();
    // Comparing the two null tests with NE demands that exactly one instance has a unit; which one
    // is left open, so the next line finds out.
    ASSERT_NE(unit_on(first) == nullptr, unit_on(second) == nullptr) << "one unit: the pool is full";
    const u32 standing = unit_on(first) ? first : second, waiting = standing == first ? second : first;
    EXPECT_EQ(unit_on(standing)->scene_graph.local[0].scale.x, 1.0f) << "a full scan does not fade";
    EXPECT_EQ(unit_on(out_of_reach), nullptr);

    // The pool has room again, but a standing observer examines nothing.
    scatter().unspawn(standing);
    scatter().update();
    EXPECT_EQ(unit_on(waiting), nullptr);
    // Each unit of travel examines 4 / r of the cell's list; the unit fades in.
    for (int i = 1; i < 10 && !unit_on(waiting); ++i) {
        scatter().move_observer(o, xy(0, float(i)), IDENTITY);
        scatter().update();
    }
    ASSERT_NE(unit_on(waiting), nullptr);
    // The first of five fade steps gives 1 / 5 = 0.2.
    EXPECT_NEAR(unit_on(waiting)->scene_graph.local[0].scale.x, 0.2f, 1e-6f);

    // A spawn next to an observer gets its unit at once.
    const u32 b2 = brush(10, 20);
    const u32 next = scatter().spawn(b2, xy(0, 1), IDENTITY);
    EXPECT_NE(unit_on(next), nullptr);
}

TEST_F(ScatterSystemTest, FadesFollowTheObserversTravel) {
    const u32 b = brush(10, 12, FADE_SCALE);
    const u32 i = scatter().spawn(b, xy(0, 0), IDENTITY);
    const u32 o = scatter().make_observer(xy(0, 0), IDENTITY);
    scatter().update();
    // The pointer is kept because unit_on gives null as soon as the instance lets go of its unit,
    // while the unit itself is still in the world and fading.
    Unit *unit = unit_on(i);
    ASSERT_NE(unit, nullptr);
    // Walk out of range one unit per update: the fade-out starts in the update that finds the unit
    // far and takes five updates.
    float y = 0;
    while (unit_on(i)) {
        scatter().move_observer(o, xy(0, ++y), IDENTITY);
        scatter().update();
        // Ends the loop if the unit is never released.
        ASSERT_LT(y, 20);
    }
    EXPECT_EQ(y, 12.0f);
    EXPECT_NEAR(unit->scene_graph.local[0].scale.x, 0.8f, 1e-6f);
    scatter().update();
    EXPECT_NEAR(unit->scene_graph.local[0].scale.x, 0.8f, 1e-6f) << "a still observer freezes the fade";
    // Four steps remain after 0.8: 0.6, 0.4, 0.2 and 0. The pool is checked before each of them,
    // so the unit may be parked only by the last.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(pool(b).parked.size(), 0u);
        scatter().move_observer(o, xy(0, ++y), IDENTITY);
        scatter().update();
    }
    EXPECT_EQ(pool(b).parked.size(), 1u);
    // A parked unit belongs to the pool and no longer counts among the world's units.
    EXPECT_TRUE(world->units.empty());
}

TEST_F(ScatterSystemTest, WithoutObserversAThirtiethOfEachPoolGoesBackPerUpdate) {
    const u32 b = brush(100, 200);
    const u32 o = scatter().make_observer(xy(0, 0), IDENTITY);
    // The instances reach x = 59, well inside the spawn distance of 100, so each gets its unit in
    // spawn without an update.
    for (int i = 0; i < 60; ++i)
        scatter().spawn(b, xy(float(i), 0), IDENTITY);
    ASSERT_EQ(pool(b).active, 60u);
    scatter().destroy_observer(o);
    scatter().update();
    EXPECT_EQ(pool(b).parked.size(), 3u);
    scatter().update();
    // The second update parks three again although only 57 units still stand, so the batch does
    // not shrink with the number in use.
    EXPECT_EQ(pool(b).parked.size(), 6u);
    EXPECT_EQ(world->units.size(), 54u);
}

TEST_F(ScatterSystemTest, ABrushSetPlacesByThePoseAndThinsTheSamePlacementsEveryTime) {
    BrushSetWriter w;
    BrushSettings thinned = settings(10, 20), kept = settings(10, 20);
    // A user_setting_density of 0 exempts this brush from the density of 0.5 passed below, so it
    // loses only the excluded ids.
    kept.user_setting_density = 0;
    w.brushes = {{thinned, {}}, {kept, {}}};
    for (u32 id = 0; id < 40; ++id) {
        w.brushes[0].placements.push_back({{float(id), 0, 0}, id});
        w.brushes[1].placements.push_back({{float(id), 0, 0}, id});
    }
    w.brushes[1].placements[0].rotation = {0, 0, 0, 0}; // taken as the identity
    const std::vector<u8> blob = w.write();
    const u32 excluded[] = {3, 5};
    // A quarter turn about z, then 10 along x.
    const Matrix4x4 pose = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}}};
    // Placement x equals the id, and the pose maps (id, 0, 0) to (10, id, 0), so the rounded world
    // y gives the id back.
    auto kept_ids = [&](u32 brush) {
        std::vector<u32> ids;
        for (const auto &i : scatter().instances)
            if (i.used && i.brush == brush) ids.push_back(u32(std::lround(i.position.y)));
        return ids;
    };
    const u32 first = scatter().add_brush_set(pose, blob.data(), excluded, 2, 0.5f);
    const std::vector<u32> thinned_ids = kept_ids(0);
    // A density of 0.5 leaves about half of the placements; the bounds are wide because the exact
    // count is not part of the rule.
    EXPECT_GT(thinned_ids.size(), 10u);
    EXPECT_LT(thinned_ids.size(), 30u);
    EXPECT_THAT(thinned_ids, testing::Not(testing::Contains(3u)));
    // 40 placements less the excluded ids 3 and 5.
    EXPECT_EQ(kept_ids(1).size(), 38u);
    // Instances are numbered brush after brush, so index 1 is the second one of the thinned brush
    // and index thinned_ids.size() the first of the kept brush. The latter is the placement with
    // the zero rotation, which must come out with the pose's turn alone.
    for (u32 k : {1u, u32(thinned_ids.size())}) {
        const ScatterSystemImpl::Instance &one = scatter().instances[k];
        EXPECT_NEAR(one.position.x, 10.0f, 1e-5f);
        EXPECT_NEAR(one.position.y, k == 1 ? float(thinned_ids[1]) : 0.0f, 1e-5f);
        // A quaternion and its negative are the same rotation, so only the magnitudes are
        // compared: the sine and cosine of 45 degrees.
        EXPECT_NEAR(std::fabs(one.rotation.z), 0.70710678f, 1e-6f) << "the level's quarter turn";
        EXPECT_NEAR(std::fabs(one.rotation.w), 0.70710678f, 1e-6f);
    }
    EXPECT_EQ(unit_on(1), nullptr) << "no units until an update";

    const u32 second = scatter().add_brush_set(pose, blob.data(), excluded, 2, 0.5f);
    EXPECT_NE(second, first);
    // The second set's brushes have other indices than 0 and 1, so they are looked up through the
    // set. Equal ids show that thinning does not depend on the brush index or on earlier calls.
    EXPECT_EQ(kept_ids(scatter().sets[second].brushes[0]), thinned_ids);
    scatter().remove_brush_set(first);
    scatter().remove_brush_set(second);
    EXPECT_EQ(scatter().live_brushes, 0u);
    for (const auto &i : scatter().instances)
        EXPECT_FALSE(i.used);
}

TEST_F(ScatterSystemTest, ABrushSetMadeNearAnObserverGetsItsUnitsAtTheNextUpdate) {
    BrushSetWriter w;
    w.brushes = {{settings(10, 20, FADE_SCALE), {{{1, 0, 0}, 0}, {{30, 0, 0}, 1}}}};
    const std::vector<u8> blob = w.write();
    scatter().make_observer(xy(0, 0), IDENTITY);
    // This uses up the observer's first full scan. It then stands still, so the new set gets units
    // only if adding it calls for another full scan.
    scatter().update();
    const Matrix4x4 identity = WorldTest::identity();
    scatter().add_brush_set(identity, blob.data(), nullptr, 0, 1.0f);
    scatter().update();
    ASSERT_NE(unit_on(0), nullptr);
    EXPECT_EQ(unit_on(0)->scene_graph.local[0].scale.x, 1.0f) << "a full scan again: no fade";
    EXPECT_EQ(unit_on(1), nullptr);
}

// Each call names an index that is past the end or already freed, and must log an error and leave
// the system as it was.
TEST_F(ScatterSystemTest, IndicesThatNameNothingAreRefusedWithAnError) {
    const u32 b = brush(10, 20);
    const u32 i = scatter().spawn(b, xy(0, 0), IDENTITY);
    const u32 o = scatter().make_observer(xy(50, 0), IDENTITY);
    scatter().destroy_observer(o);
    const struct {
        const char *name;
        std::function<void()> call;
        const char *error;
    } cases[] = {
        {"destroy_brush", [&] { scatter().destroy_brush(b + 1); }, "destroy_brush: no brush 1"},
        {"spawn", [&] { scatter().spawn(7, xy(0, 0), IDENTITY); }, "spawn: no brush 7"},
        {"unspawn", [&] { scatter().unspawn(i + 1); }, "unspawn: no instance 1"},
        {"move_observer", [&] { scatter().move_observer(o, xy(1, 1), IDENTITY); },
         "move_observer: no observer 0"},
        {"destroy_observer", [&] { scatter().destroy_observer(o); }, "destroy_observer: no observer 0"},
        {"remove_brush_set", [&] { scatter().remove_brush_set(0); }, "remove_brush_set: no brush set 0"},
        {"spawn_at_index", [&] { scatter().spawn_at_index(b, xy(0, 0), IDENTITY, 3); },
         "instance 3 is not the next free one (1)"},
    };
    for (const auto &c : cases) {
        // A fresh log for each case keeps an earlier message from satisfying a later check.
        CapturedLog log;
        c.call();
        EXPECT_THAT(log.text, HasSubstr(c.error)) << c.name;
    }
    EXPECT_EQ(scatter().instances.size(), 1u);
    EXPECT_EQ(scatter().live_brushes, 1u);
    EXPECT_EQ(scatter().free_observer, o);
    // Linking the observer a second time would make it its own successor in the free list, and the
    // same index would then be handed out again and again.
    EXPECT_EQ(scatter().observers[o].next_free, ScatterSystem::NONE) << "not linked twice";

    // The next free instance is accepted; a freed one only while it heads the list.
    scatter().spawn_at_index(b, xy(0, 0), IDENTITY, 1);
    EXPECT_TRUE(scatter().instances[1].used);
    // The free list is last in, first out: after freeing 0 and then 1, index 1 is at its head and
    // 0 is refused until 1 is taken.
    scatter().unspawn(0);
    scatter().unspawn(1);
    CapturedLog log;
    scatter().spawn_at_index(b, xy(0, 0), IDENTITY, 0);
    EXPECT_THAT(log.text, HasSubstr("not the next free one (1)"));
    scatter().spawn_at_index(b, xy(0, 0), IDENTITY, 1);
    EXPECT_TRUE(scatter().instances[1].used);
}

TEST_F(ScatterSystemTest, BrushesPastTheHandleLimitOrWithoutASpawnDistanceAreRefused) {
    for (u32 k = 0; k < ScatterSystemImpl::MAX_BRUSHES; ++k)
        ASSERT_EQ(brush(10, 20), k);
    CapturedLog log;
    EXPECT_EQ(brush(10, 20), ScatterSystem::NONE);
    EXPECT_THAT(log.text, HasSubstr("1024 brushes already live"));
    // Freeing one brush makes room under the limit, and its index 500 is reused rather than a new
    // one added.
    scatter().destroy_brush(500);
    EXPECT_EQ(brush(10, 20), 500u);
    scatter().destroy_all_brushes();
    // NaN compares false with everything, so a check for values of zero or less would not catch
    // it; infinity passes such a check as well.
    for (float bad : {0.0f, -1.0f, std::nanf(""), INFINITY})
        EXPECT_EQ(brush(bad, 20), ScatterSystem::NONE) << bad;
    EXPECT_TRUE(scatter().brushes.empty());
}

TEST_F(ScatterSystemTest, ObserversServeMoreThanThirtyTwoGrids) {
    std::vector<u32> instances;
    // Each spawn distance is twice the last, far beyond the sharing range, so each brush makes its
    // own grid. The shift is done in 64 bits because k goes up to 39.
    for (int k = 0; k < 40; ++k)
        instances.push_back(
            scatter().spawn(brush(float(1ull << k), float(1ull << k) * 2), xy(0, 0), IDENTITY));
    ASSERT_EQ(scatter().grids.size(), 40u);
    // The observer is about 0.71 from the instances, inside even the smallest spawn distance of 1.
    scatter().make_observer(xy(0.5f, 0.5f), IDENTITY);
    scatter().update();
    for (u32 i : instances)
        EXPECT_NE(unit_on(i), nullptr) << i;
    EXPECT_EQ(scatter().observers[0].budgets.size(), 40u);
}

TEST_F(ScatterSystemTest, AReusedObserverStartsWithAFullScan) {
    const u32 b = brush(5, 10);
    const u32 o = scatter().make_observer(xy(100, 0), IDENTITY);
    scatter().update();
    scatter().destroy_observer(o);
    // No observer exists here, so the spawn gives no unit. The reused observer returns to its old
    // position and would examine nothing if it kept its earlier state instead of scanning in full.
    const u32 i = scatter().spawn(b, xy(101, 0), IDENTITY);
    EXPECT_EQ(scatter().make_observer(xy(100, 0), IDENTITY), o);
    scatter().update();
    EXPECT_NE(unit_on(i), nullptr);
}

TEST_F(ScatterSystemTest, TheWorldUpdatesItAndDestroysItsUnitsWithItself) {
    BrushSettings s = settings(10, 20, FADE_POP, 4);
    s.preheat_pool = 1;
    const u32 b = scatter().make_brush(s);
    scatter().make_observer(xy(0, 0), IDENTITY);
    scatter().spawn(b, xy(30, 0), IDENTITY);
    const u32 near = scatter().spawn(b, xy(1, 0), IDENTITY);
    ASSERT_NE(unit_on(near), nullptr);
    const u32 later = scatter().spawn(b, xy(0, 40), IDENTITY);
    // The position and the travel are written directly instead of calling move_observer. At 4 / r
    // = 0.4 of the list per unit, a travel of 1000 is ample to examine the whole cell in one
    // update.
    scatter().observers[0].position = xy(0, 39);
    scatter().observers[0].travelled = 1000;
    // The update goes through the world, not through scatter().update(), to show that the world
    // drives the scatter system itself.
    world->update_scene(0.0f, 0.0f, {[](void *) {}, nullptr});
    EXPECT_NE(unit_on(later), nullptr);
    world.reset(); // standing and parked units go with the world; the sanitizer sees the rest
}

} // namespace
} // namespace tarrowen::test
