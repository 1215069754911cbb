/*
 * Turns a desired velocity into one that avoids the bot's neighbours and borders, then adjusts it
 * for contact, turning and speed. Solve first stores the inputs and the normalized velocities in
 * members that the helpers read, so a solver can work on one call at a time. ComputeVelocity has
 * the fan built and scored, weighs its best sample against the desired one, and decides between
 * going on, slowing down, turning aside and stopping.
 */
#include "wendralruntime/pathfollower/avoidancesolver.h"

#include "wendralruntime/pathfollower/avoidancemath.h"

namespace Ostra {

using namespace Avoid2d;

namespace {

// Beyond this horizon a tangent around a blocking collider is taken as free.
constexpr float TangentHorizon = 100.0f;
// In seconds of travel: at speed 2, CanGo looks 0.2 ahead on the mesh.
constexpr float CanGoLookAhead = 0.1f;

} // namespace

AvoidanceResult AvoidanceSolver::Solve(const AvoidanceSolverInputs &inputs, const Vec2f &previousVelocity,
                                       const Vec2f &desiredVelocity, Vec2f &outputVelocity,
                                       Vec2f &outputDirection, bool &inContact) {
    m_inputs = inputs;
    m_previousSpeed = previousVelocity.GetNormalized(m_previousDirection);
    m_desiredSpeed = desiredVelocity.GetNormalized(m_desiredDirection);
    outputVelocity = desiredVelocity;
    if (m_desiredSpeed != 0.0f) outputDirection = m_desiredDirection;
    inContact = false;

    AvoidanceResult result = ComputeVelocity(outputVelocity, outputDirection);
    // A stop skips contact handling and the turn limit: ComputeVelocity has already set a zero
    // velocity and the direction to face.
    if (result == AvoidanceResult_Stop) return result;
    Vec2f direction;
    const float maxSpeed = outputVelocity.GetNormalized(direction);
    float speed = maxSpeed;
    if (m_inputs.m_config.m_enableContactHandling) HandleContact(direction, speed, inContact);
    // In contact the bot keeps facing where it wants to go, whichever way it moves.
    Vec2f facing = inContact ? m_desiredDirection : Unit(direction);
    LimitTurnAndSpeed(direction, speed, facing, inContact, maxSpeed);
    outputVelocity = Scale(direction, speed);
    outputDirection = facing;
    if (inContact) result = AvoidanceResult_Turn;
    return result;
}

AvoidanceResult AvoidanceSolver::ComputeVelocity(Vec2f &outputVelocity, Vec2f &outputDirection) {
    const AvoidanceConfig &config = m_inputs.m_config;
    // Only the ratio of the influences counts: 2, 1 and 1 become 0.5, 0.25 and 0.25. They must not
    // sum to zero.
    const float sum =
        config.m_avoidanceInfluence + config.m_desiredVelocityInfluence + config.m_previousVelocityInfluence;
    m_weights = Weights{config.m_avoidanceInfluence / sum, config.m_desiredVelocityInfluence / sum,
                        config.m_previousVelocityInfluence / sum};
    m_samples.Clear();
    const Vec2f u = m_desiredDirection;
    const float s = m_desiredSpeed;
    const Vec2f desired = Scale(u, s);
    // Has to come before ComputeHorizon, which divides by the speed.
    if (s == 0.0f) {
        outputVelocity = desired;
        outputDirection = u;
        return AvoidanceResult_NoAvoidance;
    }
    const Vec2f preferred = ComputePreferredDirection(u);
    const float horizon = ComputeHorizon(s);
    // A zero horizon would leave no fan, and the scores divide by it. outputDirection keeps the
    // desired direction that Solve wrote.
    if (horizon == 0.0f) {
        outputVelocity = desired;
        return AvoidanceResult_NoAvoidance;
    }
    // No memory for the fan, or nothing threatens: the desired velocity stays.
    if (!GenerateSamples(preferred, s, horizon) || !ScoreSamples(s, horizon)) {
        outputVelocity = desired;
        outputDirection = u;
        return AvoidanceResult_NoAvoidance;
    }
    ScoreDirections();

    AvoidanceSample &d = m_desiredSample;
    d = AvoidanceSample{u, AvoidanceResult_NoAvoidance};
    const AvoidanceCandidate &scored = m_candidates[m_samples.GetSize()];
    d.m_avoidanceScore = scored.m_score;
    d.m_timeToCollision = scored.m_time;
    d.m_colliderIndex = scored.m_index;
    CheckBorder(d, s, horizon);
    // The desired sample takes full direction scores instead of measured ones, even where it
    // differs from the previous way.
    d.m_desiredVelocityScore = 1.0f;
    d.m_previousVelocityScore = 1.0f;

    const AvoidanceSample &best = PickBest();
    const AvoidanceSample &chosen = Utility(d) < Utility(best) ? best : d;
    float speed = s;
    Vec2f direction = chosen.m_direction;
    AvoidanceResult result = AvoidanceResult(chosen.m_kind);

    if (config.m_enableStop && chosen.m_timeToCollision <= config.m_stopTimeThreshold) {
        const float reach = chosen.m_timeToCollision * s;
        const float minimalMove = m_inputs.m_progressRecomputationDistance;
        // Slowing is for a border (index -1) with room left: at speed 2 and an avoidance score of
        // 0.5 the bot goes on at 2 * 0.5 = 1.
        if (config.m_enableSlowing && chosen.m_colliderIndex == -1 && reach > minimalMove) {
            result = AvoidanceResult_SlowDown;
            speed = s * chosen.m_avoidanceScore;
        } else {
            // The collider in the desired way comes first, since that is the one to get around; -1
            // remains only when neither sample has a collider.
            const i32 index = d.m_colliderIndex != -1 ? d.m_colliderIndex : chosen.m_colliderIndex;
            bool keep = false;
            if (index != -1) {
                // Head for a point well beside the blocking collider, on the nearer side.
                const AvoidanceWorkspace &w = *m_inputs.m_workspace;
                const AvoidanceCollider &c = w.m_colliders[uptr(index)];
                // Radii of 0.5 each and a margin of 0.1 put the two points 3 * 1.1 = 3.3 to either
                // side of the collider.
                const float q = 3.0f * (c.m_radius + w.m_bot.m_radius + config.m_safetyMargin);
                const Vec2f n{-u.y, u.x};
                const Vec2f left = Add(c.m_position, Scale(n, q));
                const Vec2f right = Sub(c.m_position, Scale(n, q));
                const Vec2f toLeft = Sub(left, w.m_bot.m_position);
                const Vec2f toRight = Sub(right, w.m_bot.m_position);
                const Vec2f candidate = Unit(SquareLength(toLeft) < SquareLength(toRight) ? toLeft : toRight);
                float time = 0.0f;
                i32 unused = -1;
                w.ComputeMinimalScore(Scale(candidate, s), config.m_safetyMargin, TangentHorizon, time,
                                      unused);
                // Only the time decides, not the score; with nothing in the way it is
                // TangentHorizon.
                if (time > config.m_stopTimeThreshold && CanGo(candidate, s)) {
                    result = AvoidanceResult_Turn;
                    direction = candidate;
                    keep = true;
                }
            } else {
                // Reached for a border when slowing is disabled or the room is too small. In the
                // first case the bot keeps its speed until the remaining way is no longer than
                // minimalMove.
                keep = reach > minimalMove;
            }
            if (!keep) {
                result = AvoidanceResult_Stop;
                speed = 0.0f;
            }
        }
    }
    outputVelocity = Scale(direction, speed);
    outputDirection = direction;
    return result;
}

const AvoidanceSample &AvoidanceSolver::PickBest() const {
    // m_desiredSample has to be fully scored before this call; it is also the result when no fan
    // sample is strictly better.
    const AvoidanceSample *best = &m_desiredSample;
    float bestUtility = Utility(*best);
    for (const AvoidanceSample &sample : m_samples) {
        const float utility = Utility(sample);
        // On a tie the desired sample stays; between fan samples the one nearer the previous way wins.
        const bool better =
            utility > bestUtility || (utility == bestUtility && best != &m_desiredSample &&
                                      SquareLength(Sub(sample.m_direction, m_previousDirection)) <
                                          SquareLength(Sub(best->m_direction, m_previousDirection)));
        if (better) {
            best = &sample;
            bestUtility = utility;
        }
    }
    return *best;
}

bool AvoidanceSolver::CanGo(const Vec2f &direction, float speed) const {
    if (const Channel *channel = GetValidChannel()) {
        Vec2f stop;
        const u32 r =
            CastInChannelForAvoidance(*channel, u32(m_inputs.m_channelSection.m_sectionIndex),
                                      Vec2f{m_inputs.m_position.x, m_inputs.m_position.y}, direction, stop);
        if (r != 2 && r != 4) return false;
    }
    Vec2f hit;
    // The mesh is looked at even when the channel lets the bot pass. Without a ray test BorderHit
    // is false, and the way counts as free.
    return !BorderHit(Scale(direction, speed * CanGoLookAhead), hit);
}

} // namespace Ostra
