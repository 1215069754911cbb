/*
 * Paints small cells built from hand-written or random quads and checks the floors, colours and
 * neighbour links that result. The fixture fixes a 20-pixel cell; a test then changes parameters,
 * the descriptor or the region limit before FromQuads, which fills navRaster and colours.
 * ExpectConsistentPainting reads both afterwards and holds the rules common to the successful
 * paintings, while the tests add their own counts, tags and log messages.
 */
#include "navigation/support/navrasterfixture.h"

#include <random>
#include <set>

using namespace Ostra;
using navtest::NavRasterInput;
using navtest::NavRasterTest;

namespace {
using Quad = NavRasterInput::Quad;

class NavRasterPaintingTest : public NavRasterTest {
protected:
    void SetUp() override {
        NavRasterTest::SetUp();
        SetCell(20, 5); // cell pixels 0 to 19 (0 to 4 m), output -1 to 20, working -5 to 24 (-1 to 5 m)
    }
    // The four heights belong to (x0, y0), (x1, y0), (x0, y1) and (x1, y1) in that order, so a
    // ramp along x alternates its two heights.
    static Quad Flat(float x0, float y0, float x1, float y1, float z, i32 tag = 0,
                     std::vector<u32> words = {}) {
        return {x0, y0, x1, y1, z, z, z, z, tag, words};
    }
    // Spans -1 to 5 m, the whole working box, so the ground has no edge of its own within it.
    static Quad Ground(i32 tag = 0, std::vector<u32> words = {}) {
        return Flat(-1.0f, -1.0f, 5.0f, 5.0f, 0.0f, tag, words);
    }

    // What every painted raster holds: within the cell box no two pixels of one floor share a
    // column, every pixel has a floor and a colour whose table entry is its tag; over the output
    // box every link is returned.
    void ExpectConsistentPainting() {
        const GeneratorIntBox o = navRaster->GetOutputBox();
        const GeneratorIntBox c = CellBox();
        // Opposite sides are two entries apart, which the (d + 2) % 4 below relies on: side 1 is
        // +y and side 3 is -y.
        static const i32 dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
        for (i32 y = o.minY; y <= o.maxY; ++y)
            for (i32 x = o.minX; x <= o.maxX; ++x) {
                const NavRasterColumn &column = Column(x, y);
                const bool inCell = x >= c.minX && x <= c.maxX && y >= c.minY && y <= c.maxY;
                std::set<i32> floors;
                for (u32 k = 0; k < column.m_count; ++k) {
                    const NavRasterPixel &p = column.m_pixels[k];
                    if (inCell) {
                        // The sign is checked first because a negative index would turn into a
                        // huge number in the unsigned comparison.
                        ASSERT_GE(p.m_floorIndex, 0) << x << " " << y;
                        ASSERT_LT(u32(p.m_floorIndex), navRaster->GetFloorCount());
                        EXPECT_TRUE(floors.insert(p.m_floorIndex).second)
                            << "two pixels of floor " << p.m_floorIndex << " at " << x << " " << y;
                        ASSERT_GE(p.m_colour, 0);
                        ASSERT_LT(uptr(p.m_colour), colours.GetSize());
                        EXPECT_EQ(colours[uptr(p.m_colour)], p.m_navTagIndex);
                    }
                    for (u32 d = 0; d < 4; ++d) {
                        const i32 nx = x + dx[d], ny = y + dy[d];
                        // A negative entry means no link on that side. Links that leave the output
                        // box are not followed.
                        if (p.m_neighbours[d] < 0 || nx < o.minX || nx > o.maxX || ny < o.minY || ny > o.maxY)
                            continue;
                        const NavRasterColumn &n = Column(nx, ny);
                        // A link is an index into the neighbouring column's pixels, so it is
                        // bounded before it is used to read one.
                        ASSERT_LT(u32(p.m_neighbours[d]), n.m_count);
                        EXPECT_EQ(n.m_pixels[p.m_neighbours[d]].m_neighbours[(d + 2) % 4], i32(k))
                            << x << " " << y << " side " << d;
                    }
                }
            }
    }
};
} // namespace

TEST_F(NavRasterPaintingTest, FloorsAndColoursOfSimpleCells) {
    // A bridge on ramps over the ground: one connected piece that must split into layers.
    const std::vector<Quad> bridge = {
        Ground(),
        {0.0f, 1.0f, 1.6f, 3.0f, 0.0f, 3.0f, 0.0f, 3.0f, 0, {}},
        Flat(1.6f, 1.0f, 2.4f, 3.0f, 3.0f),
        {2.4f, 1.0f, 4.0f, 3.0f, 3.0f, 0.0f, 3.0f, 0.0f, 0, {}},
    };
    const std::vector<Quad> twoTags = {Flat(-1.0f, -1.0f, 2.0f, 5.0f, 0.0f, 0, {1}),
                                       Flat(2.0f, -1.0f, 5.0f, 5.0f, 0.0f, 1, {2})};
    struct Case {
        const char *name;
        std::vector<Quad> quads;
        // With 0, two tags share one floor and differ only in colour; with 4, each large tag area
        // gets a floor of its own.
        u32 minPixelArea;
        // Equal bounds fix the count. The bridge only needs at least two, since its deck and the
        // ground below share columns.
        u32 minFloors, maxFloors;
        std::vector<i32> colours; // empty: not checked
    } cases[] = {
        {"flat", {Ground()}, 6, 1, 1, {0}},
        {"a bridge over the ground", bridge, 6, 2, 100, {}},
        {"two tags, no minimum area", twoTags, 0, 1, 1, {0, 1}},
        {"two large tag areas", twoTags, 4, 2, 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, as the value would otherwise carry over from the case before.
        Parameters().m_advanced.m_navTagMinPixelArea = c.minPixelArea;
        ASSERT_TRUE(FromQuads(c.quads));
        EXPECT_GE(navRaster->GetFloorCount(), c.minFloors);
        EXPECT_LE(navRaster->GetFloorCount(), c.maxFloors);
        if (!c.colours.empty()) EXPECT_EQ(std::vector<i32>(colours.begin(), colours.end()), c.colours);
        ExpectConsistentPainting();
    }
}

TEST_F(NavRasterPaintingTest, SmallTagPatchesTakeTheSurroundingTagOnlyInsideTheInnerBox) {
    struct Case {
        // The patch has 4 pixels, below the minimum area of 6. At -0.2 m it covers pixels -1 and
        // 0, where it keeps its tag despite its size.
        const char *name;
        float x0, y0; // a 2 x 2 pixel patch of tag 1 on ground of tag 0
        i32 expected;
    } cases[] = {
        {"inside the inner box", 2.0f, 2.0f, 0},
        {"on the outer two rings", -0.2f, -0.2f, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Parameters().m_advanced.m_navTagMinPixelArea = 6;
        // Kept off the pixel edges, which the closed triangles would touch.
        ASSERT_TRUE(FromQuads(
            {Ground(0, {1}), Flat(c.x0 + 0.02f, c.y0 + 0.02f, c.x0 + 0.38f, c.y0 + 0.38f, 0.0f, 1, {2})}));
        // The half pixel follows the sign because the cast truncates towards zero: -0.2 m gives
        // -1.5 and so -1, 2 m gives 10.5 and so 10.
        const i32 px = i32(c.x0 / 0.2f + (c.x0 < 0 ? -0.5f : 0.5f));
        // Rows start from px too, which holds only while a patch has equal x0 and y0.
        for (i32 y = px; y < px + 2; ++y)
            for (i32 x = px; x < px + 2; ++x) {
                // Patch and ground lie at the same height and merge into a single pixel.
                ASSERT_EQ(Column(x, y).m_count, 1u);
                EXPECT_EQ(Column(x, y).m_pixels[0].m_navTagIndex, c.expected) << x << " " << y;
            }
        ExpectConsistentPainting();
    }
}

TEST_F(NavRasterPaintingTest, AnOblongCellIsReportedAndStillPainted) {
    // Makes the cell 22 by 20 pixels, which is logged but does not fail the painting.
    descriptor.cellPixelBox.maxX += 2;
    ASSERT_TRUE(FromQuads({Ground()}));
    EXPECT_TRUE(log.Saw("the cell is not a square !"));
    EXPECT_EQ(navRaster->GetFloorCount(), 1u);
    ExpectConsistentPainting();
}

TEST_F(NavRasterPaintingTest, MoreRegionsThanTheBoundFailTheCell) {
    // Even a flat ground needs more than one region. Going over the limit fails the call and
    // leaves no floors behind.
    regionLimit = 1;
    EXPECT_FALSE(FromQuads({Ground()}));
    EXPECT_TRUE(log.Saw("Cell 0 ; 0 needs more than 1 paint regions"));
    EXPECT_EQ(navRaster->GetFloorCount(), 0u);
}

TEST_F(NavRasterPaintingTest, RandomGroundAndBoxesPaintConsistently) {
    // The fixed seed repeats the same rounds on each run. The generator's state carries over, so a
    // failing round can't be reproduced without the draws before it, and an added draw changes the
    // rounds that follow.
    std::mt19937 random(11u);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const std::vector<Quad> quads = navtest::RandomGroundAndBoxes(random);
        // Switches the minimum area between 0 and 6, and the next line the metric between 0 and 1,
        // so the rounds mix the settings.
        Parameters().m_advanced.m_navTagMinPixelArea = u32(random() % 2) * 6;
        Parameters().m_advanced.m_navRasterDistanceMapMetric = u32(random() % 2);
        ASSERT_TRUE(FromQuads(quads));
        ExpectConsistentPainting();
    }
}
