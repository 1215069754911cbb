#include "application/extensions/decal_manager.h"
#include "application/gui/gui.h"
#include "application/world/gui_world.h"
#include "application/world/world.h"
#include "engine/scene/camera.h"
#include "support/script_handles.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

#include <memory>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

// A decal manager `m` over the script world, with decal units "units/decal" and "units/splat";
// `add(name, x, t)` places one at (x, 0, 0) facing up at time t.
class DecalManagerTest : public ScriptWorldTest {
protected:
    DecalManagerTest() {
        add_unit("units/decal");
        add_unit("units/splat");
        EXPECT_EQ(run("World = tarrowen.World Unit = tarrowen.Unit V = tarrowen.Vector3 "
                      "M = tarrowen.EngineOptimizedManagers m = M.decal_manager_init(nil, world) "
                      "function add(name, x, t, n) M.decal_manager_add_decal(m, name, V(x, 0, 0), "
                      "tarrowen.Quaternion.identity(), n or V(0, 0, 1), V(1, 1, 1), nil, nil, t) end "
                      "function x_of(u) return tostring(tarrowen.Vector3.x(Unit.local_position(u, 1))) end"),
                  "");
        lua_getglobal(env->L, "m");
        manager = static_cast<DecalManager *>(script_object_at(env->L, -1));
        lua_pop(env->L, 1);
    }
    ~DecalManagerTest() override { run("if m then M.decal_manager_destroy(m) end"); }

    u32 units() { return u32(std::stoul(eval("return World.num_units(world)"))); }
    u32 count(u32 setting) const { return manager->settings[setting].count; }

    DecalManager *manager = nullptr;
};

TEST_F(DecalManagerTest, AnEleventhDefaultDecalRetiresTheEarliestAndReusesItsUnit) {
    EXPECT_EQ(run("for i = 1, 10 do add('units/decal', i, 10 - i) end"), "");
    EXPECT_EQ(units(), 10u);
    const ActiveDecal earliest = manager->active[9]; // placed at time 0
    EXPECT_EQ(run("add('units/decal', 50, 20)"), "");
    EXPECT_EQ(units(), 10u); // the retired unit came back
    EXPECT_EQ(manager->active.size(), 10u);
    EXPECT_EQ(manager->active[9].unit, earliest.unit); // in the retired decal's slot
    EXPECT_EQ(manager->active[9].expire_time, 80.0f);
    EXPECT_EQ(count(0), 10u);
    set_unit("reused", earliest.unit);
    EXPECT_EQ(eval("return x_of(reused)"), "50");
    // Another resource cannot take the hidden unit: it spawns, and the retired one stays pooled.
    EXPECT_EQ(run("add('units/splat', 60, 21)"), "");
    EXPECT_EQ(units(), 11u);
    EXPECT_EQ(manager->pools.size(), 2u);
    EXPECT_EQ(manager->pools[0].free_units.size(), 1u);
}

TEST_F(DecalManagerTest, UpdateKeepsADecalAtItsExpiryAndRemovesItJustAfter) {
    EXPECT_EQ(run("add('units/decal', 1, 0) M.decal_manager_update(m, 60)"), "");
    EXPECT_EQ(manager->active.size(), 1u);
    EXPECT_EQ(run("M.decal_manager_update(m, 60.01)"), "");
    EXPECT_EQ(manager->active.size(), 0u);
    EXPECT_EQ(count(0), 0u);
    // Steady state: the expired unit is shown again, nothing spawns.
    EXPECT_EQ(
        run("for i = 1, 20 do add('units/decal', i, 100 * i) M.decal_manager_update(m, 100 * i + 61) end"),
        "");
    EXPECT_EQ(units(), 1u);
    // A thousand more under a full setting: no unit spawns and the manager's arrays keep their blocks.
    EXPECT_EQ(run("M.decal_manager_add_setting(m, 'marks', 1, 3, 'units/splat') "
                  "for i = 1, 3 do add('units/splat', i, 0) end M.decal_manager_update(m, 2)"),
              "");
    const u32 settled = units();
    const ActiveDecal *active = manager->active.data();
    const UnitReference *pooled = manager->pools[1].free_units.data();
    EXPECT_EQ(run("for i = 1, 1000 do add('units/splat', i, 10 + i) M.decal_manager_update(m, 12 + i) end"),
              "");
    EXPECT_EQ(units(), settled);
    EXPECT_EQ(manager->active.data(), active);
    EXPECT_EQ(manager->pools[1].free_units.data(), pooled);
    EXPECT_EQ(manager->settings[1].count, u32(manager->active.size()));
    EXPECT_EQ(run("M.decal_manager_clear_all_of_type(m, 'nothing') add('units/decal', 1, 0) "
                  "M.decal_manager_clear_all_of_type(m, 'default')"),
              "");
    EXPECT_EQ(manager->active.size(), 0u);
}

TEST_F(DecalManagerTest, Settings) {
    EXPECT_EQ(run("M.decal_manager_add_setting(m, 'splat', 5, 2, 'units/splat') "
                  "M.decal_manager_add_setting(m, 'other', 7, 0, 'units/splat', 'units/decal')"),
              "");
    // Listed twice: the lower index wins; maximum 0 retires on every add, and with none active the
    // count goes past it.
    EXPECT_EQ(run("add('units/splat', 1, 0) add('units/decal', 2, 0) add('units/decal', 3, 1)"), "");
    EXPECT_EQ(count(1), 1u);
    EXPECT_EQ(count(2), 1u);
    EXPECT_EQ(units(), 2u);
    EXPECT_EQ(eval("return x_of(World.units(world)[2])"), "3");
    // Again for the same type: names, life and maximum replaced, the count kept.
    EXPECT_EQ(run("M.decal_manager_add_setting(m, 'splat', 9, 4)"), "");
    EXPECT_EQ(manager->settings.size(), 3u);
    EXPECT_EQ(manager->settings[1].unit_names.size(), 0u);
    EXPECT_EQ(manager->settings[1].life_time, 9.0f);
    EXPECT_EQ(manager->settings[1].maximum_count, 4u);
    EXPECT_EQ(count(1), 1u);
    // The same manager and world again: no second "default"; another world is refused.
    EXPECT_EQ(run("assert(M.decal_manager_init(m, world) == m)"), "");
    EXPECT_EQ(manager->settings.size(), 3u);
    World *other = application.new_world(env, WorldConfig{}, "other");
    push_userdata(env->L, other, "World");
    lua_setglobal(env->L, "other");
    EXPECT_THAT(run("M.decal_manager_init(m, other)"),
                HasSubstr("You tried to assign a new world to the decal manager"));
    application.release_world(other);
}

TEST_F(DecalManagerTest, NormalsOffUnitLengthAndUnitsDestroyedElsewhere) {
    EXPECT_EQ(run("add('units/decal', 1, 0, V(0, 0, 1.004)) add('units/decal', 1, 0, V(0, 0, 0.9))"), "");
    EXPECT_EQ(manager->active.size(), 1u); // |n|^2 = 0.81 is off by more than 0.01, 1.008 is not
    // A decal unit destroyed by someone else is dropped, never touched again.
    set_unit("gone", manager->active[0].unit);
    EXPECT_EQ(run("World.destroy_unit(world, gone) M.decal_manager_update(m, 1)"), "");
    EXPECT_EQ(manager->active.size(), 0u);
    EXPECT_EQ(count(0), 0u);
    EXPECT_EQ(run("add('units/decal', 1, 2) M.decal_manager_update(m, 100)"), "");
    set_unit("pooled", manager->pools[0].free_units[0]);
    EXPECT_EQ(run("World.destroy_unit(world, pooled) add('units/decal', 1, 200)"), "");
    EXPECT_EQ(units(), 1u);
}

// A camera at the origin looking along +y over a 1280 x 720 viewport, and a broadphase `b` of
// category "crate" holding crates (units 1 m tall) along +y.
class SmartTargetingTest : public ScriptWorldTest {
protected:
    SmartTargetingTest() {
        add_unit("units/eye");
        eye = spawn("units/eye");
        camera = std::make_unique<Camera>(
            allocator, &unit(eye).scene_graph, 0,
            CameraProjection{0.1f, 100.0f, 1.0f, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, 0});
        push_script_object(env->L, camera.get(), "Camera");
        lua_setglobal(env->L, "camera");
        add_unit("units/crate", {{"root"}, {"j_spine1", 0}});
        add_unit("units/plain");
        EXPECT_EQ(
            run("World = tarrowen.World V = tarrowen.Vector3 E = tarrowen.EngineOptimized "
                "b = tarrowen.Broadphase(1, 16, {'crate', 'other'}) "
                "function put(name, x, y, z) local u = World.spawn_unit(world, name, V(x, y, z)) "
                "tarrowen.Broadphase.add(b, u, V(x, y, z), 0.5, 'crate') return u end "
                "function q(args) units, pos, dist = {}, {}, {} "
                "return E.smart_targeting_query(b, V(0, 0, 0), V(0, 1, 0), args[1], args[2], args[3], 1, 1, "
                "args[4], units, pos, dist, args[5]) end"),
            "");
    }
    UnitReference eye;
    std::unique_ptr<Camera> camera;
};

TEST_F(SmartTargetingTest, QueryScoresAndOrdersTheCandidates) {
    EXPECT_EQ(run("near = put('units/crate', 0, 2, 0) far = put('units/plain', 0, 8, 0)"), "");
    EXPECT_EQ(eval("return q({0, 20, 0.2, 5})"), "2");
    EXPECT_EQ(eval("return tostring(units[1] == near) .. ' ' .. tostring(units[2] == far)"), "true true");
    // Distances to the raised point, not scores; without "j_spine1" the root's position.
    EXPECT_EQ(eval("return string.format('%.4f %.4f', dist[1], dist[2])"), "2.0000 8.0000");
    EXPECT_EQ(eval("return tostring(V.y(pos[2]))"), "8");
    const char *const cases[][2] = {
        {"q({0, 20, 0.2, 0})", "0"},  // none wanted: tables untouched
        {"q({0, 20, 0.2, -3})", "0"}, // a negative maximum gives nothing
        {"q({8, 20, 0.2, 5})", "1"},  // exactly at the minimum distance passes
        {"q({8.1, 20, 0.2, 5})", "0"},
        {"q({0, 20, 0.2, 1, 'other'})", "0"},
        {"q({0, 20, 0.2, 5, {'crate', 'other'}})", "2"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(std::string("local n = ") + c[0] + " return n .. (n == 0 and #units or '')"),
                  std::string(c[1]) + (std::string(c[1]) == "0" ? "0" : ""))
            << c[0];
    // A unit destroyed while still in the broadphase is skipped.
    EXPECT_EQ(eval("World.destroy_unit(world, near) local n = q({0, 20, 0.2, 5}) return n .. ' ' .. "
                   "tostring(units[1] == far)"),
              "1 true");
}

TEST_F(SmartTargetingTest, QueryCategoryErrors) {
    const char *const cases[][2] = {
        {"q({0, 20, 0.2, 5, 'missing'})", "Missing category 'missing'"},
        {"q({0, 20, 0.2, 5, {'crate', 'missing'}})", "Missing category 'missing'"},
        {"q({0, 20, 0.2, 5, {3}})", "Category must be a string"},
        {"q({0, 20, 0.2, 5, 3})", "Categories must be a table or string"},
    };
    for (const auto &c : cases)
        EXPECT_THAT(run(c[0]), HasSubstr(c[1])) << c[0];
}

TEST_F(SmartTargetingTest, ScreenScore) {
    // Target 10 m ahead, probes sideways; near 5 (factor 0.5) and far 20 give f = 0.5 * 2/3 at 10 m.
    float depth;
    const Vector2 c = Camera::world_to_screen(*camera, {0, 10, 0}, 1280, 720, depth);
    EXPECT_EQ(run("cx, cy = " + std::to_string(c.x) + ", " + std::to_string(c.y)), "");
    EXPECT_EQ(
        run("function s(dx, dy, p2, d) return E.smart_targeting_optimized(camera, V(0, 10, 0), V(1, 0, 0), "
            "d or 10, 5, 0.5, 20, 10, cx + dx, cy + dy, 1, p2, 1, 0, 0, V(0, 0, 0)) end"),
        "");
    const float f = 0.5f * (1.0f - 5.0f / 15.0f);
    const struct {
        const char *call;
        float score;
    } cases[] = {
        {"s(0, 0, 2)", f},       {"s(3000, 0, 2)", 0.0f}, {"s(0, 0, 2, 5)", 0.5f},
        {"s(0, 0, 1, 0)", 1.0f}, {"s(9, 9, 1)", f}, // no margin: f up to the edge
        {"s(0, 0, 2, 30)", -f},                     // beyond far: negative, 0.5 * (1 - 25/15)
        {"s(0, 3000, 1)", 0.0f},
    };
    for (const auto &k : cases)
        EXPECT_NEAR(std::stof(eval(std::string("return ") + k.call)), k.score, 1e-5f) << k.call;
    // The debug rectangles go to a GUI only when one is given.
    EXPECT_EQ(run("g = World.create_screen_gui(world, 'immediate')"), "");
    const Gui &gui = *world->gui_world->guis[0];
    const u32 before = gui.next_primitive;
    EXPECT_EQ(run("s(0, 0, 2)"), "");
    EXPECT_EQ(gui.next_primitive, before);
    EXPECT_EQ(
        run("E.smart_targeting_optimized(camera, V(0, 10, 0), V(1, 0, 0), 10, 5, 0.5, 20, 10, cx, cy, 1, 2, "
            "1, 0, 0, V(0, 0, 0), g)"),
        "");
    EXPECT_EQ(gui.next_primitive, before + 3);
    EXPECT_THAT(
        run("E.smart_targeting_optimized(camera, V(0, 10, 0), V(1, 0, 0), 10, 5, 0.5, 20, 10, cx, cy, 1, "
            "2, 1, 0, 0, V(0, 0, 0), camera)"),
        HasSubstr("Gui expected"));
}

} // namespace
} // namespace tarrowen::test
