/*
 * Builds small floor blobs, creates runtime floors from them and checks the memory block, the
 * links to neighbours, the navigation graph connections and the handles that point into a floor. A
 * created floor starts with one reference owned by the test, which must release it before the
 * fixture tears down. Several tests set the active index or floor index by hand to imitate a floor
 * that is active or placed in a cell, since no cell is loaded here.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgeptr.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"

#include <memory>

using namespace Ostra;
using navtest::BlobImage;
using navtest::TestFloor;
using navtest::TestMesh;

namespace {

// Five triangles in a 16-pixel cell, two on each of the East, West and South sides, and NavTags
// of one and three values.
TestFloor FiveTriangles() {
    TestFloor f;
    // The square becomes triangles 0 and 1, so the triangles added below are 2, 3 and 4.
    // Half-edges are numbered three per triangle: half-edge 7 lies in triangle 2 and half-edge 9
    // in triangle 3. The tests use these indices directly, so the order of the calls matters.
    f.AddSquare(0, 0, 8, 8);
    f.AddTriangleAt(8, 0, 16, 0, 16, 8);
    f.AddTriangleAt(0, 8, 8, 8, 0, 16);
    f.AddTriangleAt(8, 8, 16, 8, 16, 16);
    f.navTags = {{5}, {6, 7, 8}};
    f.triangleNavTags = {0, 0, 1, 1, 0};
    return f;
}

class NavFloorTest : public navtest::BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        NavMeshGenParameters p = TestMesh().parameters;
        // Must equal the cell size handed to BuildFloor in the tests. A pixel is 128 coordinates,
        // which gives 16 * 128 = 2048 per cell.
        p.m_cellSizeInPixel = 16;
        // Made inside the base system, whose heaps it uses.
        holder = std::make_unique<Database>();
        database().m_genMetrics.SetFromNavMeshGenParameters(p);
    }
    // The database has to go before the base system; left to the holder's destructor, it would
    // outlive the heaps it uses.
    void TearDown() override {
        holder.reset();
        BaseSystemTest::TearDown();
    }
    // Returns a floor with one reference that belongs to the caller, or null when the blob is
    // refused.
    NavFloor *Create(const BlobImage &blob, CellPos cell = {}) {
        return navtest::CreateRuntimeFloor(blob, database(), cell);
    }
    Database &database() { return *holder; }
    std::unique_ptr<Database> holder;
};

} // namespace

TEST_F(NavFloorTest, BlockHoldsLinksBitsAndNavTagCopies) {
    const BlobImage blob = TestMesh::BuildFloor(FiveTriangles(), 16);
    const NavFloorBlob &b = *reinterpret_cast<const NavFloorBlob *>(blob.data());
    ASSERT_EQ(b.GetTriangleCount(), 5u);
    ASSERT_EQ(b.GetLinkCount(), 6u);
    // A floor without triangles or NavTags gives the part of the size that does not depend on
    // content. Subtracting it leaves 148 bytes, of which the six links of 16 bytes take 96.
    TestFloor nothing;
    nothing.navTags.clear();
    const BlobImage empty = TestMesh::BuildFloor(nothing, 16);
    const u32 fixed = NavFloor::ComputeMemorySize(*reinterpret_cast<const NavFloorBlob *>(empty.data()));
    EXPECT_EQ(NavFloor::ComputeMemorySize(b) - fixed, 148u);

    NavFloor *floor = Create(blob, CellPos{2, -1});
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(floor->m_refCount.load(), 1);
    EXPECT_EQ(floor->m_linkCount, 6u);
    EXPECT_EQ(floor->m_unlinkedCount, 6u);
    EXPECT_EQ(floor->m_navGraphLinksOffset, floor->m_linkOffset + 6 * 16);
    EXPECT_FALSE(floor->IsActive());
    for (u32 l = 0; l < 6; ++l)
        EXPECT_FALSE(floor->GetLinks()[l].IsValid());
    // The copies own their values, inside the block.
    const NavTag &second = floor->m_navTags[1];
    ASSERT_EQ(second.m_words.GetCount(), 3u);
    EXPECT_EQ(second.m_words.GetValues()[2], 8u);
    // Different addresses show that the values were copied rather than shared with the blob.
    EXPECT_NE(second.m_words.GetValues(), b.m_navTags.GetValues()[1].m_words.GetValues());
    EXPECT_EQ(floor->m_navTagWords[0], 0xFFFFFFFFu);
    EXPECT_EQ(floor->m_navTagWords[1], 0xFFFFFFFFu);

    // Triangle 3 is (0, 8), (8, 8), (0, 16) of cell (2, -1): 2048 coordinates per cell.
    CoordPos64 v0, v1, v2;
    // The cell's origin is (2 * 2048, -1 * 2048) = (4096, -2048). Pixel 8 adds 1024 coordinates
    // and pixel 16 adds 2048, which brings the last vertex to y = 0.
    NavTriangleRawPtr{floor, 3}.GetVerticesCoordPos64(v0, v1, v2);
    EXPECT_EQ(v0, (CoordPos64{4096, -2048 + 1024}));
    EXPECT_EQ(v2, (CoordPos64{4096, 0}));
    Vec3f w0, w1, w2;
    NavTriangleRawPtr{floor, 3}.GetVerticesPos3f(w0, w1, w2);
    EXPECT_FLOAT_EQ(w1.x, (4096 + 1024) * 0.01f);
    EXPECT_TRUE(log.seen.empty());

    floor->AddRef();
    floor->Release();
    floor->Release(); // frees: the fixture checks nothing leaked
}

TEST_F(NavFloorTest, FloorWithoutLinksPutsTheGraphLinksAfterTheHeader) {
    TestFloor f;
    // The triangle touches no side of the 16-pixel cell, so it needs no links and the link array
    // takes no room.
    f.AddTriangleAt(4, 4, 12, 4, 8, 10);
    NavFloor *floor = Create(TestMesh::BuildFloor(f, 16));
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(floor->m_linkCount, 0u);
    EXPECT_EQ(floor->m_navGraphLinksOffset, floor->m_linkOffset);
    floor->Release();
}

TEST_F(NavFloorTest, LinkOffsetsThatWouldWrapRefuseTheFloor) {
    BlobImage blob = TestMesh::BuildFloor(FiveTriangles(), 16);
    // 4096 links of 16 bytes need 65536 bytes, one more than the largest 16-bit value. The size
    // then comes back as 0, which stands for refusal, and creation returns null. The two calls
    // together log a single message.
    reinterpret_cast<NavFloorBlob *>(blob.data())->m_linkHalfEdges.m_count = 4096;
    EXPECT_EQ(NavFloor::ComputeMemorySize(*reinterpret_cast<const NavFloorBlob *>(blob.data())), 0u);
    EXPECT_EQ(Create(blob), nullptr);
    EXPECT_EQ(log.seen.size(), 1u);
}

TEST_F(NavFloorTest, ConnectionsKeepTheirTriangleBitsAndDeactivationResetsMadeLinks) {
    const BlobImage blob = TestMesh::BuildFloor(FiveTriangles(), 16);
    NavFloor *floor = Create(blob);
    ASSERT_NE(floor, nullptr);
    NavFloorToNavGraphLinks &links = *floor->GetNavGraphLinks();
    NavFloorToNavGraphConnection a, b, c, stranger;
    // Two connections share triangle 4, so its bit may be cleared only when the second of them is
    // removed.
    a.m_triangleIdx = 4;
    b.m_triangleIdx = 4;
    c.m_triangleIdx = 1;
    stranger.m_triangleIdx = 1;
    for (auto *x : {&a, &b, &c})
        ASSERT_TRUE(links.AddConnection(x));
    EXPECT_TRUE(links.IsTriangleConnected(4));

    links.RemoveConnection(&a); // b still links to triangle 4
    EXPECT_TRUE(links.IsTriangleConnected(4));
    EXPECT_EQ(a.m_indexInCollection, 0xFFFF);
    EXPECT_EQ(c.m_indexInCollection, 0u); // the last one moved into the slot
    links.RemoveConnection(&b);
    EXPECT_FALSE(links.IsTriangleConnected(4));
    EXPECT_TRUE(links.IsTriangleConnected(1));
    EXPECT_TRUE(log.seen.empty());
    // It names the same triangle as c but was never added. Removal must go by the connection
    // itself, otherwise c would lose its place or its triangle bit.
    links.RemoveConnection(&stranger);
    EXPECT_TRUE(log.Saw("this connection does not belong the collection"));
    EXPECT_EQ(links.m_connections.GetSize(), 1u);

    // A made link is reset on deactivation; the connections go too.
    floor->m_activeIdx = 0;
    floor->GetLinks()[2] = NavHalfEdgeRawPtr(floor, 7, 1);
    // Kept in step with the link made by hand above: one of six is linked, five are not.
    // Deactivation must bring the count back to six.
    floor->m_unlinkedCount = 5;
    floor->OnDeactivate();
    EXPECT_FALSE(floor->GetLinks()[2].IsValid());
    EXPECT_EQ(floor->m_unlinkedCount, 6u);
    EXPECT_FALSE(floor->IsActive());
    EXPECT_FALSE(links.IsTriangleConnected(1));
    // The connection is a local of this test, so it also has to learn that it is no longer in the
    // collection.
    EXPECT_EQ(c.m_indexInCollection, 0xFFFF);
    floor->Release();
}

TEST_F(NavFloorTest, HalfEdgeHandlesReachPositionsAndPairs) {
    const BlobImage blob = TestMesh::BuildFloor(FiveTriangles(), 16);
    NavFloor *floor = Create(blob, CellPos{-1, 0});
    ASSERT_NE(floor, nullptr);
    // Half-edge 2 runs (8, 8) -> (0, 0) in triangle 0, paired with 3 in triangle 1.
    const NavHalfEdgeRawPtr diagonal(floor, 2);
    // Cell (-1, 0) starts at x = -2048, so pixel (8, 8) lands on (-1024, 1024) and pixel (0, 0) on
    // (-2048, 0). The middle checked below is the mean of the two, (-1536, 512), scaled by 0.01.
    EXPECT_EQ(diagonal.GetStartVertexCoordPos64(), (CoordPos64{-2048 + 1024, 1024}));
    EXPECT_EQ(diagonal.GetEndVertexCoordPos64(), (CoordPos64{-2048, 0}));
    Vec3f v0, v1, v2;
    diagonal.GetTriangleVerticesPos3f(v0, v1, v2); // then prev(2) = 1 starts at (8, 0)
    EXPECT_FLOAT_EQ(v2.x, -1024 * 0.01f);
    EXPECT_FLOAT_EQ(v2.y, 0.0f);
    const Vec3f middle = diagonal.ComputeMiddlePosition();
    EXPECT_FLOAT_EQ(middle.x, -1536 * 0.01f);
    EXPECT_FLOAT_EQ(middle.y, 512 * 0.01f);

    // Pairs need an active floor; links lead nowhere until stitched.
    EXPECT_FALSE(diagonal.GetPairHalfEdgeRawPtr().IsValid());
    EXPECT_TRUE(log.Saw("must not be called with an invalid instance of NavHalfEdgeId"));
    floor->m_activeIdx = 0;
    EXPECT_EQ(diagonal.GetPairHalfEdgeRawPtr().GetHalfEdgeIndex(), 3u);
    // Half-edge 0 runs along the south side of the cell. It has no partner within the floor, so
    // its pair is looked up through a link, which is still empty.
    const NavHalfEdgeRawPtr south(floor, 0);
    EXPECT_FALSE(south.GetPairHalfEdgeRawPtr().IsValid());
    // The half-edge's word in the blob holds the index of its link slot. Whatever handle is stored
    // in that slot comes back as the pair, including its own link index 4.
    const u32 southLink =
        NavHalfEdgeWord::GetIndex(reinterpret_cast<const NavFloorBlob *>(blob.data())->GetHalfEdgeWord(0));
    floor->GetLinks()[southLink] = NavHalfEdgeRawPtr(floor, 9, 4);
    EXPECT_EQ(south.GetPairHalfEdgeRawPtr().GetLinkIndex(), 4u);
    floor->Release();
}

TEST_F(NavFloorTest, CountedHandlesKeepTheBlockAndDropAFloorThatLeftItsCell) {
    const BlobImage blob = TestMesh::BuildFloor(FiveTriangles(), 16);
    NavFloor *floor = Create(blob);
    ASSERT_NE(floor, nullptr);
    floor->m_floorIdx = 0; // in its cell
    {
        NavTrianglePtr a(floor, 3);
        NavTrianglePtr b = a;
        NavHalfEdgePtr h(NavHalfEdgeRawPtr(floor, 7, 2));
        // One reference from creation and one for each of the three handles.
        EXPECT_EQ(floor->m_refCount.load(), 4);
        EXPECT_TRUE(a.IsValid());
        EXPECT_EQ(h.GetHalfEdgeIndex(), 7u);
        EXPECT_EQ(h.GetRawPtr().GetLinkIndex(), NavHalfEdgeRawPtr::InvalidLinkIndex);
        EXPECT_EQ(b.GetRawPtr().m_triangleIndex, 3u);
        b = b; // self-assignment keeps the count
        // Moving to another triangle changes only the index, as the floor and therefore its count
        // stay the same.
        b.Set(NavTriangleRawPtr{floor, 2}); // so does another triangle of the same floor
        EXPECT_EQ(floor->m_refCount.load(), 4);
        EXPECT_EQ(b.GetRawPtr().m_triangleIndex, 2u);
        a = NavTrianglePtr();
        EXPECT_EQ(floor->m_refCount.load(), 3);
        EXPECT_FALSE(a.IsValid());

        // The cell lets go of its floor: the handles still hold the block but are no longer valid,
        // and the first one to find out lets go.
        floor->ReleaseMemory();
        // Validity follows the floor index, not the reference count: b turns invalid although its
        // reference keeps the block alive. Reading the floor through b does not check this, so it
        // still returns the pointer until ValidateOrRelease drops it.
        floor->m_floorIdx = 0xFFFF;
        floor->Release();
        EXPECT_FALSE(b.IsValid());
        EXPECT_EQ(b.GetNavFloor(), floor);
        EXPECT_FALSE(b.ValidateOrRelease());
        EXPECT_EQ(b.GetNavFloor(), nullptr);
        EXPECT_EQ(b.GetTriangleIndex(), NavTrianglePtr::InvalidIndex);
        // Four references, less those of a, the test and b, leave the one held by h. The floor
        // pointer must not be used after this scope.
        EXPECT_EQ(floor->m_refCount.load(), 1);
    } // the half-edge handle held the last count and frees the block; the leak check verifies it

    // A counted handle made from an empty raw one holds no floor, so it has no count to give back
    // and reports the invalid index.
    NavHalfEdgePtr none{NavHalfEdgeRawPtr()};
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.GetHalfEdgeIndex(), NavHalfEdgePtr::InvalidIndex);
    EXPECT_FALSE(none.GetRawPtr().IsValid());
}
