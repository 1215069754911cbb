#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/pathfollower/avoidancecollider.h"
#include "wendralruntime/pathfollower/avoidancemath.h"

namespace Ostra {

class DisplayListScope;
struct AvoidanceConfig;

// Score of a candidate velocity against one collider: 1 no threat, 0 collision now.
struct AvoidanceScore {
    float m_score = 1.0f;
    float m_time = 0.0f; // predicted time to collision
};

// A candidate velocity and its worst collider, as ComputeMinimalScore gives them.
struct AvoidanceCandidate {
    Vec2f m_velocity;
    float m_score = 1.0f;
    float m_time = 0.0f;
    i32 m_index = -1;
};

// What a bot's avoidance looks at in one frame: the bot and the colliders around it. One per world,
// set up anew for every bot.
struct AvoidanceWorkspace {
    AvoidanceWorkspace() { m_bot.m_radius = 0.5f; }

    // Stores the bot and its altitude and empties both arrays, keeping their memory.
    void Setup(const AvoidanceCollider &bot, float altitude);
    // True when the collider is not taken as an active one (behind, at the bot, too far in time);
    // also true, with m_outOfMemory set, when the array cannot grow.
    bool AddCollider(const AvoidanceConfig &config, const AvoidanceCollider &collider);
    // The worst active collider for the bot moving at velocity: its score, with time and index
    // (time = horizon, index -1 when nothing threatens).
    float ComputeMinimalScore(const Vec2f &velocity, float safetyMargin, float horizon, float &time,
                              i32 &index) const;
    // ComputeMinimalScore for each candidate's velocity, all at once.
    void ComputeMinimalScores(AvoidanceCandidate *candidates, uptr count, float safetyMargin,
                              float horizon) const;

    // The bot's own record moving at ownVelocity against one collider; extraRadius is added when the
    // collider's velocity is not zero. A bot record with both flags set is never threatened.
    static AvoidanceScore ComputeCollisionScore(const AvoidanceCollider &bot,
                                                const AvoidanceCollider &collider, const Vec2f &ownVelocity,
                                                float horizon, float extraRadius);
    // Squared time until the two disks could touch at their combined speed; 0 when both stand.
    static float ComputeSeparationRatio(const AvoidanceCollider &a, const AvoidanceCollider &b);

    // The bot's circle and velocity, then each active collider's, at the bot's altitude.
    void Display(DisplayListScope &scope) const;

    AvoidanceCollider m_bot;
    Array<AvoidanceCollider> m_colliders;
    Array<AvoidanceCollider> m_distantColliders; // kept for display only
    bool m_displayWorkspace = true;
    float m_botAltitude = 0.0f;
    bool m_outOfMemory = false; // an active collider was lost since the last setup

    // The colliders' terms that do not depend on the candidate velocity, laid out for scoring four
    // candidates at once. Built on the first score after Setup, AddCollider, a change of the bot,
    // the collider count or the margin; a collider edited in place needs a new Setup.
    struct ScoreTerms {
        Array<float> m_values; // per collider: offset, velocity, square radius, overlap
        uptr m_count = 0;
        Vec2f m_botPosition;
        float m_botRadius = 0.0f;
        float m_safetyMargin = 0.0f;
        bool m_valid = false;
    };
    mutable ScoreTerms m_scoreTerms;

private:
    const float *BuildScoreTerms(float safetyMargin) const; // nullptr without memory
};

// Inline: AddCollider asks for it once per collider.
inline float AvoidanceWorkspace::ComputeSeparationRatio(const AvoidanceCollider &a,
                                                        const AvoidanceCollider &b) {
    const float s = Avoid2d::SquareLength(a.m_velocity) + Avoid2d::SquareLength(b.m_velocity);
    if (s == 0.0f) return 0.0f;
    return (Avoid2d::SquareLength(Avoid2d::Sub(b.m_position, a.m_position)) - a.m_radius * a.m_radius -
            b.m_radius * b.m_radius) /
           s;
}

// Room for count elements and a quarter more, raised to a multiple of 16.
inline uptr AvoidanceCapacityFor(uptr count) {
    return (count + count / 4 + 15) & ~uptr(15);
}

// Appends, growing as above; false when the memory is refused.
template <typename T> bool PushBackBy16(Array<T> &array, const T &element) {
    const uptr size = array.GetSize();
    if (size == array.GetCapacity() && !array.Reserve(AvoidanceCapacityFor(size + 1))) return false;
    return array.PushBack(element);
}

} // namespace Ostra
