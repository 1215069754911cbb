/*
 * Checks the two passes of IVisualGeometryBuilder: DoBuild runs once to count primitives and once
 * to push them, and the geometry is told the counts before the first push. Small builders defined
 * here announce a shape in Mode_Counting and draw it otherwise, while a recording geometry keeps
 * what arrives. When the two passes disagree, a message goes to the log, so several tests read the
 * log as well as the geometry. The rest covers sub-builders, client axes and a builder that has no
 * geometry.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordinggeometry.h"

#include "wendralruntime/math/box3f.h"
#include "wendralruntime/math/transform.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace Ostra;
using navtest::Draw;

namespace {

using VisualGeometryBuilderTest = navtest::BaseSystemTest;

// Counts a shape with the given numbers in the counting pass and draws it in the filling pass.
class ShapeBuilder : public IVisualGeometryBuilder {
public:
    using Push = std::function<void(IVisualGeometryBuilder &, const VisualShapeColor &)>;
    // The numbers are those announced, not those drawn: giving wrong ones makes the passes
    // disagree, which the ladder test relies on.
    ShapeBuilder(u32 triangles, u32 lines, VisualShapeColor color, Push push)
        : m_triangleCount(triangles), m_lineCount(lines), m_color(color), m_push(std::move(push)) {}

protected:
    void DoBuild() override {
        if (m_mode == Mode_Counting) {
            CountShape(m_triangleCount, m_lineCount, m_color);
        } else {
            // The same colour goes to both passes. If one pass saw an invisible part and the other
            // a visible one, the totals would differ even with correct numbers.
            m_push(*this, m_color);
        }
    }

private:
    u32 m_triangleCount, m_lineCount;
    VisualShapeColor m_color;
    Push m_push;
};

const VisualColor Fill(10, 20, 30);
const VisualColor Edge(200, 0, 0);
// Up serves as a third corner as well as a direction. The three points are not on one line, so
// triangles and quads built from them have an area.
const Vec3f A{0, 0, 0}, B{4, 1, 2}, Up{0, 0, 3};

// A quarter turn about z followed by a shift of 5 along x; the third axis keeps its default.
Transform QuarterTurn() {
    Transform t;
    t.m_axes[0] = {0, 1, 0};
    t.m_axes[1] = {-1, 0, 0};
    t.m_translation = {5, 0, 0};
    return t;
}

} // namespace

// Every primitive pushes what the counting pass announces for it, with either part made invisible.
TEST_F(VisualGeometryBuilderTest, PrimitivesPushTheirCountedNumbers) {
    using C = const VisualShapeColor &;
    using G = IVisualGeometryBuilder &;
    // The height of 2.5 matters to the ladder row: with spacing 1 its rungs lie at 1 and 2, both
    // below the top, so counted and drawn rungs agree. Each rung adds 8 triangles and 4 lines to
    // the 24 and 24 of the uprights.
    const Box3f local{{0, 0, 0}, {1, 1, 2.5f}};
    // Composite shapes are sums of simpler ones: an arrow is a segment box and a pyramid, 12 + 6 =
    // 18 triangles and 12 + 8 = 20 lines. Shapes made of separate triangles repeat shared edges,
    // so a tetrahedron has 4 * 3 = 12 lines rather than 6. Round shapes grow with their
    // subdivision count: a cylinder of 5 sides has 4 * 5 triangles and 3 * 5 lines. Each step of
    // the Bezier arrow's last number takes away 30 triangles and 10 lines.
    struct Row {
        const char *name;
        u32 triangles, lines;
        ShapeBuilder::Push push;
    } rows[] = {
        {"Triangle", 1, 3, [](G g, C c) { g.PushTriangle(A, B, Up, c); }},
        {"Quad", 2, 4,
         [](G g, C c) {
             g.PushQuad(A, B, Up, {1, 1, 1}, c);
         }},
        {"SegmentBox", 12, 12, [](G g, C c) { g.PushSegmentBox(A, B, 0.5f, c); }},
        {"AxisAlignedBox", 12, 12, [](G g, C c) { g.PushAxisAlignedBox(A, B, c); }},
        {"Column", 12, 12, [](G g, C c) { g.PushColumn(A, 0.5f, 2.0f, c); }},
        {"OrientedBox", 12, 12, [&](G g, C c) { g.PushOrientedBox(QuarterTurn(), local, c); }},
        {"VerticalOrientedBox", 12, 12,
         [](G g, C c) {
             g.PushVerticalOrientedBox(A, {0, 1}, 2, 1, 3, c);
         }},
        {"Wall", 12, 12, [](G g, C c) { g.PushWall(A, B, 2.0f, 1.0f, 0.1f, c); }},
        {"FlatSegment", 2, 4, [](G g, C c) { g.PushFlatSegment(A, B, 0.5f, c); }},
        {"CrossedSegments", 4, 8, [](G g, C c) { g.PushCrossedSegments(A, B, 0.5f, c); }},
        {"CrossedTriangles", 2, 6, [](G g, C c) { g.PushCrossedTriangles(A, B, 0.5f, c); }},
        {"Pyramid", 6, 8, [](G g, C c) { g.PushPyramid(A, B, 0.5f, c); }},
        {"TriangularPyramid", 4, 12, [](G g, C c) { g.PushTriangularPyramid(A, B, 0.5f, c); }},
        {"DoublePyramid", 6, 18, [](G g, C c) { g.PushDoublePyramid(A, B, 0.5f, c); }},
        {"SegmentTube", 8, 4, [](G g, C c) { g.PushSegmentTube(A, B, 0.5f, c); }},
        {"TriangularPrism", 6, 3, [](G g, C c) { g.PushTriangularPrism(A, B, 0.5f, c); }},
        {"Arrow", 18, 20, [](G g, C c) { g.PushArrow(A, B, 0.1f, 3.0f, 0.2f, c); }},
        {"BezierArrow0", 288, 144, [](G g, C c) { g.PushBezierArrow(A, B, 0.1f, 2.0f, 0, c); }},
        {"BezierArrow1", 258, 134, [](G g, C c) { g.PushBezierArrow(A, B, 0.1f, 2.0f, 1, c); }},
        {"BezierArrow2", 228, 124, [](G g, C c) { g.PushBezierArrow(A, B, 0.1f, 2.0f, 2, c); }},
        {"Point", 12, 2, [](G g, C c) { g.PushPoint(B, 0.5f, c); }},
        {"Tetrahedron", 4, 12, [](G g, C c) { g.PushTetrahedron(B, 0.5f, c); }},
        {"Flag", 0, 5, [](G g, C c) { g.PushFlag(A, 2.0f, 1.0f, c.m_lineColor); }},
        {"Circle", 7, 7, [](G g, C c) { g.PushCircle(A, 2.0f, 7, c); }},
        {"CircleArc", 5, 5,
         [](G g, C c) {
             // The last number, 5, is the one that fixes the size: five triangles and five lines.
             g.PushCircleArc(A, 2.0f, {2, 0, 0}, {0, 2, 0}, 3, 5, c);
         }},
        {"Ring", 12, 12, [](G g, C c) { g.PushRing(A, 1.0f, 2.0f, 6, c); }},
        {"Cylinder", 20, 15, [](G g, C c) { g.PushCylinder(A, 1.0f, 2.0f, 5, c); }},
        {"Capsule", 10, 10, [](G g, C c) { g.PushCapsule(A, B, 1.0f, 4, c); }},
        {"Parabola", 0, 6, [](G g, C c) { g.PushParabola(A, B, 3.0f, 6, c.m_lineColor); }},
        {"Ladder", 24 + 16, 24 + 8,
         [&](G g, C c) { g.PushLadder(QuarterTurn(), local, 1.0f, 0.1f, 1.0f, c); }},
        {"LineArrow", 0, 5, [](G g, C c) { g.PushLineArrow(A, B, c.m_lineColor, 0.2f, 2, 2.0f); }},
        {"OrientedSquare", 2, 4,
         [](G g, C c) {
             g.PushOrientedSquare(B, {1, 0, 0}, 0.5f, c);
         }},
    };
    // The face colour comes first, then the line colour. A default VisualColor is invisible, so
    // that part is neither counted nor drawn even though the row still announces it.
    const VisualShapeColor colors[] = {{Fill, Edge}, {Fill, VisualColor()}, {VisualColor(), Edge}};
    for (const Row &row : rows) {
        for (const VisualShapeColor &color : colors) {
            SCOPED_TRACE(row.name);
            SCOPED_TRACE(color.m_lineColor == Edge ? (color.m_triangleColor == Fill ? "both" : "lines only")
                                                   : "faces only");
            ShapeBuilder builder(row.triangles, row.lines, color, row.push);
            const auto g = Draw(builder);
            const bool faces = color.m_triangleColor == Fill, edges = color.m_lineColor == Edge;
            EXPECT_EQ(g->triangles.size(), faces ? row.triangles : 0u);
            EXPECT_EQ(g->lines.size(), edges ? row.lines : 0u);
        }
    }
    // One look after the loops is enough, because the log keeps the messages of every build before
    // it.
    EXPECT_FALSE(log.Saw("The number of primitive effectively pushed"));
}

// A ladder of height 3 with spacing 1 counts three rungs but draws two (the top one is not below
// the top): the mismatch is reported with (filling, counting) pairs and the build still ends. A
// spacing that is not positive and finite counts and draws no rung.
TEST_F(VisualGeometryBuilderTest, LadderRungs) {
    const Box3f local{{0, 0, 0}, {1, 1, 3}};
    const float spacings[] = {1.0f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity()};
    for (float spacing : spacings) {
        SCOPED_TRACE(spacing);
        // The caller has to use the same function for its counting pass, since PushLadder works
        // out its rungs from the spacing by itself.
        const u32 rungs = IVisualGeometryBuilder::LadderRungCount(3.0f, spacing);
        EXPECT_EQ(rungs, spacing == 1.0f ? 3u : 0u);
        // For spacing 1 this announces 24 + 8 * 3 = 48 triangles and 24 + 4 * 3 = 36 lines, while
        // the filling pass reaches 40 and 32.
        ShapeBuilder builder(24 + 8 * rungs, 24 + 4 * rungs, {Fill, Edge},
                             [&](IVisualGeometryBuilder &g, const VisualShapeColor &c) {
                                 g.PushLadder(Transform(), local, 1.0f, 0.1f, spacing, c);
                             });
        Ptr<navtest::RecordingVisualGeometry> geometry;
        geometry.Adopt(new navtest::RecordingVisualGeometry());
        builder.SetVisualGeometry(geometry.Get());
        // Cleared for each spacing; otherwise the message from the first one would still be found
        // for those that must not report anything.
        log.seen.clear();
        builder.BuildGeometry();
        EXPECT_EQ(geometry->triangles.size(), spacing == 1.0f ? 24u + 16 : 24u);
        EXPECT_EQ(geometry->calls.back(), 'E');
        // The comparison with 1 is false for NaN too, so one expression covers the spacings that
        // draw no rung and therefore match their counts.
        EXPECT_EQ(
            log.Saw("The number of primitive effectively pushed in Fill mode is different from the one "
                    "computed in Count mode: opaque triangles(40 vs 48), transparent triangles(0 vs 0), "
                    "lines(32 vs 36), text(0 vs 0)"),
            spacing == 1.0f);
    }
}

namespace {

// A box in this builder, then a child's box and a formatted text inside the same pass.
class ParentBuilder : public IVisualGeometryBuilder {
public:
    class Child : public IVisualGeometryBuilder {
    protected:
        void DoBuild() override {
            // Alpha 100 puts these triangles in the transparent total, apart from the opaque ones
            // of the parent.
            const VisualShapeColor transparent{VisualColor(1, 2, 3, 100), Edge};
            if (m_mode == Mode_Counting) {
                CountShape(12, 12, transparent);
            } else {
                PushAxisAlignedBox({0, 0, 0}, {1, 1, 1}, transparent);
            }
            // Outside the branch on purpose of the two passes: the text call counts itself in the
            // first and draws in the second, unlike shapes, which need CountShape.
            PushTextFormat({0, 0, 0}, Edge, "level %u", m_detailLevel);
        }
    };

protected:
    void DoBuild() override {
        if (m_mode == Mode_Counting) {
            CountShape(12, 0, {Fill, VisualColor()});
        } else {
            PushAxisAlignedBox({0, 0, 0}, {1, 1, 1}, {Fill, VisualColor()});
        }
        // A new child is made in each pass, so it cannot carry anything from counting to filling.
        // RunSubBuilder gives it the mode and the detail level of the parent, and its numbers are
        // added to the parent's.
        Child child;
        RunSubBuilder(child);
    }
};

} // namespace

TEST_F(VisualGeometryBuilderTest, SubBuilderCountsAddUpAndBeginComesFirst) {
    ParentBuilder parent;
    parent.SetAltitudeOffsetAndLevel({0.0f, 7});
    const auto g = Draw(parent);
    // Opaque triangles, transparent triangles, lines and texts, in that order: 12 from the
    // parent's box, then 12, 12 and 1 from the child.
    EXPECT_EQ(g->begun, (std::vector<u32>{12, 12, 12, 1}));
    EXPECT_EQ(g->calls.front(), 'B');
    EXPECT_EQ(g->calls.back(), 'E');
    // One begin, one end, 24 triangles, 12 lines and one text: the child adds no begin or end of
    // its own.
    EXPECT_EQ(g->calls.size(), 2u + 12 + 24 + 1);
    ASSERT_EQ(g->texts.size(), 1u);
    // Sent with its buffer's size: the NUL and the unused rest count in the length.
    EXPECT_EQ(std::string(g->texts[0].text.c_str()), "level 7");
    EXPECT_GE(g->texts[0].text.size(), 8u);
    EXPECT_EQ(parent.m_filled, parent.m_counted);
}

// Navigation x, y, z go to client axes with factors, the unit length and the altitude offset; a
// mapping that swaps two axes turns every triangle over, and normals come only when asked for.
TEST_F(VisualGeometryBuilderTest, AxesFactorsAndWinding) {
    class OneTriangle : public IVisualGeometryBuilder {
    public:
        bool normals = false;

    protected:
        void DoBuild() override {
            // Set inside DoBuild, so a change of the flag between two builds takes effect in the
            // next one.
            m_computeNormals = normals;
            if (m_mode == Mode_Counting) {
                CountShape(1, 0, {Fill, VisualColor()});
            } else {
                PushTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {Fill, VisualColor()});
            }
        }
    };
    Ptr<navtest::RecordingVisualGeometry> g;
    g.Adopt(new navtest::RecordingVisualGeometry());
    OneTriangle builder;
    builder.SetVisualGeometry(g.Get());
    builder.SetAltitudeOffsetAndLevel({1.0f, 0});

    // The same builder and geometry serve all the builds below; index 0 is the triangle of the
    // latest build, and the axes are read again each time.
    builder.BuildGeometry();
    EXPECT_EQ(g->m_keepsOrientation, 1);
    EXPECT_EQ(g->triangles[0].m_b.x, 1.0f);
    EXPECT_EQ(g->triangles[0].m_a.z, 1.0f); // the offset
    EXPECT_EQ(g->triangles[0].m_normal.z, 0.0f);

    builder.normals = true;
    builder.BuildGeometry();
    EXPECT_EQ(g->triangles[0].m_normal.z, 1.0f);

    // Client (y, x, z) with x negated and two client units per navigation unit: a mirror.
    g->m_coordSystem.m_axis[0] = {1, -1.0f};
    g->m_coordSystem.m_axis[1] = {0, 1.0f};
    g->m_coordSystem.m_clientLengthOfNavigationUnit = 2.0f;
    builder.BuildGeometry();
    EXPECT_EQ(g->m_keepsOrientation, 1); // two flips: orientation kept
    EXPECT_EQ(g->triangles[0].m_b.y, -2.0f);
    EXPECT_EQ(g->triangles[0].m_c.x, 2.0f);
    // The altitude offset is a navigation length as well: 1 * 2 = 2 client units.
    EXPECT_EQ(g->triangles[0].m_a.z, 2.0f);

    // Now (1, 0, 0) goes to (0, 2) and (0, 1, 0) to (2, 0), which is a mirror image. The last two
    // corners are exchanged to make up for it, and so the normal still points up.
    g->m_coordSystem.m_axis[0].factor = 1.0f; // one swap only
    builder.BuildGeometry();
    EXPECT_EQ(g->m_keepsOrientation, 0);
    const VisualTriangleRecord &t = g->triangles[0];
    EXPECT_EQ(t.m_b.x, 2.0f);      // navigation (0, 1, 0), handed over second
    EXPECT_EQ(t.m_c.y, 2.0f);      // navigation (1, 0, 0), third
    EXPECT_EQ(t.m_normal.z, 1.0f); // of the order handed over
}

TEST_F(VisualGeometryBuilderTest, NothingWithoutAGeometry) {
    ParentBuilder parent;
    parent.BuildGeometry();
    // The builder would count boxes and a text if it ran; zero totals show that not even the
    // counting pass took place.
    EXPECT_EQ(parent.m_counted, VisualPrimitiveCounts());
}
