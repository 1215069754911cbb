/*
 * Checks what the Lua scatter functions pass on to the C++ interface, and what the real system
 * then does to the world's units. Two of the tests call record() first, which puts a recording
 * stub in the world's place for the scatter system; the last leaves the real one in and counts
 * units. Script indices start at 1 and the system's at 0, so an index in a snippet is one higher
 * than the same index in a recorded call.
 */
#include "application/world/scatter_system.h"
#include "application/world/world.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

// The `ScatterSystem` functions: brush settings and indices against a system that records what it
// is handed, then the world's own system spawning and unspawning around an observer.
namespace tarrowen::test {
namespace {

using testing::HasSubstr;

// Keeps brush settings by index and turns the calls the tests look at into strings; the other
// overrides do nothing. A brush's index is its position in `settings`.
struct RecordingScatter : ScatterSystem {
    u32 make_brush(const BrushSettings &s) override {
        settings.push_back(s);
        return u32(settings.size() - 1);
    }
    // The settings entry stays, so a destroyed brush still counts in `holds` and `records`, and
    // later range messages still give 1 as the maximum.
    void destroy_brush(u32 brush) override { calls.push_back("destroy_brush " + std::to_string(brush)); }
    void destroy_all_brushes() override {}
    u32 spawn(u32 brush, const Vector3 &p, const Quaternion &r) override {
        // The casts drop the fraction to keep the text short: "spawn 0 7 1" is brush 0, x = 7 and
        // rotation w = 1.
        calls.push_back("spawn " + std::to_string(brush) + " " + std::to_string(int(p.x)) + " " +
                        std::to_string(int(r.w)));
        return 0;
    }
    void unspawn(u32) override {}
    void spawn_at_index(u32, const Vector3 &, const Quaternion &, u32) override {}
    u32 make_observer(const Vector3 &, const Quaternion &) override { return 0; }
    void destroy_observer(u32) override {}
    void move_observer(u32 o, const Vector3 &, const Quaternion &) override {
        calls.push_back("move_observer " + std::to_string(o));
    }
    u32 add_brush_set(const Matrix4x4 &, const void *, const u32 *, u32, float) override { return 0; }
    void remove_brush_set(u32) override {}
    void update() override {}
    // Brushes are what make_brush made; one observer 0; no instances.
    bool holds(Element e, u32 index) const override {
        return e == BRUSH ? index < settings.size() : e == OBSERVER && index == 0;
    }
    // The comparison's bool serves as the count: one observer, and zero instances, so that no
    // instance index is in range.
    u32 records(Element e) const override { return e == BRUSH ? u32(settings.size()) : e == OBSERVER; }

    std::vector<BrushSettings> settings;
    std::vector<std::string> calls;
};

class ScatterSystemModuleTest : public ScriptWorldTest {
protected:
    ScatterSystemModuleTest() {
        add_unit("units/crate");
        EXPECT_EQ(run("Scatter = tarrowen.ScatterSystem Vector3 = tarrowen.Vector3 "
                      "Quaternion = tarrowen.Quaternion"),
                  "");
    }
    // Scripts reach `recording` instead of the world's system.
    void record() {
        // The world's own system is kept so that the destructor can put it back. `s` is fetched
        // after the swap and therefore stands for the stub.
        own = world->scatter_system;
        world->scatter_system = &recording;
        EXPECT_EQ(run("s = tarrowen.World.scatter_system(world)"), "");
    }
    ~ScatterSystemModuleTest() override {
        // `own` is null in a test that did not call record(). Otherwise the world must get its
        // system back before `recording`, a member of this fixture, is destroyed.
        if (own) world->scatter_system = own;
    }

    RecordingScatter recording;
    ScatterSystem *own = nullptr;
};

TEST_F(ScatterSystemModuleTest, MakeBrushFillsTheSettingsWithTheirDefaults) {
    record();
    // The fade limits default by method: 0 gives 0 to 0, 1 gives -2 to 0, 2 gives 0 to 1, and the
    // unknown method 7 is passed on with 0 to 0. A field that is given replaces its own default
    // alone, so `fade_from = 0.5` with method 2 still ends at 1.
    struct Case {
        const char *fields;
        u32 method;
        float range, from, to;
        i32 pool;
        u8 preheat, density;
    } cases[] = {
        {"", 0, 5, 0, 0, -1, 0, 1},
        {"fade_method = Scatter.SLIDE_Z", 1, 5, -2, 0, -1, 0, 1},
        {"fade_method = Scatter.SCALE", 2, 5, 0, 1, -1, 0, 1},
        {"fade_method = 2, fade_from = 0.5", 2, 5, 0.5f, 1, -1, 0, 1},
        {"fade_method = 7", 7, 5, 0, 0, -1, 0, 1},
        {"fade_range = 8, fade_to = 3, pool_size = 12, preheat_pool = true, user_setting_density = false", 0,
         8, 0, 3, 12, 1, 0},
    };
    for (const Case &c : cases) {
        const std::string code = std::string("return Scatter.make_brush(s, { unit = 'units/crate', "
                                             "spawn_distance = 10, unspawn_distance = 14, ") +
                                 c.fields + " })";
        EXPECT_EQ(eval(code), std::to_string(recording.settings.size())) << c.fields; // plus the offset
        // Fetched anew in each round, because the next push_back may move the vector's elements.
        const BrushSettings &b = recording.settings.back();
        EXPECT_EQ(b.unit, IdString64("units/crate").id()) << c.fields;
        EXPECT_EQ(b.spawn_distance, 10.0f) << c.fields;
        EXPECT_EQ(b.unspawn_distance, 14.0f) << c.fields;
        EXPECT_EQ(b.fade_method, c.method) << c.fields;
        EXPECT_EQ(b.fade_range, c.range) << c.fields;
        EXPECT_EQ(b.fade_from, c.from) << c.fields;
        EXPECT_EQ(b.fade_to, c.to) << c.fields;
        EXPECT_EQ(b.pool_size, c.pool) << c.fields;
        EXPECT_EQ(b.preheat_pool, c.preheat) << c.fields;
        EXPECT_EQ(b.user_setting_density, c.density) << c.fields;
    }
    // Each refused table breaks one rule: no unit, no spawn distance, a NaN distance from 0/0, a
    // number where a boolean belongs. The count shows that none of them reached make_brush.
    const size_t made = recording.settings.size();
    for (const char *refused :
         {"spawn_distance = 10, unspawn_distance = 14", "unit = 'units/crate', unspawn_distance = 14",
          "unit = 'units/crate', spawn_distance = 10, unspawn_distance = 0/0",
          "unit = 'units/crate', spawn_distance = 10, unspawn_distance = 14, preheat_pool = 1"})
        EXPECT_NE(run(std::string("Scatter.make_brush(s, {") + refused + "})"), "") << refused;
    EXPECT_EQ(recording.settings.size(), made);
    // The table is empty too, yet the error is about the first argument.
    EXPECT_THAT(run("Scatter.make_brush(world, {})"), HasSubstr("ScatterSystem expected"));
}

TEST_F(ScatterSystemModuleTest, IndicesAreShiftedByTheOffsetAndMustNameSomething) {
    record();
    ASSERT_EQ(eval("return Scatter.make_brush(s, { unit = 'units/crate', spawn_distance = 1, "
                   "unspawn_distance = 2 })"),
              "1");
    ASSERT_EQ(run("Scatter.spawn(s, 1) Scatter.spawn(s, 1, Vector3(7, 0, 0), Quaternion.identity()) "
                  "Scatter.move_observer(s, 1, Vector3(0, 0, 0)) Scatter.destroy_brush(s, 1)"),
              "");
    // The first spawn left out position and rotation, and arrives with x = 0 and w = 1.
    EXPECT_THAT(recording.calls,
                testing::ElementsAre("spawn 0 0 1", "spawn 0 7 1", "move_observer 0", "destroy_brush 0"));
    // Starting from an empty list, the check at the end proves that an index out of range raises
    // before the system is called.
    recording.calls.clear();
    EXPECT_THAT(run("Scatter.destroy_brush(s, 0)"),
                HasSubstr(" => index 0 is less than minimal index value 1"));
    EXPECT_THAT(run("Scatter.destroy_brush(s, 2)"),
                HasSubstr(" => index 2 is greater than maximal index value 1"));
    // The stub has no instances, so even the first index is too high.
    EXPECT_THAT(run("Scatter.unspawn(s, 1)"), HasSubstr("is greater than maximal index value"));
    EXPECT_THAT(run("Scatter.move_observer(s, 2, Vector3(0, 0, 0))"), HasSubstr("maximal index value"));
    EXPECT_TRUE(recording.calls.empty());
}

TEST_F(ScatterSystemModuleTest, AnObserverNearAnInstanceGivesItAUnitAndAFarOneTakesItBack) {
    // Lua's `for x = 0, 2` includes both ends, so there are three instances, at x = 0, 1 and 2.
    // The observer at x = 50 is at least 48 away, well beyond the spawn distance of 10.
    ASSERT_EQ(
        run("s = tarrowen.World.scatter_system(world) "
            "b = Scatter.make_brush(s, { unit = 'units/crate', spawn_distance = 10, unspawn_distance = 12 }) "
            "for x = 0, 2 do Scatter.spawn(s, b, Vector3(x, 0, 0)) end "
            "o = Scatter.make_observer(s, Vector3(50, 0, 0))"),
        "");
    ASSERT_EQ(run("tarrowen.World.update(world, 0.1)"), "");
    EXPECT_EQ(world->units.size(), 0u);
    // From (1, 3, 0) the instances are 3 to about 3.2 away, and one update must give all three
    // their units.
    ASSERT_EQ(run("Scatter.move_observer(s, o, Vector3(1, 3, 0)) tarrowen.World.update(world, 0.1)"), "");
    EXPECT_EQ(world->units.size(), 3u);
    // Now the distance is at least 40, past the unspawn distance of 12. Three updates are allowed
    // for taking the units back, where spawning had to show after one.
    ASSERT_EQ(run("Scatter.move_observer(s, o, Vector3(1, 40, 0)) "
                  "for i = 1, 3 do tarrowen.World.update(world, 0.1) end"),
              "");
    EXPECT_EQ(world->units.size(), 0u);
}

} // namespace
} // namespace tarrowen::test
