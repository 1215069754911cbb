// The scatter system's update with 100k instances in 8 brushes and 4 observers walking circles one
// unit per frame, in steady state, against a plain loop that tests every instance against every
// observer each frame and hands the same units out and back through the same pools.
#include "engine_memory_main.h"

#include "application/entity/entity_manager.h"
#include "application/unit/unit_reference.h"
#include "application/unit/unit_resource.h"
#include "application/unit/unit_resource_reader.h"
#include "application/world/scatter_system_impl.h"
#include "application/world/unit_pool.h"
#include "application/world/world.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/error_context.h"
#include "game_data/unit_writer.h"
#include "support/archive_over.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace tarrowen;

namespace {

// Times one frame of keeping units present only near moving observers. Each benchmark builds its
// own Scene, whose fixed seed gives both the same instance positions and observer paths, and both
// assign instance i to brush i % 8. One moves observers registered with the world's scatter system
// and calls its update(); the other measures the distances itself and drives one UnitPool per
// brush. The timed loop carries on from the frame count that the warm-up leaves.
const u32 INSTANCES = 100000, BRUSHES = 8, OBSERVERS = 4, WARM_UP = 300;
// Circles of radius 150 around centres at 250 and 750 span 100 to 400 and 600 to 900 on each axis.
// The largest unspawn distance is 29, so no observer's reach crosses the edge of the square.
const float SIDE = 1000.0f, CIRCLE = 150.0f;
const Quaternion IDENTITY = {0, 0, 0, 1};

// A world without physics or rendering, with a one-node unit to scatter.
struct Scene {
    Scene()
        : a(memory_globals::default_allocator()), resources(nullptr, nullptr, a), entities(a), resource(a) {
        error_context::make_thread_error_context(a);
        unit_reference::create_table(a);
        resources.register_type("unit");
        resources.register_type("material");
        game_data::UnitWriter writer;
        writer.graph = game_data::identity_scene_graph_record();
        test::ArchiveOver in(a, writer.write());
        resource.name = IdString64("units/stone");
        unit_resource::read(resource, in.archive);
        {
            // The unit is entered in the manager's table by hand, as a pointer to the Scene's own
            // member, so `resource` has to outlive the world.
            ScopedLock l(resources.lock);
            resources.find_type(IdString64("unit").id())->resources[resource.name] = {&resource, 1};
        }
        WorldConfig config = {};
        config.physics_disabled = true;
        world = std::make_unique<World>(&resources, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        config, entities, nullptr, nullptr, false);
        u32 seed = 12345;
        auto next = [&] {
            // Unsigned arithmetic wraps modulo 2^32. Dropping the low 8 bits leaves 24, which a
            // float holds exactly, and the factor is 2^-24, so results are at least 0 and below 1.
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) * (1.0f / 16777216.0f);
        };
        for (u32 i = 0; i < INSTANCES; ++i)
            positions.push_back({next() * SIDE, next() * SIDE, 0});
        // Bit 0 of o picks x and bit 1 picks y: the centres are (250, 250), (750, 250), (250, 750)
        // and (750, 750).
        for (u32 o = 0; o < OBSERVERS; ++o)
            centres.push_back(
                {SIDE * (0.25f + 0.5f * float(o & 1)), SIDE * (0.25f + 0.5f * float(o >> 1)), 0});
    }
    ~Scene() {
        // Left to the member destructors, the world would outlive the unit reference table and the
        // error context.
        world.reset();
        unit_reference::reset_for_tests();
        unit_reference::destroy_table(a);
        error_context::shutdown_thread(a);
    }
    BrushSettings settings(u32 brush) const {
        BrushSettings s = {};
        s.unit = resource.name.id();
        s.spawn_distance = 10.0f + 2.0f * float(brush);
        // Brush 0 spawns within 10 and unspawns at 15, brush 7 within 24 and at 29. The gap keeps
        // an instance near the border from changing state on successive frames.
        s.unspawn_distance = s.spawn_distance + 5.0f;
        s.fade_method = FADE_POP;
        s.fade_range = 5.0f;
        s.pool_size = -1;
        return s;
    }
    // Observer o at frame f: one unit of arc per frame.
    Vector3 observer(u32 o, u32 frame) const {
        // Arc length is radius times angle, so a full circle takes about 942 frames. Adding o, in
        // radians, starts the observers at different points of their circles.
        const float angle = float(frame) / CIRCLE + float(o);
        return {centres[o].x + CIRCLE * std::cos(angle), centres[o].y + CIRCLE * std::sin(angle), 0};
    }

    Allocator &a;
    ResourceManager resources;
    EntityManager entities;
    UnitResource resource;
    std::unique_ptr<World> world;
    std::vector<Vector3> positions, centres;
};

void ours(benchmark::State &state) {
    Scene s;
    ScatterSystemImpl &scatter = static_cast<ScatterSystemImpl &>(*s.world->scatter_system);
    u32 brushes[BRUSHES];
    for (u32 b = 0; b < BRUSHES; ++b)
        brushes[b] = scatter.make_brush(s.settings(b));
    for (u32 i = 0; i < INSTANCES; ++i)
        scatter.spawn(brushes[i % BRUSHES], s.positions[i], IDENTITY);
    u32 observers[OBSERVERS], frame = 0;
    for (u32 o = 0; o < OBSERVERS; ++o)
        observers[o] = scatter.make_observer(s.observer(o, 0), IDENTITY);
    auto step = [&] {
        ++frame;
        for (u32 o = 0; o < OBSERVERS; ++o)
            scatter.move_observer(observers[o], s.observer(o, frame), IDENTITY);
        scatter.update();
    };
    // 300 frames turn each observer by 2 radians, some 252 units from its start, so the units
    // spawned around the starting points are out of range before timing begins.
    for (u32 k = 0; k < WARM_UP; ++k)
        step();
    for (auto _ : state)
        step();
}

// Every instance against every observer: a unit when one is within the spawn distance, back when
// all are at least the unspawn distance away.
void plain_loop(benchmark::State &state) {
    Scene s;
    Allocator &a = s.a;
    std::vector<UnitPool *> pools;
    std::vector<BrushSettings> settings;
    for (u32 b = 0; b < BRUSHES; ++b) {
        settings.push_back(s.settings(b));
        pools.push_back(make_new<UnitPool>(a, a, *s.world, settings.back(), b));
    }
    std::vector<u32> slots(INSTANCES, UnitPool::NO_SLOT);
    u32 frame = 0;
    Vector3 observers[OBSERVERS];
    auto step = [&] {
        ++frame;
        for (u32 o = 0; o < OBSERVERS; ++o)
            observers[o] = s.observer(o, frame);
        for (u32 i = 0; i < INSTANCES; ++i) {
            const Vector3 &p = s.positions[i];
            float nearest = INFINITY;
            for (const Vector3 &o : observers)
                nearest = std::min(nearest, (p.x - o.x) * (p.x - o.x) + (p.y - o.y) * (p.y - o.y));
            const BrushSettings &b = settings[i % BRUSHES];
            UnitPool &pool = *pools[i % BRUSHES];
            // Between the two limits nothing changes: at distance 12, an instance of brush 0 keeps
            // a unit it has and gets none otherwise. If the pool is full, the slot stays NO_SLOT
            // and the next frame tries again.
            if (slots[i] == UnitPool::NO_SLOT) {
                if (nearest < b.spawn_distance * b.spawn_distance && !pool.full())
                    slots[i] = pool.give(i, p, IDENTITY, false);
            } else if (nearest >= b.unspawn_distance * b.unspawn_distance) {
                pool.take_back(slots[i], false);
                slots[i] = UnitPool::NO_SLOT;
            }
        }
        for (UnitPool *pool : pools)
            pool->fade_step(float(OBSERVERS));
    };
    for (u32 k = 0; k < WARM_UP; ++k)
        step();
    for (auto _ : state)
        step();
    // The pools were made with the Scene's world and allocator, so they go before `s` is
    // destroyed.
    for (UnitPool *pool : pools)
        make_delete(a, pool);
}

} // namespace

BENCHMARK(ours)->Name("scatter_update/ours");
BENCHMARK(plain_loop)->Name("scatter_update/plain_loop");

int main(int argc, char **argv) {
    return run_with_engine_memory(argc, argv);
}
