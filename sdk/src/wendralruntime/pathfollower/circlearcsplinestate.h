#pragma once

#include "wendralruntime/channel/bubble.h"
#include "wendralruntime/containers/poolchunk.h"
#include "wendralruntime/pathfollower/circlearcspline.h"

namespace Ostra {

class Channel;
struct RadiusProfile;

// The working state of the circle-arc spline computation: its pools, its tolerances, the corner
// bubbles it bends the spline around and the radius allowed per channel section.
class CircleArcSplineComputerState {
public:
    static constexpr float DefaultMargin = 0.01f;
    static constexpr float StraightCosine = 0.9998477f; // cos 1 degree
    static constexpr u32 FailureNoStart = 2;
    static constexpr u32 Flag_NoStart = 1;

    // Tries to start the spline along a bubble; true when a start was made.
    using StartAlongBubble = bool (*)(void *context, const Bubble &bubble);

    CircleArcSplineComputerState() = default;
    CircleArcSplineComputerState(const CircleArcSplineComputerState &) = delete;
    CircleArcSplineComputerState &operator=(const CircleArcSplineComputerState &) = delete;
    ~CircleArcSplineComputerState() { Release(); }

    // Pools of elementsPerChunk bubbles per chunk, empty lists; false when the size is refused.
    bool Create(u32 elementsPerChunk);
    // Every pooled element back (a chunk still holding some is reported and freed once), the lists
    // and arrays freed.
    void Release();

    // The radius for a free width w: the profile's for w - margin when w > 2 margin, else for w / 2.
    float CornerRadius(const RadiusProfile &profile, float freeWidth) const;
    // Bubbles for the run of corners (gates) first to first + count - 1: the first corner's kind
    // side (turn kinds 7 to 10: the right), then every corner's other side. A side the channel
    // finds convex gets radius 0. Left bubbles turn counter-clockwise, right ones clockwise.
    void AddCornerBubbles(const Channel &channel, u32 first, u32 count, const RadiusProfile &profile);
    // b's radius := min(b's, |b - a| + a's radius, less the margin, or halved when not above it).
    void PropagateRadius(const Bubble &a, Bubble &b) const;
    // A start turn when the start direction leaves the section's by more than a degree: a bubble of
    // the section's radius beside the start, on the section's side (the other side too for a
    // section of length 0). No start for section 0 sets failure 2 and flag bit 0.
    bool ComputeFirstTurn(const Vec3f &start, const Vec2f &startDirection, const Vec2f &sectionDirection,
                          float sectionLength, u32 sectionIdx, StartAlongBubble tryStart, void *context);

    float m_margin = DefaultMargin;
    float m_straightCosine = StraightCosine;
    ChunkPool m_bubblePool{sizeof(Bubble)};
    Array<Bubble> m_bubbles;
    Array<float> m_sectionRadii; // one per channel section
    CircleArcSpline m_spline;
    u32 m_failure = 0;
    u32 m_flags = 0;

private:
    void AddCornerBubble(const Channel &channel, u32 gate, u32 side, const RadiusProfile &profile);
};

} // namespace Ostra
