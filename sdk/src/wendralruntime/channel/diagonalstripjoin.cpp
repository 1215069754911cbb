// How the borders of one corridor piece become corners of the diagonal strip.
#include "wendralruntime/channel/diagonalstripcomputer.h"
#include "wendralruntime/channel/edgebordercollector.h"
#include "wendralruntime/channel/stripgeometry.h"

#include <cmath>
#include <initializer_list>

namespace Ostra {

using namespace StripGeometry;

namespace {

// Nearer than this to the latest corner of its side, a point adds no corner.
constexpr float PushSquareDistance = 1e-6f;   // 0.001
// Where a new piece begins, a border start this near to the latest corner is taken as the same
// corner.
constexpr float JoinSquareDistance = 1e-4f;   // 0.01
constexpr float StepSquareDistance = 0.0004f; // 0.02

// A point must lie strictly on one side of the line p -> q.
struct SideTest {
    // With a left corner L at (0,1), a right corner R at (0,-1) and travel towards +x, the point
    // (1,0) is left of L -> R and right of R -> L. So {L, R, true} and {R, L, false} both ask for
    // a point ahead of that diagonal.
    Vec3f p, q;
    bool left;
};
using SideTests = std::initializer_list<SideTest>;

// All tests must hold; a point on a line fails whichever side is asked for, which rules out flat
// triangles.
bool Passes(const Vec3f &x, SideTests tests) {
    for (const SideTest &t : tests)
        if (t.left ? !IsLeftOf(t.p, t.q, x) : !IsRightOf(t.p, t.q, x)) return false;
    return true;
}

// Looks for a point from a towards b on the required sides, a few millimetres at a time. `out`
// keeps the last point tried even when none qualifies.
bool Slide(const Vec3f &a, const Vec3f &b, SideTests tests, bool move, Vec3f &out) {
    // Because out is written even on failure, a fallback that uses the same variable afterwards is
    // tested against the moved point.
    out = a;
    const float square = SquareDist2(a, b);
    if (square >= 4.5e-6f) {
        const float length = std::sqrt(square);
        for (u32 i = 0; i < 10; ++i) {
            const float d = 0.0015f + 0.001f * float(i);
            // With a and out as separate objects and a length of 0.004, the tries are at 0.0015,
            // 0.0025 and 0.0035; the next would pass the end, and b itself is not tried.
            if (d >= length) return false;
            out = Lerp(a, b, d / length);
            if (Passes(out, tests)) return true;
        }
        // On a longer segment ten small tries come first, so a corner is moved as little as
        // possible; the far end is the last resort.
        out = b;
        return Passes(b, tests);
    }
    // Below about 0.0021 there is no room for steps, so the midpoint is the one candidate.
    if (!move) {
        out = Lerp(a, b, 0.5f);
        return Passes(out, tests);
    }
    // With move set, a short segment is crossed in one go to b, provided that it is longer than
    // 0.001 and that a passes the tests; b is not tested.
    if (square > PushSquareDistance && Passes(a, tests)) {
        out = b;
        return true;
    }
    return false;
}

bool IsPoint(const BorderInterval &i) {
    return SquareDist2(i.m_startPos, i.m_endPos) < PushSquareDistance;
}

const BorderInterval &At(const BorderIntervalNode *node) {
    return node->m_value;
}

// Appends the borders of one piece to the strip so that each new corner forms a properly turned
// triangle with LL and LR. The order of pushes therefore matters as much as the positions. LL and
// LR refer to the computer's members, so the next piece carries on from them; the computer and its
// strip must outlive the joiner.
class StripJoiner {
public:
    explicit StripJoiner(DiagonalStripComputer &computer)
        : m_strip(*computer.m_strip), m_radius(computer.m_radius), LL(computer.m_lastLeftCorner),
          LR(computer.m_lastRightCorner) {}

    bool Run(const EdgeBorderCollector &collector);

private:
    using C = DiagonalStripCorner;

    // Returns whether a corner was added; JoinBothSteps depends on that answer.
    bool PushL(const Vec3f &p) {
        if (SquareDist2(p, LL) < PushSquareDistance) return false;
        ForcePushL(p);
        return true;
    }
    bool PushR(const Vec3f &p) {
        if (SquareDist2(p, LR) < PushSquareDistance) return false;
        ForcePushR(p);
        return true;
    }
    // Adds the corner however near it is, and keeps LL equal to the latest left corner pushed.
    void ForcePushL(const Vec3f &p) {
        m_strip.PushCorner(p, C::Type_Left, m_radius);
        LL = p;
    }
    void ForcePushR(const Vec3f &p) {
        m_strip.PushCorner(p, C::Type_Right, m_radius);
        LR = p;
    }
    // Takes off the newest corner and tells its side. LL and LR are not rolled back: they still
    // hold the removed position, which lets a caller put the corner back after inserting another.
    u32 Remove() {
        const u32 n = m_strip.GetCount();
        if (n == 0) return C::Type_None;
        const u32 type = m_strip[n - 1].m_type;
        m_strip.PopCorner();
        return type;
    }
    i32 LastCornerOfType(u32 type) const {
        for (u32 k = m_strip.GetCount(); k-- > 0;)
            if (m_strip[k].m_type == type) return i32(k);
        return -1;
    }

    bool JoinFirst(const BorderInterval &left, const BorderInterval &right);
    bool JoinBoundary(const BorderInterval &prevL, const BorderInterval &curL, const BorderInterval &prevR,
                      const BorderInterval &curR);
    // A boundary between two intervals on each side: the previous intervals' end points (Lp, Rp)
    // and the current ones' start points (Ln, Rn), which the join slides back (towards the
    // previous interval's start) or forward (towards the current one's end).
    struct Boundary {
        // References into the collector's lists, so a Boundary is valid only as long as those
        // intervals are.
        const BorderInterval &prevL, &curL, &prevR, &curR;
        Vec3f Lp, Ln, Rp, Rn;
        bool BackL(SideTests tests) { return Slide(Lp, prevL.m_startPos, tests, false, Lp); }
        bool BackR(SideTests tests) { return Slide(Rp, prevR.m_startPos, tests, false, Rp); }
        bool FwdL(SideTests tests, bool move = false) { return Slide(Ln, curL.m_endPos, tests, move, Ln); }
        bool FwdR(SideTests tests, bool move = false) { return Slide(Rn, curR.m_endPos, tests, move, Rn); }
    };
    bool JoinLeftStepInward(Boundary &b);
    bool JoinLeftStepOutward(Boundary &b);
    bool JoinRightStepInward(Boundary &b);
    bool JoinRightStepOutward(Boundary &b);
    bool JoinBothSteps(Boundary &b, bool leftInward, bool rightInward);

    DiagonalStrip &m_strip;
    float m_radius;
    Vec3f &LL; // latest left corner
    Vec3f &LR; // latest right corner
};

// Left and right intervals belong together by position in their lists, hence the equal counts. The
// start is joined first, then each boundary between neighbouring pairs, and the end points come
// last.
bool StripJoiner::Run(const EdgeBorderCollector &collector) {
    const BorderIntervalList &left = collector.m_leftIntervals, &right = collector.m_rightIntervals;
    if (left.GetCount() == 0 || left.GetCount() != right.GetCount()) return false;
    // Only the two start corners exist so far, both on the same node, so there is no diagonal to
    // test against and the first points go in as they are.
    if (m_strip.GetCount() < 3) {
        ForcePushL(At(left.GetFirst()).m_startPos);
        ForcePushR(At(right.GetFirst()).m_startPos);
    } else if (!JoinFirst(At(left.GetFirst()), At(right.GetFirst()))) {
        return false;
    }
    // A pair of no length is a border lying along a sweep line: its point is where the next pair
    // starts, in line with the latest corners, and nothing slides along it, so it is stepped over.
    auto nextSwept = [&](const BorderIntervalNode *&l, const BorderIntervalNode *&r) {
        do {
            l = l->m_next;
            // Both lists advance in step, so comparing one of them with its end is enough; that
            // comparison must precede the reads of the nodes.
            r = r->m_next;
        } while (l != left.GetEnd() && IsPoint(At(l)) && IsPoint(At(r)));
    };
    const BorderIntervalNode *l = left.GetFirst(), *r = right.GetFirst();
    for (const BorderIntervalNode *nl = l, *nr = r;; l = nl, r = nr) {
        nextSwept(nl, nr);
        // Leaves before l and r advance, so they still name the last pair that was not stepped
        // over.
        if (nl == left.GetEnd()) break;
        if (!JoinBoundary(At(l), At(nl), At(r), At(nr))) return false;
    }
    // Uses the end of that last pair; a corner already there is not repeated.
    PushL(At(l).m_endPos);
    PushR(At(r).m_endPos);
    return true;
}

// Connects the first points of a new piece to the corners left by the one before. Each side is
// first classed as joined (within 0.01), obtuse, or open and not obtuse, and each combination then
// has its own order of pushes. False means that no allowed slide gave a valid triangle.
bool StripJoiner::JoinFirst(const BorderInterval &left, const BorderInterval &right) {
    Vec3f L0 = left.m_startPos, R0 = right.m_startPos;
    auto fwdL = [&](SideTests tests, bool move = false) { return Slide(L0, left.m_endPos, tests, move, L0); };
    auto fwdR = [&](SideTests tests, bool move = false) {
        return Slide(R0, right.m_endPos, tests, move, R0);
    };

    bool leftJoined = false, leftObtuse = false;
    const float dl = SquareDist2(L0, LL);
    // Obtuse means that the new point lies between the latest corners. With LL (0,1) and LR
    // (0,-1), a start at (0.1,0.5) gives 0.01 - 0.75, below zero, while one at (1,1) gives 1.
    const bool leftObtuseNow = Dot2(Sub(LR, L0), Sub(LL, L0)) < 0.0f;
    if (dl < PushSquareDistance) {
        L0 = LL;
        leftJoined = true;
    } else if (dl < JoinSquareDistance) {
        // Of two nearly equal points the inner one wins: an obtuse start moves the existing
        // corner, otherwise the start snaps to that corner. LL has to move along with the stored
        // corner.
        if (leftObtuseNow) {
            const i32 k = LastCornerOfType(C::Type_Left);
            if (k >= 0) m_strip[u32(k)].m_position = L0;
            LL = L0;
        } else {
            L0 = LL;
        }
        leftJoined = true;
    } else {
        leftObtuse = leftObtuseNow;
    }
    bool rightJoined = false, rightObtuse = false;
    const float dr = SquareDist2(R0, LR);
    const bool rightObtuseNow = Dot2(Sub(LL, R0), Sub(LR, R0)) < 0.0f;
    if (dr < PushSquareDistance) {
        R0 = LR;
        rightJoined = true;
    } else if (dr < JoinSquareDistance) {
        if (rightObtuseNow) {
            const i32 k = LastCornerOfType(C::Type_Right);
            if (k >= 0) m_strip[u32(k)].m_position = R0;
            LR = R0;
        } else {
            R0 = LR;
        }
        rightJoined = true;
    } else {
        rightObtuse = rightObtuseNow;
    }

    if (leftJoined && rightJoined) return true;
    // The right border jumped inward, so R0 goes in before the newest corner if that is a left
    // one: LR, LL becomes LR, R0, LL. If the newest is a right corner, R0 takes its place.
    if (leftJoined && rightObtuse) {
        const u32 t = Remove();
        ForcePushR(R0);
        if (t != C::Type_Right) ForcePushL(LL);
        return true;
    }
    if (leftJoined) {
        // R0 has to lie ahead of the latest diagonal. If no slide achieves that, the left side
        // moves on first and gives the right point a new diagonal to build on.
        if (!fwdR({{LL, LR, true}})) {
            if (!fwdL({{R0, LR, false}}, true)) return false;
            ForcePushL(L0);
        }
        PushR(R0);
        return true;
    }
    // Same treatment as for an obtuse right side, with the sides exchanged.
    if (rightJoined && leftObtuse) {
        const u32 t = Remove();
        ForcePushL(L0);
        if (t != C::Type_Left) ForcePushR(LR);
        return true;
    }
    if (rightJoined) {
        if (!fwdL({{LR, LL, false}})) {
            if (!fwdR({{L0, LL, true}}, true)) return false;
            ForcePushR(R0);
        }
        PushL(L0);
        return true;
    }
    // The obtuse right point is inserted first, as above, and the left point must then lie ahead
    // of the diagonal from R0 to LL.
    if (!leftObtuse && rightObtuse) {
        const u32 t = Remove();
        ForcePushR(R0);
        if (t == C::Type_Left) ForcePushL(LL);
        if (!fwdL({{R0, LL, false}})) {
            // If the left point cannot get ahead, the right side advances by a further corner
            // before the left one is pushed.
            if (!fwdR({{L0, LL, true}}, true)) return false;
            ForcePushR(R0);
        }
        ForcePushL(L0);
        return true;
    }
    if (leftObtuse && !rightObtuse) {
        const u32 t = Remove();
        ForcePushL(L0);
        if (t == C::Type_Right) ForcePushR(LR);
        if (!fwdR({{L0, LR, true}})) {
            if (!fwdL({{R0, LR, false}})) return false;
            ForcePushL(L0);
        }
        ForcePushR(R0);
        return true;
    }
    if (!leftObtuse && !rightObtuse) {
        const Vec3f l0 = L0;
        // Tries the left point first; the tests keep both its own triangle and the following right
        // one correctly turned.
        if (fwdL({{l0, LR, false}, {LR, LL, false}})) {
            PushL(L0);
            PushR(R0);
            return true;
        }
        // Otherwise the right point leads, tested against the last left position tried, and the
        // pushes are swapped to match.
        if (!fwdR({{L0, LL, true}, {LL, LR, true}})) return false;
        PushR(R0);
        PushL(L0);
        return true;
    }
    // Both sides open and obtuse: the latest corner slides back along its own side first.
    const u32 n = m_strip.GetCount();
    if (n == 0) return false;
    const u32 t = m_strip[n - 1].m_type;
    // Sliding back needs an earlier corner on the same side to give the direction.
    const i32 before = m_strip.GetPrevCornerIdxOnSameSide(n - 1);
    if (before < 0) return false;
    const Vec3f towards = m_strip[u32(before)].m_position;
    Vec3f x;
    if (t == C::Type_Left) {
        // The slid point must see both new points on the proper side; it then replaces the newest
        // corner, followed by R0 and L0.
        if (!Slide(LL, towards, {{LR, R0, true}, {R0, L0, true}}, false, x)) return false;
        Remove();
        // Both distances are taken before any push, because pushing changes LL and LR.
        const bool farFromLeft = SquareDist2(x, LL) >= PushSquareDistance;
        const bool farFromRight = SquareDist2(R0, LR) >= PushSquareDistance;
        if (farFromLeft) ForcePushL(x);
        if (farFromRight) ForcePushR(R0);
        PushL(L0);
        return true;
    }
    if (!Slide(LR, towards, {{LL, L0, false}, {L0, R0, false}}, false, x)) return false;
    Remove();
    PushR(x);
    PushL(L0);
    PushR(R0);
    return true;
}

// Finds which sides jump between two interval pairs and hands over to the join for that case. A
// side that does not jump goes on without a step.
bool StripJoiner::JoinBoundary(const BorderInterval &prevL, const BorderInterval &curL,
                               const BorderInterval &prevR, const BorderInterval &curR) {
    Boundary b{prevL, curL, prevR, curR, prevL.m_endPos, curL.m_startPos, prevR.m_endPos, curR.m_startPos};
    // A side steps where its border jumps; points nearer than 0.02 are merged onto the one nearer
    // to the edge line.
    auto step = [](const BorderInterval &p, const BorderInterval &n, Vec3f &end, Vec3f &start, bool &inward) {
        // Equal offsets from the edge line mean that the border simply continues.
        if (p.m_crossEnd == n.m_crossStart) return false;
        // A border going from offset 1.0 to 0.6 steps inward, one going from 0.6 to 1.0 steps
        // outward; the absolute value makes this work for both sides.
        inward = std::fabs(p.m_crossEnd) >= std::fabs(n.m_crossStart);
        if (SquareDist2(end, start) >= StepSquareDistance) return true;
        // For example, an end at 1.00 and a start at 0.99 directly beside each other both become
        // the point at 0.99, and no step is made.
        if (std::fabs(p.m_crossEnd) > std::fabs(n.m_crossStart))
            end = start;
        else
            start = end;
        return false;
    };
    bool leftInward = false, rightInward = false;
    const bool leftStep = step(prevL, curL, b.Lp, b.Ln, leftInward);
    const bool rightStep = step(prevR, curR, b.Rp, b.Rn, rightInward);
    if (!leftStep && !rightStep) {
        PushL(b.Lp);
        PushR(b.Rp);
        return true;
    }
    // The inward flag is read only for a side that really steps.
    if (!rightStep) return leftInward ? JoinLeftStepInward(b) : JoinLeftStepOutward(b);
    if (!leftStep) return rightInward ? JoinRightStepInward(b) : JoinRightStepOutward(b);
    return JoinBothSteps(b, leftInward, rightInward);
}

// The left side steps towards the edge line, the right goes on.
bool StripJoiner::JoinLeftStepInward(Boundary &b) {
    // With no separate right corner to come, Lp (2,1), Ln (2,0.5) and Rp (2,-1) lie on one line
    // and their triangle is flat. Sliding Lp back to x = 1.9985 gives it an area.
    if (SamePos(b.Rp, LR) || (SquareDist2(b.Rp, LR) < PushSquareDistance && !IsRightOf(b.Lp, b.Ln, LR)))
        if (!b.BackL({{b.Rp, b.Ln, true}})) return false;
    PushL(b.Lp);
    PushL(b.Ln);
    PushR(b.Rp);
    return true;
}

// The left side steps away from the edge line, the right goes on.
bool StripJoiner::JoinLeftStepOutward(Boundary &b) {
    // Lp goes in first, so the tests below use the updated LL as the near end of the diagonal.
    PushL(b.Lp);
    if (SamePos(b.Rp, LR) || SquareDist2(b.Rp, LR) >= PushSquareDistance) {
        if (!SamePos(b.Rp, LR)) ForcePushR(b.Rp);
        // Ln starts on the same line as Lp and Rp, so it has to slide forward to get ahead of
        // them; failing that, the right side goes ahead first.
        if (!b.FwdL({{LR, LL, false}})) {
            if (!b.FwdR({{b.Ln, LL, true}})) return false;
            PushR(b.Rn);
        }
    } else {
        // Rp is almost the latest right corner, so the slide starts at that corner itself and its
        // result becomes the next right point.
        if (!Slide(LR, b.curR.m_endPos, {{b.Ln, b.Lp, true}}, true, b.Rn))
            if (!b.FwdL({{LR, LL, false}})) return false;
        PushR(b.Rn);
    }
    PushL(b.Ln);
    return true;
}

// The right side steps towards the edge line, the left goes on.
bool StripJoiner::JoinRightStepInward(Boundary &b) {
    // The flat triangle is avoided as for the left side, here by sliding Rp back.
    if (SamePos(b.Lp, LL) || (SquareDist2(b.Lp, LL) < PushSquareDistance && !IsLeftOf(b.Rp, b.Rn, LL)))
        if (!b.BackR({{b.Lp, b.Rn, false}})) return false;
    PushR(b.Rp);
    PushR(b.Rn);
    PushL(b.Lp);
    return true;
}

// The right side steps away from the edge line, the left goes on.
bool StripJoiner::JoinRightStepOutward(Boundary &b) {
    PushR(b.Rp);
    if (SamePos(b.Lp, LL) || SquareDist2(b.Lp, LL) >= PushSquareDistance) {
        if (!SamePos(b.Lp, LL)) ForcePushL(b.Lp);
        // Tested with the corners just pushed, so Rn must lie ahead of the current diagonal and
        // not of the one at entry.
        if (!b.FwdR({{LL, LR, true}})) {
            if (!b.FwdL({{LR, LL, false}}, true)) return false;
            PushL(b.Ln);
        }
    } else {
        if (!Slide(LL, b.curL.m_endPos, {{b.Rn, b.Rp, false}}, true, b.Ln))
            if (!b.FwdR({{LL, LR, true}})) return false;
        PushL(b.Ln);
    }
    PushR(b.Rn);
    return true;
}

// Both sides step, each towards the edge line (inward) or away from it.
bool StripJoiner::JoinBothSteps(Boundary &b, bool leftInward, bool rightInward) {
    // The four points can lie on one line across the corridor. One side slides back, and the other
    // side's two corners are then joined to it, hence the push order left, right, right, left.
    if (leftInward && rightInward) {
        if (b.BackL({{b.Rp, b.Rn, true}, {b.Rn, b.Ln, true}})) {
            PushL(b.Lp);
            PushR(b.Rp);
            PushR(b.Rn);
            PushL(b.Ln);
            return true;
        }
        // The mirrored choice, tested against the last position tried for Lp.
        if (!b.BackR({{b.Lp, b.Ln, false}, {b.Ln, b.Rn, false}})) return false;
        PushR(b.Rp);
        PushL(b.Lp);
        PushL(b.Ln);
        PushR(b.Rn);
        return true;
    }
    if (leftInward) { // right outward
        // The left narrows while the right widens: the left step is completed first, from Lp
        // across Rp to Ln, and the right side widens afterwards.
        if (b.BackL({{b.Rp, b.Ln, true}})) {
            PushL(b.Lp);
            PushR(b.Rp);
            PushL(b.Ln);
        } else {
            if (!b.BackR({{b.Lp, b.Ln, false}})) return false;
            PushL(b.Lp);
            PushR(b.Rp);
            PushL(b.Ln);
            if (SquareDist2(LR, b.Rp) < PushSquareDistance) {
                if (!b.FwdL({{LR, b.Ln, false}}, true)) return false;
                ForcePushL(b.Ln);
                PushR(b.Rn);
                return true;
            }
            ForcePushR(b.Rp);
        }
        // Rn has to lie ahead of the diagonal made by the narrowed left corner; if it cannot, the
        // left side moves further along its interval first.
        if (b.FwdR({{LL, LR, true}})) {
            PushR(b.Rn);
            return true;
        }
        if (!b.FwdL({{b.Rn, b.Rp, false}}, true)) return false;
        PushL(b.Ln);
        PushR(b.Rn);
        return true;
    }
    if (rightInward) { // left outward
        // The right narrows first here, and the left widens once Rn is in place.
        if (b.BackR({{b.Lp, b.Rn, false}})) {
            PushR(b.Rp);
            PushL(b.Lp);
            PushR(b.Rn);
        } else {
            Vec3f x;
            // The slid point goes into its own variable because Lp is still needed, unchanged, as
            // a corner after Rn.
            if (!Slide(b.Lp, b.prevL.m_startPos, {{b.Rp, b.Rn, true}}, false, x)) return false;
            PushR(b.Rp);
            PushL(x);
            PushR(b.Rn);
            // Lp is refused when the latest left corner is within 0.001 of it, as can happen when
            // the previous interval is too short for a full slide. The right side then moves on by
            // another corner so that Ln has a diagonal to build on.
            if (!PushL(b.Lp)) {
                if (!b.FwdR({{LL, b.Rn, true}}, true)) return false;
                ForcePushR(b.Rn);
                PushL(b.Ln);
                return true;
            }
        }
        // Widens the left side from the latest diagonal, or advances the right one first if Ln
        // cannot get ahead.
        if (!b.FwdL({{LR, LL, false}})) {
            if (!b.FwdR({{b.Ln, b.Lp, true}})) return false;
            PushR(b.Rn);
        }
        PushL(b.Ln);
        return true;
    }
    // Both outward.
    if (b.FwdL({{b.Rn, b.Rp, false}, {b.Rp, b.Lp, false}})) {
        // The old ends go in before the new starts, so the corridor is closed at its narrow width
        // before it opens. Ln was tested against Rp and Rn as well, which makes the last triangle
        // valid too.
        PushL(b.Lp);
        PushR(b.Rp);
        PushL(b.Ln);
        PushR(b.Rn);
        return true;
    }
    // Right side first instead, with the pushes mirrored; the two orders are not interchangeable,
    // because each was tested with its own point leading.
    if (!b.FwdR({{b.Ln, b.Lp, true}, {b.Lp, b.Rp, true}})) return false;
    PushR(b.Rp);
    PushL(b.Lp);
    PushR(b.Rn);
    PushL(b.Ln);
    return true;
}

} // namespace

// Needs a non-null m_strip and the latest corners of the piece before. On 0, corners pushed before
// the failure stay in the strip.
u32 DiagonalStripComputer::ComputeDiagonals(const EdgeBorderCollector &collector) {
    StripJoiner joiner(*this);
    return joiner.Run(collector) ? 1 : 0;
}

} // namespace Ostra
