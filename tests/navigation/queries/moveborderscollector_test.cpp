// The quick answers the move's border flood gives before the exact shape test: far from the swept
// shape and deep inside it they must never disagree with that test, wherever the move lies.
#include "wendralruntime/queries/utils/defaulttraverselogic.h"
#include "wendralruntime/queries/utils/moveborderscollector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Ostra;

namespace {

TEST(MoveBorderCollectorTest, QuickAnswersAgreeWithTheExactShapeTest) {
    struct Case {
        const char *what;
        Vec3f origin;
        float radius, length;
    } const cases[] = {
        {"near the origin", Vec3f{10, 10, 0}, 0.1f, 2.0f},
        {"a move of no length", Vec3f{10, -3, 0}, 0.1f, 0.0f},
        {"a thin disk far out", Vec3f{2500, 1800, 3}, 0.02f, 0.5f},
        {"a long move far out", Vec3f{-61000, 42000, 0}, 0.5f, 30.0f},
        {"a disk about the slack", Vec3f{-61000, 42000, 0}, 0.3f, 1.0f},
    };
    // The fixed seed repeats the same directions and points on each run, so the index printed by a
    // failure leads back to the same pair.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), angle(0.0f, 6.2831853f);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const float a = angle(random);
        const Vec2f d{std::cos(a), std::sin(a)};
        const Vec3f far{c.origin.x + d.x * c.length, c.origin.y + d.y * c.length, c.origin.z};
        const DiskCastSweptShape shape = DiskCastSweptShape::Full(c.origin, d, c.length, c.radius);
        // The collector is filled by hand and no flood is run, so box, origin, axis, length and
        // radius must all describe the same move as the exact shape.
        MoveBorderCollector<DefaultTraverseLogic> collector;
        collector.m_shape = &shape;
        collector.m_shapeBox =
            Box2f{std::fmin(c.origin.x, far.x) - c.radius, std::fmin(c.origin.y, far.y) - c.radius,
                  std::fmax(c.origin.x, far.x) + c.radius, std::fmax(c.origin.y, far.y) + c.radius};
        collector.m_origin = c.origin;
        collector.m_axis = d;
        collector.m_length = c.length;
        collector.m_radius = c.radius;
        // The slack grows with the coordinates, as float rounding does. Near the origin it is 4e-6
        // * (20 + 2) + 1e-5, about 0.0001 against a radius of 0.1; at (-61000, 42000) with length
        // 1 it is about 0.41, more than the radius 0.3.
        collector.m_slack = 4e-6f * (std::fabs(c.origin.x) + std::fabs(c.origin.y) + c.length) + 1e-5f;
        // Ends around the shape, many of them on or just off its outline.
        const float reach = c.length + 3.0f * c.radius;
        auto around = [&]() {
            const float t = (unit(random) + 1.0f) * 0.5f * (c.length + 2 * c.radius) - c.radius;
            const float side = unit(random) < 0.0f ? -1.0f : 1.0f;
            // About half the points lie within a thousandth of the radius from a side line, for
            // radius 0.1 between 0.0999 and 0.1001 from the axis.
            const float s =
                random() % 2 ? side * c.radius * (1.0f + 1e-3f * unit(random)) : unit(random) * reach;
            return Vec3f{c.origin.x + d.x * t - d.y * s, c.origin.y + d.y * t + d.x * s, 0.0f};
        };
        int met = 0;
        for (int i = 0; i < 20000; ++i) {
            const Vec3f p = around(), q = around();
            const bool exact = shape.IsMetBy(p, q);
            met += exact;
            ASSERT_EQ(collector.MeetsShape(p, q), exact) << i;
        }
        // Agreement would prove little if nearly all segments gave one answer, so hits and misses
        // must each number more than 1000 of the 20000.
        EXPECT_GT(met, 1000);
        EXPECT_LT(met, 19000);
    }
}

} // namespace
