/*
 * Checks how an element's cells and floor records are laid out from its blob, how a floor is
 * swapped for a rebuilt one and back, and how static links are undone. Elements are made directly
 * with Create and given back with Release, so neither the grid nor the stitcher takes part. Each
 * floor record holds a generated floor and a current floor; the two are the same until a rebuilt
 * blob is set. Reference counts on floors and blob handlers show who still holds what after each
 * step.
 */
#include "navigation/support/databasetest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/navmeshelement.h"

#include <memory>

using namespace Ostra;
using navtest::BlobImage;
using navtest::TestMesh;

namespace {

// Cell (0, 0) with two floors side by side, cell (1, 0) with one.
TestMesh TwoCells() {
    TestMesh mesh;
    navtest::TestFloor &a = mesh.AddFloor(0, 0);
    a.AddSquare(0, 0, 16, 32);
    // The shared edge at x = 16 is marked on both floors, in opposite directions, so each has a
    // floor boundary besides its cell sides.
    a.MarkFloorBoundary(16, 0, 16, 32);
    navtest::TestFloor &b = mesh.AddFloor(0, 0);
    b.altitude = 3.0f;
    b.AddSquare(16, 0, 32, 32);
    b.MarkFloorBoundary(16, 32, 16, 0);
    mesh.AddFloor(1, 0).AddSquare(0, 0, 32, 32);
    return mesh;
}

class NavMeshElementTest : public navtest::DatabaseTest {
protected:
    NavMeshElementTest() : DatabaseTest(true) {}
    // A rebuilt blob for floor 0 of cell (1, 0), kept alive by the image list.
    Ptr<BlobHandler> RebuiltBlob() {
        navtest::TestFloor f;
        f.AddTriangleAt(0, 0, 32, 0, 0, 32);
        images.push_back(TestMesh::BuildFloor(f, 32));
        Ptr<BlobHandler> handler;
        handler.Adopt(new TypedBlobHandler<NavFloorBlob>());
        // The handler only points at the image's bytes, so the images list must outlive it. The
        // returned pointer holds the one reference, which the tests use as their baseline.
        handler->SetExternalBlob(images.back().data(), images.back().size, sizeof(NavFloorBlob));
        return handler;
    }
    std::vector<BlobImage> images;
};

} // namespace

TEST_F(NavMeshElementTest, CellsAndFloorRecordsFollowTheBlob) {
    const BlobImage image = TwoCells().Build();
    NavMeshElement *element = NavMeshElement::Create(image.Element(), database.get());
    ASSERT_NE(element, nullptr);
    // The caller owns this first reference and has to release it. The -1 values below say that no
    // collection or ranking has taken the element in yet.
    EXPECT_EQ(element->m_refCount.load(), 1);
    EXPECT_EQ(element->m_indexInCollection, -1);
    EXPECT_EQ(element->m_rank, -1);
    ASSERT_EQ(element->m_cellCount, 2u);
    for (u32 c = 0; c < 2; ++c) {
        NavCell &cell = *element->GetNavCell(c);
        EXPECT_EQ(uptr(&cell) % 8, 0u);
        EXPECT_EQ(cell.m_element, element);
        EXPECT_EQ(cell.m_indexInElement, i32(c));
        // 0xFFFF marks a cell that is in no grid entry.
        EXPECT_EQ(cell.m_indexInCell, 0xFFFF);
        EXPECT_EQ(cell.GetCellPos(), (CellPos{i32(c), 0}));
        ASSERT_EQ(cell.m_floorCount, c == 0 ? 2u : 1u);
        for (u32 f = 0; f < cell.m_floorCount; ++f) {
            const NavFloorRecord &r = cell.m_floors[f];
            ASSERT_NE(r.m_staticFloor, nullptr);
            EXPECT_EQ(r.m_currentFloor, r.m_staticFloor);
            EXPECT_EQ(r.m_staticFloor->m_refCount.load(), 2); // static and current
            EXPECT_EQ(r.m_staticFloor->m_floorIdx, f);
            // The floor points back at its own record.
            EXPECT_EQ(r.m_staticFloor->m_cellFloorSlot, &r);
            EXPECT_EQ(r.m_staticFloor->GetOriginalNavFloor(), r.m_staticFloor);
            EXPECT_EQ(r.m_boundary, &cell.m_navCellBlob->m_floorBoundaries.GetValues()[f]);
            EXPECT_EQ(r.m_linkCount, r.m_boundary->m_edges.GetCount());
            // Nothing is stitched at creation, so all the links start out as unlinked.
            EXPECT_EQ(r.m_unlinkedCount, r.m_linkCount);
            EXPECT_GT(r.m_linkCount, 0u);
            for (u32 e = 0; e < r.m_linkCount; ++e)
                EXPECT_FALSE(r.m_staticLinks[e].IsLinked());
        }
    }
    element->Release(); // frees the floors and the block; the leak check at tear-down shows it
}

TEST_F(NavMeshElementTest, NoCellsAndAFloorReferenceOfCountZero) {
    TestMesh none;
    const BlobImage empty = none.Build();
    NavMeshElement *element = NavMeshElement::Create(empty.Element(), database.get());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->m_cellCount, 0u);
    element->Release();

    BlobImage image = TwoCells().Build();
    // Sets the floor reference's count to 0 after the mesh is built. The record must still exist,
    // with no floor but with its links, because those are sized from the boundary data and not
    // from the floor.
    const_cast<BlobRef<NavFloorBlob> *>(image.Cell(1).m_floors.GetValues())[0].m_array.m_count = 0;
    element = NavMeshElement::Create(image.Element(), database.get());
    ASSERT_NE(element, nullptr);
    const NavCell &cell = *element->GetNavCell(1);
    ASSERT_EQ(cell.m_floorCount, 1u);
    EXPECT_EQ(cell.m_floors[0].m_staticFloor, nullptr);
    EXPECT_EQ(cell.GetNavFloorBlob(0), nullptr);
    EXPECT_EQ(cell.m_floors[0].m_linkCount,
              cell.m_navCellBlob->m_floorBoundaries.GetValues()[0].m_edges.GetCount());
    // Called ahead of the final Release, which then has to cope with cells that are already gone.
    element->ReleaseCells();
    EXPECT_EQ(element->m_navMeshElementBlob, nullptr);
    element->Release();
}

TEST_F(NavMeshElementTest, RebuiltFloorsSwitchInAndBackOut) {
    const BlobImage image = TwoCells().Build();
    NavMeshElement *element = NavMeshElement::Create(image.Element(), database.get());
    ASSERT_NE(element, nullptr);
    NavCell &cell = *element->GetNavCell(1);
    NavFloor *generated = cell.m_floors[0].m_staticFloor;
    // Any value other than 0xFFFF makes the floor active; 3 is easy to follow through the swaps.
    generated->m_activeIdx = 3;

    Ptr<BlobHandler> first = RebuiltBlob();
    Ptr<BlobHandler> second = RebuiltBlob();
    cell.SetRebuiltFloor(0, first.Get());
    EXPECT_EQ(cell.m_rebuiltFloorCount, 1u);
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_FALSE(generated->IsActive()); // taken out of use
    // The record's static reference remains; the current one has moved to the rebuilt floor.
    EXPECT_EQ(generated->m_refCount.load(), 1);
    // Replacing one rebuilt floor by another must drop the first and leave the count at 1, since
    // it counts floors that are rebuilt and not the number of swaps.
    cell.SetRebuiltFloor(0, second.Get());
    EXPECT_EQ(cell.m_rebuiltFloorCount, 1u);
    EXPECT_EQ(first->GetRefCount(), 1); // the first rebuilt floor went
    NavFloor *rebuilt = cell.GetCurrentFloor(0);
    ASSERT_NE(rebuilt, generated);
    EXPECT_EQ(rebuilt->m_activeIdx, 3u); // carried from floor to floor
    EXPECT_EQ(rebuilt->m_floorIdx, 0u);
    EXPECT_EQ(rebuilt->GetOriginalNavFloor(), generated);
    EXPECT_EQ(cell.GetNavFloorBlob(0), second->GetBlob());

    // Changed from 3 so that the check after restoring shows the index comes from the rebuilt
    // floor and not from what the generated one had before.
    rebuilt->m_activeIdx = 7;
    cell.RestoreStaticFloor(0);
    EXPECT_EQ(cell.GetCurrentFloor(0), generated);
    EXPECT_EQ(generated->m_activeIdx, 7u);
    EXPECT_EQ(cell.m_rebuiltFloorCount, 0u);
    EXPECT_EQ(second->GetRefCount(), 1);
    EXPECT_EQ(generated->m_refCount.load(), 2);
    // A second restore must change nothing; lowering the rebuilt count again would take it below
    // 0.
    cell.RestoreStaticFloor(0); // already the generated one
    EXPECT_EQ(cell.GetCurrentFloor(0), generated);
    EXPECT_EQ(generated->m_activeIdx, 7u);
    EXPECT_EQ(cell.m_rebuiltFloorCount, 0u);

    // Leaving the active set: back to the generated floor, out of use.
    cell.SetRebuiltFloor(0, first.Get());
    generated->m_activeIdx = 0xFFFF;
    // Restores the whole cell in one call and lets go of the rebuilt floor, so the handler is back
    // to the single reference held here.
    cell.RestoreStaticFloors();
    EXPECT_EQ(cell.GetCurrentFloor(0), generated);
    EXPECT_EQ(cell.m_rebuiltFloorCount, 0u);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_FALSE(log.Saw("DynamicNavFloor"));
    element->Release();
    EXPECT_EQ(second->GetRefCount(), 1);
}

TEST_F(NavMeshElementTest, UnstitchingResetsBothHalvesOfEachStaticLink) {
    const BlobImage image = TwoCells().Build();
    NavMeshElement *element = NavMeshElement::Create(image.Element(), database.get());
    ASSERT_NE(element, nullptr);
    NavFloorRecord &a = element->GetNavCell(0)->m_floors[1];
    NavFloorRecord &b = element->GetNavCell(1)->m_floors[0];
    // The links are entered by hand as a crossed pair: edge 0 of a names edge 1 of b, and edge 1
    // of b names edge 0 of a. The stored edge index is how the other half is found.
    a.m_staticLinks[0] = NavFloorStaticLink{b.m_staticFloor, 1, 0xFFFF};
    b.m_staticLinks[1] = NavFloorStaticLink{a.m_staticFloor, 0, 0xFFFF};
    a.m_unlinkedCount = u16(a.m_linkCount - 1);

    // Called on cell 0 alone, yet the half kept by cell 1 must be cleared too, or it would go on
    // pointing at a floor that no longer links back.
    element->GetNavCell(0)->RestoreStaticFloors();
    EXPECT_FALSE(a.m_staticLinks[0].IsLinked());
    EXPECT_FALSE(b.m_staticLinks[1].IsLinked());
    EXPECT_EQ(b.m_staticLinks[1].m_edgeIdx, 0xFFFF);
    EXPECT_EQ(a.m_unlinkedCount, a.m_linkCount - 1); // the stitcher owns the counts
    element->Release();
}
