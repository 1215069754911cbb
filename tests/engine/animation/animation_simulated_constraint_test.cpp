/*
 * Pendulum, chain and spring constraints are run on small rigs, and their state is read straight
 * from the memory block that each constraint callback owns. A typical test builds a rig, turns a
 * constraint record into a state machine, creates an Instance of it and then alternates animate()
 * and step(), because a step writes its result over the pose it reads. Swing limits and collision
 * shapes are also tested by calling their functions directly. The switches for constraint types,
 * chains and collisions are global, so the fixture sets them back for each test.
 */
#include "animation_constraint_fixture.h"

#include "engine/animation/animation_constraint_simulation.h"
#include "engine/physics/vector_field_table.h"
#include "support/constraint_record_writer.h"
#include "support/vector_field_block.h"

#include <deque>
#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using namespace animation_constraint;

// One byte for each constraint type, non-zero meaning on. The table is shared by all tests, so one
// that clears a byte has to set it again before its next ordinary update.
u8 switches[CONSTRAINT_TYPE_COUNT];
const u8 *unit_switches(void *) {
    return switches;
}

// A constraint instance kept across updates, as its playing animation keeps it.
class Instance {
public:
    // The index picks the record in the machine's constraint table. The callback's block comes
    // with it and holds the state from one update to the next.
    Instance(AnimationStateMachine &m, u32 index) {
        c = make_constraint_callback(m.resource->constraint_table.data(), index, *m.constraint_skeleton, m);
    }
    // The block belongs to this object. Copying is disabled because two copies would both free it.
    ~Instance() { memory_globals::default_allocator().deallocate(block()); }
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;
    u8 *block() const { return reinterpret_cast<u8 *>(c.data[PoseCallback::OWNED_WORD]); }
    // T has to be the state type of the constraint the instance was made for; nothing checks it.
    template <typename T> T &state() const { return *reinterpret_cast<T *>(block()); }
    // The same pose is passed for all three views, so the result replaces the input. Without a
    // fresh animate() the next step would start from its own output.
    void step(AnimationPose &pose, float dt, void *unit = nullptr, void *fields = nullptr) {
        c.function(c.data, pose.view(), pose.view(), pose.view(), 1.0f, dt, unit, nullptr, fields);
    }

private:
    PoseCallback c;
};

const float DT = 1.0f / 60.0f;

class SimulatedConstraintTest : public ConstraintTest {
protected:
    SimulatedConstraintTest() {
        memset(switches, 1, sizeof switches);
        hooks.constraint_switches = unit_switches;
    }
    // Tests switch these off for the whole process. Doing the reset here covers a test that an
    // assertion ends early.
    ~SimulatedConstraintTest() override {
        set_chain_constraints_enabled(true);
        set_constraint_collisions_enabled(true);
    }
    // The animated pose: the rig's own, put back before each update as the blender samples it.
    void animate() {
        for (u32 b = 0; b < pose.count; ++b) {
            // Position and scale are read from the rig on each call, so a test can move or scale a
            // bone by changing rig_graph->local between updates. Rotations come from the copy that
            // the test saved.
            const NodeTransform &t = rig_graph->local[b];
            pose.rotations[b] = animated[b];
            pose.positions[b] = t.pos;
            pose.scales[b] = t.scale;
        }
    }
    // A rig of a root and a row of bones along +X one unit apart, `parent` turning the first.
    void tail(u32 bones, Quaternion parent = IDENTITY_Q) {
        // Node 0 is the root and bone i hangs from node i - 1. The first bone sits at the root's
        // origin, so tail(3) gives a pose of four entries with bones at 0, 1 and 2 along the
        // root's X axis.
        std::vector<NodeSource> nodes = {{"root", NONE, {0, 0, 0}, parent}};
        for (u32 i = 1; i <= bones; ++i)
            nodes.push_back({bone_name(i), i - 1, {i == 1 ? 0.0f : 1.0f, 0, 0}});
        rig(nodes);
        // Saved before a constraint has touched the pose, since this is what animate() restores
        // and what the tests compare with.
        animated.assign(pose.rotations, pose.rotations + pose.count);
    }
    // The returned pointer has to last until the rig is built. A deque does not move its elements
    // when it grows at the end; a vector would, and that could leave the pointers to earlier short
    // names dangling.
    const char *bone_name(u32 i) {
        names.push_back("bone" + std::to_string(i));
        return names.back().c_str();
    }
    AnimationStateMachine &machine_of(std::vector<u8> record) {
        return rig_machine({std::move(record)}, {}, hooks);
    }
    // Copies the first bytes of the state for exact comparison; the count must not exceed the size
    // of the block.
    std::vector<u8> snapshot(const Instance &i, u32 bytes) const { return {i.block(), i.block() + bytes}; }

    AnimationStateMachineHooks hooks = {};
    std::vector<Quaternion> animated;
    std::deque<std::string> names;
    // A made-up address that serves as a non-null unit. unit_switches ignores its argument, so it
    // does not read through this pointer.
    void *const as_unit = reinterpret_cast<void *>(0x5EED);
};

TEST_F(SimulatedConstraintTest, ResetsLeaveThePoseAsAnimatedAndStartOverFromIt) {
    tail(3);
    ChainSource cs;
    cs.particles = {{1}, {2}, {3}, {0, 0, 0, 0, 1, 1}};
    // The byte counts say how much of each state is compared. A chain has a 16-byte head and 80
    // bytes for each of its four particles, 336 in all.
    const struct {
        const char *kind;
        u32 type;
        std::vector<u8> record;
        u32 bytes;
    } kinds[] = {{"pendulum", PENDULUM_CONSTRAINT, pendulum({}), 40},
                 {"chain", CHAIN_CONSTRAINT, chain(cs), 80 * 4 + 16},
                 {"spring", SPRING_CONSTRAINT, spring({}), 28}};
    // Three ways to a reset: no time step, one that is too long, and the type switched off for the
    // unit. They are expected to have the same effect.
    const struct {
        const char *what;
        float dt;
        bool switched_off;
    } resets[] = {{"dt 0", 0.0f, false}, {"dt 0.07", 0.07f, false}, {"switched off", DT, true}};
    for (const auto &k : kinds) {
        for (const auto &r : resets) {
            SCOPED_TRACE(std::string(k.kind) + ", " + r.what);
            AnimationStateMachine &m = machine_of(k.record);
            // Both instances come from the same record. One collects five updates of history, the
            // other none, so equal states after the reset show that nothing of that history
            // remains.
            Instance running(m, 0), fresh(m, 0);
            for (int i = 0; i < 5; ++i) {
                animate();
                running.step(pose, DT, as_unit);
            }
            animate();
            // Only this type's byte is cleared, and all bytes are set again right after the step
            // so that the restart below runs normally.
            switches[k.type] = !r.switched_off;
            running.step(pose, r.dt, as_unit);
            memset(switches, 1, sizeof switches);
            // Byte 0 of the block tells whether the state has been started; a reset clears it, and
            // the next valid update sets up the rest anew.
            EXPECT_EQ(running.block()[0], 0);
            for (u32 b = 0; b < pose.count; ++b) {
                expect_rotation(pose.rotations[b], animated[b], 1e-6f);
                expect_near(pose.positions[b], rig_graph->local[b].pos, 0.0f);
            }
            // The next valid update is the first of a new instance.
            animate();
            running.step(pose, DT, as_unit);
            // Both instances write into the one pose, so the first result is saved before the
            // second overwrites it.
            const std::vector<Quaternion> restarted(pose.rotations, pose.rotations + pose.count);
            animate();
            fresh.step(pose, DT, as_unit);
            EXPECT_EQ(snapshot(running, k.bytes), snapshot(fresh, k.bytes));
            for (u32 b = 0; b < pose.count; ++b)
                expect_rotation(restarted[b], pose.rotations[b], 1e-6f);
        }
    }
}

TEST_F(SimulatedConstraintTest, InactiveRecordsFreezeTheirState) {
    tail(3);
    ChainSource cs;
    cs.particles = {{1}, {2}, {3}, {0, 0, 0, 0, 1, 1}};
    cs.active = 0;
    PendulumSource ps;
    ps.active = 0;
    for (const auto &[record, bytes] : {std::pair{pendulum(ps), 40u}, std::pair{chain(cs), 80u * 4 + 16}}) {
        AnimationStateMachine &m = machine_of(record);
        Instance i(m, 0);
        // The state is marked by hand as started, with one more byte changed. An inactive record
        // must neither reset it at a time step of 0 nor advance it at DT, so both marks have to
        // survive.
        i.block()[0] = 1;
        i.block()[20] = 7;
        const std::vector<u8> before = snapshot(i, bytes);
        animate();
        i.step(pose, 0.0f);
        i.step(pose, DT);
        EXPECT_EQ(snapshot(i, bytes), before);
        for (u32 b = 0; b < pose.count; ++b)
            expect_rotation(pose.rotations[b], animated[b], 1e-6f);
    }
}

// The bone's world X axis from the pivot toward the bob.
Vector3 world_x(const Matrix4x4 &m) {
    return normalise({m.m[0][0], m.m[0][1], m.m[0][2]});
}

TEST_F(SimulatedConstraintTest, PendulumHangsAtItsRodLengthTimesTheBoneScale) {
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        tail(1);
        // animate() copies this scale into the pose. With a rod length of 1 the bob should then
        // stay at a distance of 1 or 2 from the pivot.
        rig_graph->local[1].scale = {scale, scale, scale};
        AnimationStateMachine &m = machine_of(pendulum({}));
        Instance i(m, 0);
        float lowest_x = 1e9f;
        // Four seconds of updates. The pivot lies at the origin, so the bob's position is also its
        // offset, and the bone has to point along it after each update.
        for (int step = 0; step < 240; ++step) {
            animate();
            i.step(pose, DT);
            const Vector3 bob = i.state<PendulumState>().position;
            EXPECT_NEAR(length(bob), scale, 1e-4f * scale);
            EXPECT_LT(bob.z, 0.0f);
            expect_near(world_x(world(m, 1, pose)), normalise(bob));
            lowest_x = fminf(lowest_x, bob.x);
        }
        EXPECT_LT(lowest_x, 0.0f); // it swung through the bottom
    }
}

TEST_F(SimulatedConstraintTest, PendulumPlaneModeKeepsTheBobInTheXZPlane) {
    // The parent is turned 45 degrees about X, so gravity pulls the bob out of the X-Z' plane.
    for (u32 mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        tail(1, axis_angle({1, 0, 0}, 45));
        PendulumSource s;
        s.mode = mode;
        AnimationStateMachine &m = machine_of(pendulum(s));
        Instance i(m, 0);
        // The bone's Y axis in the world after the parent's turn, the normal of its X-Z plane.
        // With the pivot at the origin, the dot product with the bob's position is its distance
        // from that plane.
        const Vector3 y = {0.0f, 0.70710677f, 0.70710677f};
        float most = 0.0f;
        for (int step = 0; step < 30; ++step) {
            animate();
            i.step(pose, DT);
            most = fmaxf(most, fabsf(dot(i.state<PendulumState>().position, y)));
        }
        // In mode 1 the bob stays in the plane to within rounding. In mode 0 gravity must visibly
        // pull it out, which also proves that the set-up puts the limit to work.
        if (mode == 1) {
            EXPECT_LT(most, 1e-5f);
        } else {
            EXPECT_GT(most, 0.05f);
        }
    }
}

TEST_F(SimulatedConstraintTest, PendulumOfNoLengthHasTheIdentityWorldRotation) {
    tail(1, axis_angle({0, 0, 1}, 30));
    PendulumSource s;
    // With a rod length of 0 the bob lies on the pivot and gives no direction to aim at. The
    // bone's world rotation becomes the identity, so its local rotation has to cancel the parent's
    // turn of 30 degrees.
    s.e[2] = 0.0f;
    AnimationStateMachine &m = machine_of(pendulum(s));
    Instance i(m, 0);
    animate();
    i.step(pose, DT);
    expect_rotation(math::quaternion_from_scaled_matrix4x4(world(m, 1, pose)), IDENTITY_Q, 1e-6f);
}

TEST_F(SimulatedConstraintTest, PendulumWindActsOneStepLaterAndOnlyWithAField) {
    tail(1);
    VectorFieldTable fields(allocator);
    const std::vector<u8> gust = adding_block(0.0f, 3.0f, 0.0f, 0.0f);
    const VectorFieldEffectDesc everywhere = {
        gust.data(), u32(gust.size()), {-100, -100, -100}, {100, 100, 100}, 1e6f};
    // This second field stays in the table for all cases. The case without a wind field thus shows
    // that a field of another name is not used in its place.
    fields.create(IdString32("gust").id())->add(everywhere);
    const struct {
        const char *what;
        float factor;
        bool wind_field;
        bool table;
        Vector3 acceleration;
    } cases[] = {
        {"factor 0", 0.0f, true, true, {0, 0, 0}},
        {"no table", 2.0f, true, false, {0, 0, 0}},
        {"no wind field", 2.0f, false, true, {0, 0, 0}},
        {"wind", 2.0f, true, true, {0, 6, 0}},
    };
    std::vector<PendulumState> calm;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The table is carried over from case to case, so the wind field is created or removed
        // only where the case differs from the one before.
        if (c.wind_field && !fields.find(IdString32("wind").id()))
            fields.create(IdString32("wind").id())->add(everywhere);
        if (!c.wind_field) fields.destroy(fields.remove(IdString32("wind").id()));
        PendulumSource s;
        s.e[8] = c.factor;
        AnimationStateMachine &m = machine_of(pendulum(s));
        Instance i(m, 0);
        std::vector<PendulumState> states;
        for (int step = 0; step < 2; ++step) {
            animate();
            i.step(pose, DT, nullptr, c.table ? &fields : nullptr);
            states.push_back(i.state<PendulumState>());
        }
        // The field adds 3 along y and the factor is 2, hence 6. The first step only stores this
        // acceleration, so its position still equals the calm one; the second step moves the bob.
        expect_near(states[0].acceleration, c.acceleration, 1e-5f);
        // The first case has a factor of 0 and becomes the reference for the others.
        if (calm.empty()) {
            calm = states;
            continue;
        }
        expect_near(states[0].position, calm[0].position, 0.0f);
        if (c.acceleration.y > 0.0f) {
            EXPECT_GT(states[1].position.y, calm[1].position.y + 1e-5f);
        } else {
            expect_near(states[1].position, calm[1].position, 0.0f);
        }
    }
    // The last case leaves the wind field in the table, so both fields have to be taken out and
    // destroyed.
    fields.destroy(fields.remove(IdString32("wind").id()));
    fields.destroy(fields.remove(IdString32("gust").id()));
}

TEST_F(SimulatedConstraintTest, SwingLimitModesAndCone) {
    const float d40 = 40.0f * DEGREES_TO_RADIANS, d30 = 30.0f * DEGREES_TO_RADIANS;
    const Vector3 x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1}, pivot = {1, 2, 3};
    // The straight distance between the points at 30 and 40 degrees on the unit circle, 2 sin(5
    // degrees) or about 0.174. The hard cone moves the point this far along the tangent, not along
    // the arc, and adds chord / DT to the velocity.
    const float chord = sqrtf(powf(sinf(d30) - sinf(d40), 2) + powf(cosf(d30) - cosf(d40), 2));
    const Vector3 tangent = {sinf(d40), -cosf(d40), 0.0f}; // back toward X along the circle
    const Vector3 at40 = {cosf(d40), sinf(d40), 0.0f}, below = {0.6f, -0.8f, 0.0f}, velocity = {1, 2, 3};
    const float stiffness = 8.0f, mass = 2.0f, damping = 0.5f;
    // sqrt(stiffness * 0.5 * angle^2 * 2 / mass)
    const float pull_40 = sqrtf(stiffness * 0.5f * (d40 - d30) * (d40 - d30) / mass * 2.0f);
    // The angle from X to the point below the plane, about 0.927 rad. The soft half-space case
    // turns it into a pull of about 1.85 along cross(z, below), which is (0.8, 0.6, 0) and leads
    // back toward X.
    const float below_angle = acosf(0.6f);
    // In these cases mode 1 is a plane, 2 a cone and 3 a half-space. A hard limit corrects
    // position and velocity at once; a soft one leaves both alone and returns an acceleration,
    // made of a pull minus the damped velocity.
    const struct {
        const char *what;
        u32 mode, soft;
        float angle;
        Vector3 offset;
        Vector3 position, velocity, acceleration; // expected, relative to the pivot for position
        bool offset_stays = false;                // the cone moves the point, not the offset
    } cases[] = {
        {"none", 0, 0, 0.0f, at40, at40, velocity, {0, 0, 0}},
        {"plane", 1, 0, 0.0f, at40, {cosf(d40), 0, 0}, {1, 0, 3}, {0, 0, 0}},
        {"half-space, inside", 3, 0, 0.0f, at40, at40, velocity, {0, 0, 0}},
        {"half-space, hard", 3, 0, 0.0f, below, {0.6f, 0, 0}, {1, 0, 3}, {0, 0, 0}},
        {"half-space, soft", 3, 1, 0.0f, below, below, velocity,
         cross(z, below) * sqrtf(stiffness * 0.5f * below_angle * below_angle * 2.0f / mass) -
             velocity * damping},
        {"cone, inside",
         0,
         0,
         d30,
         {cosf(d30 * 0.5f), sinf(d30 * 0.5f), 0},
         {cosf(d30 * 0.5f), sinf(d30 * 0.5f), 0},
         velocity,
         {0, 0, 0}},
        {"cone, hard",
         2,
         0,
         d30,
         at40,
         at40 + tangent * chord,
         velocity + tangent * (chord / DT),
         {0, 0, 0},
         true},
        {"cone, soft", 2, 1, d30, at40, at40, velocity, tangent * pull_40 - velocity * damping},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const SwingLimit limit = {c.mode, c.angle, 1.0f, stiffness, mass, 2.0f / mass, damping, c.soft};
        Vector3 offset = c.offset, direction = normalise(c.offset), position = pivot + c.offset, v = velocity,
                a = {0, 0, 0};
        // The last five arguments are changed in place, so each case starts from fresh copies. The
        // pivot is not at the origin, which would expose a mix-up of position and offset.
        apply_swing_limit(limit, DT, pivot, x, y, z, offset, direction, position, v, a);
        expect_near(position - pivot, c.position);
        const Vector3 offset_after = c.offset_stays ? c.offset : c.position;
        expect_near(offset, offset_after);
        expect_near(direction, normalise(offset_after));
        expect_near(v, c.velocity, 1e-3f);
        expect_near(a, c.acceleration);
    }
}

// A tail of three bones along +X with a tip one unit on.
ChainSource three_bone_chain() {
    ChainSource s;
    s.particles = {{1}, {2}, {3}, {0, 0, 0, 0, 1, 1}};
    return s;
}
// Used for chains of exactly four particles; a different number of particles needs another size.
const u32 CHAIN_BYTES = 80 * 4 + 16;
Vector3 v3_of(const Vector4 &v) {
    return {v.x, v.y, v.z};
}
struct ChainView {
    const Vector4 *positions, *velocities;
};
// The arrays lie one after another behind the 16-byte head. Four positions of 16 bytes put the
// velocities at byte 80, so this view too holds for four particles only.
ChainView chain_view(const Instance &i) {
    return {reinterpret_cast<const Vector4 *>(i.block() + 16),
            reinterpret_cast<const Vector4 *>(i.block() + 80)};
}

TEST_F(SimulatedConstraintTest, ChainSwitchOffKeepsTheStateAndTheAnimatedPose) {
    tail(3);
    AnimationStateMachine &m = machine_of(chain(three_bone_chain()));
    // paused gets one extra update while chains are switched off. Unlike the switch per unit, this
    // one freezes the state, so both chains must still end with identical bytes.
    Instance paused(m, 0), steady(m, 0);
    for (int step = 0; step < 10; ++step) {
        animate();
        paused.step(pose, DT);
        animate();
        steady.step(pose, DT);
        if (step != 4) continue;
        set_chain_constraints_enabled(false);
        const std::vector<u8> before = snapshot(paused, CHAIN_BYTES);
        // The pose is put back first, so that the rotations compared below can only have changed
        // in the step made while switched off.
        animate();
        paused.step(pose, DT);
        EXPECT_EQ(snapshot(paused, CHAIN_BYTES), before);
        for (u32 b = 0; b < pose.count; ++b)
            expect_rotation(pose.rotations[b], animated[b], 1e-6f);
        set_chain_constraints_enabled(true);
    }
    EXPECT_EQ(snapshot(paused, CHAIN_BYTES), snapshot(steady, CHAIN_BYTES));
    EXPECT_LT(chain_view(steady).positions[3].z, -0.05f); // it fell
}

TEST_F(SimulatedConstraintTest, ChainRestartsInTheUpdateItsRootJumpsMoreThanTwoUnits) {
    for (float jump : {2.0f, 3.0f}) {
        SCOPED_TRACE(jump);
        tail(3);
        AnimationStateMachine &m = machine_of(chain(three_bone_chain()));
        Instance moved(m, 0);
        for (int step = 0; step < 5; ++step) {
            animate();
            moved.step(pose, DT);
        }
        // The root is moved between two updates, as a teleport would do it; the next animate()
        // brings the change into the pose.
        rig_graph->local[0].pos.x += jump;
        // Created after the jump, so its first update starts from the new place. A chain that
        // restarted must match it byte for byte.
        Instance fresh(m, 0);
        animate();
        fresh.step(pose, DT);
        animate();
        moved.step(pose, DT);
        // The limit is exclusive: after a jump of exactly 2 the chain carries on and differs from
        // the fresh one, while after 3 the two are the same.
        EXPECT_EQ(snapshot(moved, CHAIN_BYTES) == snapshot(fresh, CHAIN_BYTES), jump > 2.0f);
        // However far the catch-up, no particle goes faster than 0.2 an update.
        for (u32 k = 0; k < 4; ++k)
            EXPECT_LE(length(v3_of(chain_view(moved).velocities[k])), 0.2f / DT * 1.00001f);
    }
}

TEST_F(SimulatedConstraintTest, ChainSpeedStopsAtAFifthOfAUnitPerUpdateKeepingItsDirection) {
    // The root moves along +x between two updates; the next particle pushes or pulls the first one.
    for (float move : {0.05f, 1.5f}) {
        SCOPED_TRACE(move);
        tail(3);
        ChainSource s = three_bone_chain();
        s.pull = 1.0f;
        AnimationStateMachine &m = machine_of(chain(s));
        Instance i(m, 0);
        for (int step = 0; step < 3; ++step) {
            animate();
            i.step(pose, DT);
        }
        rig_graph->local[0].pos.x += move;
        animate();
        i.step(pose, DT);
        const Vector3 u = v3_of(chain_view(i).velocities[0]);
        // The cap of 0.2 per update is 12 units per second at this time step. The long move has to
        // reach it, while the short one should land between 0.6 and 6, which shows that slower
        // particles are not scaled.
        if (move > 1.0f) {
            EXPECT_NEAR(length(u), 0.2f / DT, 1e-3f) << "capped, not stopped";
        } else {
            EXPECT_LT(length(u), 0.1f / DT) << "below the cap it is left alone";
            EXPECT_GT(length(u), 0.01f / DT);
        }
        EXPECT_GT(fabsf(u.x), 0.99f * length(u)) << "along the chain";
    }
}

TEST_F(SimulatedConstraintTest, ChainPullAboveOneActsAsOne) {
    std::vector<std::vector<u8>> blocks;
    // The rig is rebuilt for each value, so the runs differ in nothing but the pull. Identical
    // bytes after ten updates mean that 1.5 was limited to 1.
    for (float pull : {1.0f, 1.5f}) {
        tail(3);
        ChainSource s = three_bone_chain();
        s.pull = pull;
        AnimationStateMachine &m = machine_of(chain(s));
        Instance i(m, 0);
        for (int step = 0; step < 10; ++step) {
            animate();
            i.step(pose, DT);
        }
        blocks.push_back(snapshot(i, CHAIN_BYTES));
    }
    EXPECT_EQ(blocks[0], blocks[1]);
}

TEST_F(SimulatedConstraintTest, ChainCollidesWithItsShapeOnlyWhileCollisionsAreOn) {
    // A floor 0.3 below the root, carried by the root (translation only).
    const struct {
        const char *what;
        bool shape, collisions;
    } cases[] = {{"no shape", false, true}, {"collisions off", true, false}, {"floor", true, true}};
    std::vector<std::vector<u8>> blocks;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tail(3);
        ChainSource s = three_bone_chain();
        // The plane's normal is +Z and its point lies at z = -0.3.
        if (c.shape) set_shape(s, CollisionShape::PLANE, NONE, 0, {0, 0, 1, 0, 0, 0, 0, 0, -0.3f});
        set_constraint_collisions_enabled(c.collisions);
        AnimationStateMachine &m = machine_of(chain(s));
        Instance i(m, 0);
        float lowest = 0.0f;
        // One second of falling. The lowest point over all updates is kept, as a particle could
        // sink in and come back up before the end.
        for (int step = 0; step < 60; ++step) {
            animate();
            i.step(pose, DT);
            for (u32 k = 0; k < 4; ++k)
                lowest = fminf(lowest, chain_view(i).positions[k].z);
        }
        blocks.push_back(snapshot(i, CHAIN_BYTES));
        if (c.shape && c.collisions) {
            // The particles may sink up to 0.05 into the floor. Without collisions they must get
            // below -0.5, or the test would not show that the floor held them.
            EXPECT_GT(lowest, -0.3f - 0.05f);
        } else {
            EXPECT_LT(lowest, -0.5f);
        }
    }
    // Switching collisions off has to give the very same state as having no shape at all.
    EXPECT_EQ(blocks[0], blocks[1]);
}

TEST_F(SimulatedConstraintTest, CollisionShapesMoveWithTheirPoseAndPushPointsOut) {
    // A quarter turn about Z that takes X to Y, with a translation of 10 along X in the last row.
    const Matrix4x4 turned_and_moved = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}}};
    CollisionShape plane = {CollisionShape::PLANE, NONE, 1, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    transform_collision_shape(plane, turned_and_moved);
    EXPECT_THAT(plane.a, testing::ElementsAre(0, 1, 0)); // the normal turns
    EXPECT_THAT(plane.c, testing::ElementsAre(10, 0, 0));
    EXPECT_EQ(plane.b[0], 0.0f);
    // The third field is 0 here and 1 for the plane above, and it decides whether the shape turns
    // with its pose. Turned as well, the far end would come to (10, 2, 0) instead of (12, 0, 0).
    CollisionShape capsule = {CollisionShape::CAPSULE, NONE, 0, {0, 0, 0}, {2, 0, 0}, {1, 2, 1}};
    transform_collision_shape(capsule, turned_and_moved);
    EXPECT_THAT(capsule.a, testing::ElementsAre(10, 0, 0)); // translated only
    EXPECT_THAT(capsule.b, testing::ElementsAre(12, 0, 0));

    // The move along X leaves this plane at z = -1, so the point at z = -3 is lifted to -1.
    CollisionShape floor = {CollisionShape::PLANE, NONE, 0, {0, 0, 1}, {0, 0, 0}, {0, 0, -1}};
    transform_collision_shape(floor, turned_and_moved);
    // The moved capsule reaches from x = 10 to x = 12 with a radius of 1. A point inside is pushed
    // straight out to the surface: (9.8, 0, 0.1) is about 0.224 from the first end, and scaling
    // that offset to length 1 gives (-0.894, 0, 0.447).
    const struct {
        const char *what;
        const CollisionShape &shape;
        Vector3 point, expected;
        bool hit;
    } cases[] = {
        {"above the floor", floor, {1, 1, 0}, {1, 1, 0}, false},
        {"under the floor", floor, {1, 1, -3}, {1, 1, -1}, true},
        {"outside the cylinder", capsule, {11, 1.5f, 0}, {11, 1.5f, 0}, false},
        {"inside the cylinder", capsule, {11, 0, 0.5f}, {11, 0, 1}, true},
        {"beyond the second end", capsule, {12.5f, 0, 0}, {13, 0, 0}, true},
        {"before the first end", capsule, {9.8f, 0, 0.1f}, {10 - 0.8944272f, 0, 0.4472136f}, true},
        {"outside an end's sphere", capsule, {8.9f, 0, 0}, {8.9f, 0, 0}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Vector3 p = c.point;
        EXPECT_EQ(collide_point(c.shape, p), c.hit);
        expect_near(p, c.expected, 1e-5f);
    }
    // Type 7 is neither a plane nor a capsule; it must not collide or be read as one of them.
    CollisionShape none = {7, NONE, 0, {}, {}, {}};
    Vector3 p = {0, 0, 0};
    EXPECT_FALSE(collide_point(none, p));
}

TEST_F(SimulatedConstraintTest, SpringOfNoLengthScaleBarelyFalls) {
    tail(1);
    SpringSource s;
    s.e[0] = 0.0f;
    AnimationStateMachine &m = machine_of(spring(s));
    Instance i(m, 0);
    animate();
    // The fall is only about 1.4e-7, which is why the tolerance below is as small as 1e-9.
    i.step(pose, DT);
    // One gravity step of L = 0.001 from the anchor.
    expect_near(i.state<SpringState>().position, {0, 0, -0.5f * 0.001f * DT * DT}, 1e-9f);
}

TEST_F(SimulatedConstraintTest, SpringMovesOnlyTheBonePosition) {
    const struct {
        const char *what;
        u32 mode;
        Vector3 start, velocity;
        Vector3 position, end_velocity; // expected after one update, relative to the anchor
    } cases[] = {
        // No gravity, spring or damping: the point drifts on and the bone follows.
        {"drifting", 0, {0, 0, 0}, {1, 2, 0}, {DT, 2 * DT, 0}, {1, 2, 0}},
        // Behind the bone's X plane: back onto it, without the X velocity.
        {"behind the plane", 1, {-0.5f, 0, 0}, {-1, 0.5f, 0}, {0, 0.5f * DT, 0}, {0, 0.5f, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tail(2, axis_angle({0, 0, 1}, 20));
        SpringSource s;
        s.bone = 2;
        s.mode = c.mode;
        // With these forces at zero, the motion comes from the velocity alone and the expected
        // values can be worked out by hand.
        s.e[1] = s.e[2] = s.e[3] = 0.0f;
        AnimationStateMachine &m = machine_of(spring(s));
        Instance i(m, 0);
        animate();
        i.step(pose, DT);
        const Vector3 anchor = world_position(m, 2); // the first update leaves it (no gravity)
        // A reference into the live block: the writes below replace the state that the first
        // update set up, and the second update continues from them.
        SpringState &state = i.state<SpringState>();
        // In the bone's world frame: turned 20 degrees about Z.
        const Matrix4x4 w = world(m, 2, pose);
        const Vector3 ax = row(w, 0), ay = row(w, 1), az = row(w, 2);
        // The cases are given along the bone's own axes. Its parent is turned 20 degrees, so a
        // limit applied along the world axes would give other results.
        const auto in_world = [&](const Vector3 &v) { return ax * v.x + ay * v.y + az * v.z; };
        state.position = anchor + in_world(c.start);
        state.velocity = in_world(c.velocity);
        // The pose still holds the first update's result and has to be put back before the second.
        animate();
        i.step(pose, DT);
        expect_near(state.position, anchor + in_world(c.position), 1e-5f);
        expect_near(state.velocity, in_world(c.end_velocity), 1e-4f);
        expect_near(world_position(m, 2), state.position, 1e-5f);
        // A spring moves the bone without turning or scaling it.
        expect_rotation(pose.rotations[2], animated[2], 1e-6f);
        expect_near(pose.scales[2], {1, 1, 1}, 1e-6f);
    }
}

TEST_F(SimulatedConstraintTest, UnmappedOrUnparentedBonesStayAsAnimated) {
    // bone2 has no node of its name; bone1's node hangs from nothing.
    rig({{"root", NONE, {0, 0, 0}}, {"bone1", NONE, {1, 0, 0}}}, {"root", "bone1", "bone2"});
    animated.assign(pose.rotations, pose.rotations + pose.count);
    // Moved away from where the rig put it, so that a constraint writing to the unmapped bone
    // would be noticed.
    pose.positions[2] = {5, 5, 5};
    ChainSource cs;
    cs.particles = {{1}, {2}, {0, 0, 0, 0, 1, 1}};
    PendulumSource unmapped, unparented;
    unmapped.bone = 2;
    SpringSource spring_unmapped, spring_unparented;
    spring_unmapped.bone = 2;
    // The unmapped records name bone 2 and the unparented ones keep their default bone; the chain
    // uses bones 1 and 2 and so meets both conditions.
    for (const std::vector<u8> &record : {pendulum(unmapped), pendulum(unparented), spring(spring_unmapped),
                                          spring(spring_unparented), chain(cs)}) {
        AnimationStateMachine &m = machine_of(record);
        Instance i(m, 0);
        // animate() is not used here, since the rig's positions would undo the change made to bone
        // 2. What the pose holds before the step is the reference instead.
        const std::vector<Vector3> positions(pose.positions, pose.positions + pose.count);
        i.step(pose, DT);
        for (u32 b = 0; b < pose.count; ++b) {
            expect_rotation(pose.rotations[b], animated[b], 1e-6f);
            expect_near(pose.positions[b], positions[b], 0.0f);
        }
    }
}

TEST_F(SimulatedConstraintTest, NonFiniteStatesStartOverAndLeaveTheBoneAsAnimated) {
    tail(3);
    PendulumSource ps;
    ps.e[3] = NAN; // gravity
    SpringSource ss;
    ss.e[1] = NAN;
    ChainSource cs = three_bone_chain();
    cs.gravity = NAN;
    // A gravity of NAN spoils the state in the very first update. The constraint has to notice
    // before it writes to the pose, as a NAN there would spread to the bones below.
    for (const std::vector<u8> &record : {pendulum(ps), spring(ss), chain(cs)}) {
        AnimationStateMachine &m = machine_of(record);
        Instance i(m, 0);
        animate();
        i.step(pose, DT);
        // The state counts as not started, so the next update sets it up again instead of carrying
        // the NAN on.
        EXPECT_EQ(i.block()[0], 0);
        for (u32 b = 0; b < pose.count; ++b) {
            expect_rotation(pose.rotations[b], animated[b], 1e-6f);
            expect_near(pose.positions[b], rig_graph->local[b].pos, 0.0f);
        }
    }
}

} // namespace
} // namespace tarrowen::test
