/*
 * Checks that NavGraphBlobBuilder turns added tags, vertices and edges into one contiguous
 * NavGraphBlob. Additions return an index, or Invalid when refused, and later additions refer to
 * earlier ones by these indices, so vertices must exist before their edges. Build then writes the
 * result into a blob handler, whose contents are compared with what was added.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/navgraph/blobs/navgraphblobbuilder.h"

#include <cstring>
#include <vector>

using namespace Ostra;

namespace {

using NavGraphBlobBuilderTest = navtest::BaseSystemTest;

// The returned blob lives in the handler, so the caller's Ptr must be kept for as long as the blob
// is read.
const NavGraphBlob *Build(NavGraphBlobBuilder &builder, Ptr<BlobHandler> &handler) {
    handler.Adopt(new TypedBlobHandler<NavGraphBlob>());
    return builder.Build(*handler);
}

TEST_F(NavGraphBlobBuilderTest, AnEmptyBuilderWritesTheRootANameByteAndTheEmptyTag) {
    NavGraphBlobBuilder builder;
    Ptr<BlobHandler> handler;
    const NavGraphBlob *blob = Build(builder, handler);
    ASSERT_NE(blob, nullptr);
    // 36 bytes of root, the name's single terminator padded to 4, and 12 for the empty tag record:
    // 52 in total.
    EXPECT_EQ(handler->GetDeepSize(), 36u + 4 + 12);
    ASSERT_EQ(blob->m_name.GetCount(), 1u);
    EXPECT_EQ(blob->m_name.GetValues()[0], '\0');
    ASSERT_EQ(blob->m_navTags.GetCount(), 1u);
    EXPECT_EQ(blob->m_navTags.GetValues()[0].m_words.GetCount(), 0u);
    EXPECT_EQ(blob->m_vertices.GetCount(), 0u);
    EXPECT_EQ(blob->m_edgeCount, 0u);
    EXPECT_EQ(blob->m_linkableCount, 0u);
}

// Mixes accepted and refused additions, so the indices also show that a refusal uses up no number.
TEST_F(NavGraphBlobBuilderTest, TagsVerticesAndEdgesAreWrittenInTheOrderAdded) {
    DynamicNavTag tag;
    tag.m_words.PushBack(5);
    tag.SetColor(1, 2, 3);
    DynamicNavTag exclusive;
    exclusive.m_flags = 1;
    NavGraphBlobBuilder builder;
    builder.SetName("road");
    // The first added tag gets 1 because index 0 belongs to the empty tag.
    EXPECT_EQ(builder.AddNavTag(tag), 1u);
    EXPECT_EQ(builder.AddNavTag(tag), 2u); // equal tags are not merged
    EXPECT_EQ(builder.AddNavTag(exclusive), NavGraphBlobBuilder::Invalid);
    EXPECT_TRUE(log.Saw("Exclusive NavTag won't be added to NavGraph since it is not supported."));
    // The tag is refused, and the vertex with it, as the unchanged vertex count confirms.
    EXPECT_EQ(builder.AddVertex({0, 0, 0}, exclusive), NavGraphBlobBuilder::Invalid);
    EXPECT_EQ(builder.GetVertexCount(), 0u);

    const u32 a = builder.AddVertex({0, 0, 1});
    const u32 b = builder.AddVertex({5, 0, 1}, 1, NavGraphVertexType_NotLinked);
    const u32 c = builder.AddVertex({5, 5, 1});
    EXPECT_EQ(builder.AddEdge(a, b), 0u);
    // Takes edge numbers 1 and 2 and returns the second; the next edge is therefore 3.
    EXPECT_EQ(builder.AddBidirectionalEdge(b, c, 2), 2u);
    EXPECT_EQ(builder.AddEdge(a, c, tag), 3u);
    // An edge from a vertex to itself is logged as illegal but still added, and counts among the
    // five edges.
    EXPECT_EQ(builder.AddEdge(c, c), 4u);
    EXPECT_TRUE(log.Saw("Creation of an illegal circular edge."));
    EXPECT_EQ(builder.AddEdge(a, 3), NavGraphBlobBuilder::Invalid); // no such vertex: nothing added
    // Vertex 7 does not exist, so neither direction is added.
    EXPECT_EQ(builder.AddBidirectionalEdge(7, a), NavGraphBlobBuilder::Invalid);
    EXPECT_EQ(builder.GetEdgeCount(), 5u);

    Ptr<BlobHandler> handler;
    const NavGraphBlob *blob = Build(builder, handler);
    ASSERT_NE(blob, nullptr);
    EXPECT_STREQ(blob->m_name.GetValues(), "road");
    EXPECT_EQ(blob->m_edgeCount, 5u);
    // Two of the three vertices, since b was added as NotLinked.
    EXPECT_EQ(blob->m_linkableCount, 2u);
    ASSERT_EQ(blob->m_vertices.GetCount(), 3u);
    const NavGraphVertexBlob &va = blob->m_vertices.GetValues()[0];
    ASSERT_EQ(va.m_neighbours.GetCount(), 2u); // listed at their source only
    EXPECT_EQ(va.m_neighbours.GetValues()[0], 1u);
    EXPECT_EQ(va.m_neighbours.GetValues()[1], 2u);
    // Passing a tag object to AddEdge appended it as a new tag, number 3, after the empty one and
    // the two equal ones.
    EXPECT_EQ(va.m_edgeNavTags.GetValues()[1], 3u);
    EXPECT_EQ(blob->m_vertices.GetValues()[1].m_navTagIdx, 1u);
    EXPECT_EQ(blob->m_vertices.GetValues()[1].m_type, NavGraphVertexType_NotLinked);
    const NavGraphVertexBlob &vc = blob->m_vertices.GetValues()[2];
    ASSERT_EQ(vc.m_neighbours.GetCount(), 2u);
    EXPECT_EQ(vc.m_neighbours.GetValues()[0], 1u);
    EXPECT_EQ(vc.m_neighbours.GetValues()[1], 2u); // the circular one
    ASSERT_EQ(blob->m_navTags.GetCount(), 4u);
    const NavTag &third = blob->m_navTags.GetValues()[3];
    ASSERT_EQ(third.m_words.GetCount(), 1u);
    EXPECT_EQ(third.m_words.GetValues()[0], 5u);
    // The first colour component given to SetColor is found in flag byte 1.
    EXPECT_EQ(third.m_flags[1], 1u);

    // Checked and swapped as a whole; two swaps restore it.
    EXPECT_TRUE(handler->IsNativeBlobIntact(handler->GetBlob(), handler->GetDeepSize()));
    // Copied beforehand because SwapBlob changes the handler's own bytes.
    const std::vector<u8> original(static_cast<const u8 *>(handler->GetBlob()),
                                   static_cast<const u8 *>(handler->GetBlob()) + handler->GetDeepSize());
    ASSERT_TRUE(handler->SwapBlob(Endianness_NativeToForeign));
    ASSERT_TRUE(handler->SwapBlob(Endianness_ForeignToNative));
    EXPECT_EQ(std::memcmp(handler->GetBlob(), original.data(), original.size()), 0);
}

// Fills the builder to its limit, then checks that one more vertex is refused and leaves the count
// unchanged.
TEST_F(NavGraphBlobBuilderTest, AVertexPastSixteenBitsIsRefused) {
    NavGraphBlobBuilder builder;
    for (u32 i = 0; i < NavGraphBlobBuilder::MaxVertexCount; ++i)
        ASSERT_EQ(builder.AddVertex({float(i), 0, 0}), i);
    EXPECT_EQ(builder.AddVertex({0, 1, 0}), NavGraphBlobBuilder::Invalid);
    EXPECT_EQ(builder.GetVertexCount(), NavGraphBlobBuilder::MaxVertexCount);
}

} // namespace
