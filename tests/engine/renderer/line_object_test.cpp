/*
 * Checks which segments the line shapes produce and how their owner numbers, writes and frees line
 * objects. The shape tests call an add function on a `LineObject` and read `lines` back by count,
 * order and position, with `reset` emptying the list between shapes. The last two tests work
 * through `LineObjectDrawer`, which owns the objects, and `dispatch`, which copies one object into
 * a record of a stream. The allocator is declared first in each test so that it outlives what
 * allocates from it.
 */
#include "engine/renderer/line_object.h"

#include "engine/renderer/state_reflection_stream.h"
#include "support/test_allocator.h"

#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <tuple>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

using Line = LineObject::Line;

float distance(const float *a, const float *b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(LineObject, ACircleClosesAndNoSegmentsDrawNothing) {
    TestAllocator a;
    LineObject o(a, 0);
    o.add_circle(0xFF00FF00, {1, 2, 3}, 2.0f, {0, 0, 1}, 4);
    ASSERT_EQ(o.lines.size(), 4u);
    EXPECT_LT(distance(o.lines[3].to, o.lines[0].from), 1e-5f);
    for (const Line &l : o.lines) {
        EXPECT_NEAR(distance(l.from, std::array<float, 3>{1, 2, 3}.data()), 2.0f, 1e-5f);
        EXPECT_NEAR(l.from[2], 3.0f, 1e-5f) << "in the plane normal to z";
        EXPECT_EQ(l.colour, 0xFF00FF00u);
    }
    // Zero and a negative count both have to add nothing. The reset drops the circle above, so
    // `empty` speaks for this call alone.
    for (const i32 segments : {0, -3}) {
        o.reset();
        o.add_circle(0, {0, 0, 0}, 1, {1, 0, 0}, segments);
        EXPECT_TRUE(o.lines.empty()) << segments;
    }
}

TEST(LineObject, ASphereOfTwoPartsIsNineCirclesAndADegenerateCapsuleIsThatSphere) {
    TestAllocator a;
    LineObject sphere(a, 0);
    sphere.add_sphere(1, {0, 0, 0}, 1.0f, 20, 2);
    // Three circles of 20 segments at h = 0, six of round(20 x 0.866) = 17 at h = 1/2.
    ASSERT_EQ(sphere.lines.size(), 3u * 20 + 6u * 17);
    const Line &first_small = sphere.lines[60];
    EXPECT_NEAR(first_small.from[2], 0.5f, 1e-5f);
    EXPECT_NEAR(std::hypot(first_small.from[0], first_small.from[1]), std::sqrt(0.75f), 1e-5f);

    LineObject capsule(a, 1);
    // With both ends in one point there is no axis, and the result has to match the sphere byte
    // for byte, in the same order and colour.
    capsule.add_capsule(1, {0, 0, 0}, {0, 0, 0}, 1.0f, 20, 5, 4);
    ASSERT_EQ(capsule.lines.size(), sphere.lines.size());
    EXPECT_EQ(memcmp(capsule.lines.data(), sphere.lines.data(), sphere.lines.size() * sizeof(Line)), 0);

    LineObject none(a, 2);
    none.add_sphere(1, {0, 0, 0}, 0.0f, 20, 2);
    none.add_sphere(1, {0, 0, 0}, 1.0f, 20, 0);
    EXPECT_TRUE(none.lines.empty());
}

TEST(LineObject, ABoxHasTwelveEdgesBetweenItsCorners) {
    TestAllocator a;
    LineObject o(a, 0);
    const Matrix4x4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    o.add_box(7, identity, {1, 2, 3});
    ASSERT_EQ(o.lines.size(), 12u);
    // The 24 end points fold into 8 corners. The set compares floats exactly, which works because
    // the identity matrix leaves 1, 2 and 3 unrounded.
    std::set<std::tuple<float, float, float>> corners;
    for (const Line &l : o.lines) {
        corners.insert({l.from[0], l.from[1], l.from[2]});
        corners.insert({l.to[0], l.to[1], l.to[2]});
        int differing = (l.from[0] != l.to[0]) + (l.from[1] != l.to[1]) + (l.from[2] != l.to[2]);
        EXPECT_EQ(differing, 1) << "an edge runs along one axis";
    }
    ASSERT_EQ(corners.size(), 8u);
    for (const auto &[x, y, z] : corners) {
        EXPECT_EQ(std::fabs(x), 1.0f);
        EXPECT_EQ(std::fabs(y), 2.0f);
        EXPECT_EQ(std::fabs(z), 3.0f);
    }
}

TEST(LineObject, ShapesOfLinesCountAsDrawn) {
    TestAllocator a;
    LineObject o(a, 0);
    o.add_wire_cone(1, {0, 0, 2}, {0, 0, 0}, 1.0f, 8, 4);
    EXPECT_EQ(o.lines.size(), 8u + 4u);
    for (u32 i = 8; i < 12; ++i)
        EXPECT_EQ(o.lines[i].from[2], 2.0f) << "bars start at the tip";
    o.reset();
    o.add_arrow(1, {0, 0, 0}, {0, 0, 4}, 1.0f, 0.5f);
    EXPECT_EQ(o.lines.size(), 1u + 12u + 6u);
    o.reset();
    o.add_cross({1, 1, 1});
    ASSERT_EQ(o.lines.size(), 3u);
    EXPECT_EQ(o.lines[0].colour, 0xFFFFFF00u);
    EXPECT_NEAR(distance(o.lines[2].from, o.lines[2].to), 0.2f, 1e-6f);
    o.reset();
    // A capsule along z of radius 1: 4 bars, then two half spheres whose lines stay on their sides.
    o.add_capsule(1, {0, 0, 0}, {0, 0, 2}, 1.0f, 8, 3, 4);
    ASSERT_GT(o.lines.size(), 4u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_NEAR(o.lines[i].to[2] - o.lines[i].from[2], 2.0f, 1e-6f);
    for (u32 i = 4; i < o.lines.size(); ++i) {
        const Line &l = o.lines[i];
        // The middle of the axis, z = 1, tells the half spheres apart: a line starting below it
        // must keep both ends at or under z = 0, any other at or over z = 2.
        const bool bottom = l.from[2] < 1.0f;
        EXPECT_TRUE(bottom ? l.from[2] <= 1e-5f && l.to[2] <= 1e-5f
                           : l.from[2] >= 2 - 1e-5f && l.to[2] >= 2 - 1e-5f)
            << i;
    }
}

TEST(LineObject, ADispatchWritesTheLinesBehindTheHeadAndKeepsThem) {
    TestAllocator a;
    // Static, so it is set for the class and not for this drawer; it comes back as the first word
    // of the head.
    LineObjectDrawer::class_id = 4;
    LineObjectDrawer drawer(a, IdString32("line_object"), 0, 0.95f);
    drawer.reference.id = 9;
    LineObject &o = *drawer.create_line_object();
    LineObject &second = *drawer.create_line_object();
    EXPECT_EQ(o.tag, u32(LineObject::TYPE_TAG));
    EXPECT_EQ(second.id, 1u);
    o.add_line(0x11223344, {1, 2, 3}, {4, 5, 6});
    o.add_line(0x55667788, {7, 8, 9}, {1, 1, 1});

    StateReflectionStream stream(a);
    LineObject::dispatch(drawer, stream, o);
    // The second dispatch can only write the same record again if the first left the lines in
    // place.
    LineObject::dispatch(drawer, stream, o);
    CommandStream &s = stream.update_stream(0);
    s.read_position = 0;
    CommandRecord r;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(s.next_record(r));
        EXPECT_EQ(r.kind, 0u);
        // Five u32 values take 20 bytes and a line of one colour and six floats 28, so the payload
        // is 20 + 56 = 76 bytes.
        ASSERT_EQ(r.payload_size, 20u + 2 * 28);
        u32 head[5];
        memcpy(head, r.payload, sizeof head);
        EXPECT_EQ(head[0], 4u);
        EXPECT_EQ(head[1], 9u);
        EXPECT_EQ(head[2], o.id);
        EXPECT_EQ(head[3], 2u);
        EXPECT_EQ(head[4], 20u);
        EXPECT_EQ(memcmp(static_cast<const u8 *>(r.payload) + 20, o.lines.data(), 56), 0);
    }
    EXPECT_FALSE(s.next_record(r));
    EXPECT_EQ(o.lines.size(), 2u) << "the object keeps its lines";
}

TEST(LineObjectDrawer, DestroyingSwapsInTheLastAndIgnoresStrangers) {
    TestAllocator a;
    {
        LineObjectDrawer drawer(a, IdString32("line_object"), 0, 0.95f);
        LineObjectDrawer other(a, IdString32("line_object"), 0, 0.95f);
        LineObject *x = drawer.create_line_object(), *y = drawer.create_line_object(),
                   *z = drawer.create_line_object();
        // The first object of its drawer, as `x` is of this one, so an id alone could not tell the
        // two apart.
        LineObject *stranger = other.create_line_object();
        drawer.destroy_line_object(stranger);
        EXPECT_EQ(drawer.line_objects.size(), 3u);
        // The gap is filled from the end: [x, y, z] becomes [z, y], so the order is not kept.
        drawer.destroy_line_object(x);
        ASSERT_EQ(drawer.line_objects.size(), 2u);
        EXPECT_EQ(drawer.line_objects[0], z);
        EXPECT_EQ(drawer.line_objects[1], y);
        y->add_line(1, {0, 0, 0}, {1, 1, 1});
        // Two objects are left but three were created. Taking the id from the list's size would
        // give 2, which `z` still has.
        EXPECT_EQ(drawer.create_line_object()->id, 3u) << "ids are never reused";
    }
    EXPECT_TRUE(a.blocks.empty()) << "the drawers free their objects";
}

} // namespace
