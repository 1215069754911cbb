/*
 * Smooths a profile by working through its points from the lowest up, looking from each one
 * towards both ends. A look removes points that rise too steeply or form pockets that are too
 * short, and may insert replacements, which join the waiting points. The waiting list holds
 * pointers into the private copy of the profile, so a node must leave that list before it is
 * removed. The result is copied back over the input at the end.
 */
#include "wendralruntime/channel/channelbordersweep.h"

#include "wendralruntime/channel/channelbordersimplifier.h"
#include "wendralruntime/log/log.h"

#include <algorithm>
#include <cmath>

namespace Ostra {

namespace {

// Positive when b turns counterclockwise from a; for two forward directions that means b climbs
// more steeply.
float Cross(const Vec2f &a, const Vec2f &b) {
    return a.x * b.y - a.y * b.x;
}
Vec2f Sub(const Vec2f &a, const Vec2f &b) {
    return {a.x - b.x, a.y - b.y};
}

// The point of the ray from o along d at abscissa x.
Vec2f RayAt(const Vec2f &o, const Vec2f &d, float x) {
    return {x, o.y + d.y * (x - o.x) / d.x};
}

// Where the line from o along d meets segment a -> b, clamped to the segment.
Vec2f CrossingOnSegment(const Vec2f &o, const Vec2f &d, const Vec2f &a, const Vec2f &b) {
    const Vec2f ab = Sub(b, a);
    const float den = Cross(ab, d);
    if (den == 0.0f) return b;
    // Solves for the position along a -> b. With o = (0, 0), d = (1, 1), a = (2, 4) and b = (6,
    // 0), s is 2 / 8 = 0.25 and the crossing is (3, 3).
    const float s = std::clamp(Cross(Sub(o, a), d) / den, 0.0f, 1.0f);
    return {a.x + s * ab.x, a.y + s * ab.y};
}

} // namespace

ChannelBorderSweep::ChannelBorderSweep(float slope, float cap, float minLength)
    : m_pool(ChannelWorkspace::NodeSize), m_list(m_pool), m_slope(slope), m_cap(cap),
      m_lookAhead(3.0f * minLength) {
    m_pool.SetChunkSizeInBytes(ChannelWorkspace::ChunkBytes);
}

// The allowed rise shrinks as the width nears the cap. With slope 1 and cap 10 it is 1 up to 4,
// 0.6 up to 8, 0.3 up to 9.5, and flat above.
float ChannelBorderSweep::SlopeAt(float y) const {
    if (y <= 0.4f * m_cap) return m_slope;
    if (y <= 0.8f * m_cap) return 0.6f * m_slope;
    if (y <= 0.95f * m_cap) return 0.3f * m_slope;
    return 0.0f;
}

// Runs on the way in and on the way out, so it checks the sweep's result as well as its input.
// Errors are only reported; the points are copied all the same.
void ChannelBorderSweep::CopyPoints(const ChannelPointList &from, ChannelPointList &to) {
    to.Clear();
    bool negative = false, unsorted = false;
    for (const Node *n = from.GetFirst(); n != from.GetEnd(); n = n->m_next) {
        negative |= n->m_value.y < 0.0f;
        unsorted |= n != from.GetFirst() && n->m_value.x < n->m_prev->m_value.x;
        to.PushBack(n->m_value);
    }
    if (negative) OSTRA_LOG_ERROR("Error, all the y coordinates should be positive");
    if (unsorted) OSTRA_LOG_ERROR("The input points must be correctly sorted");
}

bool ChannelBorderSweep::Sweep(ChannelPointList &list) {
    if (list.GetCount() < 2) return false;
    if (list.GetCount() == 2) return true;
    CopyPoints(list, m_list);
    m_firstX = m_list.GetFirst()->m_value.x;
    m_lastX = m_list.GetLast()->m_value.x;
    m_maxY = 0.0f;
    for (Node *n = m_list.GetFirst(); n != m_list.GetEnd(); n = n->m_next) {
        m_maxY = std::max(m_maxY, n->m_value.y);
        if (n != m_list.GetFirst()) m_pending.PushBack(n);
    }
    // The two ends go first, each looking inwards. The first point is not queued, but it can still
    // be the target of later steps.
    Step(m_list.GetFirst(), 1);
    Step(m_list.GetLast(), -1);
    u32 steps = 0;
    while (m_pending.GetSize() != 0) {
        if (++steps > m_maxSteps) {
            OSTRA_LOG_WARNING("Channel border sweep stopped after %u steps", m_maxSteps);
            break;
        }
        uptr best = 0;
        for (uptr i = 1; i < m_pending.GetSize(); ++i) {
            const Vec2f &c = m_pending[i]->m_value, &b = m_pending[best]->m_value;
            // Lowest first, and the smaller abscissa on a tie, so higher points are judged against
            // lower ones already handled.
            if (c.y < b.y || (c.y == b.y && c.x < b.x)) best = i;
        }
        Node *n = m_pending[best];
        m_pending[best] = m_pending[m_pending.GetSize() - 1];
        m_pending.PopBack();
        // A step removes only nodes beyond n, never n itself, so n is still valid for the second
        // direction.
        Step(n, 1);
        Step(n, -1);
    }
    CopyPoints(m_list, list);
    m_list.Clear();
    m_pending.Clear();
    return true;
}

void ChannelBorderSweep::Forget(Node *n) {
    for (uptr i = 0; i < m_pending.GetSize(); ++i) {
        if (m_pending[i] != n) continue;
        m_pending[i] = m_pending[m_pending.GetSize() - 1];
        m_pending.PopBack();
        return;
    }
}

void ChannelBorderSweep::DeleteBetween(Node *a, Node *b, int dir) {
    for (Node *n = Next(a, dir); n != b && n != m_list.GetEnd();) {
        // The neighbour is read before the removal, since n's links cannot be used afterwards.
        // Both a and b stay.
        Node *next = Next(n, dir);
        Forget(n);
        m_list.Remove(n);
        n = next;
    }
}

void ChannelBorderSweep::InsertBefore(Node *before, Vec2f p, int dir) {
    // Never more free space than the profile had anywhere.
    p.y = std::clamp(p.y, 0.0f, m_maxY);
    Node *after = Prev(before, dir);
    // Going backwards, the place before a node is the one after it in list order, and the abscissa
    // has to be mirrored back.
    Node *n = m_list.InsertAfter(dir > 0 ? after : before, {float(dir) * p.x, p.y});
    if (n) m_pending.PushBack(n);
}

ChannelBorderSweep::Node *ChannelBorderSweep::LowestAngle(Node *n, int dir) {
    const Vec2f o = At(n, dir);
    Node *best = Next(n, dir);
    Vec2f bestDir = Sub(At(best, dir), o);
    for (Node *c = Next(best, dir); c != m_list.GetEnd(); c = Next(c, dir)) {
        const Vec2f d = Sub(At(c, dir), o);
        // On equal directions the farther point wins, so points in line are dropped too. No point
        // beyond n lies below the line to the result.
        if (Cross(bestDir, d) <= 0.0f) {
            best = c;
            bestDir = d;
        }
    }
    return best;
}

void ChannelBorderSweep::FinishAtCrossing(Node *n, Node *f, const Vec2f &ray, const Vec2f &x, int dir) {
    const Vec2f o = At(n, dir), fp = At(f, dir);
    const float A = m_lookAhead;
    DeleteBetween(n, f, dir);
    // A new point needs at least A + 0.01 on both sides. With A = 3, a distance from n to f of up
    // to 6.02 leaves no room, and the two are joined directly.
    if (fp.x - o.x <= 2.0f * A + 0.02f) return;
    Vec2f p;
    if (x.x - o.x >= A + 0.01f && fp.x - x.x >= A + 0.01f)
        p = x;
    else if (fp.x - x.x < A + 0.01f)
        p = RayAt(o, ray, fp.x - A - 0.01f);
    else
        p = {o.x + A + 0.01f, LineAtAbscissa(fp, x, o.x + A + 0.01f)};
    if (p.y > o.y + 0.02f && p.y > fp.y + 0.02f) p.y -= 0.01f;
    InsertBefore(f, p, dir);
}

void ChannelBorderSweep::Step(Node *n, int dir) {
    Node *const end = m_list.GetEnd();
    Node *succ = Next(n, dir);
    if (succ == end || Next(succ, dir) == end) return;
    const bool first = Prev(n, dir) == end;
    const Vec2f o = At(n, dir);
    const float a = o.x, h = o.y, A = m_lookAhead;
    // A lower neighbour makes its own step in the other direction. Equal heights are accepted only
    // going forward, so a level pair is not handled twice.
    if (!first && (dir > 0 ? succ->m_value.y < h : succ->m_value.y <= h)) return;

    // 1. The lowest direction within the look-ahead window.
    Node *b = succ;
    Vec2f best = Sub(At(succ, dir), o);
    Node *s = Next(succ, dir);
    for (; s != end && At(s, dir).x <= a + A + 0.01f; s = Next(s, dir)) {
        if (!first && s->m_value.y < h) break;
        const Vec2f d = Sub(At(s, dir), o);
        if (Cross(best, d) <= 0.0f) {
            best = d;
            b = s;
        }
    }
    // 2-4. Cases where the points up to b or s simply go.
    if (s == end || (first && b->m_value.y < h)) return DeleteBetween(n, b, dir);
    const Vec2f sp = At(s, dir);
    const bool sLower = dir > 0 ? sp.y < h : sp.y <= h;
    if (sLower && sp.x - a < 2.0f * A + 0.02f) return DeleteBetween(n, s, dir);
    const float m = SlopeAt(h);
    // A vertical rise has no usable ratio, so a direction that does not advance counts as too
    // steep.
    const bool steeper = std::fabs(best.y) > std::fabs(m * best.x) || best.x <= 0.0f;
    if (!steeper && best.x > A) return DeleteBetween(n, b, dir);

    // 5. The first point from s on below the ray.
    const Vec2f ray = steeper ? Vec2f{1.0f, m} : best;
    Node *f = s;
    while (f != end && Cross(ray, Sub(At(f, dir), o)) >= 0.0f)
        f = Next(f, dir);
    Vec2f crossing{};
    if (f == end) {
        if (steeper) return DeleteBetween(n, LowestAngle(n, dir), dir);
    } else {
        crossing = CrossingOnSegment(o, ray, At(Prev(f, dir), dir), At(f, dir));
        if (steeper || crossing.x - a < 2.0f * A + 0.02f) return FinishAtCrossing(n, f, ray, crossing, dir);
    }

    // 6. Follow the slope from the end of the window.
    const float g = a + A + 0.01f;
    // The ray found for the window may be flatter than allowed, so a second line leaves its end at
    // the full slope and looks for where the profile falls below it.
    const Vec2f gp = RayAt(o, ray, g), slope{1.0f, m};
    Node *hn = s;
    while (hn != end && Cross(slope, Sub(At(hn, dir), gp)) >= 0.0f)
        hn = Next(hn, dir);
    if (hn == end) return DeleteBetween(n, LowestAngle(n, dir), dir);
    const Vec2f hp = At(hn, dir), segStart = At(Prev(hn, dir), dir);
    const Vec2f x = CrossingOnSegment(gp, slope, segStart, hp);
    // If that point is higher than n or far enough away, the stretch is replaced by the end of the
    // window and, where there is room on both sides, the crossing. gp goes in first so that x
    // lands after it.
    if (hp.y > h || hp.x - g > A + 0.01f) {
        DeleteBetween(n, hn, dir);
        InsertBefore(hn, gp, dir);
        if ((x.x != segStart.x || x.y != segStart.y) && std::fabs(x.x - g) > A + 0.01f &&
            std::fabs(hp.x - x.x) > A + 0.01f)
            InsertBefore(hn, x, dir);
        return;
    }
    // Otherwise the first ray's crossing decides, or the lowest line to a later point when the
    // profile never fell below that ray.
    if (f != end) return FinishAtCrossing(n, f, ray, crossing, dir);
    DeleteBetween(n, LowestAngle(n, dir), dir);
}

} // namespace Ostra
