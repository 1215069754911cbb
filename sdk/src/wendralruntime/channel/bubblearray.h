#pragma once

#include "wendralruntime/channel/bubble.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class DiagonalStrip;

// What a direction from a bubble meets first in the corridor its array encloses.
struct BubbleLocation {
    enum Kind : u32 { Error = 0, Outside = 1, SameSide = 2, Range = 3, Start = 4, End = 5 };
    u32 m_kind = Error;
    u32 m_first = 0;         // the crossed border segment runs from bubble m_first ...
    u32 m_last = 0;          // ... to bubble m_last (Start: from bubble 0; End: to the last bubble)
    float m_distance = 0.0f; // from the bubble's centre to the crossing
};

// The bubbles of a channel run in corridor order. The corridor they enclose: the left border joins
// the centres of the counter-clockwise corner bubbles in index order, the right border those of
// the clockwise ones; both start at the centre of bubble 0 and end at the centre of the last
// bubble.
class BubbleArray {
public:
    // One bubble per strip corner, around it with the corner's radius; the first two start bubbles,
    // the last two end bubbles. Fewer than four corners leave the array empty. False when it cannot
    // grow.
    bool InitFromDiagonalStrip(const DiagonalStrip &strip);
    // Shrinks radii until every two bubbles have the tangent the string pull draws between them:
    // disks turning opposite ways never overlap, and no disk holds one turning its way or a point
    // bubble. The strip bounds each radius by the nearest opposite corner it sees, which misses
    // some corners the string then wraps one after the other. Returns how many radii shrank.
    u32 SeparateBubbles();
    // Drops each intermediary bubble whose disk lies, within a few millimetres, in the hull of the
    // disks of the bubbles turning its way before and after it (a point on a straight stretch of
    // border between two corners): the string has no turn of its own there, and the tangent to a
    // nearly coincident disk gives it a direction from rounding alone. Returns how many it dropped.
    u32 DropCoveredBubbles();
    u32 GetCount() const { return u32(m_bubbles.GetSize()); }
    const Bubble &operator[](u32 i) const { return m_bubbles[i]; }

    // The ray from bubble i's centre along d, and the border segment it crosses first (segments
    // through the centre itself are not counted): on the bubble's own border, SameSide; on the
    // other one (either for a start or end bubble), Range with the segment's two bubbles, or Start
    // or End when the segment leaves the corridor's start or reaches its end. Nothing crossed:
    // Outside. Error for a bad index, a zero direction or a corner that turns neither way.
    BubbleLocation LocateDirection(u32 i, const Vec2f &d) const;
    // Appends to candidates the bubbles of rotation `rotation` whose indices lie within the range
    // located from bubble i along d (bubble i excluded). False when the location is no range.
    bool AddLocatedCandidates(u32 i, const Vec2f &d, u32 rotation, Array<u32> &candidates) const;
    // True when p is bubble i's centre, or when the way from the centre to p crosses no border
    // before reaching p.
    bool IsTangentPointInside(u32 i, const Vec2f &p) const;

    // Boxes the border segments by blocks of bubbles so that a location only tests the blocks its
    // ray meets, nearest first. Run again after changing the bubbles; without it (or after a change
    // of count) locations test every segment.
    void BuildLocator();

    Array<Bubble> m_bubbles;

private:
    static constexpr u32 BlockSize = 8;
    static constexpr u32 GroupSize = 8; // blocks under one box
    struct Block {
        Vec2f m_min, m_max;
        u32 m_firstSegment = 0, m_endSegment = 0; // its border segments in m_segments
    };
    // A border segment from bubble a to bubble b, with its start and its vector kept beside it so
    // that a location reads no bubble.
    struct Segment {
        Vec2f m_start, m_vector;
        u32 m_a = 0, m_b = 0, m_chain = 0;
    };
    Array<Block> m_blocks;
    Array<Segment> m_segments; // by block, in the order of the bubbles they arrive at
    Array<Block> m_groups;     // boxes over GroupSize blocks
    u32 m_blockedCount = 0;
};

} // namespace Ostra
