// How the borders of one corridor piece become corners of the diagonal strip.
#include "wendralruntime/channel/diagonalstripcomputer.h"
#include "wendralruntime/channel/edgebordercollector.h"
#include "wendralruntime/channel/stripgeometry.h"

#include <cmath>
#include <initializer_list>

namespace Ostra {

using namespace StripGeometry;

namespace {

constexpr float PushSquareDistance = 1e-6f;   // 0.001
constexpr float JoinSquareDistance = 1e-4f;   // 0.01
constexpr float StepSquareDistance = 0.0004f; // 0.02

// A point must lie strictly on one side of the line p -> q.
struct SideTest {
    Vec3f p, q;
    bool left;
};
using SideTests = std::initializer_list<SideTest>;

bool Passes(const Vec3f &x, SideTests tests) {
    for (const SideTest &t : tests)
        if (t.left ? !IsLeftOf(t.p, t.q, x) : !IsRightOf(t.p, t.q, x)) return false;
    return true;
}

// Looks for a point from a towards b on the required sides, a few millimetres at a time. `out`
// keeps the last point tried even when none qualifies.
bool Slide(const Vec3f &a, const Vec3f &b, SideTests tests, bool move, Vec3f &out) {
    out = a;
    const float square = SquareDist2(a, b);
    if (square >= 4.5e-6f) {
        const float length = std::sqrt(square);
        for (u32 i = 0; i < 10; ++i) {
            const float d = 0.0015f + 0.001f * float(i);
            if (d >= length) return false;
            out = Lerp(a, b, d / length);
            if (Passes(out, tests)) return true;
        }
        out = b;
        return Passes(b, tests);
    }
    if (!move) {
        out = Lerp(a, b, 0.5f);
        return Passes(out, tests);
    }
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

class StripJoiner {
public:
    explicit StripJoiner(DiagonalStripComputer &computer)
        : m_strip(*computer.m_strip), m_radius(computer.m_radius), LL(computer.m_lastLeftCorner),
          LR(computer.m_lastRightCorner) {}

    bool Run(const EdgeBorderCollector &collector);

private:
    using C = DiagonalStripCorner;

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
    void ForcePushL(const Vec3f &p) {
        m_strip.PushCorner(p, C::Type_Left, m_radius);
        LL = p;
    }
    void ForcePushR(const Vec3f &p) {
        m_strip.PushCorner(p, C::Type_Right, m_radius);
        LR = p;
    }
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

    DiagonalStrip &m_strip;
    float m_radius;
    Vec3f &LL; // latest left corner
    Vec3f &LR; // latest right corner
};

bool StripJoiner::Run(const EdgeBorderCollector &collector) {
    const BorderIntervalList &left = collector.m_leftIntervals, &right = collector.m_rightIntervals;
    if (left.GetCount() == 0 || left.GetCount() != right.GetCount()) return false;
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
            r = r->m_next;
        } while (l != left.GetEnd() && IsPoint(At(l)) && IsPoint(At(r)));
    };
    const BorderIntervalNode *l = left.GetFirst(), *r = right.GetFirst();
    for (const BorderIntervalNode *nl = l, *nr = r;; l = nl, r = nr) {
        nextSwept(nl, nr);
        if (nl == left.GetEnd()) break;
        if (!JoinBoundary(At(l), At(nl), At(r), At(nr))) return false;
    }
    PushL(At(l).m_endPos);
    PushR(At(r).m_endPos);
    return true;
}

bool StripJoiner::JoinFirst(const BorderInterval &left, const BorderInterval &right) {
    Vec3f L0 = left.m_startPos, R0 = right.m_startPos;
    auto fwdL = [&](SideTests tests, bool move = false) { return Slide(L0, left.m_endPos, tests, move, L0); };
    auto fwdR = [&](SideTests tests, bool move = false) {
        return Slide(R0, right.m_endPos, tests, move, R0);
    };

    bool leftJoined = false, leftObtuse = false;
    const float dl = SquareDist2(L0, LL);
    const bool leftObtuseNow = Dot2(Sub(LR, L0), Sub(LL, L0)) < 0.0f;
    if (dl < PushSquareDistance) {
        L0 = LL;
        leftJoined = true;
    } else if (dl < JoinSquareDistance) {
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
    if (leftJoined && rightObtuse) {
        const u32 t = Remove();
        ForcePushR(R0);
        if (t != C::Type_Right) ForcePushL(LL);
        return true;
    }
    if (leftJoined) {
        if (!fwdR({{LL, LR, true}})) {
            if (!fwdL({{R0, LR, false}}, true)) return false;
            ForcePushL(L0);
        }
        PushR(R0);
        return true;
    }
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
    if (!leftObtuse && rightObtuse) {
        const u32 t = Remove();
        ForcePushR(R0);
        if (t == C::Type_Left) ForcePushL(LL);
        if (!fwdL({{R0, LL, false}})) {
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
        if (fwdL({{l0, LR, false}, {LR, LL, false}})) {
            PushL(L0);
            PushR(R0);
            return true;
        }
        if (!fwdR({{L0, LL, true}, {LL, LR, true}})) return false;
        PushR(R0);
        PushL(L0);
        return true;
    }
    // Both sides open and obtuse: the latest corner slides back along its own side first.
    const u32 n = m_strip.GetCount();
    if (n == 0) return false;
    const u32 t = m_strip[n - 1].m_type;
    const i32 before = m_strip.GetPrevCornerIdxOnSameSide(n - 1);
    if (before < 0) return false;
    const Vec3f towards = m_strip[u32(before)].m_position;
    Vec3f x;
    if (t == C::Type_Left) {
        if (!Slide(LL, towards, {{LR, R0, true}, {R0, L0, true}}, false, x)) return false;
        Remove();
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

bool StripJoiner::JoinBoundary(const BorderInterval &prevL, const BorderInterval &curL,
                               const BorderInterval &prevR, const BorderInterval &curR) {
    Vec3f Lp = prevL.m_endPos, Ln = curL.m_startPos, Rp = prevR.m_endPos, Rn = curR.m_startPos;
    // A side steps where its border jumps; points nearer than 0.02 are merged onto the one nearer
    // to the edge line.
    auto step = [](const BorderInterval &p, const BorderInterval &n, Vec3f &a, Vec3f &b, bool &inward) {
        if (p.m_crossEnd == n.m_crossStart) return false;
        inward = std::fabs(p.m_crossEnd) >= std::fabs(n.m_crossStart);
        if (SquareDist2(a, b) >= StepSquareDistance) return true;
        if (std::fabs(p.m_crossEnd) > std::fabs(n.m_crossStart))
            a = b;
        else
            b = a;
        return false;
    };
    bool leftInward = false, rightInward = false;
    const bool leftStep = step(prevL, curL, Lp, Ln, leftInward);
    const bool rightStep = step(prevR, curR, Rp, Rn, rightInward);

    auto backL = [&](SideTests tests) { return Slide(Lp, prevL.m_startPos, tests, false, Lp); };
    auto backR = [&](SideTests tests) { return Slide(Rp, prevR.m_startPos, tests, false, Rp); };
    auto fwdL = [&](SideTests tests, bool move = false) { return Slide(Ln, curL.m_endPos, tests, move, Ln); };
    auto fwdR = [&](SideTests tests, bool move = false) { return Slide(Rn, curR.m_endPos, tests, move, Rn); };

    if (!leftStep && !rightStep) {
        PushL(Lp);
        PushR(Rp);
        return true;
    }
    if (leftStep && !rightStep && leftInward) {
        if (SamePos(Rp, LR) || (SquareDist2(Rp, LR) < PushSquareDistance && !IsRightOf(Lp, Ln, LR)))
            if (!backL({{Rp, Ln, true}})) return false;
        PushL(Lp);
        PushL(Ln);
        PushR(Rp);
        return true;
    }
    if (leftStep && !rightStep) {
        PushL(Lp);
        if (SamePos(Rp, LR) || SquareDist2(Rp, LR) >= PushSquareDistance) {
            if (!SamePos(Rp, LR)) ForcePushR(Rp);
            if (!fwdL({{LR, LL, false}})) {
                if (!fwdR({{Ln, LL, true}})) return false;
                PushR(Rn);
            }
        } else {
            if (!Slide(LR, curR.m_endPos, {{Ln, Lp, true}}, true, Rn))
                if (!fwdL({{LR, LL, false}})) return false;
            PushR(Rn);
        }
        PushL(Ln);
        return true;
    }
    if (rightStep && !leftStep && rightInward) {
        if (SamePos(Lp, LL) || (SquareDist2(Lp, LL) < PushSquareDistance && !IsLeftOf(Rp, Rn, LL)))
            if (!backR({{Lp, Rn, false}})) return false;
        PushR(Rp);
        PushR(Rn);
        PushL(Lp);
        return true;
    }
    if (rightStep && !leftStep) {
        PushR(Rp);
        if (SamePos(Lp, LL) || SquareDist2(Lp, LL) >= PushSquareDistance) {
            if (!SamePos(Lp, LL)) ForcePushL(Lp);
            if (!fwdR({{LL, LR, true}})) {
                if (!fwdL({{LR, LL, false}}, true)) return false;
                PushL(Ln);
            }
        } else {
            if (!Slide(LL, curL.m_endPos, {{Rn, Rp, false}}, true, Ln))
                if (!fwdR({{LL, LR, true}})) return false;
            PushL(Ln);
        }
        PushR(Rn);
        return true;
    }
    if (leftInward && rightInward) {
        if (backL({{Rp, Rn, true}, {Rn, Ln, true}})) {
            PushL(Lp);
            PushR(Rp);
            PushR(Rn);
            PushL(Ln);
            return true;
        }
        if (!backR({{Lp, Ln, false}, {Ln, Rn, false}})) return false;
        PushR(Rp);
        PushL(Lp);
        PushL(Ln);
        PushR(Rn);
        return true;
    }
    if (leftInward) { // right outward
        if (backL({{Rp, Ln, true}})) {
            PushL(Lp);
            PushR(Rp);
            PushL(Ln);
        } else {
            if (!backR({{Lp, Ln, false}})) return false;
            PushL(Lp);
            PushR(Rp);
            PushL(Ln);
            if (SquareDist2(LR, Rp) < PushSquareDistance) {
                if (!fwdL({{LR, Ln, false}}, true)) return false;
                ForcePushL(Ln);
                PushR(Rn);
                return true;
            }
            ForcePushR(Rp);
        }
        if (fwdR({{LL, LR, true}})) {
            PushR(Rn);
            return true;
        }
        if (!fwdL({{Rn, Rp, false}}, true)) return false;
        PushL(Ln);
        PushR(Rn);
        return true;
    }
    if (rightInward) { // left outward
        if (backR({{Lp, Rn, false}})) {
            PushR(Rp);
            PushL(Lp);
            PushR(Rn);
        } else {
            Vec3f x;
            if (!Slide(Lp, prevL.m_startPos, {{Rp, Rn, true}}, false, x)) return false;
            PushR(Rp);
            PushL(x);
            PushR(Rn);
            if (!PushL(Lp)) {
                if (!fwdR({{LL, Rn, true}}, true)) return false;
                ForcePushR(Rn);
                PushL(Ln);
                return true;
            }
        }
        if (!fwdL({{LR, LL, false}})) {
            if (!fwdR({{Ln, Lp, true}})) return false;
            PushR(Rn);
        }
        PushL(Ln);
        return true;
    }
    // Both outward.
    if (fwdL({{Rn, Rp, false}, {Rp, Lp, false}})) {
        PushL(Lp);
        PushR(Rp);
        PushL(Ln);
        PushR(Rn);
        return true;
    }
    if (!fwdR({{Ln, Lp, true}, {Lp, Rp, true}})) return false;
    PushR(Rp);
    PushL(Lp);
    PushR(Rn);
    PushL(Ln);
    return true;
}

} // namespace

u32 DiagonalStripComputer::ComputeDiagonals(const EdgeBorderCollector &collector) {
    StripJoiner joiner(*this);
    return joiner.Run(collector) ? 1 : 0;
}

} // namespace Ostra
