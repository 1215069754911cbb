#pragma once

#include "wendralruntime/channel/channelworkspace.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

struct ChannelComputerConfig;
class DisplayListManager;

// One navmesh border segment beside a section, in world space.
struct BorderSegment {
    Vec3f m_start;
    Vec3f m_end;
};

// The ends of one side's profile: given as world points (or filled in from the profile), answered
// in the section's local frame (abscissa, lateral distance).
struct BorderExtremities {
    Vec2f m_start;
    Vec2f m_end;
    bool m_startGiven = false;
    bool m_endGiven = false;
    bool m_startAdjustable = false;
    bool m_endAdjustable = false;
    // The start is the end of a gate the section before was fitted to: adjusting may move it in,
    // never out, or that section would reach past the borders it was fitted to.
    bool m_startFitted = false;
    float m_startX = 0.0f;
    float m_startY = 0.0f;
    float m_endX = 0.0f;
    float m_endY = 0.0f;
};

// Turns the border chain beside a straight section into a short polyline, monotone along the
// section, giving for each abscissa how far the free space reaches (never beyond the cap). Every
// simplification errs towards less free space. The right side is mirrored so all the work sees
// lateral distances >= 0.
class ChannelBorderSimplifier : public ChannelWorkspace {
public:
    void Setup(float integerPrecision, const Vec3f &origin, const Vec2f &direction, float length);
    // Clamped to [1, 89] degrees.
    void SetSlopeAngle(float degrees);
    // Slope angle, cap, minimum length and sampling step from the channel configuration; a record
    // with a non-finite or non-positive distance or a NaN angle is refused with a warning.
    bool SetParameters(const ChannelComputerConfig &config);
    // Fills the left or right list with that side's profile (right side lateral values negative)
    // and the local results of the extremities. Always true.
    bool Simplify(const BorderSegment *borders, u32 count, bool isLeft, BorderExtremities &extremities);

    float GetTolerance() const { return 15.0f * m_precision; }
    Vec2f ToLocal(const Vec2f &world) const;
    Vec3f ToWorld(const Vec2f &local, bool isLeft) const;

    float m_precision = 0.0f;
    float m_minWidth = 0.0f;
    Vec3f m_origin;
    Vec2f m_direction;
    float m_length = 0.0f;
    float m_slope = 0.0f;
    float m_cap = 0.0f;
    float m_minLength = 0.0f;
    float m_samplingStep = 0.0f;
    bool m_display = false;
    // Per side (left, right), local with lateral values >= 0: the corners under a fixed end's
    // slanted gate that the last Simplify of that side found (see ApplyEnd).
    Array<Vec2f> m_cornersUnderEnd[2];
    DisplayListManager *m_displayListManager = nullptr;

    // Development build, with the display flag set and a manager: the input segments and each
    // stage of the profile, in world space.
    void DisplayBorders(const BorderSegment *borders, u32 count, bool isLeft) const;
    void DisplayStage(const char *name, const ChannelPointList &points, bool isLeft, bool visible) const;

    // The stages of Simplify, in local coordinates with lateral values >= 0.
    void Fill(ChannelPointList &list, const BorderSegment *borders, u32 count, bool isLeft);
    void RemoveFolds(ChannelPointList &list);
    // The end rule; the start rule runs it on the list mirrored along the section.
    // A fixed end beyond the section's end adds to underEnd, when given, the profile points it
    // raises that lie past the section's end on this side of its gate.
    void ApplyEnd(ChannelPointList &list, Vec2f &end, bool adjustable, bool mayWiden = true,
                  Array<Vec2f> *underEnd = nullptr);
    void ApplyDegenerate(ChannelPointList &list, Vec2f &start, Vec2f &end, const Vec2f &givenStart,
                         const Vec2f &givenEnd, const BorderExtremities &e);
    void TriplePass(ChannelPointList &list);

private:
    void MirrorAlongSection(ChannelPointList &list);
};

// The lateral value at abscissa x of the line through a and b. On a vertical line the lower end
// is answered (less free space) after an error report.
float LineAtAbscissa(const Vec2f &a, const Vec2f &b, float x);

} // namespace Ostra
