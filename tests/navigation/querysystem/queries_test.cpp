#include "navigation/support/basesystemtest.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/querysystem/tagvolumesfromposquery.h"
#include "wendralruntime/querysystem/trianglefromposquery.h"

#include <new>

using namespace Ostra;

namespace {

using QueriesTest = navtest::BaseSystemTest;

NavFloorHolder *NewHolder() {
    return new (MemoryHeap::GetGlobalHeap()->Alloc(sizeof(NavFloorHolder))) NavFloorHolder();
}

} // namespace

TEST_F(QueriesTest, TriangleFromPosIsDoneAfterOneStepAndGivesItsBlobHandler) {
    Database database; // no metrics yet
    Ptr<TriangleFromPosQuery> query;
    query.Adopt(new TriangleFromPosQuery());
    EXPECT_EQ(query->GetType(), 6u);
    query->BindToDatabase(&database);
    query->Initialize({1.0f, 2.0f, 0.0f});
    query->ProcessAPI(nullptr);
    EXPECT_EQ(query->GetProcessStatus(), IQuery::ProcessStatus_Done);
    EXPECT_EQ(query->GetResult(), TriangleFromPosQuery::Result_NoTriangleFound);

    Ptr<BlobHandler> handler;
    EXPECT_EQ(&query->CreateQueryBlobHandler(handler), &handler);
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->GetBlobTypeId(), 1547u);
    EXPECT_EQ(handler->GetBlobTypeVersion(), 0u);
    EXPECT_EQ(handler->GetRefCount(), 1);
}

TEST_F(QueriesTest, DestroyingTriangleQueryDropsOneHolderCount) {
    NavFloorHolder *holder = NewHolder();
    holder->m_refCount = 2; // shared with another handle
    {
        Ptr<TriangleFromPosQuery> query;
        query.Adopt(new TriangleFromPosQuery());
        query->ResultTrianglePtr() = NavTrianglePtr{holder, 3};
    }
    EXPECT_EQ(holder->m_refCount.load(), 1);
    {
        Ptr<TriangleFromPosQuery> query;
        query.Adopt(new TriangleFromPosQuery());
        query->ResultTrianglePtr() = NavTrianglePtr{holder, 3};
    } // the last count frees the holder; the leak check would catch a miss
    Ptr<TriangleFromPosQuery> empty;
    empty.Adopt(new TriangleFromPosQuery()); // no result, no callback: nothing to release
}

TEST_F(QueriesTest, TagVolumesQueryClearsAndFreesItsOutputWithTheLastCount) {
    auto *output = new (MemoryHeap::GetGlobalHeap()->Alloc(sizeof(QueryDynamicOutput))) QueryDynamicOutput();
    NavFloorHolder *holder = NewHolder();
    output->m_triangles.PushBack(NavTrianglePtr{holder, 0});
    {
        Ptr<TagVolumesFromPosQuery> first;
        first.Adopt(new TagVolumesFromPosQuery());
        EXPECT_EQ(first->GetType(), 25u);
        first->SetQueryDynamicOutput(output);
        EXPECT_EQ(output->m_refCount, 2);
        --output->m_refCount; // the creator lets go
        Ptr<TagVolumesFromPosQuery> second;
        second.Adopt(new TagVolumesFromPosQuery());
        second->SetQueryDynamicOutput(output);
        second.Reset();
        EXPECT_EQ(output->m_refCount, 1);
        EXPECT_EQ(output->m_triangles.GetSize(), 1u);
    } // the output, its triangle and the triangle's holder all go; the leak check verifies it
}
