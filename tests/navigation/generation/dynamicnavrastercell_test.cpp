/*
 * Feeds hand-written spans, a list per column, through the raster stage and checks the pixels that
 * come out: which survive, how they link to their four sides and what their border flags say.
 * Tests set the parameters first, then call FromSpans with a function of pixel x and y, and read
 * the result through PixelAt, Column and navRaster. The last two tests leave the geometry aside
 * and check refused memory and the intermediate file.
 */
#include "navigation/support/countingheap.h"
#include "navigation/support/navrasterfixture.h"

#include "wendralgeneration/navraster/navrastercellblob.h"
#include "wendralruntime/blob/blobhandler.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

using namespace Ostra;
using navtest::NavRasterSpan;
using navtest::NavRasterTest;

namespace {
using Spans = std::vector<NavRasterSpan>;

class NavRasterCellTest : public NavRasterTest {
protected:
    // These are defaults for the tests below: one that needs hole erosion or another radius
    // changes the parameters afterwards, before it calls FromSpans.
    void SetUp() override {
        NavRasterTest::SetUp();
        ErodeOnePixelFromWallsOnly();
        Parameters().m_advanced.m_navTagMinPixelArea = 0; // painting keeps every tag
        SetCell(10, 3); // cell pixels 0 to 9, output -1 to 10, working -3 to 12
    }
    // One span 0.1 thick with its top at the altitude: Flat(0.6f) runs from 0.5 to 0.6, and
    // PixelAt finds it by the top.
    static Spans Flat(float altitude, i32 tag = 0) { return {{altitude - 0.1f, altitude, tag}}; }
};
} // namespace

TEST_F(NavRasterCellTest, StepAndFreeHeightBoundsAreStrict) {
    const float h = 2.0f;
    // Side 0 looks toward x + 1, so the link tested goes from (4, 5), the last flat column, to x =
    // 5. In the height cases the floor stays at 0 and the underside of an upper span moves: at 2.0
    // the free height equals EntityHeight and there is no link, one float step higher there is.
    struct Case {
        const char *name;
        std::function<Spans(i32)> right; // the columns from x = 5 on; the left half is flat at 0
        float climbMax;
        bool linked;
    } cases[] = {
        {"a step of exactly StepMax", [](i32) { return Flat(0.6f); }, 0.0f, false},
        {"the same step with a larger ClimbMax", [](i32) { return Flat(0.6f); }, 0.7f, true},
        {"a step just under StepMax", [](i32) { return Flat(std::nextafter(0.6f, 0.0f)); }, 0.0f, true},
        {"a free height of exactly EntityHeight",
         [&](i32) {
             return Spans{{-0.1f, 0.0f, 0}, {h, h + 0.1f, 0}};
         },
         0.0f, false},
        {"a free height just over EntityHeight",
         [&](i32) {
             return Spans{{-0.1f, 0.0f, 0}, {std::nextafter(h, 3.0f), h + 0.1f, 0}};
         },
         0.0f, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Parameters().m_entityHeight = h;
        Parameters().m_stepMax = 0.6f;
        Parameters().m_advanced.m_climbMax = c.climbMax;
        ASSERT_TRUE(FromSpans([&](i32 x, i32) { return x < 5 ? Flat(0.0f) : c.right(x); }));
        const NavRasterPixel *edge = PixelAt(4, 5, 0.0f);
        EXPECT_EQ(edge && edge->m_neighbours[0] >= 0, c.linked);
        // Unlinked, the lower side meets a wall: it is eroded and its neighbour says so.
        ASSERT_NE(PixelAt(3, 5, 0.0f), nullptr);
        EXPECT_EQ(PixelAt(3, 5, 0.0f)->m_borderFlags[0], c.linked ? 0 : 2);
        EXPECT_EQ(edge == nullptr, !c.linked);
    }
}

// A row of four columns D C A B: A links to B only one way. Removed, the link is a wall when B is
// higher (A is then eroded, C carries the wall flag) and a hole when B is lower (A stays).
TEST_F(NavRasterCellTest, OneSidedLinksAreRemovedAsWallOrHole) {
    // B higher: B at 1.5 is 0.5 from A's upper pixel at 2 but 1.5 from the lower one at 0, so the
    // lower one's link to B is not returned. B lower: the pixel looked at is A's upper one at 2,
    // with B 1.0 below it.
    struct Case {
        const char *name;
        Spans d, c, a, b;
        float aAltitude;
        bool aKept;
    } cases[] = {
        {"B higher", Flat(0.0f), Flat(0.0f), {{-0.1f, 0.0f, 0}, {1.9f, 2.0f, 0}}, Flat(1.5f), 0.0f, false},
        {"B lower", Flat(2.0f), Flat(2.0f), {{-0.1f, 0.0f, 0}, {1.9f, 2.0f, 0}}, Flat(1.0f), 2.0f, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // These values let A reach B in the first place: the step of 1.5 is under ClimbMax 1.8,
        // and between B and the underside of A's upper span 1.9 - 1.5 leaves 0.4, over the 0.3
        // needed.
        Parameters().m_entityHeight = 0.3f;
        Parameters().m_stepMax = 0.6f;
        Parameters().m_advanced.m_climbMax = 1.8f;
        ASSERT_TRUE(FromSpans([&](i32 x, i32 y) {
            // The empty rows on both sides are holes, which do not erode under the fixture's
            // settings, so the row itself survives.
            if (y != 5) return Spans();
            return x == 2 ? c.d : x == 3 ? c.c : x == 4 ? c.a : x == 5 ? c.b : Spans();
        }));
        const NavRasterPixel *a = PixelAt(4, 5, c.aAltitude);
        ASSERT_EQ(a != nullptr, c.aKept);
        if (a) {
            EXPECT_EQ(a->m_neighbours[0], -1);
            EXPECT_GE(a->m_neighbours[2], 0);
        }
        const NavRasterPixel *cPixel = PixelAt(3, 5, c.aAltitude);
        ASSERT_NE(cPixel, nullptr);
        EXPECT_EQ(cPixel->m_borderFlags[0], c.aKept ? 0 : 2);
    }
}

TEST_F(NavRasterCellTest, TheWorkingBoxEdgeSeedsNoErosion) {
    // The working box starts at -3, so three pixels of erosion from its edge would take -3, -2 and
    // -1 and reach the output ring. Hole erosion is on, to show that the edge does not count as a
    // hole.
    Parameters().m_entityRadius =
        0.6f; // three pixels: more than the two between the edge and the output ring
    Parameters().m_advanced.m_forceNoErosionFromHoles = 0;
    ASSERT_TRUE(FromSpans([](i32, i32) { return Flat(0.0f); }));
    ASSERT_FALSE(navRaster->IsEmpty());
    for (i32 y = -1; y <= 10; ++y)
        for (i32 x = -1; x <= 10; ++x) {
            ASSERT_EQ(Column(x, y).m_count, 1u) << x << " " << y;
            // With one pixel per column a link is 0, and -1 would mean none. The ring is included,
            // though its outer neighbours lie at -2 and 11.
            for (i32 n : Column(x, y).m_pixels[0].m_neighbours)
                EXPECT_EQ(n, 0);
        }
}

// A 2 x 2 block in a flat floor: a wall (a raised block) or a hole (no ground). The floor pixels
// beside it go exactly when their erosion radius is one pixel, and their neighbours say why.
TEST_F(NavRasterCellTest, ErosionTakesThePixelsBesideWallsAndHoles) {
    struct Case {
        const char *name;
        Spans block;
        u8 forceNoErosionFromHoles;
        u8 flag; // 0: nothing eroded
    } cases[] = {
        {"a wall", Flat(3.0f), 1, 2},
        {"a hole without hole erosion", {}, 1, 0},
        {"a hole with hole erosion", {}, 0, 1},
    };
    const auto inBlock = [](i32 x, i32 y) { return x >= 4 && x <= 5 && y >= 4 && y <= 5; };
    // Diagonals do not count: (3, 4) is beside the block, (3, 3) is not, which makes eight floor
    // pixels around it.
    const auto beside = [&](i32 x, i32 y) {
        return !inBlock(x, y) &&
               (inBlock(x + 1, y) || inBlock(x - 1, y) || inBlock(x, y + 1) || inBlock(x, y - 1));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Parameters().m_advanced.m_forceNoErosionFromHoles = c.forceNoErosionFromHoles;
        ASSERT_TRUE(FromSpans([&](i32 x, i32 y) { return inBlock(x, y) ? c.block : Flat(0.0f); }));
        // The order of the sides in m_borderFlags and m_neighbours: +x, +y, -x, -y.
        static const i32 dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
        for (i32 y = -1; y <= 10; ++y)
            for (i32 x = -1; x <= 10; ++x) {
                if (inBlock(x, y)) continue;
                const NavRasterPixel *p = PixelAt(x, y, 0.0f);
                const bool eroded = c.flag != 0 && beside(x, y);
                ASSERT_EQ(p == nullptr, eroded) << x << " " << y;
                if (!p) continue;
                for (u32 d = 0; d < 4; ++d) {
                    // A flag marks an eroded neighbour, not absent ground: with hole erosion off,
                    // (3, 4) borders the hole on side 0 and still has flag 0. With it on, (3, 4)
                    // is gone and (2, 4) carries the 1.
                    const bool facesEroded = c.flag != 0 && beside(x + dx[d], y + dy[d]);
                    EXPECT_EQ(p->m_borderFlags[d], facesEroded ? c.flag : 0)
                        << x << " " << y << " side " << d;
                }
            }
    }
}

TEST_F(NavRasterCellTest, AnUntaggedPixelTakesTheClosestTagOnlyWithAllEightNeighbours) {
    for (bool missingDiagonal : {false, true}) {
        SCOPED_TRACE(missingDiagonal ? "one diagonal missing" : "all eight neighbours");
        ASSERT_TRUE(FromSpans([&](i32 x, i32 y) {
            // Closest means closest in altitude: tag 7 at 0.08 is 0.02 away, while the neighbours
            // with tag 5 are 0.1 away.
            if (x == 5 && y == 5) return Flat(0.1f, -1);
            if (x == 6 && y == 5) return Flat(0.08f, 7);
            if (missingDiagonal && x == 6 && y == 6) return Spans();
            return Flat(0.0f, 5);
        }));
        const NavRasterPixel *p = PixelAt(5, 5, 0.1f);
        if (missingDiagonal) {
            EXPECT_EQ(Column(5, 5).m_count, 0u); // untagged: no links, dropped
        } else {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->m_navTagIndex, 7);
            EXPECT_EQ(PixelAt(4, 5, 0.0f)->m_navTagIndex, 5); // filled pixels are not sources
        }
    }
}

TEST_F(NavRasterCellTest, EmptyRasterAndLoneSpanGiveAnEmptyNavRaster) {
    for (bool lone : {false, true}) {
        SCOPED_TRACE(lone ? "a lone span" : "nothing rasterised");
        ASSERT_TRUE(FromSpans([&](i32 x, i32 y) { return lone && x == 5 && y == 5 ? Flat(0.0f) : Spans(); }));
        EXPECT_TRUE(navRaster->IsEmpty());
        EXPECT_EQ(navRaster->GetFloorCount(), 0u);
        EXPECT_TRUE(colours.IsEmpty());
        for (i32 y = -1; y <= 10; ++y)
            for (i32 x = -1; x <= 10; ++x)
                EXPECT_EQ(Column(x, y).m_count, 0u);
    }
    // An empty result is a success, so nothing may be logged either.
    EXPECT_TRUE(log.seen.empty());
}

TEST_F(NavRasterCellTest, RefusedMemoryFailsTheStage) {
    Parameters().m_advanced.m_forceNoErosionFromHoles = 0;
    // Two floors, so that painting has regions, matrices and a heap to allocate.
    const auto spans = [](i32 x, i32 y) {
        return x > 2 && x < 7 && y > 2 && y < 7 ? Spans{{-0.1f, 0.0f, 0}, {2.9f, 3.0f, 0}} : Flat(0.0f);
    };
    ASSERT_TRUE(FromSpans(spans));
    navRaster.reset();
    colours.ClearAndRelease();
    navtest::CountingHeap heap;
    MemoryHeap *global = MemoryHeap::GetGlobalHeap();
    bool succeeded = false;
    // Grants one allocation more each round, so the refusal moves through the stage until a round
    // gets all it asks for. The limit of 400 ends a loop that never succeeds, which the last check
    // then reports.
    for (int granted = 0; granted < 400 && !succeeded; ++granted) {
        MemoryHeap::SetGlobalHeap(&heap);
        heap.refuseAfter = granted;
        {
            // The inner scope destroys cell and table while the counting heap is still the global
            // one, so that their frees are counted too. The table is declared first because the
            // cell is given its address and must go before it.
            Array<i32> table;
            DynamicNavRasterCell cell(*system, *rasterCell, descriptor, &table);
            succeeded = cell.GenerateNavRaster();
            if (!succeeded) EXPECT_TRUE(cell.IsEmpty() || cell.GetFloorCount() == 0) << granted;
        }
        MemoryHeap::SetGlobalHeap(global);
        EXPECT_EQ(heap.allocs, heap.frees) << granted;
        if (!succeeded) EXPECT_TRUE(log.Saw("Not enough memory") || log.Saw("Could not paint")) << granted;
    }
    EXPECT_TRUE(succeeded);
}

TEST_F(NavRasterCellTest, IntermediateFileOnlyForRunsWithSelectedCells) {
    char pattern[] = "/tmp/navrastercellXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    system->GetFileSystem().Init(dir.c_str(), "out");
    system->GetPixelMetrics() = {128, 0x11, 10, 0x22, 3};
    ASSERT_TRUE(FromSpans([](i32 x, i32) {
        return x == 4 ? Spans{{-0.1f, 0.0f, 0}, {2.9f, 3.0f, 1}} : Flat(0.0f);
    }));
    const std::string path = dir + "/out/Intermediates/Cell_0_0.NavRasterCell";
    EXPECT_TRUE(navRaster->WriteIntermediate(*system));
    EXPECT_FALSE(std::filesystem::exists(path));

    system->GetRunOptions().m_debugCells.PushBack({0, 0});
    ASSERT_TRUE(navRaster->WriteIntermediate(*system));
    ASSERT_TRUE(std::filesystem::exists(path));
    Ptr<BlobHandler> back;
    back.Adopt(new TypedBlobHandler<NavRasterCell>());
    const NavRasterCell *blob = static_cast<const NavRasterCell *>(
        system->LoadBlobFile("Intermediates/Cell_0_0.NavRasterCell", *back));
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->m_pixelSize, PixelSize());
    EXPECT_EQ(blob->m_metrics.m_overlapInCoord, 0x22u);
    EXPECT_EQ(blob->m_descriptor.cellPixelBox.maxX, 9);
    // 12 x 12 columns: the output box from -1 to 10 on both axes, wider than the cell, whose last
    // pixel is 9.
    ASSERT_EQ(blob->m_columns.GetCount(), 144u);
    for (u32 c = 0; c < 144; ++c) {
        const NavRasterColumn &column = navRaster->GetColumns()[c];
        const BlobArray<NavRasterPixel> &stored = blob->m_columns.GetValues()[c];
        ASSERT_EQ(stored.GetCount(), column.m_count) << c;
        for (u32 k = 0; k < column.m_count; ++k)
            EXPECT_EQ(std::memcmp(&stored.GetValues()[k], &column.m_pixels[k], sizeof(NavRasterPixel)), 0)
                << c;
    }
    back.Reset();
    // No folder can be made under /proc, so the write has to fail and the call must return false.
    system->GetFileSystem().Init("/proc/none", "out");
    EXPECT_FALSE(navRaster->WriteIntermediate(*system));
    std::filesystem::remove_all(dir);
}
