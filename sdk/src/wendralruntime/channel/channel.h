#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/channel/gate.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

struct Bubble;
struct ChannelBlob;
struct ChannelDisplayConfig;
class DisplayListManager;

// The corridor around a stretch of a path: gates in path order and the two polylines that close it
// before the first gate and after the last. A channel of n gates has n + 1 sections: 0 before the
// first gate, k between gates k - 1 and k, n after the last.
class Channel : public RefCountImpl {
public:
    enum SectionFlag : u32 {
        Section_Behind = 1,
        Section_Beyond = 2,
        Section_OutsideLeft = 4,
        Section_OutsideRight = 8,
    };

    // Replaces the arrays with a blob's content. The blob may come from outside: a blob whose size,
    // counts or offsets do not hold together is refused (false, logged) and the channel is unchanged.
    bool InitFromBlob(const ChannelBlob &blob, u32 byteSize);

    u32 GetGateCount() const { return u32(m_gates.GetSize()); }
    const Gate &GetGate(u32 i) const { return m_gates[i]; }

    // True when the flags (SectionFlag) are 0.
    bool IsInsideSection(const Vec2f &position, u32 section, u32 &flags) const;
    bool IsInsideExtremityPolyline(const Vec2f &position, const Array<Vec2f> &polyline) const;
    // Locate a target from a start known to lie in `startSection`, walking at most maxDistance.
    // Not found: false, and the section is left unchanged.
    bool FindSectionBackward(const Vec2f &start, u32 startSection, const Vec2f &target, u32 &section,
                             float maxDistance) const;
    bool FindSectionForward(const Vec2f &start, u32 startSection, const Vec2f &target, u32 &section,
                            float maxDistance) const;
    bool FindSection(const Vec2f &start, u32 startSection, const Vec2f &target, u32 &section,
                     float maxDistance) const;
    // For a straight move: the ray cast in the channel decides, or the search when it stops on a border.
    bool GetSectionFromMove(const Vec2f &start, u32 startSection, const Vec2f &end, u32 &section) const;
    // For a move along the bubble, in its rotation direction: a bubble of radius 0 keeps the start's
    // section.
    bool GetSectionFromArcMove(const Bubble &bubble, const Vec2f &start, u32 startSection, const Vec2f &end,
                               u32 &section) const;
    // The side of gate g that section g + 1 lies on.
    bool IsOnOuterSideOfGate(const Vec2f &p, u32 gate) const { return IsAheadOfGate(p, gate); }
    // Whether the border of that side (0 left, 1 right) goes straight or turns outward at the gate,
    // so that its corner needs no bubble; true at the first and last gates.
    bool IsBorderConvexAt(u32 gate, u32 side) const;
    // The free distance from each gate end to the opposite border, as far as it is visible through
    // the channel; 1, or 0 for a channel without gates.
    u32 ComputeWidths();
    // P on the left of the directed line A -> B; a point on the line counts as left when the line runs
    // from its lexicographically smaller end, so the two directions of one line always answer oppositely.
    // Inline: the channel ray casts ask it twice per section crossed.
    static bool IsOnLeft(const Vec2f &a, const Vec2f &b, const Vec2f &p) {
        const float c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (c != 0.0f) return c > 0.0f;
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    }
    // The crossing of the segment with the polyline nearest to its start, when there is one.
    static bool FirstCrossingWithPolyline(const Vec3f &start, const Vec3f &end, const Array<Vec2f> &polyline,
                                          Vec3f &point);

    // Draws the channel from its ChannelBlob into twelve lists of group "Channel" (channeldisplay.h).
    void Display(DisplayListManager *manager, const char *prefix, const ChannelDisplayConfig &config,
                 u32 channelIndex) const;

    Array<Gate> m_gates;
    Array<Vec2f> m_preChannelPolyline;
    Array<Vec2f> m_postChannelPolyline;
    u32 m_firstAggregatePathEdgeIdx = 0;

private:
    bool IsAheadOfGate(const Vec2f &p, u32 gate) const;
    bool IsBehindGate(const Vec2f &p, u32 gate) const;
    bool IsInsideQuad(const Vec2f &p, u32 before, u32 after) const;
    // Gate g's width from its left end (side 0) or right end (side 1).
    float ComputeWidth(u32 g, u32 side) const;
};

} // namespace Ostra
