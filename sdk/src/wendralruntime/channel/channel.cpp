/*
 * Locates points in a channel's sections, loads the channel's arrays from a blob and tests its
 * borders. The gate side tests, the quad test between two gates and the polyline test at the two
 * extremities decide whether a point belongs to a section. The searches walk gate by gate from a
 * known start section and give up once the summed distance reaches a limit. A straight move casts
 * a ray first and searches only when the ray stops on a side border, while an arc move goes to the
 * search with a limit taken from its angle. The queries read the three arrays that InitFromBlob
 * replaces and change none of them.
 */
#include "wendralruntime/channel/channel.h"

#include "wendralruntime/channel/bubble.h"
#include "wendralruntime/channel/channelblob.h"
#include "wendralruntime/channel/raycastinchannel.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"

#include <cmath>

namespace Ostra {

namespace {

float Cross(float ax, float ay, float bx, float by) {
    return ax * by - ay * bx;
}
Vec2f XY(const Vec3f &v) {
    return {v.x, v.y};
}
Vec3f XYZ(const Vec2f &v) {
    return {v.x, v.y, 0.0f};
}

// A segment whose ends coincide has a squared length of 0, so the distance is then taken to its
// first end.
float DistancePointSegment(const Vec2f &p, const Vec2f &a, const Vec2f &b) {
    const float length = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    return std::sqrt(length > 0.0f ? Intersections::SquareDistancePointSegment2d(p, a, b, length)
                                   : (p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y));
}

// A count of 0 succeeds without reading values, which may then be null.
template <typename T> bool CopyIn(Array<T> &to, const T *values, u32 count) {
    to.Clear();
    return count == 0 || to.Append(values, count);
}

} // namespace

bool Channel::InitFromBlob(const ChannelBlob &blob, u32 byteSize) {
    const BlobBounds bounds{reinterpret_cast<const u8 *>(&blob),
                            reinterpret_cast<const u8 *>(&blob) + byteSize};
    // The header must fit in byteSize before the counts and offsets in it are read.
    if (!bounds.Contains(&blob, sizeof(ChannelBlob))) {
        OSTRA_LOG_ERROR("ChannelBlob refused: %u bytes cannot hold its header", byteSize);
        return false;
    }
    const Gate *gates = bounds.Values(blob.m_gates);
    const Vec2f *pre = bounds.Values(blob.m_preChannelPolyline);
    const Vec2f *post = bounds.Values(blob.m_postChannelPolyline);
    // A null result refuses the blob only when the count is not 0, since an empty array needs no
    // storage.
    if ((blob.m_gates.m_count && !gates) || (blob.m_preChannelPolyline.m_count && !pre) ||
        (blob.m_postChannelPolyline.m_count && !post)) {
        OSTRA_LOG_ERROR("ChannelBlob refused: an array lies outside its %u bytes", byteSize);
        return false;
    }
    // The copies go to local arrays first, so a failed append returns before a member has been
    // touched.
    Array<Gate> newGates;
    Array<Vec2f> newPre, newPost;
    if (!CopyIn(newGates, gates, blob.m_gates.m_count) ||
        !CopyIn(newPre, pre, blob.m_preChannelPolyline.m_count) ||
        !CopyIn(newPost, post, blob.m_postChannelPolyline.m_count))
        return false;
    m_gates.Assign(newGates);
    m_preChannelPolyline.Assign(newPre);
    m_postChannelPolyline.Assign(newPost);
    return true;
}

// Ahead is the left of the line from the gate's left end to its right end. With the left end at
// (0, 1) and the right end at (0, -1), the point (1, 0) gives a cross product of 2 and is ahead. A
// gate whose ends coincide has no point ahead of it or behind it.
bool Channel::IsAheadOfGate(const Vec2f &p, u32 g) const {
    return IsOnLeft(XY(m_gates[g].m_leftPos), XY(m_gates[g].m_rightPos), p);
}

bool Channel::IsBehindGate(const Vec2f &p, u32 g) const {
    return IsOnLeft(XY(m_gates[g].m_rightPos), XY(m_gates[g].m_leftPos), p);
}

// Projects the point on the chord from the polyline's first point to its last and asks whether the
// way there crosses the polyline. For (0,0), (0,4), (10,4), (10,0), the point (5,2) reaches (5,0)
// freely and is inside, while (5,6) crosses y = 4 and is outside. The point (5,-2) also passes, so
// callers check the side of the gate first.
bool Channel::IsInsideExtremityPolyline(const Vec2f &p, const Array<Vec2f> &polyline) const {
    if (polyline.GetSize() < 2) return false;
    const Vec2f &f = polyline[0], &l = polyline[polyline.GetSize() - 1];
    const float cx = l.x - f.x, cy = l.y - f.y;
    const float along = (p.x - f.x) * cx + (p.y - f.y) * cy, length = cx * cx + cy * cy;
    // Also rejects a polyline that ends where it starts: its length is 0, so the division below is
    // never by zero.
    if (along <= 0.0f || along >= length) return false;
    const Vec3f projection{f.x + cx * along / length, f.y + cy * along / length, 0.0f};
    Vec3f crossing;
    for (uptr i = 1; i < polyline.GetSize(); ++i)
        if (Intersections::ComputeSegmentVsSegmentIntersection2d(XYZ(p), projection, XYZ(polyline[i - 1]),
                                                                 XYZ(polyline[i]), crossing))
            return false;
    return true;
}

bool Channel::IsInsideSection(const Vec2f &p, u32 section, u32 &flags) const {
    const u32 n = GetGateCount();
    flags = 0;
    if (n == 0 || section > n) {
        // Both flags together mark a section that does not exist; a real section sets at most one
        // of them.
        flags = Section_Behind | Section_Beyond;
        return false;
    }
    if (section == 0) {
        if (IsAheadOfGate(p, 0))
            flags = Section_Beyond;
        else if (!IsInsideExtremityPolyline(p, m_preChannelPolyline))
            flags = Section_Behind;
        return flags == 0;
    }
    if (section == n) {
        if (IsBehindGate(p, n - 1))
            flags = Section_Behind;
        else if (!IsInsideExtremityPolyline(p, m_postChannelPolyline))
            flags = Section_Beyond;
        return flags == 0;
    }
    // The right border is followed backward and the left one forward, so a positive cross product
    // means outside for both, and a point on a border is inside. With gates at x = 0 and x = 10
    // and borders at y = 1 and y = -1, the point (12, 3) gets OutsideLeft and Beyond, 4 + 2 = 6.
    const Gate &a = m_gates[section - 1], &b = m_gates[section];
    // Inside a turn the border between two gates is the turn's bubble, not a segment.
    if (a.m_type != GateType_RightTurnStart && a.m_type != GateType_RightTurnInterm &&
        Cross(a.m_rightPos.x - b.m_rightPos.x, a.m_rightPos.y - b.m_rightPos.y, p.x - b.m_rightPos.x,
              p.y - b.m_rightPos.y) > 0.0f)
        flags |= Section_OutsideRight;
    if (a.m_type != GateType_LeftTurnStart && a.m_type != GateType_LeftTurnInterm &&
        Cross(b.m_leftPos.x - a.m_leftPos.x, b.m_leftPos.y - a.m_leftPos.y, p.x - a.m_leftPos.x,
              p.y - a.m_leftPos.y) > 0.0f)
        flags |= Section_OutsideLeft;
    if (IsBehindGate(p, section - 1))
        flags |= Section_Behind;
    else if (IsAheadOfGate(p, section))
        flags |= Section_Beyond;
    return flags == 0;
}

// Tests the two side borders only, so callers must first establish that the point lies between the
// gates. Gate types play no part: the bound is the straight line between the gate ends, in a turn
// too.
bool Channel::IsInsideQuad(const Vec2f &p, u32 before, u32 after) const {
    const Gate &a = m_gates[before], &b = m_gates[after];
    auto dot = [](float ax, float ay, float bx, float by) { return ax * bx + ay * by; };
    auto squareDistance = [](const Vec3f &u, const Vec3f &v) {
        return (u.x - v.x) * (u.x - v.x) + (u.y - v.y) * (u.y - v.y);
    };
    const float gateA2 = squareDistance(a.m_rightPos, a.m_leftPos),
                gateB2 = squareDistance(b.m_leftPos, b.m_rightPos);
    // Along gate A from its left end, and along gate B from its right end.
    const float alongA = dot(a.m_rightPos.x - a.m_leftPos.x, a.m_rightPos.y - a.m_leftPos.y,
                             p.x - a.m_leftPos.x, p.y - a.m_leftPos.y);
    const float alongB = dot(b.m_leftPos.x - b.m_rightPos.x, b.m_leftPos.y - b.m_rightPos.y,
                             p.x - b.m_rightPos.x, p.y - b.m_rightPos.y);
    bool left, right;
    // A border collapsed to one point (a turn's pivot) is judged through the gates instead.
    if (squareDistance(a.m_leftPos, b.m_leftPos) <= 1e-4f)
        left = alongA >= 0.0f || alongB <= gateB2;
    else
        left = Cross(b.m_leftPos.x - a.m_leftPos.x, b.m_leftPos.y - a.m_leftPos.y, p.x - a.m_leftPos.x,
                     p.y - a.m_leftPos.y) <= 0.0f;
    if (squareDistance(a.m_rightPos, b.m_rightPos) <= 1e-4f)
        right = alongA <= gateA2 || alongB >= 0.0f;
    else
        right = Cross(a.m_rightPos.x - b.m_rightPos.x, a.m_rightPos.y - b.m_rightPos.y, p.x - b.m_rightPos.x,
                      p.y - b.m_rightPos.y) <= 0.0f;
    return left && right;
}

namespace {

// The shortest distance between the two gates, not between their middles: gates sharing a pivot
// are 0 apart, so stepping from one to the other uses up none of a search's maxDistance.
float GateDistance(const Gate &g, const Gate &h) {
    const float square = Intersections::SquareDistanceSegmentSegment2d(XY(g.m_leftPos), XY(g.m_rightPos),
                                                                       XY(h.m_leftPos), XY(h.m_rightPos));
    return std::sqrt(square);
}

} // namespace

bool Channel::FindSectionBackward(const Vec2f &start, u32 startSection, const Vec2f &target, u32 &section,
                                  float maxDistance) const {
    const u32 n = GetGateCount();
    if (n == 0 || startSection > n) return false;
    u32 flags;
    // The last section has no gate after it to pair with, so it is tested through its polyline
    // before the walk starts at the last gate.
    if (startSection == n && IsInsideSection(target, n, flags)) {
        section = n;
        return true;
    }
    u32 g = startSection < n ? startSection : n - 1;
    float walked = 0.0f;
    bool first = true;
    // Each turn tests the section between gates g - 1 and g, then adds the way to gate g - 1. With
    // gates at x = 0, 10 and 20, a start at x = 15 in section 2 and a target at x = 5, section 2
    // fails, 5 is walked and section 1 matches. A maxDistance of 5 would stop the search before
    // section 1, as reaching the limit already ends it.
    while (g > 0) {
        if (IsBehindGate(target, g) && IsAheadOfGate(target, g - 1) && IsInsideQuad(target, g - 1, g)) {
            section = g;
            return true;
        }
        walked +=
            first ? DistancePointSegment(start, XY(m_gates[g - 1].m_leftPos), XY(m_gates[g - 1].m_rightPos))
                  : GateDistance(m_gates[g], m_gates[g - 1]);
        first = false;
        --g;
        if (walked >= maxDistance) return false;
    }
    if (IsBehindGate(target, 0) && IsInsideExtremityPolyline(target, m_preChannelPolyline)) {
        section = 0;
        return true;
    }
    return false;
}

bool Channel::FindSectionForward(const Vec2f &start, u32 startSection, const Vec2f &target, u32 &section,
                                 float maxDistance) const {
    const u32 n = GetGateCount();
    if (n == 0 || startSection > n) return false;
    u32 flags;
    if (startSection == 0 && IsInsideSection(target, 0, flags)) {
        section = 0;
        return true;
    }
    if (startSection == n) return false;
    u32 g = startSection == 0 ? 0 : startSection;
    float walked = 0.0f;
    bool first = true;
    while (g + 1 < n) {
        if (IsAheadOfGate(target, g) && IsBehindGate(target, g + 1) && IsInsideQuad(target, g, g + 1)) {
            section = g + 1;
            return true;
        }
        walked +=
            first ? DistancePointSegment(start, XY(m_gates[g + 1].m_leftPos), XY(m_gates[g + 1].m_rightPos))
                  : GateDistance(m_gates[g], m_gates[g + 1]);
        first = false;
        ++g;
        if (walked >= maxDistance) return false;
    }
    // The gate test has to accompany the polyline test, which alone would also accept points on
    // the channel's side of the chord.
    if (IsAheadOfGate(target, n - 1) && IsInsideExtremityPolyline(target, m_postChannelPolyline)) {
        section = n;
        return true;
    }
    return false;
}

bool Channel::FindSection(const Vec2f &start, u32 startSection, const Vec2f &target, u32 &section,
                          float maxDistance) const {
    // The range checks come first because they keep startSection - 1 a valid gate index. A
    // backward search that finds nothing still falls through to the forward one.
    if (startSection != 0 && startSection <= GetGateCount() && !IsAheadOfGate(target, startSection - 1) &&
        FindSectionBackward(start, startSection, target, section, maxDistance))
        return true;
    return FindSectionForward(start, startSection, target, section, maxDistance);
}

bool Channel::GetSectionFromMove(const Vec2f &start, u32 startSection, const Vec2f &end, u32 &section) const {
    RayCastInChannel ray;
    ray.Clear();
    ray.Initialize(start, this, startSection, {end.x - start.x, end.y - start.y});
    ray.Compute();
    if (ray.m_result == RayCastInChannel_Arrived) {
        section = ray.m_arrivalSectionIdx;
        return true;
    }
    // Stopped on a side border: the end may still lie in the channel, around a turn's bubble.
    if (ray.m_result == RayCastInChannel_CollisionLeftBorder ||
        ray.m_result == RayCastInChannel_CollisionRightBorder) {
        // The searches stop as soon as the walked distance equals the limit, so the extra 1 lets a
        // move reach a gate exactly its own length away. The search starts from the ray's section
        // index, not from the argument.
        const float length =
            std::sqrt((end.x - start.x) * (end.x - start.x) + (end.y - start.y) * (end.y - start.y));
        return FindSection(start, ray.m_startSectionIdx, end, section, length + 1.0f);
    }
    return false;
}

bool Channel::GetSectionFromArcMove(const Bubble &bubble, const Vec2f &start, u32 startSection,
                                    const Vec2f &end, u32 &section) const {
    const float radius = bubble.m_radius;
    if (radius == 0.0f) {
        section = startSection;
        return true;
    }
    const Vec3f &centre = bubble.m_center;
    Vec2f u{start.x - centre.x, start.y - centre.y}, v{end.x - centre.x, end.y - centre.y}, unitU, unitV;
    const float toStart = u.GetNormalized(unitU), toEnd = v.GetNormalized(unitV);
    const float dot = unitU.x * unitV.x + unitU.y * unitV.y;
    // The sign is flipped for other rotations, so a negative value means that the arc runs past
    // half a circle.
    const float cross = Cross(unitU.x, unitU.y, unitV.x, unitV.y) *
                        (bubble.m_rotationDirection == CounterClockwise ? 1.0f : -1.0f);
    // Each unit allows slightly more than half a circle, and the total covers the arc in every
    // quadrant. A quarter turn gives 1, or 3.15 times the reach for an arc of 1.57; 300 degrees
    // gives dot = 0.5 and a negative cross, so 2, or 6.3 for an arc of 5.24.
    const float turns = (dot >= 0.0f ? 1.0f : 2.0f) + (cross < 0.0f ? 1.0f : 0.0f);
    // Takes the largest of the radius and the two distances to the centre, so an end lying off the
    // circle does not make the limit too short.
    float reach = toStart > radius ? toStart : radius;
    reach = toEnd > reach ? toEnd : reach;
    return FindSection(start, startSection, end, section, turns * reach * 3.15f);
}

bool Channel::IsBorderConvexAt(u32 k, u32 side) const {
    const u32 n = GetGateCount();
    if (k >= n) return false;
    // Leaving here at both end gates keeps k - 1 and k + 1 in range below.
    if (k == 0 || k == n - 1) return true;
    const Vec3f &p = side == 1 ? m_gates[k - 1].m_rightPos : m_gates[k - 1].m_leftPos;
    const Vec3f &q = side == 1 ? m_gates[k].m_rightPos : m_gates[k].m_leftPos;
    const Vec3f &r = side == 1 ? m_gates[k + 1].m_rightPos : m_gates[k + 1].m_leftPos;
    // Positive when the border turns left at gate k. Right ends (0,0), (10,0), (20,5) give 50 and
    // true; with (20,-5) last the value is -50 and the corner juts into the channel. The left
    // border mirrors this, and a straight border passes on both sides.
    const float c = Cross(q.x - p.x, q.y - p.y, r.x - q.x, r.y - q.y);
    return side == 1 ? c >= 0.0f : c <= 0.0f;
}

bool Channel::FirstCrossingWithPolyline(const Vec3f &start, const Vec3f &end, const Array<Vec2f> &polyline,
                                        Vec3f &point) {
    if (polyline.GetSize() < 2) return false;
    auto square = [&start](const Vec3f &x) {
        return (x.x - start.x) * (x.x - start.x) + (x.y - start.y) * (x.y - start.y);
    };
    // Starting from the end's distance with a strict comparison leaves out a crossing exactly at
    // the end. From (0,0) to (10,0) with crossings at x = 7 and x = 4, best goes 100, 49, 16 and
    // the point is (4,0). Without a crossing the caller's point is not written.
    float best = square(end);
    bool found = false;
    for (uptr i = 1; i < polyline.GetSize(); ++i) {
        Vec3f crossing;
        if (!Intersections::ComputeSegmentVsSegmentIntersection2d(start, end, XYZ(polyline[i - 1]),
                                                                  XYZ(polyline[i]), crossing))
            continue;
        if (square(crossing) < best) {
            best = square(crossing);
            point = crossing;
            found = true;
        }
    }
    return found;
}

} // namespace Ostra
