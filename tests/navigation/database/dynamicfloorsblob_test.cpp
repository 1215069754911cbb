/*
 * Tests the blob that describes the rebuilt floors at one cell position. Two elements over the
 * same cell supply two NavCells; the builder skips inactive ones and writes, for an active one,
 * its element's guids and stamp, its index in the element, and one slot per floor holding a copy
 * of the rebuilt floor or nothing. The same handler is built twice, then swapped to the other byte
 * order and back.
 */
#include "navigation/support/databasetest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/dynamicfloorsatcellposblob.h"
#include "wendralruntime/navmesh/navmeshelement.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace Ostra;
using navtest::BlobImage;
using navtest::TestMesh;

namespace {

class DynamicFloorsBlobTest : public navtest::DatabaseTest {
protected:
    DynamicFloorsBlobTest() : DatabaseTest(true) {}
};

// Two floors in cell (4, -2), from an element over sectors {1} stamped 7.
TestMesh TwoFloors() {
    TestMesh mesh;
    mesh.guids = {OvGuid(1, 0, 0, 0)};
    mesh.guidStamp = 7;
    mesh.AddFloor(4, -2).AddSquare(0, 0, 16, 32);
    navtest::TestFloor &upper = mesh.AddFloor(4, -2);
    upper.altitude = 4.0f;
    upper.AddSquare(0, 0, 32, 32);
    return mesh;
}

} // namespace

TEST_F(DynamicFloorsBlobTest, ActiveCellsListTheirRebuiltFloors) {
    const BlobImage image = TwoFloors().Build();
    const BlobImage other = TwoFloors().Build();
    NavMeshElement *a = NavMeshElement::Create(image.Element(), database.get());
    NavMeshElement *b = NavMeshElement::Create(other.Element(), database.get());
    ASSERT_TRUE(a && b);
    NavCell *cells[2] = {a->GetNavCell(0), b->GetNavCell(0)};
    // A status of 2 counts as inactive for the builder; 1, set further down, counts as active.
    cells[0]->m_status = 2;
    cells[1]->m_status = 2;

    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<DynamicFloorsAtCellPosBlob>());
    DynamicFloorsAtCellPosBlobBuilder(cells, 2, 3).Build(*handler);
    const auto *blob = static_cast<const DynamicFloorsAtCellPosBlob *>(handler->GetBlob());
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(handler->GetBlobTypeId(), 267u);
    EXPECT_EQ(blob->m_databaseIndex, 3u);
    EXPECT_EQ(blob->m_cellPos, (CellPos{4, -2}));
    EXPECT_EQ(blob->m_navCells.GetCount(), 0u); // all inactive

    // The second cell active, its floor 1 rebuilt from an odd-sized blob.
    navtest::TestFloor f;
    f.AddTriangleAt(0, 0, 32, 0, 0, 32);
    const BlobImage rebuiltImage = TestMesh::BuildFloor(f, 32);
    Ptr<BlobHandler> rebuilt;
    rebuilt.Adopt(new TypedBlobHandler<NavFloorBlob>());
    const u32 oddSize = rebuiltImage.size - 2; // the copy is padded back to whole words
    // rebuiltImage is declared before the handler, so the bytes behind this pointer outlive it.
    rebuilt->SetExternalBlob(const_cast<u8 *>(rebuiltImage.data()), oddSize, sizeof(NavFloorBlob));
    cells[1]->m_status = 1;
    cells[1]->SetRebuiltFloor(1, rebuilt.Get());
    DynamicFloorsAtCellPosBlobBuilder(cells, 2, 3).Build(*handler);
    // Building again replaces the handler's blob, so the pointer has to be fetched anew.
    blob = static_cast<const DynamicFloorsAtCellPosBlob *>(handler->GetBlob());
    ASSERT_EQ(blob->m_navCells.GetCount(), 1u);
    const DynamicFloorsAtCellPosEntry &entry = blob->m_navCells.GetValues()[0];
    ASSERT_EQ(entry.m_guids.GetCount(), 1u);
    EXPECT_TRUE(entry.m_guids.GetValues()[0] == OvGuid(1, 0, 0, 0));
    EXPECT_EQ(entry.m_guidStamp, 7u);
    EXPECT_EQ(entry.m_indexInElement, 0);
    // Slots follow the floor index, so floor 0 keeps an empty slot although just floor 1 was
    // rebuilt.
    ASSERT_EQ(entry.m_rebuiltFloors.GetCount(), 2u);
    const BlobRef<NavFloorBlob> &none = entry.m_rebuiltFloors.GetValues()[0];
    EXPECT_EQ(none.m_array.m_count, 0u);
    EXPECT_EQ(none.m_array.m_offset, 0);
    const BlobRef<NavFloorBlob> &copy = entry.m_rebuiltFloors.GetValues()[1];
    // The size is rounded up to a multiple of 4: an image of 100 bytes would give oddSize 98, and
    // (98 + 3) & ~3 = 100.
    ASSERT_EQ(copy.m_array.m_count, (oddSize + 3) & ~3u);
    EXPECT_EQ(std::memcmp(copy.m_array.GetValues(), rebuiltImage.data(), oddSize), 0);
    // The first padding byte is zero, not the source byte that follows the copied range.
    EXPECT_EQ(copy.m_array.GetValues()[oddSize], 0u);

    // A round trip through the other byte order restores every byte.
    std::vector<u8> before(static_cast<const u8 *>(handler->GetBlob()),
                           static_cast<const u8 *>(handler->GetBlob()) + handler->GetDeepSize());
    ASSERT_TRUE(handler->SwapBlob(Endianness_NativeToForeign));
    // The swapped bytes must differ, or the round trip would pass without having swapped anything.
    EXPECT_NE(std::memcmp(before.data(), handler->GetBlob(), before.size()), 0);
    ASSERT_TRUE(handler->SwapBlob(Endianness_ForeignToNative));
    EXPECT_EQ(std::memcmp(before.data(), handler->GetBlob(), before.size()), 0);

    // Create returned raw pointers, so the test releases the elements itself, after the last use
    // of their cells.
    a->Release();
    b->Release();
}
