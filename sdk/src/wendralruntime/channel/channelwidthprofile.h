#pragma once

#include "wendralruntime/channel/channelworkspace.h"
#include "wendralruntime/containers/array.h"

#include <cfloat>

namespace Ostra {

class ChannelSectionWidener;

struct WidthSample {
    float m_x = FLT_MAX;
    float m_left = FLT_MAX;
    float m_right = FLT_MAX; // negative: the right side
};

// Places the width samples of a two-sided section: abscissas at the profiles' corners at least the
// minimum length apart, values that never rise or fall faster than the slope allows, and a
// recovery search near the section's end when the profiles leave no room for a corner. Lateral
// values are handled positive on both sides; the right side is negated back at the end.
class WidthProfileBuilder {
public:
    static constexpr float Recovery = 0.1f;
    static constexpr u32 MaxSteps = 4096;
    // Metres between the sample placed before a slanted turn start and the section's end, and the
    // least room that sample needs.
    static constexpr float SlantedEndStep = 0.05f;
    static constexpr float SlantedEndMinStep = 0.002f;

    explicit WidthProfileBuilder(ChannelSectionWidener &widener);
    // Fills the widener's samples and its (possibly lowered) extremities. False when a side
    // cannot be evaluated where a sample must go.
    bool Build();
    // A turn section widens one side only: the look-ahead from that side's start extremity, whose
    // outcome does not matter, may lower the extremities so that the gates' string clears the
    // border corners the profile holds.
    void LowerTurnSide(bool left);

private:
    struct Side {
        Array<Vec2f> m_points;
        // Corners under a slanted turn start beyond the end (Build only; see ApplyEnd).
        Array<Vec2f> m_underEnd;
        bool m_left = true;
        bool m_turnEndStart = false; // the start gate is this side's turn end
        bool m_turnStartEnd = false; // the end gate is this side's turn start
        u32 m_cursor = 0;            // first profile point beyond the current sample
        Vec2f m_start, m_end;
        float m_difference = 0.0f; // width the first sample leaves unused
        float m_lowestX = 0.0f;
    };

    void LoadSide(Side &s, const ChannelPointList &list, bool left);
    u32 SegmentAt(const Side &s, float x) const;
    float HeightAt(const Side &s, float x) const;
    // The point of [first, last] ahead of `from` seen at the lowest angle, or -1.
    i32 LowestVisible(const Side &s, const Vec2f &from, u32 first, u32 last) const;
    i32 LowestVisibleBack(const Side &s, const Vec2f &from) const;
    static float Value(const WidthSample &sample, const Side &s);
    bool HasSamples() const { return m_samples.GetSize() > 1; }
    float Current() const;
    Vec2f Reference(const Side &s) const;
    void SetReferenceValue(Side &s, float y, bool slide);
    // The width rules at x for one side.
    bool Evaluate(Side &s, float x, float &value);
    // Looks from the current sample to the section's end; may lower the end extremity and the
    // current value.
    bool LookAhead(Side &s);
    float Difference(float &lowestX) const;
    bool EvaluateBoth(float x, WidthSample &out);
    void AdvanceCursors(float x);
    void Append(const WidthSample &sample);
    bool Move(float x);
    bool Settled(float endLimit);
    bool Recover(float startLimit, float endLimit);
    bool PlaceNear(float t, float startLimit);
    // Brings the side's string (start extremity, samples, end extremity) down below the profile
    // corners it passes above, so that no border reaches between two of its gates.
    void ClearCorners(Side &s);
    void MakeRoomUnderSlantedEnd(const Side &s);

    ChannelSectionWidener &m_w;
    Side m_sides[2];
    Array<WidthSample> m_samples;
    float m_cap, m_tan, m_minLength, m_tol, m_length;
};

} // namespace Ostra
