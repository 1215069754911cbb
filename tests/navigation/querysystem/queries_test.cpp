/*
 * Checks two position queries at their edges: what a triangle query answers when its database has
 * no metrics, and which references each query gives up when it is destroyed. Real floors and
 * outputs are attached to the queries, then reference counts are read before and after the queries
 * go out of scope. Where the last count is dropped by a query, the fixture's leak check is what
 * shows that the memory went.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/queries/tagvolumesfromposquery.h"
#include "wendralruntime/queries/trianglefromposquery.h"

using namespace Ostra;

namespace {

using QueriesTest = navtest::BaseSystemTest;

// A one-triangle floor; the caller releases it.
NavFloor *NewFloor(Database &database, navtest::BlobImage &blob) {
    // The image is written to the caller's variable, so it outlives this function along with the
    // floor created from it.
    navtest::TestFloor f;
    f.AddTriangleAt(4, 4, 12, 4, 8, 10);
    blob = navtest::TestMesh::BuildFloor(f, 32);
    return navtest::CreateRuntimeFloor(blob, database);
}

} // namespace

TEST_F(QueriesTest, TriangleFromPosIsDoneAfterOneStepAndGivesItsBlobHandler) {
    Database database; // no metrics yet
    Ptr<TriangleFromPosQuery> query;
    query.Adopt(new TriangleFromPosQuery());
    EXPECT_EQ(query->GetType(), 6u);
    query->BindToDatabase(&database);
    query->Initialize({1.0f, 2.0f, 0.0f});
    // A single step with a null argument has to finish the query, and it ends as Done with a
    // no-triangle result, not as a failure.
    query->ProcessAPI(nullptr);
    EXPECT_EQ(query->GetProcessStatus(), IQuery::ProcessStatus_Done);
    EXPECT_EQ(query->GetResult(), TriangleFromPosResult_NoTriangleFound);

    Ptr<BlobHandler> handler;
    // Comparing addresses shows that the call returns the very Ptr it was given, not a copy of it.
    EXPECT_EQ(&query->CreateQueryBlobHandler(handler), &handler);
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->GetBlobTypeId(), 1547u);
    EXPECT_EQ(handler->GetBlobTypeVersion(), 0u);
    EXPECT_EQ(handler->GetRefCount(), 1);
}

TEST_F(QueriesTest, DestroyingTriangleQueryDropsOneFloorCount) {
    Database database;
    navtest::BlobImage blob;
    NavFloor *floor = NewFloor(database, blob);
    ASSERT_NE(floor, nullptr);
    {
        Ptr<TriangleFromPosQuery> query;
        query.Adopt(new TriangleFromPosQuery());
        query->ResultTrianglePtr() = NavTrianglePtr{floor, 0};
        // One count is the creator's and the other belongs to the result handle inside the query.
        EXPECT_EQ(floor->m_refCount.load(), 2);
    }
    EXPECT_EQ(floor->m_refCount.load(), 1);
    {
        Ptr<TriangleFromPosQuery> query;
        query.Adopt(new TriangleFromPosQuery());
        query->ResultTrianglePtr() = NavTrianglePtr{floor, 0};
        floor->Release();
    } // the last count frees the floor; the leak check would catch a miss
    Ptr<TriangleFromPosQuery> empty;
    empty.Adopt(new TriangleFromPosQuery()); // no result, no callback: nothing to release
}

TEST_F(QueriesTest, TagVolumesQueryClearsAndFreesItsOutputWithTheLastCount) {
    QueryDynamicOutputCounts counts;
    counts.triangles = 1;
    QueryDynamicOutput *output = QueryDynamicOutput::Create(counts);
    ASSERT_NE(output, nullptr);
    Database database;
    navtest::BlobImage blob;
    NavFloor *floor = NewFloor(database, blob);
    ASSERT_NE(floor, nullptr);
    output->m_triangles[0] = NavTrianglePtr{floor, 0};
    floor->Release(); // the output's handle holds the last count
    {
        Ptr<TagVolumesFromPosQuery> first;
        first.Adopt(new TagVolumesFromPosQuery());
        EXPECT_EQ(first->GetType(), 25u);
        first->SetQueryDynamicOutput(output);
        // The creator holds one count and the first query the other.
        EXPECT_EQ(output->GetRefCount(), 2u);
        output->Release(); // the creator lets go
        Ptr<TagVolumesFromPosQuery> second;
        second.Adopt(new TagVolumesFromPosQuery());
        second->SetQueryDynamicOutput(output);
        second.Reset();
        // The second query raised the count to 2 and its end brought it back to 1. As it was not
        // the last holder, the triangle list must still have its entry.
        EXPECT_EQ(output->GetRefCount(), 1u);
        EXPECT_EQ(output->m_triangles.GetCount(), 1u);
    } // the output, its triangle and the triangle's floor all go; the leak check verifies it
}
