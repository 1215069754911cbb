/*
 * Checks how committed display lists become triangles, lines and texts in a geometry. Closing a
 * scope puts its list into the manager's local buffer, and a build then announces how many items
 * will come and pushes them. The recording geometry keeps both the announced and the received
 * numbers, so the tests can compare them. The four counts are opaque triangles, see-through
 * triangles, lines and texts. A scope must end before the build, or its list is not yet in the
 * buffer.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordinggeometry.h"

#include "wendralruntime/math/box3f.h"
#include "wendralruntime/math/transform.h"
#include "wendralruntime/visualsystem/displaylistmanager.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

using namespace Ostra;

namespace {

using DisplayListGeometryTest = navtest::BaseSystemTest;

// Zero alpha stands for no colour: the part it belongs to, fill or edge, is left out.
constexpr VisualColor None(0, 0, 0, 0);
constexpr VisualColor Opaque(10, 20, 30);
constexpr VisualColor Glass(10, 20, 30, 128);

// A manager drawing into a recording geometry: fill the lists, then build.
struct LocalDrawing {
    Ptr<navtest::RecordingVisualGeometry> geometry;
    DisplayListManager manager;
    LocalDrawing() {
        geometry.Adopt(new navtest::RecordingVisualGeometry());
        manager.SetVisualGeometry(geometry.Get());
    }
    // The manager lets go of the geometry before either member is destroyed.
    ~LocalDrawing() { manager.SetVisualGeometry(nullptr); }
    // May be called again on the same object. The reference it returns is to the one geometry each
    // time, so a later build changes what an earlier result shows.
    navtest::RecordingVisualGeometry &Build() {
        manager.BuildLocalGeometry();
        return *geometry;
    }
};

} // namespace

TEST_F(DisplayListGeometryTest, EveryKindPushesWhatItCounted) {
    LocalDrawing d;
    {
        DisplayListScope s(&d.manager, true);
        s.SetNameAndGroup("All", "Test");
        // Fill and edge are both visible, so each kind that has triangles and lines must count and
        // push both.
        const VisualShapeColor c{Opaque, Opaque};
        const Vec3f a{0, 0, 0}, b{3, 1, 0.5f}, e{1, 2, 0};
        s.PushLine(a, b, Opaque);
        s.PushTriangle(a, b, e, c);
        s.PushCylinder(a, 1, 2, 6, c);
        s.PushSegmentBox(a, b, 0.5f, c);
        s.PushQuad(a, b, e, Vec3f{0, 2, 0}, c);
        s.PushFlatSegment(a, b, 0.5f, c);
        s.PushPoint(a, 0.2f, c);
        s.PushPyramid(a, b, 0.5f, c);
        s.PushSegmentTube(a, b, 0.5f, c);
        s.PushArrow(a, b, 0.1f, c, 3.0f, 0.1f);
        s.PushBezierArrow(a, b, 0.1f, 3.0f, 1, c);
        s.PushCrossedTriangles(a, b, 0.5f, c);
        s.PushTriangularPyramid(a, b, 0.5f, c);
        s.PushDoublePyramid(a, b, 0.5f, c);
        s.PushCrossedSegments(a, b, 0.5f, c);
        s.PushColumn(a, 0.5f, 2, c);
        Transform t;
        Box3f box;
        // The box has a different height from its width, and the segment from a to b is slanted,
        // so the shapes are not all lined up with the axes.
        box.m_min = {-1, -1, 0};
        box.m_max = {1, 1, 2.5f};
        s.PushOrientedBox(t, box, c);
        s.PushFlag(a, 2, 1, c);
        s.PushTetrahedron(a, 1, c);
        s.PushCircle(a, 1, 12, c);
        s.PushCircleArc(a, 1, Vec3f{1, 0, 0}, Vec3f{0, 1, 0}, 3, 8, c);
        s.PushRing(a, 1, 2, 10, c);
        s.PushBox(a, b, c);
        s.PushWall(a, b, 1, 1, 0.2f, c);
        s.PushTriangularPrism(a, b, 0.5f, c);
        s.PushParabola(a, b, 2, 9, c);
        s.PushCapsule(a, b, 0.5f, 24, c);
        s.PushLadder(t, box, 1, 0.1f, 1, c);
        VerticalOrientedBox vob;
        vob.m_length = 2;
        vob.m_width = 1;
        vob.m_height = 1;
        s.PushVerticalOrientedBox(vob, c);
    }
    const navtest::RecordingVisualGeometry &g = d.Build();
    // Counting and pushing must agree for each kind: a wrong corner or step count in one of them
    // shows up here as a difference.
    EXPECT_EQ(g.Counted(), g.Received());
    EXPECT_EQ(g.triangles.size(), 559u); // the sum of the kinds' triangle numbers for these counts
    EXPECT_EQ(g.builds, 1);
}

TEST_F(DisplayListGeometryTest, ColourRules) {
    struct Case {
        const char *name;
        VisualShapeColor color;
        bool line; // a kind-0 line, else a triangle
        std::vector<u32> counted;
    };
    // The expected counts leave out the helper text. An opaque triangle with a visible edge gives
    // one triangle and three lines, {1, 0, 3, 0}; without an edge colour the three lines vanish.
    const Case cases[] = {
        {"a line without line colour takes the fill", {Opaque, None}, true, {0, 0, 1, 0}},
        {"a line with neither colour is skipped", {None, None}, true, {0, 0, 0, 0}},
        {"a see-through fill counts as transparent", {Glass, None}, false, {0, 1, 0, 0}},
        {"an opaque fill with an edge", {Opaque, Opaque}, false, {1, 0, 3, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocalDrawing d;
        {
            DisplayListScope s(&d.manager, true);
            s.SetNameAndGroup("Colours", "Test");
            if (c.line) {
                // Two end points and a width of 1. PushLine takes one colour and leaves the fill
                // unset, so a line that has only a fill must go through PushShape.
                const float p[] = {0, 0, 0, 1, 0, 0, 1};
                s.PushShape(DisplayShape_Line, p, c.color);
            } else {
                s.PushTriangle(Vec3f{0, 0, 0}, Vec3f{1, 0, 0}, Vec3f{0, 1, 0}, c.color);
            }
            s.PushText(Vec3f{0, 0, 0}, Opaque, "x"); // keeps the list from being empty
        }
        navtest::RecordingVisualGeometry &g = d.Build();
        std::vector<u32> counted = g.Counted();
        ASSERT_EQ(counted.size(), 4u);
        // Takes off the text that was added to each case, so the counts match the table.
        counted[3] -= 1;
        EXPECT_EQ(counted, c.counted);
        EXPECT_EQ(g.Counted(), g.Received());
        // The case with neither colour draws no line, so the first line is read only if there is
        // one.
        if (c.line && !g.lines.empty()) EXPECT_EQ(g.lines[0].m_color, Opaque);
    }
}

TEST_F(DisplayListGeometryTest, ListsInCommitOrderTextsFirstUnknownKindsAndInvisibleTexts) {
    LocalDrawing d;
    for (int list = 0; list < 2; ++list) {
        DisplayListScope s(&d.manager, true);
        s.SetNameAndGroup(list ? "Second" : "First", "Test");
        s.PushLine(Vec3f{0, 0, 0}, Vec3f{1, 0, 0}, Opaque);
        DisplayListShape unknown;
        // The known kinds are numbered 0 to 28, which makes 29 the first unknown one. It has
        // parameters and colours, so its kind is the only reason to skip it.
        unknown.m_type = 29;
        unknown.m_params.Resize(8);
        unknown.m_color = {Opaque, Opaque};
        s.PushShape(unknown);
        s.PushText(Vec3f{0, 0, 0}, list ? None : Opaque, list ? "hidden" : "shown");
    }
    navtest::RecordingVisualGeometry &g = d.Build();
    // One letter for each call: begin, one text, two lines, end. The text comes before both lines
    // although each list drew its line first, and neither the unknown shapes nor the hidden text
    // leave a letter.
    EXPECT_EQ(g.calls, "BxllE");
    EXPECT_EQ(g.Counted(), (std::vector<u32>{0, 0, 2, 2})); // the hidden text is counted
    ASSERT_EQ(g.texts.size(), 1u);
    // The length of 6 takes in the closing zero, which is part of the recorded text.
    EXPECT_EQ(g.texts[0].text, std::string("shown", 6));

    d.manager.ClearLocalBuffer();
    // This is the same geometry as before. The zeros show that counts start afresh with each build
    // and that the cleared lists are gone.
    navtest::RecordingVisualGeometry &empty = d.Build();
    EXPECT_EQ(empty.Counted(), (std::vector<u32>{0, 0, 0, 0}));
}
