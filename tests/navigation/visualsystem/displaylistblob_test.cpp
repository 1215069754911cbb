/*
 * Checks the bytes that a display list turns into when its scope closes, and where they go. A
 * scope fills a list, its end commits the list through the manager, and the manager writes a blob
 * that reaches the server or, with a geometry set, a local buffer. The tests read root fields at
 * fixed byte offsets, swap the blob's byte order and back, and look at the removal messages.
 * Scopes sit in inner blocks because nothing is written until they end.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordinggeometry.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/visualsystem/displaylistblob.h"
#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/visualsystem/ivisualgeometry.h"

#include <cstring>
#include <vector>

using namespace Ostra;
using navtest::RecordingDisplayListManager;
using navtest::RecordingVisualDebugServer;

namespace {

using DisplayListBlobTest = navtest::BaseSystemTest;

const VisualColor PureRed(255, 0, 0);

// The offset is in bytes, not words, and the caller must leave at least four bytes after it.
u32 Word(const std::vector<u8> &bytes, u32 offset) {
    return LoadU32(bytes.data() + offset);
}

} // namespace

TEST_F(DisplayListBlobTest, ListIdRuleAndFlagsInTheRoot) {
    struct Case {
        u32 persistent;
        i32 listId;
        u8 firstFlag;
        i32 sentId;
    };
    // A list id of -1 is sent as -2 when the list is persistent and unchanged otherwise; an
    // explicit id such as 9 or 4 goes out as it is. Any first flag other than 0 is sent as 1, so 7
    // becomes 1.
    const Case cases[] = {{0, -1, 1, -1}, {1, -1, 7, -2}, {1, 9, 0, 9}, {0, 4, 1, 4}};
    for (const Case &c : cases) {
        // A new server for each case keeps the count of sent lists at one.
        RecordingVisualDebugServer server;
        DisplayListManager manager(&server);
        {
            DisplayListScope scope(&manager, true);
            scope.SetNameAndGroup("n", "g");
            scope.GetDisplayList()->m_persistent = c.persistent;
            scope.GetDisplayList()->m_listId = c.listId;
            scope.SetFirstVisibilityFlag(c.firstFlag);
            // An empty list is not committed, so one line is drawn to get a blob at all.
            scope.PushLine({}, {1, 0, 0}, PureRed);
        }
        ASSERT_EQ(server.OfType(512).size(), 1u);
        const std::vector<u8> &bytes = server.OfType(512)[0]->bytes;
        EXPECT_EQ(i32(Word(bytes, 44)), c.sentId);
        EXPECT_EQ(Word(bytes, 32), c.firstFlag ? 1u : 0u);
        EXPECT_EQ(Word(bytes, 36), 1u);
    }
}

TEST_F(DisplayListBlobTest, DataFollowsTheRootInWritingOrderAndSwapsBack) {
    RecordingVisualDebugServer server;
    DisplayListManager manager(&server);
    {
        DisplayListScope scope(&manager, true);
        scope.SetNameGroupAndElement("name", "grp", 5);
        scope.PushText({1, 2, 3}, PureRed, "hello");
        scope.PushLine({}, {1, 0, 0}, PureRed, 2.0f);
    }
    const std::vector<u8> &bytes = server.OfType(512)[0]->bytes;
    // Root 48, name 5 -> 8, group 4, one text record 24, one shape record 20, text 6 -> 8, 7 floats.
    ASSERT_EQ(bytes.size(), 48u + 8 + 4 + 24 + 20 + 8 + 28);
    // The offsets follow from the padded sizes: 48 + 8 = 56 for the group, 60 for the text record,
    // 84 for the shape record and 104 for the text. The comparisons include the closing zero,
    // hence 5, 4 and 6 bytes.
    EXPECT_EQ(std::memcmp(bytes.data() + 48, "name", 5), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 56, "grp", 4), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 104, "hello", 6), 0);
    EXPECT_EQ(Word(bytes, 40), 5u);
    const auto &blob = server.OfType(512)[0]->As<DisplayListBlob>();
    // A line stores two points and then its width, so the width 2 is the seventh float, index 6.
    EXPECT_EQ(blob.m_shapes.GetValues()[0].m_params.GetValues()[6], 2.0f);

    // The server's bytes serve as the reference, copied before the manager's own blob is swapped
    // in place.
    const std::vector<u8> before = bytes;
    BlobHandler &handler = const_cast<BlobHandler &>(manager.GetBlobHandler());
    const u8 *live = static_cast<const u8 *>(handler.GetBlob());
    ASSERT_TRUE(handler.SwapBlob(Endianness_NativeToForeign));
    EXPECT_NE(std::memcmp(live, before.data(), before.size()), 0);
    // Swapping there and back must restore each byte, padding included, since the whole blob is
    // compared.
    ASSERT_TRUE(handler.SwapBlob(Endianness_ForeignToNative));
    EXPECT_EQ(std::memcmp(live, before.data(), before.size()), 0);
}

TEST_F(DisplayListBlobTest, BrokenArraysAreRefusedBySwap) {
    RecordingVisualDebugServer server;
    DisplayListManager manager(&server);
    {
        DisplayListScope scope(&manager, true);
        scope.PushLine({}, {1, 0, 0}, PureRed);
    }
    BlobHandler &handler = const_cast<BlobHandler &>(manager.GetBlobHandler());
    auto *blob = static_cast<DisplayListBlob *>(handler.GetBlob());
    // The blob holds a single shape record, so a count of 1000 reaches far past its end, and the
    // swap must return false.
    blob->m_shapes.m_count = 1000;
    EXPECT_FALSE(handler.SwapBlob(Endianness_NativeToForeign));
}

TEST_F(DisplayListBlobTest, DisconnectedServerGetsNothingWhileTheLocalBufferGrows) {
    RecordingVisualDebugServer server;
    server.SetConnected(false);
    DisplayListManager manager(&server);
    Ptr<navtest::RecordingVisualGeometry> geometry;
    geometry.Adopt(new navtest::RecordingVisualGeometry());
    manager.SetVisualGeometry(geometry.Get());
    // The first round sets a name but draws nothing and must leave no trace; the second adds one
    // line. The buffer size checked below therefore covers one blob only.
    for (int i = 0; i < 2; ++i) {
        DisplayListScope scope(&manager, true);
        scope.SetNameAndGroup("named but empty", "");
        if (i == 1) scope.PushLine({}, {1, 0, 0}, PureRed);
    }
    EXPECT_TRUE(server.sent.empty());
    const Array<u8> &local = manager.GetLocalBuffer();
    // Each entry in the local buffer is a four-byte size followed by the blob itself.
    ASSERT_EQ(local.GetSize(), 4u + manager.GetBlobHandler().GetDeepSize());
    EXPECT_EQ(LoadU32(local.GetData()), manager.GetBlobHandler().GetDeepSize());
    manager.ClearLocalBuffer();
    EXPECT_TRUE(manager.GetLocalBuffer().IsEmpty());
}

TEST_F(DisplayListBlobTest, RemovalsGoThroughTheServersHandlers) {
    RecordingVisualDebugServer server;
    DisplayListManager manager(&server);
    // A negative id and a null name are both ignored. They come first, while the server has
    // received nothing, so that an empty record proves it.
    manager.RemoveDisplayList(-1);
    manager.RemoveDisplayListFromName(nullptr, "g", 1);
    EXPECT_TRUE(server.sent.empty());
    manager.RemoveDisplayList(6);
    manager.RemoveDisplayListFromName("list", "g", 3);
    ASSERT_EQ(server.OfType(775).size(), 1u);
    ASSERT_EQ(server.OfType(781).size(), 1u);
    const std::vector<u8> &removal = server.OfType(775)[0]->bytes;
    ASSERT_EQ(removal.size(), 8u);
    // The removal is two words: the id, then a word with all bits set.
    EXPECT_EQ(Word(removal, 0), 6u);
    EXPECT_EQ(Word(removal, 4), 0xFFFFFFFFu);
    const auto &byName = server.OfType(781)[0]->As<DisplayListRemovalFromNameBlob>();
    EXPECT_EQ(byName.m_worldElementId, 3u);
    EXPECT_STREQ(byName.m_name.GetValues(), "list");
    EXPECT_STREQ(byName.m_group.GetValues(), "g");
}
