/*
 * Turns the two borders of a section into width samples and pulls the section's end gates in where
 * the borders demand it. Build loads both sides with positive heights, walks from profile corner
 * to profile corner appending samples, leaves the last stretch to Recover, adds the end sample,
 * lowers the string under the corners it passes above and writes everything back to the widener.
 * LowerTurnSide is a shorter run for one side that changes extremities alone. The steps share
 * m_samples and one cursor per side, which has to move along with the samples because the
 * look-ahead starts from it.
 */
#include "wendralruntime/channel/channelwidthprofile.h"

#include "wendralruntime/channel/channelsectionwidener.h"

#include <algorithm>
#include <cmath>

namespace Ostra {

namespace {

// Cross products up to this count as lower or level, so of two points in line the one tested later
// wins. The product is not normalised by length.
constexpr float LowestAngleTolerance = 1e-8f;

float Cross2d(const Vec2f &u, const Vec2f &v) {
    return u.x * v.y - u.y * v.x;
}

} // namespace

WidthProfileBuilder::WidthProfileBuilder(ChannelSectionWidener &w)
    : m_w(w), m_cap(w.m_cap), m_tan(w.m_slope), m_minLength(w.m_minLength), m_tol(w.m_tolerance),
      m_length(w.m_length) {}

// Copies a border with its heights made positive, so one set of rules serves both sides: a right
// border at y = -3 is stored as 3. The cursor is not reset, so loading expects a builder whose
// cursors are still 0.
void WidthProfileBuilder::LoadSide(Side &s, const ChannelPointList &list, bool left) {
    const float sign = left ? 1.0f : -1.0f;
    s.m_left = left;
    s.m_points.Clear();
    for (const ChannelPointList::Node *n = list.GetFirst(); n != list.GetEnd(); n = n->m_next)
        s.m_points.PushBack({n->m_value.x, sign * n->m_value.y});
    const Vec2f &start = left ? m_w.m_leftStart : m_w.m_rightStart;
    const Vec2f &end = left ? m_w.m_leftEnd : m_w.m_rightEnd;
    s.m_start = {start.x, sign * start.y};
    s.m_end = {end.x, sign * end.y};
    s.m_turnEndStart = m_w.m_startGateType == (left ? GateType_LeftTurnEnd : GateType_RightTurnEnd);
    s.m_turnStartEnd = m_w.m_endGateType == (left ? GateType_LeftTurnStart : GateType_RightTurnStart);
}

// Segment k runs from point k to k + 1. An x on a point belongs to the segment after it, and an x
// beyond the profile stays in the last one: with points at 0, 2 and 5, x = 2 gives 1 and so does x
// = 9.
u32 WidthProfileBuilder::SegmentAt(const Side &s, float x) const {
    const u32 n = u32(s.m_points.GetSize());
    u32 k = 0;
    while (k + 2 < n && s.m_points[k + 1].x <= x)
        ++k;
    return k;
}

// Needs at least one point. Outside the profile the end heights continue flat. At a step inside
// it, two points with the same x, the height after the step counts, since SegmentAt moves past
// both.
float WidthProfileBuilder::HeightAt(const Side &s, float x) const {
    const Array<Vec2f> &p = s.m_points;
    if (x <= p[0].x) return p[0].y;
    if (x >= p[p.GetSize() - 1].x) return p[p.GetSize() - 1].y;
    const u32 k = SegmentAt(s, x);
    const Vec2f &a = p[k], &b = p[k + 1];
    return a.x == b.x ? std::min(a.y, b.y) : LineAtAbscissa(a, b, x);
}

// Keeps the point whose direction turns furthest clockwise, the one a string from `from` has to
// duck under first. From (0, 1) the point (2, 1) beats (1, 2), because the cross product is -2.
// Points level with or behind `from` are dropped, so callers can divide by the x distance.
i32 WidthProfileBuilder::LowestVisible(const Side &s, const Vec2f &from, u32 first, u32 last) const {
    i32 best = -1;
    Vec2f bestDir;
    for (u32 i = first; i <= last && i < s.m_points.GetSize(); ++i) {
        const Vec2f d{s.m_points[i].x - from.x, s.m_points[i].y - from.y};
        if (d.x <= 0.0f) continue;
        if (best < 0 || Cross2d(bestDir, d) <= LowestAngleTolerance) {
            best = i32(i);
            bestDir = d;
        }
    }
    return best;
}

// Looks from the end extremity back over the points from the cursor on. Of points in line the one
// nearer the end is kept, as it comes later in the list.
i32 WidthProfileBuilder::LowestVisibleBack(const Side &s, const Vec2f &from) const {
    i32 best = -1;
    Vec2f bestDir;
    for (u32 i = s.m_cursor; i < s.m_points.GetSize(); ++i) {
        // Mirrored along the section so the same lowest-angle test applies looking back.
        const Vec2f d{from.x - s.m_points[i].x, s.m_points[i].y - from.y};
        if (d.x <= 0.0f) continue;
        if (best < 0 || Cross2d(bestDir, d) <= LowestAngleTolerance) {
            best = i32(i);
            bestDir = d;
        }
    }
    return best;
}

float WidthProfileBuilder::Value(const WidthSample &sample, const Side &s) {
    return s.m_left ? sample.m_left : sample.m_right;
}

float WidthProfileBuilder::Current() const {
    return m_samples[m_samples.GetSize() - 1].m_x;
}

Vec2f WidthProfileBuilder::Reference(const Side &s) const {
    if (HasSamples()) return {Current(), Value(m_samples[m_samples.GetSize() - 1], s)};
    return s.m_start;
}

// Changes the height already stored for the reference point. The start extremity and sample 0 hold
// the same height and are written together, or Reference and the final samples would disagree.
void WidthProfileBuilder::SetReferenceValue(Side &s, float y, bool slide) {
    if (HasSamples()) {
        (s.m_left ? m_samples.Back().m_left : m_samples.Back().m_right) = y;
        return;
    }
    // Before the first interior sample the start extremity takes the value, sliding along its ray
    // from (0, 0) when the side touches.
    if (slide && s.m_start.y > 0.0f) s.m_start.x = s.m_start.x * y / s.m_start.y;
    s.m_start.y = y;
    (s.m_left ? m_samples[0].m_left : m_samples[0].m_right) = y;
}

// Finds one side's width at x by stretching a line from the reference point past the lowest
// corner. It can also lower the reference itself, when the border falls faster than the slope
// allows or the side touches, so a call has effects even if its value is discarded. False means no
// width fits at x.
bool WidthProfileBuilder::Evaluate(Side &s, float x, float &value) {
    Vec2f r = Reference(s);
    const float b = HeightAt(s, x);
    const u32 k = SegmentAt(s, x);
    const bool mayLower = HasSamples() || !s.m_turnEndStart;
    s.m_difference = 0.0f;
    i32 p = LowestVisible(s, r, s.m_cursor, k);
    if (p < 0) {
        value = std::min(m_cap, b);
        return true;
    }
    s.m_lowestX = s.m_points[p].x;
    Vec2f dir{s.m_points[p].x - r.x, s.m_points[p].y - r.y};
    const bool steeper = std::fabs(dir.y) > m_tan * dir.x;
    if (!steeper && s.m_points[p].x == x) {
        value = s.m_points[p].y;
        return true;
    }
    if (steeper) dir = {1.0f, dir.y > 0.0f ? m_tan : -m_tan};
    if (dir.y >= 0.0f) {
        value = std::min({r.y + dir.y / dir.x * (x - r.x), b, m_cap});
        if (!HasSamples() && !steeper) s.m_difference = std::min(m_cap, b) - value;
        return true;
    }
    // The fall is too steep, so the reference comes down until the slope just reaches the corner:
    // with slope 0.5, reference (0, 5) and corner (4, 1) it drops to 1 + 0.5 * 4 = 3. A turn's
    // corner at the start may not be lowered.
    if (steeper && mayLower) {
        const Vec2f &q = s.m_points[p];
        const float lowered = q.y + m_tan * (q.x - r.x);
        if (lowered < r.y) {
            SetReferenceValue(s, lowered, false);
            r = Reference(s);
        }
        const i32 again = LowestVisible(s, r, s.m_cursor, k);
        if (again >= 0) p = again;
        s.m_lowestX = s.m_points[p].x;
    }
    const Vec2f &q = s.m_points[p];
    const float along = q.x == r.x ? q.y : r.y + (q.y - r.y) * (x - r.x) / (q.x - r.x);
    const float a = std::min({along, b, m_cap});
    if (a >= m_tol) {
        value = a;
    } else if (mayLower) {
        // The side touches: the nearest profile point passed bounds it, and the previous sample.
        float least = std::min(b, r.y);
        for (u32 i = s.m_cursor; i <= k && i < s.m_points.GetSize(); ++i)
            least = std::min(least, std::fabs(s.m_points[i].y));
        value = least;
        SetReferenceValue(s, least, true);
    } else {
        // The turn's corner cannot give way. Width 0 is accepted if x is nearer than the minimum
        // length and the border rises after it; otherwise the caller has to try another x.
        const u32 n = u32(s.m_points.GetSize());
        const bool rises = k + 1 < n && s.m_points[k + 1].y > s.m_points[k].y;
        if (x - r.x >= m_minLength || !rises) return false;
        value = 0.0f;
    }
    if (!HasSamples() && s.m_turnEndStart) s.m_difference = std::min(m_cap, b) - value;
    return true;
}

// Tests whether the string from the reference point can run to the section's end without another
// sample. On the way it may pull in the end extremity or lower the reference, and these changes
// stay even if more samples follow. False asks for a sample in between.
bool WidthProfileBuilder::LookAhead(Side &s) {
    const u32 n = u32(s.m_points.GetSize());
    const Vec2f r = Reference(s);
    const bool firstAfterTurnEnd = !HasSamples() && s.m_turnEndStart;
    const i32 p = LowestVisible(s, r, s.m_cursor, n - 1);
    if (p < 0) return true;
    s.m_lowestX = s.m_points[p].x;
    const bool isLast = u32(p) == n - 1;
    if (s.m_turnStartEnd && (r.y == 0.0f || firstAfterTurnEnd)) return isLast;
    Vec2f dir{s.m_points[p].x - r.x, s.m_points[p].y - r.y};
    const bool steeper = std::fabs(dir.y) > m_tan * dir.x;
    if (steeper) dir = {1.0f, dir.y > 0.0f ? m_tan : -m_tan};
    if (!steeper && isLast) return true;

    Vec2f &e = s.m_end;
    if ((!s.m_turnStartEnd && dir.y > 0.0f) || firstAfterTurnEnd) {
        // Where the string from the sample meets the end extremity's ray from (L, 0).
        const Vec2f ray{e.x - m_length, e.y};
        const float denom = Cross2d(dir, ray);
        if (denom == 0.0f) return true;
        // Solves r + u * dir = (L, 0) + v * ray for u. With r = (0, 1), dir = (1, 0.5), L = 10 and
        // e = (10, 8), u is 80 / 8 = 10 and the lines meet at (10, 6), so e comes down from 8 to
        // 6.
        const float u = Cross2d({m_length - r.x, -r.y}, ray) / denom;
        const Vec2f w{r.x + u * dir.x, r.y + u * dir.y};
        if (w.y < 0.0f) return false;
        const float wy = w.y < m_tol ? 0.0f : w.y;
        if (e.y > wy) e = w.y < m_tol ? Vec2f{m_length, 0.0f} : w;
        return true;
    }
    if (firstAfterTurnEnd) return false;
    const i32 q = LowestVisibleBack(s, e);
    if (q >= 0 && (s.m_points[q].y > e.y || s.m_turnStartEnd)) {
        const Vec2f &b = s.m_points[q];
        // Extends the line from the end extremity through that point back to the reference. With e
        // = (10, 4), the point (5, 5) and r.x = 0 it arrives at 4 + 2 = 6, the most the sample may
        // keep, so a height of 7 is lowered to 6.
        float j = b.x == e.x ? b.y : e.y + (b.y - e.y) * (r.x - e.x) / (b.x - e.x);
        if (j < 0.0f) return false;
        if (j < m_tol) j = 0.0f;
        if (s.m_turnStartEnd) s.m_difference = r.y - j;
        if (j < r.y) SetReferenceValue(s, j, false);
        return true;
    }
    // The side touches: the end extremity slides down its ray from (L, 0), the sample follows.
    float least = r.y;
    for (u32 i = s.m_cursor; i < n; ++i)
        least = std::min(least, std::fabs(s.m_points[i].y));
    if (e.y > least) {
        if (e.y > 0.0f) e.x = m_length + (e.x - m_length) * least / e.y;
        e.y = least;
    }
    if (least < r.y) SetReferenceValue(s, least, true);
    return true;
}

void WidthProfileBuilder::LowerTurnSide(bool left) {
    Side &s = m_sides[left ? 0 : 1];
    LoadSide(s, left ? m_w.m_left : m_w.m_right, left);
    if (s.m_points.GetSize() == 0) return;
    m_samples.Clear();
    WidthSample first;
    first.m_x = 0.0f;
    (left ? first.m_left : first.m_right) = s.m_start.y;
    m_samples.PushBack(first);
    AdvanceCursors(std::max(s.m_start.x, 0.0f));
    (void)LookAhead(s);
    // Has to follow LookAhead: a second sample makes HasSamples true and would move the reference
    // from the start extremity to the section's end. ClearCorners then needs both samples.
    WidthSample last;
    last.m_x = m_length;
    (left ? last.m_left : last.m_right) = s.m_end.y;
    m_samples.PushBack(last);
    ClearCorners(s);
    const float sign = left ? 1.0f : -1.0f;
    (left ? m_w.m_leftStart : m_w.m_rightStart) = {s.m_start.x, sign * s.m_start.y};
    (left ? m_w.m_leftEnd : m_w.m_rightEnd) = {s.m_end.x, sign * s.m_end.y};
}

void WidthProfileBuilder::MakeRoomUnderSlantedEnd(const Side &s) {
    // A turn's start gate whose corner lies beyond the section's end slants forward, and a corner
    // of this side's border can lie past the gate's foot yet before the gate. A side coming
    // straight from far back to the turn's corner can pass over it, and no lowering of the sample
    // before may clear it. One sample just before the end, where every line from the turn's
    // corner through such a border corner is still above the section line, lets the side come
    // down under it (ClearCorners lowers it); both sides start on their present straight edges.
    const uptr count = m_samples.GetSize();
    const float L = m_length;
    if (!s.m_turnStartEnd || count < 2 || !(s.m_end.x > L) || s.m_underEnd.GetSize() == 0) return;
    const auto at = [&](const Side &side, uptr i) -> Vec2f {
        if (i == 0) return side.m_start;
        if (i + 1 == count) return side.m_end;
        return {m_samples[i].m_x, Value(m_samples[i], side)};
    };
    const Vec2f a = at(s, count - 2), e = s.m_end;
    if (!(e.x > a.x)) return;
    float from = m_samples[count - 2].m_x;
    bool passedOver = false;
    for (const Vec2f &p : s.m_underEnd) {
        if (p.x <= a.x || p.x >= e.x || p.y >= e.y || LineAtAbscissa(a, e, p.x) - p.y <= 1e-5f) continue;
        passedOver = true;
        // This is where the line from the end through the corner reaches height 0: e = (12, 4) and
        // p = (11, 3) give 12 - 4 * 1 / 1 = 8. With L = 10 the new sample then goes to 10 - 0.05 =
        // 9.95.
        from = std::max(from, e.x - e.y * (e.x - p.x) / (e.y - p.y));
    }
    if (!passedOver || L - from < 2.0f * SlantedEndMinStep) return;
    WidthSample sample;
    sample.m_x = L - std::min(SlantedEndStep, 0.5f * (L - from));
    for (const Side &side : m_sides) {
        // On its side's straight edge; an end slid back past the sample along its ray from (L, 0)
        // gives the point of that ray above the sample, so the two gates do not cross.
        const Vec2f p = at(side, count - 2), q = at(side, count - 1);
        float y = std::min(p.y, q.y);
        if (q.x < sample.m_x && q.x < L)
            y = q.y * (L - sample.m_x) / (L - q.x);
        else if (q.x > p.x)
            y = LineAtAbscissa(p, q, sample.m_x);
        (side.m_left ? sample.m_left : sample.m_right) = std::clamp(y, 0.0f, m_cap);
    }
    const WidthSample end = m_samples.Back();
    m_samples.Back() = sample;
    m_samples.PushBack(end);
}

// Handles neighbouring string points pair by pair from the start. Interior samples move straight
// down, so lowering one for a later pair cannot lift the string of the pair before it back above a
// corner.
void WidthProfileBuilder::ClearCorners(Side &s) {
    // The string's points: each moves in along its own ray (the start's from (0, 0), the end's
    // from (L, 0), a sample's straight down), so a gate keeps its direction. A turn's corner on
    // this side stays where it is.
    const uptr count = m_samples.GetSize();
    if (count < 2 || s.m_points.GetSize() == 0) return;
    auto at = [&](uptr i) -> Vec2f {
        if (i == 0) return s.m_start;
        if (i + 1 == count) return s.m_end;
        return {m_samples[i].m_x, Value(m_samples[i], s)};
    };
    auto origin = [&](uptr i) -> Vec2f {
        if (i == 0) return {0.0f, 0.0f};
        if (i + 1 == count) return {m_length, 0.0f};
        return {m_samples[i].m_x, 0.0f};
    };
    auto fixed = [&](uptr i) { return (i == 0 && s.m_turnEndStart) || (i + 1 == count && s.m_turnStartEnd); };
    auto set = [&](uptr i, const Vec2f &v) {
        if (i == 0) s.m_start = v;
        if (i + 1 == count) s.m_end = v;
        float &value = s.m_left ? m_samples[i].m_left : m_samples[i].m_right;
        value = v.y;
    };
    // Moves point i along its ray onto the line through q and p; false when the line does not
    // meet the ray below the point.
    auto lower = [&](uptr i, const Vec2f &q, const Vec2f &p) {
        const Vec2f o = origin(i), v = at(i);
        const Vec2f d{v.x - o.x, v.y - o.y}, qp{p.x - q.x, p.y - q.y};
        const float den = Cross2d(qp, d);
        if (den == 0.0f) return false;
        // t is the share of the ray that remains. For a sample at (5, 4) and a line through (10,
        // 2) and (8, 2), t = -4 / -8 = 0.5 and the sample drops to (5, 2). The clamp keeps a point
        // from being pushed past the section line.
        const float t = std::clamp(Cross2d(qp, {q.x - o.x, q.y - o.y}) / den, 0.0f, 1.0f);
        if (t >= 1.0f) return false;
        set(i, {o.x + t * d.x, o.y + t * d.y});
        return true;
    };
    for (uptr i = 0; i + 1 < count; ++i) {
        // Lowering for one corner can leave another still passed over, so the pair is tried again.
        // The bound ends the loop even if the moves do not converge.
        for (u32 round = 0; round < 2 * s.m_points.GetSize() + 2; ++round) {
            const Vec2f a = at(i), b = at(i + 1);
            if (!(b.x > a.x)) break;
            // The corner the string passes highest above.
            bool found = false;
            Vec2f worst;
            float most = 1e-5f;
            for (const Array<Vec2f> *corners : {&s.m_points, &s.m_underEnd})
                for (const Vec2f &p : *corners) {
                    if (p.x <= a.x || p.x >= b.x) continue;
                    const float over = LineAtAbscissa(a, b, p.x) - p.y;
                    if (over > most) {
                        most = over;
                        worst = p;
                        found = true;
                    }
                }
            if (!found) break;
            const Vec2f p{worst.x, std::max(worst.y, 0.0f)};
            // The higher end comes down about the lower one; when it cannot, the other does.
            const bool startFirst = fixed(i + 1) || (!fixed(i) && a.y >= b.y);
            bool moved = startFirst ? !fixed(i) && lower(i, b, p) : !fixed(i + 1) && lower(i + 1, a, p);
            if (!moved)
                moved = startFirst ? !fixed(i + 1) && lower(i + 1, at(i), p)
                                   : !fixed(i) && lower(i, at(i + 1), p);
            if (!moved) break;
        }
    }
}

float WidthProfileBuilder::Difference(float &lowestX) const {
    const Side &s = m_sides[0].m_difference >= m_sides[1].m_difference ? m_sides[0] : m_sides[1];
    lowestX = s.m_lowestX;
    return s.m_difference;
}

bool WidthProfileBuilder::EvaluateBoth(float x, WidthSample &out) {
    out.m_x = x;
    return Evaluate(m_sides[0], x, out.m_left) && Evaluate(m_sides[1], x, out.m_right);
}

void WidthProfileBuilder::AdvanceCursors(float x) {
    for (Side &s : m_sides)
        while (s.m_cursor < s.m_points.GetSize() && s.m_points[s.m_cursor].x <= x)
            ++s.m_cursor;
}

void WidthProfileBuilder::Append(const WidthSample &sample) {
    const WidthSample &previous = m_samples.Back();
    const float gap = sample.m_x - previous.m_x;
    const float step = m_w.m_samplingStep;
    if (step > 0.0f && gap > step) {
        // A gap of 1.0 with a step of 0.3 gives ceil(3.33) - 1 = 3 extra samples, 0.25 apart.
        const u32 extra =
            u32(std::min(std::ceil(gap / step) - 1.0f, float(ChannelSectionWidener::MaxSamplesPerGap)));
        // A copy, because adding to m_samples may move the storage that `previous` refers to.
        const WidthSample from = previous;
        for (u32 i = 1; i <= extra; ++i) {
            WidthSample mid;
            mid.m_x = from.m_x + gap * float(i) / float(extra + 1);
            mid.m_left = std::min(m_cap, HeightAt(m_sides[0], mid.m_x));
            mid.m_right = std::min(m_cap, HeightAt(m_sides[1], mid.m_x));
            m_samples.PushBack(mid);
        }
    }
    m_samples.PushBack(sample);
    AdvanceCursors(sample.m_x);
}

bool WidthProfileBuilder::Move(float x) {
    WidthSample s;
    if (!EvaluateBoth(x, s)) return false;
    Append(s);
    return true;
}

bool WidthProfileBuilder::Settled(float endLimit) {
    const bool works = LookAhead(m_sides[0]) && LookAhead(m_sides[1]);
    float lowestX = 0.0f;
    return works && (Difference(lowestX) < Recovery || endLimit - Current() <= 2.0f * Recovery);
}

// Places up to three samples before the end limit and stops as soon as the end is reachable: first
// at the limiting corner or a fallback, then halfway on, then 0.1 before the limit. False means
// the section cannot be finished.
bool WidthProfileBuilder::Recover(float startLimit, float endLimit) {
    const float r = Recovery, e = endLimit;
    const float c = HasSamples() ? Current() : startLimit;
    const bool works = LookAhead(m_sides[0]) && LookAhead(m_sides[1]);
    float lowestX = 0.0f;
    const float difference = Difference(lowestX);
    if (works && (difference < r || e - c < 2.0f * r)) return true;

    float first;
    // The corner is used if it keeps 0.1 from both limits: between c = 2 and e = 6 a corner at 4
    // is taken, while one at 5.95 is replaced by 2.1.
    if (works) {
        first = (lowestX >= c + r && lowestX <= e - r) ? lowestX : c + r;
    } else if (e - c < 2.0f * r) {
        first = 0.5f * (c + e);
    } else if (HasSamples() || !(m_sides[0].m_turnEndStart || m_sides[1].m_turnEndStart)) {
        first = (m_sides[0].m_turnStartEnd || m_sides[1].m_turnStartEnd) ? e - r : 0.5f * (c + e);
    } else {
        first = c + r;
    }
    const bool firstMoved = first > Current() && Move(first);
    if (firstMoved && Settled(e)) return true;

    const float second = 0.5f * (Current() + e - r);
    bool secondMoved = false;
    if (e - second > 3.0f * r && second > Current()) {
        secondMoved = Move(second);
        if (secondMoved && Settled(e)) return true;
    }
    if (e - Current() > 2.0f * r) {
        if (!Move(e - r)) return false;
        return LookAhead(m_sides[0]) && LookAhead(m_sides[1]);
    }
    if (firstMoved || secondMoved) return false;
    const float mid = 0.5f * (Current() + e);
    return mid > Current() && Move(mid) && LookAhead(m_sides[0]) && LookAhead(m_sides[1]);
}

// Called when the next corner is nearer than the minimum length. Tries t + Lmin, then a closer
// point, then t + Lmin again, and last the middle between the start limit and t + Lmin.
bool WidthProfileBuilder::PlaceNear(float t, float startLimit) {
    // A profile corner nearer than Lmin: one minimum step, unless the width it leaves unused asks
    // for a closer look.
    WidthSample s;
    const bool atStep = EvaluateBoth(t + m_minLength, s);
    const float reference = HasSamples() ? t : startLimit;
    float lowestX = 0.0f;
    const float difference = Difference(lowestX);
    if (atStep && (difference <= Recovery || t + m_minLength - reference < 2.0f * Recovery)) {
        Append(s);
        return true;
    }
    WidthSample closer;
    const float x = std::max(reference + Recovery, lowestX);
    if (x > Current() && EvaluateBoth(x, closer)) {
        Append(closer);
        return true;
    }
    // Evaluated afresh because the closer attempt may have lowered the reference value that s was
    // based on.
    if (atStep && EvaluateBoth(t + m_minLength, s)) {
        Append(s);
        return true;
    }
    const float mid = 0.5f * (startLimit + t + m_minLength);
    return mid > Current() && Move(mid);
}

// On false the widener's sample list is empty and its extremities are unchanged, though the two
// limits are already written.
bool WidthProfileBuilder::Build() {
    ChannelSectionWidener &w = m_w;
    w.m_samples.Clear();
    LoadSide(m_sides[0], w.m_left, true);
    LoadSide(m_sides[1], w.m_right, false);
    m_sides[0].m_underEnd = w.m_cornersUnderEnd[0];
    m_sides[1].m_underEnd = w.m_cornersUnderEnd[1];
    const float L = m_length, lmin = m_minLength;
    const float startLimit = std::max({m_sides[0].m_start.x, m_sides[1].m_start.x, 0.0f});
    const float endLimit = std::min({m_sides[0].m_end.x, m_sides[1].m_end.x, L});
    w.m_startLimit = startLimit;
    w.m_endLimit = endLimit;
    const float lo = std::max(startLimit, lmin), hi = std::min(L - lmin, endLimit);

    m_samples.Clear();
    WidthSample first;
    first.m_x = 0.0f;
    first.m_left = m_sides[0].m_start.y;
    first.m_right = m_sides[1].m_start.y;
    m_samples.PushBack(first);
    AdvanceCursors(startLimit);

    const bool singleSegments = m_sides[0].m_points.GetSize() == 2 && m_sides[1].m_points.GetSize() == 2;
    for (u32 guard = 0; guard < MaxSteps; ++guard) {
        const float t = HasSamples() ? Current() : startLimit;
        float next = FLT_MAX;
        bool onLine = false;
        for (const Side &s : m_sides) {
            for (u32 i = s.m_cursor; i < s.m_points.GetSize(); ++i) {
                if (s.m_points[i].x <= t) continue;
                if (s.m_points[i].x < next) {
                    next = s.m_points[i].x;
                    onLine = s.m_points[i].y == 0.0f;
                }
                break;
            }
        }
        const bool bothZero =
            HasSamples() && m_samples.Back().m_left == 0.0f && m_samples.Back().m_right == 0.0f;
        // Both sides touch and the next corner also lies on the section line, so the walk advances
        // by one minimum step instead of going to that corner.
        if (next != FLT_MAX && bothZero && onLine) next = t + lmin;
        if (next != FLT_MAX && next < lo) next = lo;
        if (next != FLT_MAX && next > hi) next = hi;
        // The walk ends when no corner is left, the clamp to hi allows no progress, less than Lmin
        // remains before hi, or both borders are one straight segment and no sample exists yet.
        if (next == FLT_MAX || next <= t || hi < t + lmin || (singleSegments && !HasSamples())) {
            if (!Recover(startLimit, endLimit)) return false;
            break;
        }
        if (next >= t + lmin) {
            WidthSample s;
            s.m_x = next;
            s.m_left = std::min(m_cap, HeightAt(m_sides[0], next));
            s.m_right = std::min(m_cap, HeightAt(m_sides[1], next));
            Append(s);
        } else if (!PlaceNear(t, startLimit)) {
            return false;
        }
    }

    // The section's end, from the (possibly lowered) end extremities.
    WidthSample last;
    last.m_x = L;
    last.m_left = m_sides[0].m_end.y;
    last.m_right = m_sides[1].m_end.y;
    // A sample already at the end would duplicate this one, so it gives way.
    if (Current() >= L) m_samples.PopBack();
    Append(last);
    // This runs for both sides first, as an inserted sample belongs to both strings and
    // ClearCorners has to see it.
    for (const Side &s : m_sides)
        MakeRoomUnderSlantedEnd(s);
    for (Side &s : m_sides)
        ClearCorners(s);

    for (uptr i = 0; i < m_samples.GetSize(); ++i) {
        WidthSample s = m_samples[i];
        s.m_left = std::max(0.0f, s.m_left);
        s.m_right = -std::max(0.0f, s.m_right);
        w.m_samples.PushBack(s);
    }
    w.m_leftStart = m_sides[0].m_start;
    w.m_rightStart = {m_sides[1].m_start.x, -m_sides[1].m_start.y};
    w.m_leftEnd = m_sides[0].m_end;
    w.m_rightEnd = {m_sides[1].m_end.x, -m_sides[1].m_end.y};
    return true;
}

} // namespace Ostra
