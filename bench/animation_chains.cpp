// One update of a world's hanging chains beside a plain loop of the same simulation.
//
// chains_1000x8/ours: 1000 units, each a root and a tail of 7 bones along +X with a chain
// constraint of 8 particles (the 7 bones and a tip): gravity, a 40-degree hard cone and stiffness
// on every segment, damping, and a capsule under the tail carried by the root; a one-effect "wind"
// field blows over all of them. "plain_loop" runs the same integration, wind sampling, limits,
// collision, distance pass and bone turns on contiguous arrays, with the parent frames built
// down the tail and the constants in place of expressions. Neither allocates per update.

#include "../tests/support/archive_over.h"
#include "../tests/support/constraint_record_writer.h"
#include "../tests/support/vector_field_block.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_constraint.h"
#include "engine/animation/animation_player.h"
#include "engine/animation/animation_pose.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/animation/bones_resource.h"
#include "engine/physics/vector_field_table.h"
#include "engine/scene_graph/scene_graph.h"
#include "engine_memory_main.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/math_helpers.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/bones_writer.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

// Seven chain bones and a tip make 8 particles, the root and seven chain bones make 8 bones, so
// the counts agree but the indices do not: particle k sits on bone k + 1, and particle 7, the tip,
// has no bone.
constexpr u32 UNITS = 1000, PARTICLES = 8, BONES = PARTICLES; // the root and 7 chain bones
constexpr float DT = 1.0f / 60.0f, GRAVITY = 1.0f, PULL = 0.5f, WIND = 1.0f, TIP = 0.5f, DAMPING = 0.1f,
                STIFFNESS = 2.0f, ANGLE = 40.0f * 0.017453292f;
// The last two values are derived and plain_step reads them as given: 6.0 - 0.5 = 5.5 and 0.6 *
// 0.6 = 0.36. Moving an end or changing the radius means changing them too.
const float CAPSULE[9] = {0.5f, 0.0f, -1.2f, 6.0f, 0.0f, -1.2f, 0.6f, 5.5f, 0.36f}; // ends, r, length, r^2

// The settings come from the constants plain_step uses, except the angle: it is written here in
// degrees, while ANGLE holds the same 40 degrees in radians. Change both together or the pose
// check fails.
std::vector<u8> chain_record() {
    ChainSource s;
    for (u32 k = 0; k < PARTICLES; ++k) {
        ParticleSource p;
        p.bone = k + 1 < PARTICLES ? k + 1 : 0;
        p.mode = 2;
        p.mass = 1.0f;
        p.tip = TIP;
        p.damping = DAMPING;
        p.stiffness = STIFFNESS;
        p.angle = 40.0f;
        s.particles.push_back(p);
    }
    s.gravity = GRAVITY;
    s.pull = PULL;
    s.wind = WIND;
    set_shape(s, 2, 0xFFFFFFFF, 0, std::vector<float>(CAPSULE, CAPSULE + 9));
    return chain(s);
}

// A grid of 40 units a row, 3 apart: unit 85 stands at x = (85 % 40) * 3 = 15, y = (85 / 40) * 3 =
// 6.
Vector3 unit_origin(u32 u) {
    return {float(u % 40) * 3.0f, float(u / 40) * 3.0f, 0.0f};
}

// Members are destroyed in reverse order, so the machine goes before the blender it was built on,
// and both before the graph. The pose's storage is given back by hand in the destructor.
struct Unit {
    explicit Unit(Allocator &a) : graph(a, BONES), pose(a, BONES) {}
    ~Unit() { pose.release(); }
    SceneGraph graph;
    AnimationPose pose;
    std::unique_ptr<AnimationBlender> blender;
    std::unique_ptr<AnimationStateMachine> machine;
    PoseCallback callback = {};
};

struct Scene {
    Scene() : bones(write_bones(bone_source())), player(a, nullptr), fields(a) {
        StateMachineSource m;
        m.constraint_table = constraint_table_of({chain_record()});
        ArchiveOver in(a, write_state_machine(m));
        const IdString64 name("bench_machine");
        resource = static_cast<AnimationStateMachineResource *>(
            animation_state_machine_resource::load(nullptr, &name, in.archive, a, nullptr));
        // The plain loop looks up this same field by name, so both sides feel one wind. The two
        // corner points below bracket the whole grid: the last column starts at x = 117 and its
        // tail reaches 6.5 further, the last row is at y = 72.
        const std::vector<u8> breeze = adding_block(0.3f, 0.2f, 0.0f, 0.0f);
        fields.create(IdString32("wind").id())
            ->add({breeze.data(), u32(breeze.size()), {-10, -10, -10}, {130, 90, 10}, 1e9f});
        for (u32 u = 0; u < UNITS; ++u) {
            units.push_back(std::make_unique<Unit>(a));
            Unit &unit = *units.back();
            SceneGraph &g = unit.graph;
            for (u32 i = 0; i < BONES; ++i) {
                g.names[i] = bones_resource::bone_names(bones.data)[i];
                // A child's link holds its parent's index in the high 16 bits; the bones form one
                // line, so bone 3 gets 2 << 16.
                g.links[i] = i ? ((i - 1) << 16) | SCENE_GRAPH_CHILD : SCENE_GRAPH_ROOT;
                // Bone 1 lies on the root and the others one unit past their parent, so bone i
                // starts at x = i - 1 from the origin. plain_step repeats these offsets when it
                // builds its frames.
                const Vector3 at = i == 0 ? unit_origin(u) : Vector3{i == 1 ? 0.0f : 1.0f, 0.0f, 0.0f};
                g.local[i] = LocalTransform{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, at, {1, 1, 1}};
                unit.pose.positions[i] = at;
            }
            g.update_all_transforms();
            unit.blender =
                std::make_unique<AnimationBlender>(a, player, bones.data, nullptr, nullptr, nullptr);
            unit.machine =
                std::make_unique<AnimationStateMachine>(a, resources, *resource, name, *unit.blender, nullptr,
                                                        &g, bones.data, AnimationStateMachineHooks{});
            // Made last, since it takes the machine and its constraint skeleton by reference.
            // Offset 0 is the table's only record.
            unit.callback = make_constraint_callback(resource->constraint_table.data(), 0,
                                                     *unit.machine->constraint_skeleton, *unit.machine);
        }
    }
    // The order matters: the callback's owned block is reached through the unit, so it is freed
    // before the units are cleared, and the machines go before the resource they were made from.
    ~Scene() {
        for (auto &u : units)
            a.deallocate(reinterpret_cast<void *>(u->callback.data[PoseCallback::OWNED_WORD]));
        units.clear();
        fields.destroy(fields.remove(IdString32("wind").id()));
        animation_state_machine_resource::destroy(nullptr, resource, a, nullptr);
    }
    static BonesSource bone_source() {
        BonesSource s;
        for (u32 i = 0; i < BONES; ++i)
            s.names.push_back("bone" + std::to_string(i));
        s.lods = {BONES};
        return s;
    }

    // Declared first because members are initialised in declaration order, and the player, the
    // fields and the resource manager are all constructed with it.
    Allocator &a = memory_globals::default_allocator();
    ClipBlock bones;
    ResourceManager resources{nullptr, nullptr, a};
    AnimationPlayer player;
    VectorFieldTable fields;
    AnimationStateMachineResource *resource = nullptr;
    std::vector<std::unique_ptr<Unit>> units;
};

// Every unit's bone rotations after `steps` steps from the start through our constraint.
std::vector<Quaternion> ours_after(u32 steps) {
    Scene scene;
    for (u32 i = 0; i < steps; ++i)
        for (auto &u : scene.units) {
            // One view is passed for all three poses, so the constraint works in place and the
            // next step starts from what this one left.
            const AnimationPoseView v = u->pose.view();
            const PoseCallback &c = u->callback;
            c.function(const_cast<u64 *>(c.data), v, v, v, 1.0f, DT, nullptr, nullptr, &scene.fields);
        }
    std::vector<Quaternion> out;
    for (auto &u : scene.units)
        out.insert(out.end(), u->pose.rotations, u->pose.rotations + BONES);
    return out;
}

// Both sides do the same arithmetic: once timing is over, each side's poses after a second of
// steps from the start must be the other side's, so that a side that skips work cannot pass as fast.
constexpr u32 CHECK_STEPS = 60;
std::vector<Quaternion> plain_after(u32 steps);
// Compares components, not rotations: q and -q turn alike but count as different, so both sides
// must also agree on sign. The negated test makes a NaN fail as well.
bool same_poses(const std::vector<Quaternion> &a, const std::vector<Quaternion> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const float d = std::fabs(a[i].x - b[i].x) + std::fabs(a[i].y - b[i].y) + std::fabs(a[i].z - b[i].z) +
                        std::fabs(a[i].w - b[i].w);
        if (!(d < 1e-3f)) return false;
    }
    return true;
}

// Timing carries one simulation forward, a sixtieth of a second per iteration, and the iteration
// count is the library's choice. The check therefore starts two fresh runs of a fixed length,
// after the inner scope has freed the timed scene.
void chains_ours(benchmark::State &state) {
    {
        Scene scene;
        for (auto _ : state) {
            for (auto &u : scene.units) {
                const AnimationPoseView v = u->pose.view();
                const PoseCallback &c = u->callback;
                c.function(const_cast<u64 *>(c.data), v, v, v, 1.0f, DT, nullptr, nullptr, &scene.fields);
            }
            benchmark::DoNotOptimize(scene.units[0]->pose.rotations[3]);
        }
    }
    if (!same_poses(ours_after(CHECK_STEPS), plain_after(CHECK_STEPS)))
        state.SkipWithError("the chains' poses differ from the plain loop's");
}

// The plain version's arithmetic.
Vector3 add(const Vector3 &a, const Vector3 &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vector3 sub(const Vector3 &a, const Vector3 &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector3 mul(const Vector3 &a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float dot3(const Vector3 &a, const Vector3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector3 cross3(const Vector3 &a, const Vector3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float len(const Vector3 &v) {
    return sqrtf(dot3(v, v));
}
// A vector shorter than 0.0001 gives exact zeros instead of a huge or undefined direction; the
// bone turn in plain_step tests for those zeros.
Vector3 unit_of(const Vector3 &v) {
    const float l = len(v);
    return l >= 0.0001f ? mul(v, 1.0f / l) : Vector3{0, 0, 0};
}
Vector3 row_of(const Matrix4x4 &m, int r) {
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}
// Rounding can bring the dot product of two unit vectors just past 1, where acosf returns NaN.
float clamp1(float c) {
    return c < -1.0f ? -1.0f : c > 1.0f ? 1.0f : c;
}

// One chain's state, contiguous.
struct PlainChain {
    alignas(16) Vector4 p[PARTICLES], v[PARTICLES], acc[PARTICLES], wind[PARTICLES];
    // rest[k] is the length of the segment from particle k - 1 to k: 1 between bones, 0.5 to the
    // tip.
    float rest[PARTICLES];
    Quaternion rotations[BONES];
    Vector3 origin;
};

// Integrates the free particles, samples the wind where they land, then walks once from root to
// tip. At stop k the next particle is limited against the current frame, particle k gets its final
// position and velocity, and bone k + 1 is turned. The accelerations gathered here are spent by
// the next step's integration.
void plain_step(PlainChain &c, const VectorField &field) {
    const Vector3 root = c.origin;
    const Vector3 e0 = add({CAPSULE[0], CAPSULE[1], CAPSULE[2]}, root),
                  e1 = add({CAPSULE[3], CAPSULE[4], CAPSULE[5]}, root);
    // The first particle is pinned to the root at each step; the integration, wind and damping
    // leave it out.
    c.p[0] = {root.x, root.y, root.z, 0.0f};
    for (u32 k = 1; k < PARTICLES; ++k) {
        const Vector3 a = {c.acc[k].x, c.acc[k].y, c.acc[k].z - GRAVITY};
        const Vector3 v = {c.v[k].x, c.v[k].y, c.v[k].z};
        const Vector3 p = add(add({c.p[k].x, c.p[k].y, c.p[k].z}, mul(v, DT)), mul(a, 0.5f * DT * DT));
        c.p[k] = {p.x, p.y, p.z, 0.0f};
        const Vector3 nv = add(v, mul(a, DT));
        c.v[k] = {nv.x, nv.y, nv.z, 0.0f};
    }
    Vector4 low, high;
    bounding_box(c.p + 1, PARTICLES - 1, low, high);
    field.evaluate(low, high, PARTICLES - 1, c.p + 1, c.wind + 1);
    // Assigns rather than adds: the old acceleration has just been integrated. Stiffness and
    // damping are added on top during the walk, and gravity is applied only at integration.
    for (u32 k = 1; k < PARTICLES; ++k)
        c.acc[k] = {c.wind[k].x * WIND, c.wind[k].y * WIND, c.wind[k].z * WIND, 0.0f};

    // The root's frame, then each bone's down the tail.
    Matrix4x4 frame = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {root.x, root.y, root.z, 1}}};
    for (u32 k = 0; k < PARTICLES; ++k) {
        const Vector3 a = {c.p[k].x, c.p[k].y, c.p[k].z};
        const Vector3 x = unit_of(row_of(frame, 0)), y = unit_of(row_of(frame, 1));
        if (k + 1 < PARTICLES) {
            const u32 j = k + 1;
            Vector3 p = {c.p[j].x, c.p[j].y, c.p[j].z}, v = {c.v[j].x, c.v[j].y, c.v[j].z},
                    acc = {c.acc[j].x, c.acc[j].y, c.acc[j].z};
            const Vector3 offset = sub(p, a), direction = unit_of(offset);
            // The angle between the segment and the frame's x axis, which is the direction of the
            // straight tail: 0 when unbent.
            const float theta = acosf(clamp1(dot3(direction, x)));
            const float along = dot3(x, offset), side = along > 0.0f ? 1.0f : -1.0f;
            const Vector3 r = unit_of(sub(p, add(a, mul(x, along)))), u = unit_of(mul(x, along));
            if (theta > ANGLE) {
                // A unit vector at right angles to the segment, pointing back towards the axis.
                // The signs in u and side cancel, so it does so for a segment folded backwards
                // too.
                const Vector3 w = cross3(direction, cross3(u, mul(r, side)));
                const float ds = sinf(ANGLE) - sinf(theta), dc = cosf(ANGLE) - cosf(theta);
                // The straight distance between the points at theta and at the limit on a circle
                // of the segment's length. At 60 degrees and length 1 it is 0.347; moved that far
                // along the tangent, the particle ends near 41 degrees, and the velocity gains
                // 0.347 / DT = 20.8.
                const float chord = c.rest[j] * sqrtf(ds * ds + dc * dc);
                p = add(p, mul(w, chord));
                v = add(v, mul(w, chord / DT));
            }
            const Vector3 from = sub(p, e0), axis = unit_of(sub(e1, e0));
            const float t = dot3(from, axis);
            // The nearest point of the capsule's core, clamped to its ends: a particle 3 units
            // along from the root has t = 2.5 and is measured from x = 3.
            const Vector3 centre = t > CAPSULE[7] ? e1 : t < 0.0f ? e0 : add(e0, mul(axis, t));
            if (dot3(sub(p, centre), sub(p, centre)) < CAPSULE[8])
                p = add(centre, mul(unit_of(sub(p, centre)), CAPSULE[6]));
            // Taken again because the limits may have moved p, while theta, direction and along
            // stay as measured before them. Our side is matched only if this mix is kept.
            const Vector3 r2 = unit_of(sub(p, add(a, mul(x, along))));
            const Vector3 bend = cross3(u, mul(r2, side));
            // Grows linearly with the bend: with a stiffness of 2 the root comes to 1.414 * theta,
            // so 0.5 radians gives 0.707, directed back towards the axis.
            acc = add(acc, mul(cross3(direction, bend), sqrtf(STIFFNESS * 0.5f * theta * theta * 2.0f)));
            c.p[j] = {p.x, p.y, p.z, 0.0f};
            c.v[j] = {v.x, v.y, v.z, 0.0f};
            c.acc[j] = {acc.x, acc.y, acc.z, 0.0f};
        }
        Vector3 moved = a;
        // Particle k - 1 is already final, so k is set at exactly its rest length from it: a
        // segment stretched to 1.2 is drawn back by 0.2.
        if (k >= 1) {
            const Vector3 d = sub(a, {c.p[k - 1].x, c.p[k - 1].y, c.p[k - 1].z});
            moved = add(a, mul(unit_of(d), c.rest[k] - len(d)));
        }
        // The correction the next segment would need, seen from the position just settled. Half of
        // it, reversed, goes into this particle's velocity: a segment 0.1 too long pulls k towards
        // k + 1 at 0.05 / DT = 3.
        Vector3 q = {0, 0, 0};
        if (k + 1 < PARTICLES) {
            const Vector3 e = sub({c.p[k + 1].x, c.p[k + 1].y, c.p[k + 1].z}, moved);
            q = mul(unit_of(e), c.rest[k + 1] - len(e));
        }
        Vector3 u = add({c.v[k].x, c.v[k].y, c.v[k].z}, mul(sub(sub(moved, a), mul(q, PULL)), 1.0f / DT));
        // Caps the speed at 12, so that velocity alone carries a particle at most 0.2 units in the
        // next step. Damping below uses the capped value.
        if (len(u) > 0.2f / DT) u = mul(unit_of(u), 0.2f / DT);
        if (k >= 1)
            c.acc[k] = {c.acc[k].x - u.x * DAMPING, c.acc[k].y - u.y * DAMPING, c.acc[k].z - u.z * DAMPING,
                        0};
        if (k + 1 < PARTICLES) {
            const Vector3 d = unit_of(sub({c.p[k + 1].x, c.p[k + 1].y, c.p[k + 1].z}, moved));
            // Builds the bone's axes with x along the segment and y as close to the parent's y as
            // it can be. A segment parallel to that y has no cross product with it, so the
            // parent's x stands in.
            Vector3 z = unit_of(cross3(d, y));
            if (z.x == 0.0f && z.y == 0.0f && z.z == 0.0f) z = unit_of(cross3(d, x));
            const Vector3 b = cross3(z, d);
            const Matrix3x3 m = {{{d.x, d.y, d.z}, {b.x, b.y, b.z}, {z.x, z.y, z.z}}};
            const Quaternion world = math::quaternion_from_matrix3x3(m);
            const Quaternion pq = math::quaternion_from_scaled_matrix4x4(frame);
            // The conjugate of a unit quaternion is its inverse, so the product below is the
            // bone's rotation relative to its parent, the form the pose stores.
            const Quaternion ci = {-pq.x, -pq.y, -pq.z, pq.w};
            const Quaternion local = {ci.w * world.x + ci.x * world.w + ci.y * world.z - ci.z * world.y,
                                      ci.w * world.y - ci.x * world.z + ci.y * world.w + ci.z * world.x,
                                      ci.w * world.z + ci.x * world.y - ci.y * world.x + ci.z * world.w,
                                      ci.w * world.w - ci.x * world.x - ci.y * world.y - ci.z * world.z};
            c.rotations[k + 1] = local;
            LocalTransform l;
            math::matrix3x3_from_quaternion(&l.rot, local);
            l.pos = k == 0 ? Vector3{0, 0, 0} : Vector3{1, 0, 0};
            l.scale = {1, 1, 1};
            // Rows are axes, so the local transform multiplies from the left. The next stop
            // measures its cone and its bone turn in this frame.
            frame = math::multiply(matrix4x4_from_local_transform(l), frame);
        }
        // Stored only now, after the uses of the uncorrected position; the next stop reads it as
        // its fixed end.
        c.p[k] = {moved.x, moved.y, moved.z, 0.0f};
        c.v[k] = {u.x, u.y, u.z, 0.0f};
    }
}

std::vector<PlainChain> plain_chains() {
    std::vector<PlainChain> chains(UNITS);
    for (u32 u = 0; u < UNITS; ++u) {
        PlainChain &c = chains[u];
        // Velocities and accelerations must start at zero, since the first step integrates them
        // before anything sets them.
        memset(static_cast<void *>(&c), 0, sizeof c);
        c.origin = unit_origin(u);
        for (u32 k = 0; k < PARTICLES; ++k) {
            // The bones' particles stand at 0 to 6 and the tip at 6 + 0.5 = 6.5, the straight tail
            // that Scene builds.
            const float x = k + 1 < PARTICLES ? float(k) : float(k - 1) + TIP;
            c.p[k] = {c.origin.x + x, c.origin.y, c.origin.z, 0.0f};
            c.rest[k] = k == 0 ? 0.0f : k + 1 < PARTICLES ? 1.0f : TIP;
            c.rotations[k] = {0, 0, 0, 1};
        }
    }
    return chains;
}

std::vector<Quaternion> plain_after(u32 steps) {
    Scene scene;
    const VectorField &field = *scene.fields.find(IdString32("wind").id());
    std::vector<PlainChain> chains = plain_chains();
    for (u32 i = 0; i < steps; ++i)
        for (PlainChain &c : chains)
            plain_step(c, field);
    std::vector<Quaternion> out;
    for (const PlainChain &c : chains)
        out.insert(out.end(), c.rotations, c.rotations + BONES);
    return out;
}

void plain_loop(benchmark::State &state) {
    {
        // The scene owns the field, so it has to outlive the reference used in the timed loop.
        Scene scene; // for the same field
        const VectorField &field = *scene.fields.find(IdString32("wind").id());
        std::vector<PlainChain> chains = plain_chains();
        for (auto _ : state) {
            for (PlainChain &c : chains)
                plain_step(c, field);
            benchmark::DoNotOptimize(chains[0].rotations[3]);
        }
    }
    if (!same_poses(plain_after(CHECK_STEPS), ours_after(CHECK_STEPS)))
        state.SkipWithError("the chains' poses differ from ours");
}

} // namespace

BENCHMARK(chains_ours)->Name("chains_1000x8/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(plain_loop)->Name("chains_1000x8/plain_loop")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    return run_with_engine_memory(argc, argv);
}
