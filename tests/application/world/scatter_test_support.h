/*
 * Gives the scatter tests a world with one crate resource and short ways to make brushes and
 * inspect their results. The helpers reach past the scatter system's interface into its
 * implementation, following an instance to its brush, pool and unit. They go through the world at
 * each call, so they cannot be used once a test has reset it.
 */
#pragma once

#include "application/world/scatter_system_impl.h"
#include "application/world/unit_lookup.h"
#include "application/world/unit_pool.h"
#include "game_data/brush_set_writer.h"
#include "world_test_support.h"

namespace tarrowen::test {
using namespace game_data;

// A world without physics, its scatter system and a one-node crate to place.
class ScatterTest : public WorldTest {
protected:
    static constexpr Quaternion IDENTITY = {0, 0, 0, 1};
    static constexpr const char *CRATE = "units/crate";

    ScatterTest() {
        unit_resource(CRATE);
        make_world(false);
    }
    ScatterSystemImpl &scatter() { return static_cast<ScatterSystemImpl &>(*world->scatter_system); }
    static BrushSettings settings(float spawn, float unspawn, u32 fade = FADE_POP, i32 pool_size = -1) {
        return brush_settings(IdString64(CRATE).id(), spawn, unspawn, fade, pool_size);
    }
    u32 brush(float spawn, float unspawn, u32 fade = FADE_POP, i32 pool_size = -1) {
        return scatter().make_brush(settings(spawn, unspawn, fade, pool_size));
    }
    // The index is not checked, so it must name a live brush.
    UnitPool &pool(u32 brush) { return *scatter().brushes[brush].pool; }
    // The unit standing on the instance, or null.
    Unit *unit_on(u32 instance) {
        const u32 handle = scatter().instances[instance].unit;
        if (handle == ScatterSystem::NONE) return nullptr;
        // The handle packs the brush index above SLOT_BITS and the pool slot below; masking with
        // SLOT_LIMIT - 1 relies on the limit being a power of two.
        const UnitPool &p = *scatter().brushes[handle >> UnitPool::SLOT_BITS].pool;
        return unit_reference::dereference(p.slots[handle & (UnitPool::SLOT_LIMIT - 1)].unit);
    }
    std::vector<Unit *> by_resource() {
        Array<Unit *> out(allocator);
        world->unit_lookup->units_by_resource(IdString64(CRATE), out);
        // The result is copied because the array filled by the lookup ends with this function.
        return std::vector<Unit *>(out.begin(), out.end());
    }
    static Vector3 xy(float x, float y) { return {x, y, 0}; }
};

} // namespace tarrowen::test
