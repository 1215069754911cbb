/*
 * Exercises the database's cell grid through its own calls: growing the box, inserting cells, and
 * adding or removing pooled nav graph vertices and tag volumes. The fixture builds three elements
 * whose cells share position (0, 0), but leaves it to each test to size the grid and insert them,
 * since a cell outside the box is refused. Grid entries hold cell pointers directly and reach
 * vertex and tag lists through chunk and slot handles, so the tests check both the entry and the
 * pool behind it.
 */
#include "navigation/support/databasetest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/database/navmeshelementmanager.h"

#include <memory>

using namespace Ostra;
using navtest::BlobImage;
using navtest::TestMesh;

namespace {

class NavCellGridTest : public navtest::DatabaseTest {
protected:
    NavCellGrid &grid() { return *database->m_navCellGrid; }
    // Three overlapping one-floor cells at (0, 0) from three elements.
    void InsertThreeAtOrigin() {
        // The elements are only created here; nothing enters the grid yet. A failed ASSERT leaves
        // just this helper, so the calling test would go on with fewer than three cells.
        for (int i = 0; i < 3; ++i) {
            TestMesh mesh;
            mesh.AddFloor(0, 0).AddSquare(0, 0, 32, 32);
            images.push_back(mesh.Build());
            NavMeshElement *element = database->m_navMeshElementManager->InsertNavMeshElement(
                images.back().Element(), images.back().size);
            ASSERT_NE(element, nullptr);
            cells.push_back(element->GetNavCell(0));
        }
    }
    std::vector<BlobImage> images;
    std::vector<NavCell *> cells;
};

} // namespace

TEST_F(NavCellGridTest, ResizeGrowsBothGridsAndKeepsEveryEntry) {
    // Both corners are inclusive: x 0..2 and y 0..1 give 3 x 2 = 6 entries.
    grid().Resize(CellBox(0, 0, 2, 1));
    const ActiveNavFloorGrid &floors = *database->m_activeNavFloorGrid;
    ASSERT_EQ(floors.GetCellCount(), 6u);
    for (u32 i = 0; i < 6; ++i) {
        const NavCellGridEntry &entry = grid().m_entries[i];
        EXPECT_EQ(entry.m_navCells.GetCount(), 0u);
        // An empty collection already reports room for one pointer, the inline slot that needs no
        // array.
        EXPECT_EQ(entry.m_navCells.GetCapacity(), 1u);
        // 0xFFFF in both halves of a handle means that no pooled list is attached.
        EXPECT_EQ(entry.m_navGraphVertices.m_chunkIdx, 0xFFFF);
        EXPECT_EQ(entry.m_navGraphVertices.m_slotIdx, 0xFFFF);
        EXPECT_EQ(entry.m_tagVolumes.m_chunkIdx, 0xFFFF);
        EXPECT_EQ(entry.m_tagVolumes.m_slotIdx, 0xFFFF);
        EXPECT_EQ(floors.m_collections[i].GetCount(), 0u);
    }

    InsertThreeAtOrigin();
    for (NavCell *cell : cells)
        grid().InsertNavCell(cell);
    // A null floor with a distinct index is enough here, because the list is only compared by
    // value.
    const NavGraphVertexRawPtr vertex{nullptr, 4};
    grid().AddNavGraphVertex(vertex, CellPos{2, 1});
    grid().GetEntry(CellPos{2, 1})->m_changed = 1;

    // An unchanged entry array pointer proves that a box already covered causes no reallocation.
    const NavCellGridEntry *before = grid().m_entries;
    grid().Resize(CellBox(1, 0, 2, 1)); // inside: nothing moves
    EXPECT_EQ(grid().m_entries, before);

    // The new box does not replace the old one but is merged with it: x -1..2 and y -2..1, so 4 x
    // 4 = 16 cells. Every old entry gets a new array position, which is why contents are checked
    // again by cell position.
    grid().Resize(CellBox(-1, -2, 0, 0));
    EXPECT_EQ(floors.GetCellCount(), 16u); // (-1..2) x (-2..1)
    const NavCellGridEntry &origin = *grid().GetEntry(CellPos{0, 0});
    ASSERT_EQ(origin.m_navCells.GetCount(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(origin.m_navCells.Get(i), cells[i]);
        EXPECT_EQ(cells[i]->m_indexInCell, i);
    }
    const NavCellGridEntry &corner = *grid().GetEntry(CellPos{2, 1});
    EXPECT_EQ(corner.m_changed, 1u);
    ASSERT_NE(grid().GetNavGraphVertices(corner), nullptr);
    EXPECT_EQ((*grid().GetNavGraphVertices(corner))[0], vertex);
    grid().RemoveNavGraphVertex(vertex, CellPos{2, 1});
}

TEST_F(NavCellGridTest, CellCollectionGoesFromInlineToAnArray) {
    InsertThreeAtOrigin();
    grid().Resize(CellBox(0, 0, 0, 0));
    SmallPtrTrackedCollection &collection = grid().GetEntry(CellPos{0, 0})->m_navCells;
    MemoryHeap *heap = grid().GetArrayHeap();
    // The first pointer goes into the inline slot, so capacity stays 1. The second forces a move
    // to a heap array with room for four.
    collection.Add(heap, cells[0]);
    EXPECT_EQ(collection.GetCapacity(), 1u);
    EXPECT_EQ(collection.Get(0), cells[0]);
    collection.Add(heap, cells[1]);
    EXPECT_EQ(collection.GetCapacity(), 4u);
    EXPECT_EQ(collection.GetCount(), 2u);
    collection.Remove(heap, cells[0]);
    EXPECT_EQ(cells[0]->m_indexInCell, 0xFFFF);
    // The remaining cell takes slot 0, and its own m_indexInCell has to follow from 1 to 0, or a
    // later Remove would look in the wrong slot.
    EXPECT_EQ(collection.Get(0), cells[1]);
    EXPECT_EQ(cells[1]->m_indexInCell, 0u);
    collection.Remove(heap, cells[1]); // the last one
    EXPECT_EQ(cells[1]->m_indexInCell, 0xFFFF);
    EXPECT_EQ(collection.GetCount(), 0u);
    EXPECT_EQ(collection.GetCapacity(), 4u); // no way back to inline
}

TEST_F(NavCellGridTest, PooledVertexListsComeTenToAChunkAndReuseTheirSlot) {
    // Eleven cells, one more than a chunk has slots: lists 0 to 9 fill chunk 0 and the list for x
    // = 10 opens chunk 1.
    grid().Resize(CellBox(0, 0, 10, 0));
    const NavCellGrid::VertexPool &pool = grid().GetVertexPool();
    for (i32 x = 0; x < 10; ++x)
        grid().AddNavGraphVertex(NavGraphVertexRawPtr{nullptr, u16(x)}, CellPos{x, 0});
    EXPECT_EQ(pool.GetSlotsPerChunk(), 10u);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    grid().AddNavGraphVertex(NavGraphVertexRawPtr{nullptr, 10}, CellPos{10, 0});
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    EXPECT_EQ(grid().GetEntry(CellPos{10, 0})->m_navGraphVertices.m_chunkIdx, 1u);

    // A second vertex in a cell shares its list; the last one out frees the slot.
    const NavCellGridEntry &cell3 = *grid().GetEntry(CellPos{3, 0});
    // Copied by value, because cell3 refers to the live entry whose handle is reset and set again
    // below.
    const auto handle = cell3.m_navGraphVertices;
    grid().AddNavGraphVertex(NavGraphVertexRawPtr{nullptr, 99}, CellPos{3, 0});
    EXPECT_EQ(grid().GetNavGraphVertices(cell3)->GetSize(), 2u);
    grid().RemoveNavGraphVertex(NavGraphVertexRawPtr{nullptr, 3}, CellPos{3, 0});
    EXPECT_EQ((*grid().GetNavGraphVertices(cell3))[0], (NavGraphVertexRawPtr{nullptr, 99}));
    grid().RemoveNavGraphVertex(NavGraphVertexRawPtr{nullptr, 99}, CellPos{3, 0});
    EXPECT_FALSE(cell3.m_navGraphVertices.IsSet());
    // Eleven lists were in use; freeing the one of cell 3 leaves ten, and the next Add must take
    // that same slot.
    EXPECT_EQ(pool.GetUsedCount(), 10u);
    grid().AddNavGraphVertex(NavGraphVertexRawPtr{nullptr, 3}, CellPos{3, 0});
    EXPECT_EQ(cell3.m_navGraphVertices.m_chunkIdx, handle.m_chunkIdx);
    EXPECT_EQ(cell3.m_navGraphVertices.m_slotIdx, handle.m_slotIdx);
    // Clear gives every slot back: no pool warning when the grid goes.
    database.reset();
    // Eleven lists were still in use when the database went. The references pool and cell3 pointed
    // into it and must not be read from here on.
    EXPECT_FALSE(log.Saw("Bad usage of PoolChunk"));
}

TEST_F(NavCellGridTest, OutsideTheBoxIsReportedAndNothingIsWritten) {
    InsertThreeAtOrigin();
    grid().Resize(CellBox(1, 1, 2, 2));
    grid().InsertNavCell(cells[0]);
    EXPECT_TRUE(log.Saw("You should resize the grid correctly before inserting new Cell"));
    EXPECT_EQ(cells[0]->m_indexInCell, 0xFFFF);
    // Emptied so that the count below covers just the next two calls, one on each side of the box.
    log.seen.clear();
    grid().AddNavGraphVertex(NavGraphVertexRawPtr{nullptr, 1}, CellPos{0, 0});
    grid().RemoveNavGraphVertex(NavGraphVertexRawPtr{nullptr, 1}, CellPos{3, 3});
    EXPECT_EQ(log.seen.size(), 2u);
    EXPECT_TRUE(log.Saw("The size should have been resized according to the NavGraphBlob"));
    EXPECT_EQ(grid().GetVertexPool().GetUsedCount(), 0u);
}

TEST_F(NavCellGridTest, TagVolumeListMustBeEmptyWhenReleased) {
    grid().Resize(CellBox(0, 0, 0, 0));
    NavCellGridEntry &entry = *grid().GetEntry(CellPos{0, 0});
    PooledList<TagVolume *> *list = grid().CreateTagVolumeList(entry);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(entry.m_tagVolumes.IsSet());
    // The value does not matter; a null entry still makes the list's size 1.
    list->PushBack(nullptr);
    // The leftover entry is reported, yet the list is released and the handle reset all the same.
    grid().ReleaseTagVolumeList(entry);
    EXPECT_TRUE(log.Saw("there are still some tagVolume integrate to this cellPos !"));
    EXPECT_FALSE(entry.m_tagVolumes.IsSet());
}

// Boxes read from blobs: an inverted one adds nothing; one wider than 32-bit cell counts is refused.
TEST_F(NavCellGridTest, UnusableBoxesLeaveTheGridAsItIs) {
    grid().Resize(CellBox(0, 0, 1, 1));
    CellBox inverted(0, 0, 1, 1);
    inverted.m_minX = 5; // counts still say 2 x 2
    grid().Resize(inverted);
    grid().Resize(CellBox(-0x40000000, 0, 0x40000000, 0)); // the width wraps 32 bits
    // Each side fits in 32 bits but the product does not: 65537 x 65537 is 2^32 + 131073, which
    // would wrap to a mere 131073 cells.
    grid().Resize(CellBox(0, 0, 0x10000, 0x10000));
    // One sighting satisfies this check, so it does not tell which of the two oversized boxes was
    // reported.
    EXPECT_TRUE(log.Saw("The cell box is too large to be allocated"));
    const CellBox &box = database->m_activeNavFloorGrid->GetCellBox();
    EXPECT_EQ(box.m_minX, 0);
    EXPECT_EQ(box.m_maxX, 1);
    EXPECT_EQ(database->m_activeNavFloorGrid->GetCellCount(), 4u);
}
