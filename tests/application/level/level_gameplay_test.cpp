// A level with navigation data and a trigger actor in a world with physics: its units fall, one
// of them through the trigger, while a flock walks the level's mesh, a swarm closes on a point and a
// broadphase holds the level's units.
#include "application/level/level.h"
#include "application/level/level_resource.h"
#include "engine/physics/actor.h"
#include "engine/physics/broadphase.h"
#include "engine/physics/flock.h"
#include "engine/physics/navigation_mesh.h"
#include "engine/physics/swarm.h"
#include "engine/scene/material.h"
#include "foundation/utility/random.h"
#include "game_data/flow_writer.h"
#include "game_data/level_writer.h"
#include "support/material_resource.h"
#include "support/navigation_block_writer.h"
#include "support/script_world.h"

#include <cmath>
#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

// Byte offset into the level's Flow instance data. The test reads the entering unit as 4 bytes at
// +0, the entering actor as 8 bytes at +8 and the trigger actor as 8 bytes at +16. The node's data
// is given the same offset, so both uses have to agree.
const u32 TRIGGER_SLOT = 8; // the trigger node's record: unit, entering actor, trigger actor

// Adds levels to the physics world of the base fixture. Every block loaded here is kept in
// level_blocks and freed by the destructor, so a test must not destroy one itself.
class LevelGameplayTest : public ScriptPhysicsTest {
protected:
    LevelGameplayTest() : material(memory_globals::default_allocator(), nullptr), materials(&material) {
        resources.register_type("level");
        add_resource("material", "core/editor_slave/materials/prototype_set", &materials);
        add_resource("material", "core/editor_slave/materials/volume", &materials);
        add_box_unit("units/crate", 0.25f);
        // Each of these three is built on the one before, so the order is fixed: the pool uses the
        // thread manager and the job manager uses the pool.
        threads = std::make_unique<ThreadManager>(allocator, "main");
        pool = std::make_unique<ThreadPool>(2, *threads);
        jobs = std::make_unique<JobManager>(*pool);
    }
    ~LevelGameplayTest() override {
        // Levels go before their blocks, because each was created from a block that load keeps
        // alive. The loop relies on destroy_level taking the level out of the list.
        while (!world->levels.empty())
            world->destroy_level(world->levels.back());
        for (void *block : level_blocks)
            level_resource::destroy(nullptr, block, allocator, nullptr);
    }

    Level *load(const LevelWriter &w, const Matrix4x4 &pose) {
        ArchiveOver in(allocator, w.write());
        const IdString64 id("levels/field");
        // The archive lasts only for this call, while the block stays until the fixture is torn
        // down.
        level_blocks.push_back(level_resource::load(nullptr, &id, in.archive, allocator, nullptr));
        add_resource("level", "levels/field", level_blocks.back());
        return world->load_level(level_blocks.back(), id.id(), pose, 1);
    }

    // A 12 x 12 grid of unit quads from the origin, with its box tree.
    std::vector<u8> field_navigation() {
        const std::vector<u32> raw = NavigationBlockWriter::grid(12, 12).write();
        const void *source = raw.data();
        const Matrix4x4 identity = ScriptWorldTest::identity();
        // Merging a single source under the identity leaves the grid where it is and adds the box
        // tree.
        void *merged = navigation::Mesh::merge(allocator, 1, &source, &identity, 0.1f);
        const u32 *w = static_cast<const u32 *>(merged);
        const u8 *bytes = static_cast<const u8 *>(merged);
        // The first three words of the merged block are the counts from which its size follows.
        // The bytes are copied out before the block is given back to the allocator.
        std::vector<u8> out(bytes, bytes + navigation::block_size(w[0], w[1], w[2]));
        allocator.deallocate(merged);
        return out;
    }

    Material material;
    SingleMaterialResource materials;
    std::vector<void *> level_blocks;
};

TEST_F(LevelGameplayTest, ALevelsTriggerMeshAndUnitsServeTheGameplaySimulations) {
    LevelWriter w;
    w.navigation_mesh = field_navigation();
    for (const auto &at : {std::array<float, 3>{3, 3, 4}, std::array<float, 3>{9, 9, 4}}) {
        LevelWriter::Unit u;
        // Taken before the unit is appended, so the ids are 1 and 2.
        u.id = w.units.size() + 1;
        u.resource = IdString64("units/crate").id();
        u.placement.position = at;
        w.units.push_back(u);
    }
    FlowWriter f;
    // The record offset comes first, followed by two empty lists.
    std::vector<u32> trigger_data{TRIGGER_SLOT};
    FlowWriter::append_lists(trigger_data, {{}, {}});
    const u32 node = f.add_node(35, trigger_data);
    w.flow = f.build();
    LevelWriter::TriggerActor t;
    t.pose[12] = 3, t.pose[13] = 3, t.pose[14] = 0; // under the first crate, in level space
    t.node = node;
    t.actor_template = IdString32("fixed").id();
    t.shape_template = IdString32("trigger").id();
    w.trigger_actors = {t};
    // The level is raised by 1, so in the world the mesh and the trigger lie at height 1 and the
    // crates start at 5.
    Level *level = load(w, at(0, 0, 1));

    // The trigger actor stands at its record's pose in the level and is handed to its node.
    ASSERT_EQ(level->trigger_actors.size(), 1u);
    Actor *trigger = level->trigger_actors[0];
    EXPECT_TRUE(trigger->level_owned);
    u64 handed = 0;
    memcpy(&handed, level->flow_instance + TRIGGER_SLOT + 16, 8);
    EXPECT_EQ(handed, reinterpret_cast<u64>(trigger));
    navigation::Mesh &mesh = level->navigation_mesh;
    ASSERT_EQ(mesh.header().polygon_count, 144u);
    // Polygons are numbered along x first: column 5 of row 0 is polygon 5.
    EXPECT_EQ(mesh.find_polygon({5.5f, 0.5f, 1}), 5);

    Flock flock(jobs.get());
    flock.set_navigation_mesh(&mesh);
    std::vector<Vector3> goals;
    // Ten agents start on each of two opposite sides, 2 above the mesh, and their goals make them
    // cross. Agent 0 walks from (0.5, 1) to (11, 11) and agent 10 from (0.5, 11) to (11, 1).
    for (u32 i = 0; i < 20; ++i) {
        const float x = 0.5f + float(i % 10) * 1.1f, y = i < 10 ? 1.0f : 11.0f;
        flock.add_agent({x, y, 3}, 0.2f, 2);
        goals.push_back({11 - x + 0.5f, 12 - y, 1});
        flock.go_to(i, goals.back());
    }
    // A fixed seed gives the boids the same start in every run.
    global_random() = 7;
    std::vector<Vector4> boids(64 * 3 + 16, Vector4{0, 0, 0, 0});
    // The swarm only points into the vector, which therefore must not grow or go away while the
    // swarm is used.
    Swarm swarm = {boids.data(), 64};
    for (u32 i = 0; i < 64; ++i) {
        Vector3 p, v;
        Swarm::init_boid(p, v);
        swarm.positions()[i] = {p.x, p.y, p.z, 1};
        swarm.velocities()[i] = {v.x, v.y, v.z, 1};
    }
    const SwarmParameters parameters = {0.3f, 0.0625f, 0.2f, 2.0f, 0.5f, 12.0f, {20, 0, 0}};
    // Mean distance of the boids from (20, 0, 0), the point that ends the parameter list.
    auto swarm_distance = [&] {
        float sum = 0;
        for (u32 i = 0; i < 64; ++i) {
            const Vector4 &p = swarm.positions()[i];
            sum += std::sqrt((p.x - 20) * (p.x - 20) + p.y * p.y + p.z * p.z);
        }
        return sum / 64;
    };
    const float swarm_start = swarm_distance();
    float swarm_closest = swarm_start;

    const Unit &crate = unit(level->units[0]);
    // 300 frames of 1/30 second make 10 seconds of simulation.
    for (u32 frame = 0; frame < 300; ++frame) {
        next_frame(1 / 30.0f);
        ASSERT_TRUE(flock.update(1 / 30.0f));
        simulate(swarm, 1 / 30.0f, parameters);
        // Keeps the smallest mean of all frames, so a swarm that moves past its target again still
        // counts as having closed in.
        swarm_closest = std::min(swarm_closest, swarm_distance());
    }

    // The crate fell through the trigger: the node holds its actor and unit.
    u64 entered = 0;
    UnitReference entered_unit = UNIT_REFERENCE_NONE;
    memcpy(&entered, level->flow_instance + TRIGGER_SLOT + 8, 8);
    memcpy(&entered_unit, level->flow_instance + TRIGGER_SLOT, 4);
    EXPECT_EQ(entered, reinterpret_cast<u64>(crate.actors[0]));
    EXPECT_EQ(entered_unit, crate.reference);

    for (u32 i = 0; i < 20; ++i) {
        const FlockAgent &a = flock.agents[i];
        EXPECT_NEAR(a.position.x, goals[i].x, 0.25f) << i;
        EXPECT_NEAR(a.position.y, goals[i].y, 0.25f) << i;
        EXPECT_NEAR(a.position.z, 1.0f, 1e-5f) << "on the level's mesh " << i;
        EXPECT_EQ(i32(a.polygon), mesh.find_polygon(a.position)) << i;
    }
    EXPECT_LT(swarm_closest, swarm_start / 4);

    Broadphase units(allocator, 1, 10);
    const u64 mask = units.add_category("crates");
    for (UnitReference r : level->units) {
        // Row 3 of the world matrix holds the position.
        const Matrix4x4 &m = unit(r).scene_graph.world[0];
        units.add(r, {m.m[3][0], m.m[3][1], m.m[3][2]}, 0.25f, mask);
    }
    const Matrix4x4 &second = unit(level->units[1]).scene_graph.world[0];
    Array<BroadphaseResult> found(allocator);
    // The crates started 6 apart in both x and y, about 8.5 in all, so a radius of 0.5 around the
    // second finds it alone.
    units.query({second.m[3][0], second.m[3][1], second.m[3][2]}, 0.5f, found, mask);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].handle, u64(level->units[1]));
}

} // namespace
} // namespace tarrowen::test
