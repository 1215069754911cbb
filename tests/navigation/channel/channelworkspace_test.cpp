/*
 * Exercises a workspace whose left and right point lists draw nodes from one shared chunk pool.
 * Clearing a list hands its slots back but keeps the chunk, while Release empties the lists and
 * drops the chunks, logging a warning for a chunk that still holds live nodes.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/channel/channelworkspace.h"

using namespace Ostra;

namespace {

using ChannelWorkspaceTest = navtest::BaseSystemTest;

// An empty list is a ring of its end node alone, so first and last both lead back to it.
bool SelfLinked(const ChannelPointList &list) {
    return list.GetFirst() == list.GetEnd() && list.GetLast() == list.GetEnd();
}

} // namespace

TEST_F(ChannelWorkspaceTest, FreshWorkspaceIsEmptyWithoutChunks) {
    ChannelWorkspace w;
    EXPECT_EQ(w.m_left.GetCount(), 0u);
    EXPECT_EQ(w.m_right.GetCount(), 0u);
    EXPECT_TRUE(SelfLinked(w.m_left));
    EXPECT_TRUE(SelfLinked(w.m_right));
    EXPECT_EQ(w.m_left.GetEnd()->m_chunkIdx, 0xFFFF);
    EXPECT_EQ(w.m_pool.GetChunkCount(), 0u);
    EXPECT_EQ(w.m_pool.GetSlotsPerChunk(), 256u);
}

TEST_F(ChannelWorkspaceTest, ListsShareThePoolAndClearingGivesNodesBack) {
    ChannelWorkspace w;
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(w.m_left.PushBack({float(i), 1.0f}), nullptr);
    ASSERT_NE(w.m_right.PushBack({0.0f, -1.0f}), nullptr);
    EXPECT_EQ(w.m_pool.GetUsedCount(), 4u);
    EXPECT_EQ(w.m_pool.GetChunkCount(), 1u);

    w.m_left.Clear();
    EXPECT_EQ(w.m_pool.GetUsedCount(), 1u);
    EXPECT_TRUE(SelfLinked(w.m_left));
    w.m_left.Clear();
    EXPECT_EQ(w.m_pool.GetUsedCount(), 1u);
    EXPECT_EQ(w.m_pool.GetChunkCount(), 1u); // the chunk stays for the next piece
}

TEST_F(ChannelWorkspaceTest, ReleaseWarnsOncePerChunkStillHoldingNodes) {
    ChannelWorkspace w;
    // 300 pushes overflow a 256-slot chunk, so the list spans two chunks. If its nodes still
    // counted at release, both would warn; the single warning comes from the two loose handles.
    for (int i = 0; i < 300; ++i)
        ASSERT_NE(w.m_left.PushBack({float(i), 0.0f}), nullptr);
    ChunkPool::Handle a, b;
    ASSERT_NE(w.m_pool.New(a), nullptr); // taken outside the lists: still live at release
    ASSERT_NE(w.m_pool.New(b), nullptr);
    ASSERT_EQ(w.m_pool.GetChunkCount(), 2u);

    w.Release();
    int warnings = 0;
    for (const auto &s : log.seen)
        warnings += s.second.find("Bad usage of PoolChunk") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(w.m_pool.GetChunkCount(), 0u);
    EXPECT_TRUE(SelfLinked(w.m_left));

    log.seen.clear();
    w.Release(); // clean release: no warning
    EXPECT_TRUE(log.seen.empty());
}
