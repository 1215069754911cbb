#include "wendralruntime/pathfollower/avoidancemath.h"
#include "wendralruntime/pathfollower/avoidanceworkspace.h"

namespace Ostra {

using namespace Avoid2d;

namespace {

// Internal so that the per-sample loop inlines it.
inline AvoidanceScore Score(const AvoidanceCollider &bot, const AvoidanceCollider &collider,
                            const Vec2f &ownVelocity, float horizon, float extraRadius) {
    AvoidanceScore out{1.0f, horizon};
    if (bot.m_useForContact && bot.m_isAvoidingBot) return out;
    float distanceFactor = 1.0f;
    float timeFactor = 1.0f;
    const Vec2f w = Sub(collider.m_velocity, ownVelocity);
    const Vec2f d = Sub(bot.m_position, collider.m_position);
    const float g = Dot(d, w);
    const float h = Cross(d, w);
    float radius = bot.m_radius + collider.m_radius;
    if (!IsZero(collider.m_velocity)) radius += extraRadius;
    const float w2 = SquareLength(w);
    const float r = radius * radius * w2;
    if (SquareLength(d) < radius * radius) {
        out.m_time = 0.0f;
        // Only a collider coming further in threatens; one already leaving does not.
        if (g > 0.0f && r > 0.0f) {
            timeFactor = 1.0f - g * g / r;
            distanceFactor = timeFactor;
        }
    } else if (w2 > 0.0001f && h * h < r && g >= 0.0f) {
        const float t = g / w2;
        out.m_time = t;
        timeFactor = t / horizon < 1.0f ? t / horizon : 1.0f;
        distanceFactor = h * h / r;
    }
    out.m_score = (timeFactor + distanceFactor) * 0.5f;
    return out;
}

} // namespace

AvoidanceScore AvoidanceWorkspace::ComputeCollisionScore(const AvoidanceCollider &bot,
                                                         const AvoidanceCollider &collider,
                                                         const Vec2f &ownVelocity, float horizon,
                                                         float extraRadius) {
    return Score(bot, collider, ownVelocity, horizon, extraRadius);
}

float AvoidanceWorkspace::ComputeSeparationRatio(const AvoidanceCollider &a, const AvoidanceCollider &b) {
    const float s = SquareLength(a.m_velocity) + SquareLength(b.m_velocity);
    if (s == 0.0f) return 0.0f;
    return (SquareLength(Sub(b.m_position, a.m_position)) - a.m_radius * a.m_radius -
            b.m_radius * b.m_radius) /
           s;
}

float AvoidanceWorkspace::ComputeMinimalScore(const Vec2f &velocity, float safetyMargin, float horizon,
                                              float &time, i32 &index) const {
    float score = 1.0f;
    time = horizon;
    index = -1;
    for (uptr i = 0; i < m_colliders.GetSize(); ++i) {
        const AvoidanceScore s = Score(m_bot, m_colliders[i], velocity, horizon, safetyMargin);
        if (s.m_score < score) {
            score = s.m_score;
            time = s.m_time;
            index = i32(i);
        }
    }
    return score;
}

} // namespace Ostra
