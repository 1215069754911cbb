/*
 * Checks what the scope's push methods store in a list before any drawing takes place. Shapes are
 * pushed into a scope, the scope's end commits the list, and a recording manager keeps a copy of
 * its kinds, parameters and texts to compare. The first test covers each shape kind once, in the
 * order of their numbers. The second covers boxes given in grid cells, and shapes and texts handed
 * over as ready-made records.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <functional>
#include <vector>

using namespace Ostra;
using navtest::RecordingDisplayListManager;

namespace {

using DisplayListPushersTest = navtest::BaseSystemTest;

const VisualShapeColor C{VisualColor(1, 2, 3), VisualColor(4, 5, 6)};

} // namespace

TEST_F(DisplayListPushersTest, EveryKindStoresItsParameterCount) {
    const Vec3f a{1, 2, 3}, b{4, 5, 6}, c{7, 8, 9};
    const Vec3f tri[3] = {a, b, c};
    // The oriented box and the ladder take this transform and box in place of point a; their first
    // stored value must be 1 as well.
    const Transform t;
    const Box3f box{{0, 0, 0}, {1, 1, 1}};
    // The order matters: the position of a push in this table is the number of its kind, and the
    // loop below compares the two. A new kind needs its entry at the matching place.
    const std::vector<std::function<void(DisplayListScope &)>> pushes = {
        [&](DisplayListScope &s) { s.PushLine(a, b, VisualColor(1, 1, 1)); },
        [&](DisplayListScope &s) { s.PushTriangle(tri, C); },
        [&](DisplayListScope &s) { s.PushCylinder(a, 1, 2, 8, C); },
        [&](DisplayListScope &s) { s.PushSegmentBox(a, b, 1, C); },
        [&](DisplayListScope &s) { s.PushQuad(a, b, c, a, C); },
        [&](DisplayListScope &s) { s.PushFlatSegment(a, b, 1, C); },
        [&](DisplayListScope &s) { s.PushPoint(a, 1, C); },
        [&](DisplayListScope &s) { s.PushPyramid(a, b, 1, C); },
        [&](DisplayListScope &s) { s.PushSegmentTube(a, b, 1, C); },
        [&](DisplayListScope &s) { s.PushArrow(a, b, 1, C); },
        [&](DisplayListScope &s) { s.PushBezierArrow(a, b, 1, 3, 2, C); },
        [&](DisplayListScope &s) { s.PushCrossedTriangles(a, b, 1, C); },
        [&](DisplayListScope &s) { s.PushTriangularPyramid(a, b, 1, C); },
        [&](DisplayListScope &s) { s.PushDoublePyramid(a, b, 1, C); },
        [&](DisplayListScope &s) { s.PushCrossedSegments(a, b, 1, C); },
        [&](DisplayListScope &s) { s.PushColumn(a, 1, 2, C); },
        [&](DisplayListScope &s) { s.PushOrientedBox(t, box, C); },
        [&](DisplayListScope &s) { s.PushFlag(a, 2, 1, C); },
        [&](DisplayListScope &s) { s.PushTetrahedron(a, 1, C); },
        [&](DisplayListScope &s) { s.PushCircle(a, 1, 8, C); },
        [&](DisplayListScope &s) { s.PushCircleArc(a, 1, b, c, 3, 8, C); },
        [&](DisplayListScope &s) { s.PushRing(a, 1, 2, 8, C); },
        [&](DisplayListScope &s) { s.PushBox(a, b, C); },
        [&](DisplayListScope &s) { s.PushWall(a, b, 1, 2, 3, C); },
        [&](DisplayListScope &s) { s.PushTriangularPrism(a, b, 1, C); },
        [&](DisplayListScope &s) { s.PushParabola(a, b, 1, 8, C); },
        [&](DisplayListScope &s) { s.PushCapsule(a, b, 1, 8, C); },
        [&](DisplayListScope &s) { s.PushLadder(t, box, 1, 0.1f, 0.3f, C); },
        [&](DisplayListScope &s) {
            s.PushVerticalOrientedBox({a, {0, 1}, 5, 7, 9}, C);
        },
    };
    // A kind without a push, or a push too many, stops the test here, before the kinds are matched
    // by index.
    ASSERT_EQ(pushes.size(), size_t(DisplayShape_Count));
    RecordingDisplayListManager manager;
    {
        DisplayListScope scope(&manager, true);
        for (const auto &push : pushes)
            push(scope);
    }
    // All pushes go through one scope, so they must arrive as a single list.
    ASSERT_EQ(manager.committed.size(), 1u);
    const auto &shapes = manager.committed[0].shapes;
    ASSERT_EQ(shapes.size(), size_t(DisplayShape_Count));
    for (u32 kind = 0; kind < DisplayShape_Count; ++kind) {
        EXPECT_EQ(shapes[kind].kind, kind);
        // The number of values a push writes must equal what the shared count function reports for
        // that kind. The kind is printed on failure, as the loop would not show which one it was.
        EXPECT_EQ(shapes[kind].params.size(), GetDisplayShapeParameterCount(kind)) << kind;
        EXPECT_EQ(shapes[kind].params[0], 1.0f) << kind; // every kind starts with its first point
    }
    const std::vector<float> &vertical = shapes[DisplayShape_VerticalOrientedBox].params;
    // The box was given as length 5, width 7, height 9. Three values for the point and two for the
    // direction fill slots 0 to 4, so the width lands in slot 5 and the length in slot 6.
    EXPECT_EQ(vertical[5], 7.0f); // width before length
    EXPECT_EQ(vertical[6], 5.0f);
    // The last three arguments, 1, 0.1 and 0.3, all differ, so a changed order would show in slot
    // 20.
    EXPECT_EQ(shapes[DisplayShape_Ladder].params[20], 0.3f);
}

TEST_F(DisplayListPushersTest, CellBoxAndReadyRecords) {
    DatabaseGenMetrics metrics;
    RecordingDisplayListManager manager;
    {
        DisplayListScope scope(&manager, true);
        // Default metrics bring a message in the log, yet the box is still pushed: it is the first
        // of the three shapes counted below.
        scope.PushCellBox(Box2i(0, 0, 1, 1), {0, 1}, metrics, C);
        EXPECT_TRUE(log.Saw("You should insert at least a valid NavMesh first ["));
        metrics.integerPrecision = 0.5f;
        metrics.cellSizeInCoord = 4;
        metrics.cellSizeInPixel = 1;
        // Without this the message from the first call would still be found, and the next check
        // would fail.
        log.seen.clear();
        // Cells are 0.5 * 4 = 2 wide and the upper cell is included: x runs from -1 * 2 = -2 to (0
        // + 1) * 2 = 2, and y from 2 * 2 = 4 to (3 + 1) * 2 = 8. The heights -1 and 5 are taken as
        // they are.
        scope.PushCellBox(Box2i(-1, 2, 0, 3), {-1, 5}, metrics, C);
        EXPECT_FALSE(log.Saw("You should insert"));

        // The shape and the text are declared after the scope, so they are destroyed before it
        // commits. The list must by then hold their values itself.
        DisplayListShape shape;
        shape.m_type = DisplayShape_Point;
        shape.m_color = C;
        const float p[] = {1, 2, 3, 4};
        ASSERT_TRUE(shape.m_params.Append(p, 4));
        scope.PushShape(shape);
        DisplayListText text;
        // The length of 3 includes the closing zero, which the recorded text below no longer
        // shows.
        ASSERT_TRUE(text.m_text.Append("hi", 3));
        scope.PushTextRecord(text);
    }
    const auto &list = manager.committed[0];
    ASSERT_EQ(list.shapes.size(), 3u);
    EXPECT_EQ(list.shapes[1].params, (std::vector<float>{-2, 4, -1, 2, 8, 5}));
    EXPECT_EQ(list.shapes[2].params, (std::vector<float>{1, 2, 3, 4}));
    ASSERT_EQ(list.texts.size(), 1u);
    EXPECT_EQ(list.texts[0].text, "hi");
}
