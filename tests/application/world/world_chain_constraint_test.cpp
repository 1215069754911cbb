/*
 * Hangs a tail of four bones from a root by a chain constraint, blows a wind across it for a
 * second of updates, and checks that it sags and drifts. The constructor builds the whole path in
 * memory: skeleton, still clip, a state machine whose one state turns the constraint on, and a
 * unit that names them. hang() rebuilds the job system and the world for a given number of workers
 * and returns the final pose, so the test can compare runs exactly.
 */
#include "world_test_support.h"

#include "engine/animation/animation_state_machine.h"
#include "engine/physics/vector_field_table.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/bones_writer.h"
#include "support/constraint_record_writer.h"
#include "game_data/state_machine_writer.h"
#include "support/vector_field_block.h"

namespace tarrowen::test {
using namespace game_data;
namespace {

// The position in this list is both the bone index and the node index, so skeleton, graph, clip
// and particles must all keep this order.
const char *const TAIL[5] = {"root", "tail1", "tail2", "tail3", "tail4"};

// The root, then four bones along +X one unit apart (the first on the root), each the child of
// the one before.
std::vector<u8> tail_graph() {
    // The blocks follow the order in which the graph is read: node count, local transforms, world
    // matrices, parent links, names.
    Bytes b;
    b.u32s({5});
    for (u32 i = 0; i < 5; ++i) {
        const float local[15] = {1, 0, 0, 0, 1, 0, 0, 0, 1, i > 1 ? 1.0f : 0.0f, 0, 0, 1, 1, 1};
        b.raw(local, sizeof local);
    }
    for (u32 i = 0; i < 5; ++i) {
        // Must agree with the local offsets above: nodes 0 and 1 share the root's place, and nodes
        // 2, 3 and 4 stand at x = 1, 2 and 3.
        const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, i > 1 ? float(i - 1) : 0.0f, 0, 0, 1};
        b.raw(world, sizeof world);
    }
    for (u32 i = 0; i < 5; ++i)
        b.u16s({u16(i ? SCENE_GRAPH_CHILD : SCENE_GRAPH_ROOT), u16(i ? i - 1 : 0)});
    for (const char *name : TAIL)
        b.u32s({IdString32(name).id()});
    return b.data;
}

// The tail as the graph holds it, standing still.
ClipSource still_tail() {
    ClipSource still;
    still.bone_count = 5;
    // The same offsets as in the graph, so the clip holds the tail straight out along +X and any
    // sag comes from the constraint.
    still.positions = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    return still;
}

class WorldChainConstraintTest : public WorldTest {
protected:
    WorldChainConstraintTest()
        : skeleton(write_bones({{TAIL, TAIL + 5}, {5}})), clip(write_animation_clip(still_tail())) {
        for (const char *type : {"bones", "animation", "state_machine"})
            resources.register_type(type);
        add("bones", "tail_skeleton", skeleton.data);
        add("animation", "tail_still", clip.data);

        StateSource s;
        s.type = STATE_RANDOM;
        s.animations = {IdString64("tail_still").id()};
        s.loop = 1;
        s.program = {expression_constant(1.0f), EXPRESSION_END};
        // An index into the machine's constraint table, which gets its single chain further down.
        s.constraints = {0};
        StateMachineSource m;
        m.layers.push_back({{s}, 0});
        // One weight for each of the five bones; a machine with fewer weights than the skeleton
        // has bones is not created.
        m.bone_weight_sets = {std::vector<float>(5, 1.0f)};
        ChainSource chain_source;
        // The root gets no particle of its own. With the tip added after the loop the chain has
        // five particles for four bones.
        for (u32 bone = 1; bone <= 4; ++bone)
            chain_source.particles.push_back({bone, 0, 0, 0, 1, 0, 1});
        chain_source.particles.push_back({0, 0, 0, 0, 1, 1, 1}); // the tip, one unit on
        chain_source.wind = 1.0f;
        m.constraint_table = constraint_table_of({chain(chain_source)});
        ArchiveOver in(allocator, write_state_machine(m));
        const IdString64 id("tail_machine");
        machine = static_cast<AnimationStateMachineResource *>(
            animation_state_machine_resource::load(nullptr, &id, in.archive, allocator, nullptr));
        add("state_machine", "tail_machine", machine);

        UnitWriter w;
        w.has_animation = 1;
        w.bones = IdString64("tail_skeleton").id();
        w.state_machine = "tail_machine";
        w.graph = tail_graph();
        ArchiveOver unit_in(allocator, w.write());
        // Held by pointer so that its address stays fixed: the registry and `resource` both refer
        // to it across the worlds that hang() makes.
        unit_resources.push_back(std::make_unique<UnitResource>(allocator));
        UnitResource &r = *unit_resources.back();
        r.name = IdString64("tail");
        unit_resource::read(r, unit_in.archive);
        add("unit", "tail", &r);
        resource = &r;
    }
    ~WorldChainConstraintTest() override {
        // The unit's state machine reads this resource, so the world must go before it is
        // destroyed.
        world.reset();
        animation_state_machine_resource::destroy(nullptr, machine, allocator, nullptr);
    }

    // The tail's local transforms after a second of updates on a world of `workers` job workers,
    // with a steady wind along +Y.
    std::vector<float> hang(u32 workers) {
        // The old world is dropped before the job system it ran on, and only then are the new
        // workers started.
        world.reset();
        jobs.reset();
        pool.reset();
        threads.reset();
        start_jobs(workers);
        make_world(false);
        const std::vector<u8> breeze = adding_block(0.0f, 2.0f, 0.0f, 0.0f);
        world->vector_fields->create(IdString32("wind").id())
            ->add({breeze.data(), u32(breeze.size()), {-50, -50, -50}, {50, 50, 50}, 1e6f});
        Unit *unit = spawn(*resource);
        EXPECT_NE(unit->animation_state_machine, nullptr);
        for (int update = 0; update < 60; ++update)
            world->update_animations(1.0f / 60.0f, {nullptr, nullptr});
        SceneGraph &g = unit->scene_graph;
        // The animation leaves its result in the local transforms; the world matrices read below
        // have to be brought up to date first.
        g.update_all_transforms();
        // Nodes 0 and 1 sit at the root and cannot hang. Nodes 2, 3 and 4 must be lower than -0.2,
        // -0.4 and -0.6, where a tail hanging straight down would reach -1, -2 and -3.
        for (u32 node = 2; node < 5; ++node) {
            EXPECT_LT(g.world[node].m[3][2], -0.2f * float(node - 1))
                << TAIL[node] << " hangs below the root";
            EXPECT_GT(g.world[node].m[3][1], 0.0f) << TAIL[node] << " is blown along +Y";
        }
        // Reads the five node transforms as one run of floats, which relies on rot being the first
        // member. The values are copied out, since the next call destroys the unit.
        const float *first = &g.local[0].rot.m[0][0];
        return std::vector<float>(first, first + 5 * sizeof(NodeTransform) / sizeof(float));
    }

    ClipBlock skeleton;
    ClipBlock clip;
    AnimationStateMachineResource *machine = nullptr;
    const UnitResource *resource = nullptr;
};

TEST_F(WorldChainConstraintTest, ATailHangsBelowItsRootAndWorkersAgree) {
    const std::vector<float> one = hang(1);
    // Compared for exact equality, with no tolerance: sharing the work among four threads must not
    // change a single value.
    EXPECT_EQ(hang(4), one);
}

} // namespace
} // namespace tarrowen::test
