/*
 * Adjusts a chosen motion before the bot takes it. HandleContact predicts overlaps at the end of
 * the step and mixes push-out velocities into the motion, while LimitTurnAndSpeed bounds how fast
 * direction, speed and facing may change. The contact flag links them: in contact, direction and
 * speed escape the limits so that the push-out keeps its effect.
 */
#include "wendralruntime/pathfollower/avoidancemath.h"
#include "wendralruntime/pathfollower/avoidancesolver.h"

#include <cmath>

namespace Ostra {

using namespace Avoid2d;

namespace {

// The candidate, or the reference turned by the largest angle toward it. No direction asks for no
// turn: a standing bot must not spin.
Vec2f ClampTurn(const Vec2f &reference, const Vec2f &candidate, float cosMax, float sinMax) {
    // Both vectors must be unit length, as their dot product is compared with a cosine. With a
    // limit of 30 degrees, a candidate 90 degrees to the left gives 0, below 0.866, and the
    // reference turned 30 degrees left is returned.
    if (IsZero(candidate) || Dot(reference, candidate) >= cosMax) return candidate;
    const float s = Cross(reference, candidate) > 0.0f ? sinMax : -sinMax;
    return Unit(Rotate(reference, cosMax, s));
}

} // namespace

void AvoidanceSolver::HandleContact(Vec2f &direction, float &speed, bool &inContact) const {
    const float dt = m_inputs.m_timeStep;
    // The push-out speeds divide by the step.
    if (!(dt > 0.0f)) return;
    const AvoidanceWorkspace &w = *m_inputs.m_workspace;
    const Vec2f bot = w.m_bot.m_position;
    const Vec2f velocity = Scale(direction, speed);
    const Vec2f next = Add(bot, Scale(velocity, dt));
    Vec2f sum;
    u32 count = 0;
    bool onlyAvoidingBots = true;
    for (const AvoidanceCollider &c : w.m_colliders) {
        if (!c.m_useForContact) continue;
        const Vec2f colliderNext = Add(c.m_position, Scale(c.m_velocity, dt));
        const float r = w.m_bot.m_radius + c.m_radius;
        const Vec2f away = Sub(next, colliderNext);
        if (SquareLength(away) >= r * r) continue;
        const Vec2f e = Unit(away);
        // A bot already moving away from another avoiding bot is left alone.
        if (Dot(e, direction) > 0.0f && c.m_isAvoidingBot) continue;
        inContact = true;
        const Vec2f toTarget = Sub(Add(colliderNext, Scale(e, r)), bot);
        const float reach = Length(toTarget) / dt;
        // The push-out is never faster than the current speed. Heading along x at speed 1 with a
        // step of 0.1, a bot at 0 meets a standing obstacle at 0.8; radii of 0.5 put the target at
        // -0.2, so the reach of 2 is cut to 1 and the correction is -2.
        Vec2f correction = Sub(Scale(Unit(toTarget), reach < speed ? reach : speed), velocity);
        // An avoiding bot moves away by the other half.
        if (c.m_isAvoidingBot)
            correction = Scale(correction, 0.5f);
        else
            onlyAvoidingBots = false;
        sum = Add(sum, correction);
        ++count;
    }
    if (!inContact) return;
    // The current motion counts as one vote beside the corrections: the case above gives (1 - 2) /
    // 2, so the bot backs off at 0.5.
    const Vec2f mean = Scale(Add(velocity, sum), 1.0f / float(1 + count));
    const float incomingSpeed = speed;
    // Saved now because GetNormalized overwrites the direction.
    const Vec2f incoming = direction;
    const float meanSpeed = mean.GetNormalized(direction);
    speed = meanSpeed < speed ? meanSpeed : speed;
    const AvoidanceConfig &config = m_inputs.m_config;
    if (onlyAvoidingBots && config.m_enableContactTimeBlend) {
        // A long contact between avoiding bots drifts back to the way they came.
        float ramp = m_inputs.m_contactTime / config.m_contactBlendRampTime;
        ramp = ramp < 1.0f ? ramp : 1.0f;
        // With a ramp time of 2, a contact time of 1 and a maximum weight of 0.5, the incoming
        // motion weighs 0.25.
        const float b = ramp * config.m_contactBlendMaxWeight;
        const Vec2f blended = Add(Scale(incoming, b * incomingSpeed), Scale(direction, (1.0f - b) * speed));
        speed = blended.GetNormalized(direction);
    }
}

void AvoidanceSolver::LimitTurnAndSpeed(Vec2f &direction, float &speed, Vec2f &facing, bool inContact,
                                        float maxSpeed) {
    const AvoidanceConfig &config = m_inputs.m_config;
    const float dt = m_inputs.m_timeStep;
    // The rate is in degrees per second: 180 with a step of 0.1 allows 18 degrees.
    const float angle = config.m_maxTurnRate * 0.017453292f * dt;
    const AngleCache::Entry &limit = m_angles.Get(AngleCache::TurnLimit, angle);
    const float cosMax = limit.m_cos, sinMax = limit.m_sin;
    if (!inContact) {
        if (config.m_limitTurnRate && !IsZero(m_previousDirection))
            direction = ClampTurn(m_previousDirection, direction, cosMax, sinMax);
        const float delta = config.m_maxSpeedChange * dt;
        if (config.m_limitSpeedChange && std::fabs(speed - m_previousSpeed) > delta) {
            // From speed 1 with a delta of 0.2, a wanted speed of 2 becomes 1.2.
            speed = speed > m_previousSpeed ? m_previousSpeed + delta : m_previousSpeed - delta;
            speed = speed < 0.0f ? 0.0f : (speed > maxSpeed ? maxSpeed : speed);
        }
    }
    // Facing is limited even in contact, measured from the bot's front direction and not its
    // direction of travel.
    if (config.m_limitTurnRate && !IsZero(m_inputs.m_frontDirection))
        facing = ClampTurn(m_inputs.m_frontDirection, facing, cosMax, sinMax);
}

} // namespace Ostra
