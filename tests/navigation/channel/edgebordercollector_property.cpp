// The border collector over random corridors (quadrilaterals with oblique gates, and triangles
// with one side collapsed) fed with random border segments: after every insertion both lists cover
// [0, 1] in order without gaps, split at the same parameters, and no stored border lies farther
// from the edge line than any segment inserted so far, sampled inside the corridor.
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/channel/edgebordercollector.h"

#include <cmath>
#include <random>
#include <vector>

using namespace Ostra;

namespace {

struct Corridor {
    u32 kind = 0;
    Vec3f start, end, startLeft, endLeft, startRight, endRight;
    float width = 0.0f; // the farthest any corner lies from the edge line
};

struct Inserted {
    Vec3f a, b;
    bool left;
};

Vec3f Along(const Vec3f &p, const Vec3f &d, float k) {
    return {p.x + d.x * k, p.y + d.y * k, p.z + d.z * k};
}

Vec3f Lerp(const Vec3f &a, const Vec3f &b, float u) {
    return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u};
}

float Cross(float ax, float ay, float bx, float by) {
    return ax * by - ay * bx;
}

class Random {
public:
    explicit Random(u32 seed) : m_engine(seed) {}
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_engine); }
    bool Coin() { return Uniform(0.0f, 1.0f) < 0.5f; }

private:
    std::mt19937 m_engine;
};

Corridor MakeCorridor(Random &r, u32 kind) {
    Corridor c;
    c.kind = kind;
    const float length = r.Uniform(0.5f, 20.0f), angle = r.Uniform(0.0f, 6.2831853f);
    const Vec3f d{std::cos(angle), std::sin(angle), 0.0f}, n{-d.y, d.x, 0.0f};
    c.start = {r.Uniform(-20, 20), r.Uniform(-20, 20), r.Uniform(-2, 2)};
    c.end = Along(c.start, d, length);
    c.end.z = r.Uniform(-2, 2);
    if (kind == EdgeBorderCollector::Shape_Quad) {
        // Gates through the edge ends, leaning up to 35 degrees either way.
        for (int g = 0; g < 2; ++g) {
            const float tilt = r.Uniform(-0.61f, 0.61f);
            const Vec3f across{n.x * std::cos(tilt) - n.y * std::sin(tilt),
                               n.x * std::sin(tilt) + n.y * std::cos(tilt), 0.0f};
            const Vec3f &p = g ? c.end : c.start;
            (g ? c.endLeft : c.startLeft) = Along(p, across, r.Uniform(0.3f, 5.0f));
            (g ? c.endRight : c.startRight) = Along(p, across, -r.Uniform(0.3f, 5.0f));
        }
    } else {
        // A triangle: both gate lines run through the collapsed side's point.
        const float side = kind == EdgeBorderCollector::Shape_RightCollapsed ? -1.0f : 1.0f;
        const Vec3f apex = Along(Along(c.start, d, r.Uniform(0.0f, length)), n, side * r.Uniform(0.5f, 5.0f));
        const Vec3f fromStart{c.start.x - apex.x, c.start.y - apex.y, 0.0f};
        const Vec3f fromEnd{c.end.x - apex.x, c.end.y - apex.y, 0.0f};
        const Vec3f a = Along(c.start, fromStart, r.Uniform(0.2f, 1.5f));
        const Vec3f b = Along(c.end, fromEnd, r.Uniform(0.2f, 1.5f));
        if (side < 0) {
            c.startLeft = a;
            c.endLeft = b;
            c.startRight = c.endRight = apex;
        } else {
            c.startRight = a;
            c.endRight = b;
            c.startLeft = c.endLeft = apex;
        }
    }
    for (const Vec3f *p : {&c.startLeft, &c.endLeft, &c.startRight, &c.endRight})
        c.width = std::fmax(c.width, std::fabs(Cross(d.x, d.y, p->x - c.start.x, p->y - c.start.y)));
    return c;
}

std::vector<Vec3f> Shape(const Corridor &c) {
    if (c.kind == EdgeBorderCollector::Shape_RightCollapsed) return {c.startLeft, c.endLeft, c.endRight};
    if (c.kind == EdgeBorderCollector::Shape_LeftCollapsed) return {c.startLeft, c.endRight, c.startRight};
    return {c.startLeft, c.endLeft, c.endRight, c.startRight};
}

// Convex, and with a margin inside every side.
bool IsConvex(const std::vector<Vec3f> &shape) {
    float sign = 0.0f;
    for (size_t i = 0; i < shape.size(); ++i) {
        const Vec3f &a = shape[i], &b = shape[(i + 1) % shape.size()], &c = shape[(i + 2) % shape.size()];
        const float turn = Cross(b.x - a.x, b.y - a.y, c.x - b.x, c.y - b.y);
        if (std::fabs(turn) < 1e-3f || (sign != 0.0f && turn * sign < 0.0f)) return false;
        sign = turn;
    }
    return true;
}

bool IsWellInside(const std::vector<Vec3f> &shape, const Vec3f &p, float margin) {
    const Vec3f &a0 = shape[0], &a1 = shape[1], &a2 = shape[2];
    const float orientation = Cross(a1.x - a0.x, a1.y - a0.y, a2.x - a1.x, a2.y - a1.y) > 0.0f ? 1.0f : -1.0f;
    for (size_t i = 0; i < shape.size(); ++i) {
        const Vec3f &a = shape[i], &b = shape[(i + 1) % shape.size()];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        if (orientation * Cross(b.x - a.x, b.y - a.y, p.x - a.x, p.y - a.y) < margin * length) return false;
    }
    return true;
}

void CheckLists(const EdgeBorderCollector &c) {
    ASSERT_EQ(c.m_leftIntervals.GetCount(), c.m_rightIntervals.GetCount());
    const BorderIntervalNode *l = c.m_leftIntervals.GetFirst(), *r = c.m_rightIntervals.GetFirst();
    float t = 0.0f;
    for (; l != c.m_leftIntervals.GetEnd(); l = l->m_next, r = r->m_next) {
        ASSERT_EQ(l->m_value.m_tStart, t);
        ASSERT_LT(l->m_value.m_tStart, l->m_value.m_tEnd);
        ASSERT_EQ(r->m_value.m_tStart, l->m_value.m_tStart);
        ASSERT_EQ(r->m_value.m_tEnd, l->m_value.m_tEnd);
        t = l->m_value.m_tEnd;
    }
    ASSERT_EQ(t, 1.0f);
}

// Where the sweep line through p runs almost along the segment, the parameter of a point is
// ill-conditioned (near the point all sweep lines share, say): such samples decide nothing.
bool IsAlongSweepLine(const EdgeBorderCollector &c, const Inserted &s, const Vec3f &p) {
    const float t = c.ParameterOfPoint(p);
    const float sx = c.m_startLeft.x - c.m_start.x, sy = c.m_startLeft.y - c.m_start.y;
    const float ex = c.m_end.x - c.m_start.x, ey = c.m_end.y - c.m_start.y;
    // The normal of L(t), the gradient of cross(S, P) - t * rho * cross(E, P).
    const float nx = -sy + t * c.m_rho * ey, ny = sx - t * c.m_rho * ex;
    const float dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    return std::fabs(nx * dx + ny * dy) < 0.1f * std::hypot(nx, ny) * std::hypot(dx, dy);
}

// The stored border's cross at t; at a boundary between two intervals, the nearer of both.
bool StoredCrossAt(const EdgeBorderCollector &c, bool left, float t, float &cross) {
    const BorderIntervalList &list = left ? c.m_leftIntervals : c.m_rightIntervals;
    bool found = false;
    for (const BorderIntervalNode *n = list.GetFirst(); n != list.GetEnd(); n = n->m_next) {
        const BorderInterval &i = n->m_value;
        Vec3f q;
        if (t < i.m_tStart || t > i.m_tEnd || !c.PointAtParameter(i.m_startPos, i.m_endPos, t, q)) continue;
        const float cq = c.CrossOf(q);
        if (!found || (left ? cq < cross : cq > cross)) cross = cq;
        found = true;
    }
    return found;
}

// Every sample of the segment well inside the corridor has the stored border at its parameter no
// farther from the edge line than itself.
void CheckEnvelope(const EdgeBorderCollector &c, const std::vector<Vec3f> &shape, const Inserted &s) {
    std::vector<Vec3f> inside;
    float tMin = 1.0f, tMax = 0.0f;
    for (int k = 0; k <= 16; ++k) {
        const Vec3f p = Lerp(s.a, s.b, float(k) / 16.0f);
        if (!IsWellInside(shape, p, 0.01f) || IsAlongSweepLine(c, s, p)) continue;
        inside.push_back(p);
        tMin = std::fmin(tMin, c.ParameterOfPoint(p));
        tMax = std::fmax(tMax, c.ParameterOfPoint(p));
    }
    if (inside.empty() || (tMax - tMin) * c.m_length < 1e-3f) return; // possibly too short to keep
    for (const Vec3f &p : inside) {
        const float t = c.ParameterOfPoint(p);
        float cq;
        if (!StoredCrossAt(c, s.left, t, cq)) continue;
        const float cp = c.CrossOf(p);
        const float slack = 1e-4f * (c.m_length + std::fabs(cp));
        if (s.left)
            ASSERT_LE(cq, cp + slack) << "t " << t;
        else
            ASSERT_GE(cq, cp - slack) << "t " << t;
    }
}

using EdgeBorderCollectorProperty = navtest::BaseSystemTest;

} // namespace

TEST_F(EdgeBorderCollectorProperty, ListsStayAnOrderedSharedEnvelopeOfTheInsertedSegments) {
    Random r(20261218u);
    int corridors = 0, insertions = 0;
    for (int round = 0; round < 120; ++round) {
        const Corridor k = MakeCorridor(r, u32(round % 3));
        const std::vector<Vec3f> shape = Shape(k);
        if (!IsConvex(shape)) continue;
        EdgeBorderCollector c;
        ASSERT_TRUE(
            c.Initialize(k.kind, 0.01f, k.start, k.end, k.startLeft, k.endLeft, k.startRight, k.endRight));
        ++corridors;
        const Vec3f d = c.m_direction, n{-d.y, d.x, 0.0f};
        std::vector<Inserted> inserted;
        for (int i = 0; i < 30; ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << " segment " << i);
            const bool left = r.Coin();
            const float side = left ? 1.0f : -1.0f;
            Vec3f ends[2];
            for (Vec3f &e : ends) {
                e = Along(Along(k.start, d, c.m_length * r.Uniform(-0.2f, 1.2f)), n,
                          side * r.Uniform(0.01f, 1.2f) * k.width);
                e.z = r.Uniform(-2, 2);
            }
            ASSERT_EQ(c.AddBorderSegment(ends[0], ends[1], NavHalfEdgePtr(nullptr, u16(i)), false), 1u);
            ++insertions;
            inserted.push_back({ends[0], ends[1], left});
            CheckLists(c);
            for (const Inserted &s : inserted)
                CheckEnvelope(c, shape, s);
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(corridors, 80);
    EXPECT_EQ(insertions, corridors * 30);
}
