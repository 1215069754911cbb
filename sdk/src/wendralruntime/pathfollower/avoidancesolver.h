#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/channel/channelarray.h"
#include "wendralruntime/pathfollower/avoidanceworkspace.h"
#include "wendralruntime/world/botconfig.h"

namespace Ostra {

class Bot;
class Database;

// A bot's settings may come from scripts: a fan beyond this many steps is not sampled.
constexpr u32 AvoidanceMaxSampleCount = 1024;

// One candidate direction of the fan.
struct AvoidanceSample {
    Vec2f m_direction;
    u32 m_kind = AvoidanceResult_Turn;
    float m_avoidanceScore = 0.0f;
    float m_desiredVelocityScore = 0.0f;
    float m_previousVelocityScore = 0.0f;
    float m_timeToCollision = 0.0f;
    i32 m_colliderIndex = -1; // -1: none, or a border
};

// What the bot's followed path tells the solver; empty without a followed path.
struct AvoidancePathView {
    bool m_hasFollowedPath = false;
    Vec3f m_lastNode;
    Vec3f m_edgeStart; // the edge under the bot's progress
    Vec3f m_edgeEnd;
    Vec3f m_progressPosition;
};

// A bot's data for one solve, filled by the avoidance computer.
struct AvoidanceSolverInputs {
    AvoidanceConfig m_config;
    Vec3f m_position; // the bot's spatialized position
    AvoidanceWorkspace *m_workspace = nullptr;
    Database *m_database = nullptr;
    float m_timeStep = 0.0f;
    Bot *m_bot = nullptr;
    ChannelSectionPtr m_channelSection;
    // Read from the bot by the computer.
    AvoidancePathView m_path;
    float m_botRadius = 0.0f; // the configured radius, not the cylinder's
    float m_progressRecomputationDistance = 0.0f;
    Vec2f m_frontDirection;
    float m_contactTime = 0.0f;
    void *m_traverseLogicUserData = nullptr;
    float m_contextValue = 1.0f;
};

// Result codes of the border tests the traverse logic hands in.
enum AvoidanceBorderTest : u32 {
    AvoidanceBorder_DiskFree = 7,
    AvoidanceBorder_RayHitBorder = 10,
};

// The traverse logic's navigation-mesh tests: a ray cast writing where it hit the border, and a disk
// test over the reach of the fan. A null test finds nothing.
struct AvoidanceNavMeshTests {
    using RayCast = u32 (*)(const AvoidanceSolverInputs &inputs, const Vec2f &move, Vec3f &collision);
    using DiskTest = u32 (*)(const AvoidanceSolverInputs &inputs, float radius);
    RayCast m_rayCast = nullptr;
    DiskTest m_diskTest = nullptr;
};

// The cast in the bot's channel: its result, and where the ray stopped (the end of the move when it
// arrived, 2).
u32 CastInChannelForAvoidance(const Channel &channel, u32 section, const Vec2f &start, const Vec2f &move,
                              Vec2f &stop);

// Picks, among a fan of directions around the preferred one, the velocity that best trades off
// collisions, the desired direction and the previous one; then stop, contact and turn-rate rules.
// One per navigation profile; keeps nothing between solves but its sample array.
class AvoidanceSolver : public RefCountImpl {
public:
    // Until the first solve the state holds a frame of 60 Hz and no channel position.
    static constexpr float InitialTimeStep = 0.016f;

    explicit AvoidanceSolver(const AvoidanceNavMeshTests &tests) : m_tests(tests) {
        m_inputs.m_timeStep = InitialTimeStep;
    }
    ~AvoidanceSolver() override = default;

    virtual AvoidanceResult Solve(const AvoidanceSolverInputs &inputs, const Vec2f &previousVelocity,
                                  const Vec2f &desiredVelocity, Vec2f &outputVelocity, Vec2f &outputDirection,
                                  bool &inContact);

    const Array<AvoidanceSample> &GetSamples() const { return m_samples; }
    const AvoidanceSample &GetDesiredSample() const { return m_desiredSample; }
    // The copy of the last solve's inputs.
    const AvoidanceSolverInputs &GetInputs() const { return m_inputs; }

private:
    struct Weights {
        float m_avoidance, m_desired, m_previous;
    };
    // Cosines and sines of the angles that stay the same from solve to solve while the horizon, the
    // settings and the time step do.
    struct AngleCache {
        enum Slot { FanStep, FanStart, TurnLimit, Slots };
        struct Entry {
            float m_radians = 0.0f, m_cos = 1.0f, m_sin = 0.0f;
        };
        const Entry &Get(Slot slot, float radians);
        Entry m_entries[Slots];
    };

    AvoidanceResult ComputeVelocity(Vec2f &outputVelocity, Vec2f &outputDirection);
    const Channel *GetValidChannel() const;
    Vec2f ComputePreferredDirection(const Vec2f &desired) const;
    float ComputeHorizon(float speed) const;
    bool GenerateSamples(const Vec2f &preferred, float speed, float horizon);
    bool ScoreSamples(float speed, float horizon);
    void CheckBorder(AvoidanceSample &sample, float speed, float horizon) const;
    bool BorderHit(const Vec2f &move, Vec2f &hit) const;
    void ScoreDirections();
    float Utility(const AvoidanceSample &sample) const {
        return m_weights.m_avoidance * sample.m_avoidanceScore +
               m_weights.m_desired * sample.m_desiredVelocityScore +
               m_weights.m_previous * sample.m_previousVelocityScore;
    }
    const AvoidanceSample &PickBest() const;
    bool CanGo(const Vec2f &direction, float speed) const;
    void HandleContact(Vec2f &direction, float &speed, bool &inContact) const;
    void LimitTurnAndSpeed(Vec2f &direction, float &speed, Vec2f &facing, bool inContact, float maxSpeed);

    AvoidanceNavMeshTests m_tests;
    Array<AvoidanceSample> m_samples;
    Array<AvoidanceCandidate> m_candidates; // the fan's velocities, then the desired one
    AvoidanceSample m_desiredSample;
    AvoidanceSolverInputs m_inputs;
    Weights m_weights{};
    AngleCache m_angles;
    Vec2f m_previousDirection, m_desiredDirection;
    Vec2f m_largestDistances; // of the fan's directions to the desired and to the previous one
    float m_previousSpeed = 0.0f, m_desiredSpeed = 0.0f;
};

} // namespace Ostra
