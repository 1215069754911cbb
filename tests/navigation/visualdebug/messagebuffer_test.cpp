// The memory stream of one packet: its length word in front and its file operations.
#ifdef WENDRAL_DEV
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/visualdebug/transport/messagebuffer.h"

#include <cstring>

using namespace Ostra;

namespace {

using MessageBufferTest = navtest::BaseSystemTest;

// Two counts are in play: the length includes the 4 bytes of the length word, while the read
// position starts behind it. A new buffer therefore has length 4 but position 0, and declares 0
// until something is written.
TEST_F(MessageBufferTest, ActsAsAFileBehindItsLengthWord) {
    MessageBuffer b;
    EXPECT_EQ(b.GetLength(), 4);
    EXPECT_EQ(b.DeclaredLength(), 0u);
    EXPECT_EQ(b.Tell(), 0);
    const u32 words[3] = {11, 22, 33};
    EXPECT_EQ(b.Write(words, 12), 12);
    EXPECT_EQ(b.DeclaredLength(), 16u);
    EXPECT_EQ(b.Write(&words[2], 4), 4);

    struct Step {
        const char *what;
        int result;
        int expected;
    };
    u32 read = 0;
    u8 big[100];
    // Braced initialisers are evaluated from top to bottom, so each row works on the state the
    // rows above left behind. After seeking to 8 and reading 4 the position is 12; skipping -8
    // gives 4, and 16 - 4 = 12 bytes remain. A row inserted or moved shifts the results after it.
    const Step steps[] = {
        {"length counts the length word", b.GetLength(), 20},
        {"declared length follows every write", int(b.DeclaredLength()), 20},
        {"tell starts behind the length word", b.Tell(), 0},
        {"available", b.BytesAvailable(), 16},
        {"read", b.Read(&read, 4), 4},
        {"value read", int(read), 11},
        {"tell after a read", b.Tell(), 4},
        {"seek answers its offset", b.Seek(8, 0), 8},
        {"read after seek", (b.Read(&read, 4), int(read)), 33},
        {"skip", b.SkipBytes(-8), -8},
        {"tell after skip", b.Tell(), 4},
        {"read is cut at the end", b.Read(big, 100), 12},
        {"nothing left", b.BytesAvailable(), 0},
        {"error code", b.GetErrorCode(), 0},
        {"long seek", int(b.LSeek(0, 0)), -1},
        {"copy", b.CopyFromStream(nullptr, 4), -1},
        {"change size", b.ChangeSize(4), 0},
        {"close", b.Close(), 0},
        {"flush", b.Flush(), 1},
        {"valid", b.IsValid(), 1},
        {"writable", b.IsWritable(), 1},
    };
    for (const Step &s : steps)
        EXPECT_EQ(s.result, s.expected) << s.what;
    EXPECT_STREQ(b.GetFilePath(), "");

    // A packet may not grow past the longest one; such a packet is marked and must not be sent.
    EXPECT_EQ(b.Write(words, int(MessageBuffer::MaxPacketLength - 19)), -1);
    // With 20 bytes held, the write above would end one byte past the limit: 20 + Max - 19 = Max +
    // 1. It is refused whole, before anything is copied, and what was there stays.
    EXPECT_EQ(b.GetLength(), 20);
    EXPECT_NE(b.GetErrorCode(), 0);

    // Resetting also takes back the error mark, so the buffer can be used for another packet.
    b.Reset();
    EXPECT_EQ(b.GetErrorCode(), 0);
    EXPECT_EQ(b.GetLength(), 4);
    EXPECT_EQ(b.DeclaredLength(), 0u);
    EXPECT_EQ(b.BytesAvailable(), 0);
}

TEST_F(MessageBufferTest, CollectsReceivedBytesAndGivesThemOutPacketByPacket) {
    MessageBuffer b;
    // Clearing drops even the reserved length word, because received packets bring their own.
    b.Clear();
    const u32 first[3] = {12, 3, 0};
    const u32 second[4] = {16, 1, 0, 500};
    EXPECT_FALSE(b.RemoveFirstPacket()); // nothing held
    ASSERT_TRUE(b.Append(first, 8));
    EXPECT_EQ(b.GetFirstPacketState(), MessageBuffer::Packet_Incomplete);
    EXPECT_FALSE(b.RemoveFirstPacket()); // fewer bytes than declared
    ASSERT_TRUE(b.Append(&first[2], 4));
    // Six bytes of the second packet arrive early, cutting it in the middle of a word; the first
    // one is complete regardless.
    ASSERT_TRUE(b.Append(second, 6));
    EXPECT_EQ(b.GetFirstPacketState(), MessageBuffer::Packet_Complete);
    // Reads stop at the end of the first packet.
    u32 words[4] = {};
    // Of the 12 declared bytes 4 are the length word, so 8 are left to read, though more bytes are
    // held.
    EXPECT_EQ(b.Read(words, 16), 8);
    EXPECT_EQ(words[0], 3u);
    ASSERT_TRUE(b.RemoveFirstPacket());
    // The 6 bytes left over move to the front and reading starts afresh. They cover the next
    // length word, so 16 is known before the packet is whole.
    EXPECT_EQ(b.GetByteCount(), 6u);
    EXPECT_EQ(b.Tell(), 0);
    EXPECT_EQ(b.DeclaredLength(), 16u);
    EXPECT_FALSE(b.RemoveFirstPacket());
    // The remaining 10 bytes complete 6 + 10 = 16; the byte pointer is needed because the cut is
    // not on a word boundary.
    ASSERT_TRUE(b.Append(reinterpret_cast<const u8 *>(second) + 6, 10));
    EXPECT_EQ(b.Read(words, 16), 12);
    EXPECT_EQ(words[2], 500u);
    ASSERT_TRUE(b.RemoveFirstPacket());
    EXPECT_EQ(b.GetByteCount(), 0u);
}

} // namespace
#endif
