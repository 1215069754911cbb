#include "navigation/support/basesystemtest.h"

#include "wendralruntime/containers/poollist.h"

#include <vector>

using namespace Ostra;

namespace {

using PoolTest = navtest::BaseSystemTest;

int CountSeen(const navtest::CapturingLog &log, const std::string &part) {
    int n = 0;
    for (const auto &s : log.seen)
        if (s.second.find(part) != std::string::npos) ++n;
    return n;
}

} // namespace

TEST_F(PoolTest, AFullChunkMakesASecondAndAFreedSlotPutsItsChunkFirstAgain) {
    ChunkPool pool(32);
    ASSERT_TRUE(pool.SetChunkSizeInSlots(256));
    std::vector<ChunkPool::Handle> handles(257);
    for (u32 i = 0; i < 256; ++i) {
        ASSERT_NE(pool.New(handles[i]), nullptr);
        EXPECT_EQ(handles[i].m_chunkIdx, 0u);
        EXPECT_EQ(handles[i].m_slotIdx, i); // a new chunk's free chain runs 0, 1, 2 ...
    }
    EXPECT_EQ(pool.GetFirstFreeChunk(), ChunkPool::None);
    ASSERT_NE(pool.New(handles[256]), nullptr);
    EXPECT_EQ(handles[256].m_chunkIdx, 1u);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    EXPECT_EQ(pool.GetFirstFreeChunk(), 1u);

    pool.Delete(handles[7]);
    EXPECT_EQ(pool.GetFirstFreeChunk(), 0u);
    EXPECT_EQ(pool.GetUsedCount(), 256u);
    ChunkPool::Handle again;
    auto *slot = static_cast<u8 *>(pool.New(again));
    EXPECT_EQ(again.m_chunkIdx, 0u);
    EXPECT_EQ(again.m_slotIdx, 7u);
    EXPECT_EQ(slot[0] | slot[3] | slot[31], 0); // zeroed, free link included
    EXPECT_EQ(pool.GetFirstFreeChunk(), 1u);    // chunk 0 full again: out of the chain
    handles[7] = again;
    for (const ChunkPool::Handle &h : handles)
        pool.Delete(h);
    EXPECT_EQ(pool.GetUsedCount(), 0u);
    pool.Clear();
    EXPECT_FALSE(log.Saw("Bad usage of PoolChunk"));
}

TEST_F(PoolTest, ChunksStillInUseAreReportedOnceEachAndFreedAnyway) {
    {
        ChunkPool pool(24);
        pool.SetChunkSizeInBytes(240); // 10 slots
        ChunkPool::Handle h;
        for (int i = 0; i < 25; ++i) // chunks 0 and 1 full, chunk 2 half
            pool.New(h);
        pool.Delete(ChunkPool::Handle{1, 0});
        for (u16 s = 1; s < 10; ++s)
            pool.Delete(ChunkPool::Handle{1, s}); // chunk 1 back to unused
    }
    EXPECT_EQ(
        CountSeen(log,
                  "Bad usage of PoolChunk : you should call 'Delete' for each 'New'. [poolchunk.cpp:85]"),
        2);
    // TearDown checks that every chunk went back to the heap.
}

TEST_F(PoolTest, SixteenBitHandlesBoundSizesAndRefuseBadDeletes) {
    ChunkPool unset(8);
    ChunkPool::Handle h{3, 3};
    EXPECT_EQ(unset.New(h), nullptr); // no size yet
    EXPECT_FALSE(h.IsSet());
    EXPECT_FALSE(unset.SetChunkSizeInSlots(0x10000));
    EXPECT_FALSE(unset.SetChunkSizeInBytes(4)); // less than a slot
    EXPECT_TRUE(unset.SetChunkSizeInSlots(0xFFFF));
    EXPECT_FALSE(unset.SetChunkSizeInSlots(4)); // the first size sticks
    EXPECT_EQ(unset.GetSlotsPerChunk(), 0xFFFFu);

    ChunkPool pool(4);
    pool.SetChunkSizeInSlots(2);
    ChunkPool::Handle a, b;
    pool.New(a);
    pool.New(b);
    log.seen.clear();
    pool.Delete(ChunkPool::Handle{1, 0}); // no such chunk
    pool.Delete(ChunkPool::Handle{0, 2}); // no such slot
    pool.Delete(a);
    pool.Delete(b);
    pool.Delete(b); // every slot of the chunk is free already
    EXPECT_EQ(CountSeen(log, "ChunkPool::Delete of a slot that is not in use"), 3);
    EXPECT_EQ(pool.GetUsedCount(), 0u);
    ChunkPool::Handle c, d;
    pool.New(c);
    pool.New(d);
    EXPECT_NE(c.m_slotIdx, d.m_slotIdx); // the free chain survived the refused deletes
    pool.Delete(c);
    pool.Delete(d);
    EXPECT_EQ(pool.GetRefusedDeleteCount(), 3u);

    // The last chunk index is 0xFFFE; one more chunk would wrap onto the unset handle.
    ChunkPool many(4);
    many.SetChunkSizeInSlots(1);
    std::vector<ChunkPool::Handle> handles(ChunkPool::MaxChunkCount);
    for (ChunkPool::Handle &handle : handles)
        ASSERT_NE(many.New(handle), nullptr);
    EXPECT_EQ(handles.back().m_chunkIdx, 0xFFFEu);
    log.seen.clear();
    ChunkPool::Handle over;
    EXPECT_EQ(many.New(over), nullptr);
    EXPECT_FALSE(over.IsSet());
    EXPECT_TRUE(log.Saw("The pool cannot hold more than 65535 chunks"));
    many.Delete(handles[100]);
    EXPECT_NE(many.New(over), nullptr);
    EXPECT_EQ(over.m_chunkIdx, 100u);
    for (const ChunkPool::Handle &handle : handles)
        many.Delete(handle);
}

// The chunk still holds other slots, so only the slot's own state tells a second delete apart.
TEST_F(PoolTest, ASecondDeleteWhileTheChunkHoldsOthersIsRefused) {
    ChunkPool pool(8);
    pool.SetChunkSizeInSlots(4);
    ChunkPool::Handle a, b, c;
    pool.New(a);
    pool.New(b);
    pool.New(c);
    log.seen.clear();
    pool.Delete(b);
    pool.Delete(b);
    EXPECT_EQ(pool.GetUsedCount(), 2u);
    EXPECT_EQ(pool.GetRefusedDeleteCount(), 1u);
    EXPECT_EQ(CountSeen(log, "ChunkPool::Delete of a slot that is not in use (chunk 0, slot 1)"), 1);
    // Never given out: refused too.
    pool.Delete(ChunkPool::Handle{0, 3});
    EXPECT_EQ(pool.GetRefusedDeleteCount(), 2u);
    ChunkPool::Handle d, e, f;
    auto *pd = static_cast<u8 *>(pool.New(d));
    auto *pe = static_cast<u8 *>(pool.New(e));
    EXPECT_NE(pd, pe);
    EXPECT_EQ(d.m_slotIdx, 1u);
    EXPECT_EQ(e.m_slotIdx, 3u);
    EXPECT_NE(pool.New(f), nullptr); // the first chunk is full: a new one
    EXPECT_EQ(f.m_chunkIdx, 1u);
    for (ChunkPool::Handle h : {a, c, d, e, f})
        pool.Delete(h);
    EXPECT_EQ(pool.GetUsedCount(), 0u);
    EXPECT_EQ(pool.GetRefusedDeleteCount(), 2u);
}

TEST_F(PoolTest, PoolListsLinkAroundASentinelAndShareTheirPool) {
    using List = PoolList<float>;
    ChunkPool pool(sizeof(List::Node));
    pool.SetChunkSizeInSlots(256);
    List first(pool), second(pool);
    const List::Node *end = first.GetEnd();
    EXPECT_EQ(end->m_next, end);
    EXPECT_EQ(end->m_prev, end);
    EXPECT_EQ(end->m_chunkIdx, 0xFFFFu);
    EXPECT_EQ(end->m_slotIdx, 0xFFFFu);
    EXPECT_EQ(first.GetFirst(), end);

    List::Node *one = first.PushBack(1.0f);
    List::Node *three = first.PushBack(3.0f);
    first.InsertAfter(one, 2.0f);
    first.InsertAfter(first.GetEnd(), 0.0f); // at the front
    second.PushBack(9.0f);
    std::vector<float> values;
    for (List::Node *n = first.GetFirst(); n != first.GetEnd(); n = n->m_next)
        values.push_back(n->m_value);
    EXPECT_EQ(values, (std::vector<float>{0, 1, 2, 3}));
    EXPECT_EQ(first.GetLast(), three);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    EXPECT_EQ(pool.GetUsedCount(), 5u);
    EXPECT_EQ(second.GetFirst()->m_chunkIdx, 0u);

    first.Remove(one);
    EXPECT_EQ(first.GetCount(), 3u);
    EXPECT_EQ(first.GetFirst()->m_next->m_value, 2.0f);
    first.Clear();
    EXPECT_EQ(pool.GetUsedCount(), 1u);
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_EQ(first.GetFirst(), first.GetEnd());
    first.Clear();
    EXPECT_EQ(pool.GetUsedCount(), 1u);

    // A pool of smaller slots gives no node.
    ChunkPool small(8);
    small.SetChunkSizeInSlots(4);
    List refused(small);
    EXPECT_EQ(refused.PushBack(1.0f), nullptr);
    EXPECT_EQ(refused.GetCount(), 0u);
}
