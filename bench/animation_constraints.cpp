// The constraint pass of a world's units beside a plain loop of the same arithmetic.
//
// constraints_1000x60/ours: 1000 units of 60 bones (bone i a child of bone (i - 1) / 2), each with a
// position constraint pulling 20 bones halfway to a target and a 4-bone IK chain (bones 6, 14, 29,
// 59) reaching for another, called as the blender calls them on each unit's pose. "plain_loop" does
// the same work on contiguous arrays: the world poses once, top-down, then the 20 pulls (the moved
// bones and their children re-expressed) and the IK solve and turns from those poses. Neither
// allocates, but for the IK's scratch.

#include "../tests/support/archive_over.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_constraint.h"
#include "engine/animation/animation_player.h"
#include "engine/animation/animation_pose.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/animation/bones_resource.h"
#include "engine/scene_graph/scene_graph.h"
#include "engine_memory_main.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/math_helpers.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/bones_writer.h"
#include "game_data/state_machine_writer.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

// FIRST_PULLED is 40, so bones 40 to 59 are pulled. Their parents are bones 19 to 29, which are
// not.
constexpr u32 UNITS = 1000, BONES = 60, PULLED = 20, FIRST_PULLED = BONES - PULLED;
// Each entry is the parent of the one before: (59 - 1) / 2 = 29, then 14, then 6. The solver below
// depends on that.
const u32 CHAIN[4] = {59, 29, 14, 6}; // end first
const Vector3 PULL_TARGET = {0.5f, 3.0f, 1.0f}, REACH_TARGET = {1.0f, 1.5f, 0.5f};

// Not for the root: with i = 0 the unsigned subtraction wraps, so callers test for bone 0 first.
u32 parent_of(u32 i) {
    return (i - 1) / 2;
}
// The y part is fixed at 0.3, so no bone starts on top of its parent. Bone 59 gets (0.13, 0.3,
// 0.1).
Vector3 offset_of(u32 i) {
    return {0.1f + 0.01f * float(i % 7), 0.3f, 0.05f * float(i % 3)};
}

StateMachineSource constrained_machine() {
    StateMachineSource m;
    // One weight per bone: 0 leaves the first 40 alone, and 0.5 matches the factor written out in
    // plain_loop.
    std::vector<float> weights(BONES, 0.0f);
    for (u32 b = FIRST_PULLED; b < BONES; ++b)
        weights[b] = 0.5f;
    m.bone_weight_sets = {weights};
    m.target_names = {1, 2};
    m.target_positions = {PULL_TARGET, REACH_TARGET};
    // The order counts: callbacks are made by index and run in turn, so the pull comes before the
    // IK. The IK record names bone 6 as the chain's top, bone 59 as its end and target 1, which is
    // REACH_TARGET.
    m.constraint_table =
        constraint_table_of({position_constraint_record(0, 0), ik_constraint_record(CHAIN[3], CHAIN[0], 1)});
    return m;
}

// The machine is built on the graph's address and on the blender, so it is declared after both and
// destroyed before them. Units are held by pointer, which keeps those addresses fixed while the
// vector grows.
struct Unit {
    Unit(Allocator &a) : graph(a, BONES), pose(a, BONES) {}
    ~Unit() { pose.release(); }
    SceneGraph graph;
    AnimationPose pose;
    std::unique_ptr<AnimationBlender> blender;
    std::unique_ptr<AnimationStateMachine> machine;
    PoseCallback callbacks[2];
};

struct Scene {
    Scene() : bones(write_bones(bone_source())), player(a, nullptr) {
        ArchiveOver in(a, write_state_machine(constrained_machine()));
        const IdString64 name("bench_machine");
        resource = static_cast<AnimationStateMachineResource *>(
            animation_state_machine_resource::load(nullptr, &name, in.archive, a, nullptr));
        for (u32 u = 0; u < UNITS; ++u) {
            units.push_back(std::make_unique<Unit>(a));
            Unit &unit = *units.back();
            SceneGraph &g = unit.graph;
            for (u32 i = 0; i < BONES; ++i) {
                g.names[i] = bones_resource::bone_names(bones.data)[i];
                // The parent index sits in the upper 16 bits and the link kind in the lower ones;
                // bone 59 gets 29 << 16 with the child flag.
                g.links[i] = i ? (parent_of(i) << 16) | SCENE_GRAPH_CHILD : SCENE_GRAPH_ROOT;
                g.local[i] = LocalTransform{
                    {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, i ? offset_of(i) : Vector3{}, {1, 1, 1}};
                unit.pose.positions[i] = g.local[i].pos;
            }
            g.update_all_transforms();
            unit.blender =
                std::make_unique<AnimationBlender>(a, player, bones.data, nullptr, nullptr, nullptr);
            unit.machine =
                std::make_unique<AnimationStateMachine>(a, resources, *resource, name, *unit.blender, nullptr,
                                                        &g, bones.data, AnimationStateMachineHooks{});
            // The callbacks are given the resource's table and the machine with its constraint
            // skeleton, so both must exist by now and outlive them.
            for (u32 c = 0; c < 2; ++c)
                unit.callbacks[c] = make_constraint_callback(
                    resource->constraint_table.data(), c, *unit.machine->constraint_skeleton, *unit.machine);
        }
    }
    // The units go first because their machines and callbacks were made from the resource. Left to
    // member destruction, they would outlive it.
    ~Scene() {
        units.clear();
        animation_state_machine_resource::destroy(nullptr, resource, a, nullptr);
    }
    static BonesSource bone_source() {
        BonesSource s;
        for (u32 i = 0; i < BONES; ++i)
            s.names.push_back("bone" + std::to_string(i));
        s.lods = {BONES};
        return s;
    }
    // Both passes write their results into the pose, so without this each iteration would start
    // from bones already pulled and turned. The graph's local transforms keep the starting
    // positions.
    void reset_poses() {
        for (auto &u : units)
            for (u32 i = 0; i < BONES; ++i) {
                u->pose.positions[i] = u->graph.local[i].pos;
                u->pose.rotations[i] = {0, 0, 0, 1};
            }
    }

    Allocator &a = memory_globals::default_allocator();
    ClipBlock bones;
    ResourceManager resources{nullptr, nullptr, a};
    AnimationPlayer player;
    AnimationStateMachineResource *resource = nullptr;
    std::vector<std::unique_ptr<Unit>> units;
};

void constraints_ours(benchmark::State &state) {
    // Built before the timed loop and separately in each benchmark, so set-up is not counted and
    // neither run starts from the other's poses.
    Scene scene;
    for (auto _ : state) {
        state.PauseTiming();
        scene.reset_poses();
        state.ResumeTiming();
        for (auto &u : scene.units) {
            // The same view is passed three times, so the IK callback sees what the pull has just
            // written to the pose.
            const AnimationPoseView v = u->pose.view();
            for (const PoseCallback &c : u->callbacks)
                c.function(const_cast<u64 *>(c.data), v, v, v, 1.0f, 1.0f / 60.0f, nullptr, nullptr, nullptr);
        }
        benchmark::DoNotOptimize(scene.units[0]->pose.rotations[CHAIN[3]]);
    }
}

// The plain version's arithmetic.
Vector3 sub(const Vector3 &a, const Vector3 &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float len(const Vector3 &v) {
    return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
}
// The point at distance l from the first point towards the second: from the origin towards (0, 2,
// 0) with l = 0.5, s is 0.25 and the result (0, 0.5, 0). The floor avoids a division by zero; if
// the points coincide, the result is the first point.
Vector3 along(const Vector3 &from, const Vector3 &to, float l) {
    const Vector3 d = sub(to, from);
    const float n = len(d);
    const float s = l / (n > 1e-8f ? n : 1e-8f);
    return {from.x + d.x * s, from.y + d.y * s, from.z + d.z * s};
}
// Anything shorter than 0.0001 becomes the zero vector, so noise is not blown up into a direction.
Vector3 unit_of(const Vector3 &v) {
    const float l = len(v);
    return l >= 0.0001f ? Vector3{v.x / l, v.y / l, v.z / l} : Vector3{0, 0, 0};
}
Vector3 cross(const Vector3 &a, const Vector3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Quaternion conjugate_product(const Quaternion &a, const Quaternion &b) { // a^-1 * b, unit a
    const Quaternion c = {-a.x, -a.y, -a.z, a.w};
    return {c.w * b.x + c.x * b.w + c.y * b.z - c.z * b.y, c.w * b.y - c.x * b.z + c.y * b.w + c.z * b.x,
            c.w * b.z + c.x * b.y - c.y * b.x + c.z * b.w, c.w * b.w - c.x * b.x - c.y * b.y - c.z * b.z};
}

void plain_loop(benchmark::State &state) {
    Scene scene;
    std::vector<Matrix4x4> world(BONES);
    for (auto _ : state) {
        state.PauseTiming();
        scene.reset_poses();
        state.ResumeTiming();
        for (auto &u : scene.units) {
            AnimationPose &p = u->pose;
            // A parent's index is lower than its child's, so world[parent_of(i)] is ready when it
            // is read. Vectors are rows here: local times parent, with the translation in row 3.
            for (u32 i = 0; i < BONES; ++i) {
                LocalTransform t;
                math::matrix3x3_from_quaternion(&t.rot, p.rotations[i]);
                t.pos = p.positions[i];
                t.scale = p.scales[i];
                const Matrix4x4 l = matrix4x4_from_local_transform(t);
                world[i] = i ? math::multiply(l, world[parent_of(i)]) : l;
            }
            // The pulls; the pulled bones' children are pulled too, so each moved bone is
            // re-expressed against its parent's new pose.
            for (u32 b = FIRST_PULLED; b < BONES; ++b) {
                // Only the translation moves; the bone keeps its world rotation and scale.
                float *w = world[b].m[3];
                w[0] += (PULL_TARGET.x - w[0]) * 0.5f;
                w[1] += (PULL_TARGET.y - w[1]) * 0.5f;
                w[2] += (PULL_TARGET.z - w[2]) * 0.5f;
            }
            for (u32 b = FIRST_PULLED; b < BONES; ++b) {
                // The world pose is taken back into the parent's space by the inverse of local
                // times parent above.
                const Matrix4x4 l = math::multiply(world[b], math::inverse(world[parent_of(b)]));
                p.rotations[b] = math::quaternion_from_scaled_matrix4x4(l);
                p.positions[b] = {l.m[3][0], l.m[3][1], l.m[3][2]};
                // Each of the first three rows is an axis times its scale, so its length is that
                // scale.
                p.scales[b] = {len({l.m[0][0], l.m[0][1], l.m[0][2]}), len({l.m[1][0], l.m[1][1], l.m[1][2]}),
                               len({l.m[2][0], l.m[2][1], l.m[2][2]})};
            }
            // The IK chain from the same poses.
            Vector3 j[4];
            float segment[4];
            for (u32 i = 0; i < 4; ++i) {
                j[i] = {world[CHAIN[i]].m[3][0], world[CHAIN[i]].m[3][1], world[CHAIN[i]].m[3][2]};
                const Matrix4x4 &pw = world[parent_of(CHAIN[i])];
                // The distance from joint i to the next one up the chain. Bone 59 has already been
                // pulled, so segment[0] is its length after the pull, not the one it started with.
                segment[i] = len(sub({pw.m[3][0], pw.m[3][1], pw.m[3][2]}, j[i]));
            }
            const Vector3 base = j[3];
            // Each round works from the target back to the base, then from the base out to the
            // end. A chain already within 0.0001 of the target is left as it is, and one that
            // can't reach it stops after 10 rounds.
            for (u32 it = 0; it < 10 && len(sub(j[0], REACH_TARGET)) >= 0.0001f; ++it) {
                j[0] = REACH_TARGET;
                for (u32 i = 1; i < 4; ++i)
                    j[i] = along(j[i - 1], j[i], segment[i - 1]);
                // The backward pass shifts the top joint too, so it is put back before the lengths
                // are laid out again from there.
                j[3] = base;
                // Runs i = 2, 1, 0; the test comes before the decrement, so the unsigned index
                // never wraps inside the body. After this pass the segment lengths hold again,
                // while the end may still miss the target.
                for (u32 i = 3; i-- > 0;)
                    j[i] = along(j[i + 1], j[i], segment[i]);
            }
            // Turns bones 6, 14 and 29 to point at the next joint; the end bone keeps its
            // rotation. The parent poses come from world, which these turns don't update, so no
            // turn depends on another.
            for (u32 i = 3; i >= 1; --i) {
                const Matrix4x4 &pw = world[parent_of(CHAIN[i])];
                const Vector3 d = unit_of(sub(j[i - 1], j[i]));
                const Vector3 c = unit_of(cross(d, unit_of({pw.m[1][0], pw.m[1][1], pw.m[1][2]})));
                // c and d are perpendicular unit vectors, so y needs no normalising. With d as x
                // and c as z the frame is right-handed.
                const Vector3 y = cross(c, d);
                const Matrix3x3 m = {{{d.x, d.y, d.z}, {y.x, y.y, y.z}, {c.x, c.y, c.z}}};
                // m is a world rotation, while the pose stores rotations relative to the parent,
                // so the parent's is divided out.
                p.rotations[CHAIN[i]] = conjugate_product(math::quaternion_from_scaled_matrix4x4(pw),
                                                          math::quaternion_from_matrix3x3(m));
            }
        }
        benchmark::DoNotOptimize(scene.units[0]->pose.rotations[CHAIN[3]]);
    }
}

} // namespace

BENCHMARK(constraints_ours)->Name("constraints_1000x60/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(plain_loop)->Name("constraints_1000x60/plain_loop")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    // Scene takes the default allocator, so one may be made only inside a benchmark run from here,
    // not as a global.
    return run_with_engine_memory(argc, argv);
}
