/*
 * Checks how floors of neighbouring cells, and floors within one cell, get connected across their
 * boundary edges. There are two layers: stitching fills the static links kept in each cell's floor
 * records, and linking then gives the current floors their own links. Insert puts a mesh in the
 * grid undecided, and Activate takes cells through both layers in the order the stitcher needs.
 * The remaining tests cover which neighbours are considered, when a rebuilt floor calls for a
 * runtime stitch, and the edge comparison itself.
 */
#include "navigation/support/databasetest.h"

#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/database/navfloorstitchview.h"
#include "wendralruntime/database/navmeshelementmanager.h"
#include "wendralruntime/navmesh/navmeshelement.h"

#include <list>

using namespace Ostra;

namespace {

class StitchTest : public navtest::DatabaseTest {
protected:
    // Inserts the mesh as one element and puts its cells in the grid, none decided yet.
    NavMeshElement *Insert(const navtest::TestMesh &mesh) {
        images.push_back(mesh.Build());
        NavMeshElement *element = database->m_navMeshElementManager->InsertNavMeshElement(
            images.back().Element(), images.back().size);
        if (!element) return nullptr;
        // Works on a copy and recomputes the counts from the corners before the box is handed to
        // Resize. The grid must cover the cells before they are inserted.
        CellBox box = images.back().Element().m_cellBox;
        box.UpdateCounts();
        database->m_navCellGrid->Resize(box);
        database->m_navCellGrid->InsertNavMeshElementCells(*element);
        return element;
    }
    // The NavCells become active now: stitched against the neighbours, floors linked.
    void Activate(std::initializer_list<NavCell *> cells) {
        NavFloorStitcher &stitcher = database->m_navCellGrid->m_stitcher;
        // All cells are marked before any is stitched, so that cells activated together accept one
        // another as neighbours.
        for (NavCell *cell : cells)
            cell->m_nextStatus = 1;
        for (NavCell *cell : cells) {
            // The stitcher holds the neighbours of one position at a time, so they have to be
            // collected afresh before each cell is stitched.
            stitcher.CollectNeighbourCells(cell->GetCellPos());
            stitcher.StitchNavCell(*cell);
        }
        // Statuses and active indices are settled for the whole group before the linking loop, so
        // linking a cell meets neighbours that are already active.
        for (NavCell *cell : cells) {
            cell->m_status = 1;
            cell->m_nextStatus = 0;
            for (u32 f = 0; f < cell->m_floorCount; ++f)
                cell->GetCurrentFloor(f)->m_activeIdx = u16(f);
        }
        for (NavCell *cell : cells)
            stitcher.LinkNavFloorsOfCell(*cell);
    }
    // Whether a half-edge of the floor on the given side or floor boundary leads to the other floor.
    static bool LinksTo(NavFloor *floor, u32 type, NavFloor *other) {
        const NavFloorBlob &blob = *floor->m_navFloorBlob;
        for (u32 h = 0; h < blob.GetHalfEdgeCount(); ++h) {
            const u32 w = blob.GetHalfEdgeWord(h);
            // The type is tested first, so the index is used to look up a link only for half-edges
            // of the wanted kind.
            if (NavHalfEdgeWord::GetType(w) == type &&
                floor->GetLinks()[NavHalfEdgeWord::GetIndex(w)].m_navFloor == other)
                return true;
        }
        return false;
    }
    // A floor filling the whole cell, so that each side is one edge that can meet an equally long
    // edge next door.
    static navtest::TestMesh Square(i32 x, i32 y, float altitude) {
        navtest::TestMesh mesh;
        navtest::TestFloor &f = mesh.AddFloor(x, y);
        f.altitude = altitude;
        f.AddSquare(0, 0, 32, 32);
        return mesh;
    }

    // A new empty database, for the next case of a table.
    void Fresh() {
        // The database goes before the images its elements were created from. Pointers to cells
        // and floors from an earlier case are invalid after this.
        database.reset();
        images.clear();
        database = std::make_unique<Database>();
    }

    std::list<navtest::BlobImage> images;
};

TEST_F(StitchTest, NeighbourCellsLinkBothWaysWhenTheirAltitudesMeet) {
    const struct {
        float altitude;
        // The altitude difference must stay below 0.5: 0.49 links and 0.5 itself does not. The
        // negative value shows that the difference counts in either direction.
        bool linked;
    } cases[] = {{0.49f, true}, {0.5f, false}, {-0.49f, true}};
    for (const auto &c : cases) {
        Fresh();
        NavMeshElement *west = Insert(Square(0, 0, 0.0f));
        NavMeshElement *east = Insert(Square(1, 0, c.altitude));
        ASSERT_TRUE(west && east);
        NavCell *a = west->GetNavCell(0), *b = east->GetNavCell(0);
        Activate({a, b});
        NavFloor *fa = a->GetCurrentFloor(0), *fb = b->GetCurrentFloor(0);
        EXPECT_EQ(a->m_floors[0].m_staticLinks[a->m_floors[0].m_boundary->m_firstEdge[0]].m_navFloor == fb,
                  c.linked);
        EXPECT_EQ(LinksTo(fa, NavHalfEdgeType_CellBoundaryEast, fb), c.linked) << c.altitude;
        EXPECT_EQ(LinksTo(fb, NavHalfEdgeType_CellBoundaryWest, fa), c.linked) << c.altitude;
        // The single shared side accounts for one link; the other edges have no neighbour and stay
        // counted as unlinked.
        EXPECT_EQ(fa->m_unlinkedCount, c.linked ? fa->m_linkCount - 1 : fa->m_linkCount);
        EXPECT_TRUE(a->m_floorsLinked);

        // Undone in pairs.
        NavFloorStitcher &stitcher = database->m_navCellGrid->m_stitcher;
        // Works on the current floors' links only and clears the neighbour's half as well. The
        // static links are still there until UnstitchNavCell removes them, again on both sides.
        stitcher.UnlinkNavFloorsOfCell(*a);
        EXPECT_FALSE(LinksTo(fb, NavHalfEdgeType_CellBoundaryWest, fa));
        EXPECT_EQ(fb->m_unlinkedCount, fb->m_linkCount);
        stitcher.UnstitchNavCell(*a);
        EXPECT_EQ(b->m_floors[0].m_unlinkedCount, b->m_floors[0].m_linkCount);
        EXPECT_EQ(a->m_floors[0].m_unlinkedCount, a->m_floors[0].m_linkCount);
    }
}

// Edges have to agree at both ends. The west floor's side runs from 0 to 32, while the neighbour
// offers 0 to 16 and 16 to 32, so neither piece matches and no partial link is made.
TEST_F(StitchTest, AnEdgeAgainstTwoShorterOnesStaysUnlinked) {
    NavMeshElement *west = Insert(Square(0, 0, 0.0f));
    navtest::TestMesh split;
    navtest::TestFloor &f = split.AddFloor(1, 0);
    f.AddSquare(0, 0, 8, 16);
    f.AddSquare(0, 16, 8, 32);
    NavMeshElement *east = Insert(split);
    ASSERT_TRUE(west && east);
    Activate({west->GetNavCell(0), east->GetNavCell(0)});
    EXPECT_FALSE(LinksTo(west->GetNavCell(0)->GetCurrentFloor(0), NavHalfEdgeType_CellBoundaryEast,
                         east->GetNavCell(0)->GetCurrentFloor(0)));
    EXPECT_EQ(east->GetNavCell(0)->m_floors[0].m_unlinkedCount, east->GetNavCell(0)->m_floors[0].m_linkCount);
}

TEST_F(StitchTest, NeighboursBeingRemovedAreLeftOutAndSettledActiveOnesAreTaken) {
    const struct {
        u8 status, nextStatus;
        bool stitched;
    } cases[] = {{1, 3, false}, {1, 0, true}, {1, 2, false}, {0, 1, true}};
    for (const auto &c : cases) {
        Fresh();
        NavMeshElement *west = Insert(Square(0, 0, 0.0f));
        NavMeshElement *east = Insert(Square(1, 0, 0.0f));
        NavCell *a = west->GetNavCell(0), *b = east->GetNavCell(0);
        b->m_status = c.status;
        b->m_nextStatus = c.nextStatus;
        a->m_nextStatus = 1;
        database->m_navCellGrid->m_stitcher.StitchCellPos(
            a->GetCellPos(), database->m_navCellGrid->GetEntry({0, 0})->m_navCells);
        // Any static link lowers the unlinked count below the link count, so a difference means
        // the neighbour was taken.
        EXPECT_EQ(a->m_floors[0].m_unlinkedCount != a->m_floors[0].m_linkCount, c.stitched)
            << int(c.status) << "/" << int(c.nextStatus);
    }
}

TEST_F(StitchTest, FloorsOfOneCellLinkThroughTheirFloorBoundaries) {
    navtest::TestMesh mesh;
    navtest::TestFloor &left = mesh.AddFloor(0, 0);
    left.AddSquare(0, 0, 8, 8);
    // Both floors mark the shared edge at x = 8, in opposite directions: up on the left floor,
    // down on the right one. The altitude gap of 0.3 is within the limit.
    left.MarkFloorBoundary(8, 0, 8, 8);
    navtest::TestFloor &right = mesh.AddFloor(0, 0);
    right.altitude = 0.3f;
    right.AddSquare(8, 0, 16, 8);
    right.MarkFloorBoundary(8, 8, 8, 0);
    NavMeshElement *element = Insert(mesh);
    ASSERT_NE(element, nullptr);
    NavCell *cell = element->GetNavCell(0);
    Activate({cell});
    EXPECT_TRUE(LinksTo(cell->GetCurrentFloor(0), NavHalfEdgeType_FloorBoundary, cell->GetCurrentFloor(1)));
    EXPECT_TRUE(LinksTo(cell->GetCurrentFloor(1), NavHalfEdgeType_FloorBoundary, cell->GetCurrentFloor(0)));

    const NavFloorStitchView view(*cell->GetCurrentFloor(1));
    EXPECT_EQ(view.m_navFloor, cell->GetCurrentFloor(1));
    // The counts in the view come from the static record, where the one floor boundary is linked,
    // while m_floorLinks points at the floor's own link array and not at a copy.
    EXPECT_EQ(view.m_staticUnlinkedCount, view.m_staticLinkCount - 1);
    EXPECT_EQ(view.m_floorLinks, cell->GetCurrentFloor(1)->GetLinks());
}

TEST_F(StitchTest, ALinkToARebuiltFloorAsksForARuntimeStitchOfTheOtherSide) {
    // Which side's current floor is rebuilt, and whose flag that sets.
    const struct {
        bool westRebuilt, eastRebuilt;
        // The flag lands on the opposite side: a rebuilt east floor flags the west cell, and the
        // reverse. With neither rebuilt, no flag is set.
        u8 westFlag, eastFlag;
    } cases[] = {{false, true, 1, 0}, {true, false, 0, 1}, {false, false, 0, 0}};
    for (const auto &c : cases) {
        Fresh();
        NavMeshElement *west = Insert(Square(0, 0, 0.0f));
        NavMeshElement *east = Insert(Square(1, 0, 0.0f));
        // The mark has to be on the blobs before stitching, because the flags are set as the links
        // are made.
        const_cast<NavFloorBlob *>(west->GetNavCell(0)->GetNavFloorBlob(0))->m_rebuilt = c.westRebuilt;
        const_cast<NavFloorBlob *>(east->GetNavCell(0)->GetNavFloorBlob(0))->m_rebuilt = c.eastRebuilt;
        NavCell *a = west->GetNavCell(0), *b = east->GetNavCell(0);
        b->m_status = 1;
        a->m_nextStatus = 1;
        NavFloorStitcher &stitcher = database->m_navCellGrid->m_stitcher;
        stitcher.CollectNeighbourCells(a->GetCellPos());
        // Only the west cell is stitched; the east cell, already active, gets its flag from this
        // same call.
        stitcher.StitchNavCell(*a);
        EXPECT_EQ(a->m_needsRuntimeStitch, c.westFlag);
        EXPECT_EQ(b->m_needsRuntimeStitch, c.eastFlag);
    }

    // Across a floor boundary inside one NavCell, either side being rebuilt flags the NavCell.
    Fresh();
    navtest::TestMesh mesh;
    navtest::TestFloor &left = mesh.AddFloor(0, 0);
    left.AddSquare(0, 0, 8, 8);
    left.MarkFloorBoundary(8, 0, 8, 8);
    navtest::TestFloor &right = mesh.AddFloor(0, 0);
    right.AddSquare(8, 0, 16, 8);
    right.MarkFloorBoundary(8, 8, 8, 0);
    NavMeshElement *element = Insert(mesh);
    NavCell *cell = element->GetNavCell(0);
    const_cast<NavFloorBlob *>(cell->GetNavFloorBlob(1))->m_rebuilt = 1;
    cell->m_nextStatus = 1;
    database->m_navCellGrid->m_stitcher.CollectNeighbourCells(cell->GetCellPos());
    database->m_navCellGrid->m_stitcher.StitchNavCell(*cell);
    EXPECT_EQ(cell->m_needsRuntimeStitch, 1u);
}

TEST(StitchEdgeMatch, TheSideFixesWhichCoordinatesMeet) {
    const StitchEdge east{32, 0, 32, 8, 0.0f, 0.0f};
    const StitchEdge west{0, 8, 0, 0, 0.0f, 0.0f}; // the neighbour's own coordinates
    // Across an east side only y is compared, with the ends crossed: 0 meets 0 and 8 meets 8,
    // while x is 32 on one side and 0 on the other. The north and floor boundary checks do compare
    // x, so they fail on that.
    EXPECT_TRUE(NavFloorStitcher::AreEdgesMatching(0.5f, east, west, NavHalfEdgeType_CellBoundaryEast));
    EXPECT_FALSE(NavFloorStitcher::AreEdgesMatching(0.5f, east, west, NavHalfEdgeType_CellBoundaryNorth));
    EXPECT_FALSE(NavFloorStitcher::AreEdgesMatching(0.5f, east, west, NavHalfEdgeType_FloorBoundary));
    EXPECT_FALSE(NavFloorStitcher::AreEdgesMatching(0.5f, east, west, NavHalfEdgeType_Paired));
    const StitchEdge inside{8, 0, 8, 8, 1.0f, 1.2f};
    // Runs against the first edge, so start meets end: 1.0 with 1.4 and 1.2 with 1.6, both 0.4
    // apart. That passes a limit of 0.5 and fails 0.39; pairing start with start would give 0.6
    // and fail both.
    const StitchEdge back{8, 8, 8, 0, 1.6f, 1.4f};
    EXPECT_TRUE(NavFloorStitcher::AreEdgesMatching(0.5f, inside, back, NavHalfEdgeType_FloorBoundary));
    EXPECT_FALSE(NavFloorStitcher::AreEdgesMatching(0.39f, inside, back, NavHalfEdgeType_FloorBoundary));
}

} // namespace
