/*
 * Checks the exact bytes that blob messages put on the wire. Message and record headers are
 * written in native order, while the content of a known blob type goes out with its words
 * reversed. Both tests write into a memory file, compare the words at fixed positions, and then
 * verify that writing left the message's own data native.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/memoryfile.h"

#include "wendralruntime/blob/sdkversionblob.h"
#include "wendralruntime/visualdebug/transport/messageblob.h"

#include <cstring>

using namespace Ostra;
using navtest::BaseSystemTest;
using navtest::MemoryFile;

namespace {
using MessageBlobTest = BaseSystemTest;

// Adopt takes over the count the new object starts with, so the returned handle is its sole owner.
template <typename T> Ptr<T> Make() {
    Ptr<T> p;
    p.Adopt(new T());
    return p;
}
} // namespace

TEST_F(MessageBlobTest, WritesItsBlobInTheForeignOrderAndKeepsItNative) {
    Ptr<MessageBlob> empty = Make<MessageBlob>();
    empty->SetTypeId(8);
    ASSERT_TRUE(empty->SetBlobBytes(1280, 0, nullptr, 0));
    MemoryFile file;
    empty->Write(&file);
    ASSERT_EQ(file.bytes.size(), 8u + 12u);
    // Five header words and no content: the message's type id comes first, the blob's type id
    // third.
    const u32 emptyWords[5] = {8, 0, 1280, 0, 0};
    EXPECT_EQ(std::memcmp(file.bytes.data(), emptyWords, 20), 0);
    EXPECT_EQ(std::string(empty->Describe().CStr()), "MessageBlob-8(blob:1280)");

    Ptr<TypedBlobHandler<SdkVersionBlob>> version = Make<TypedBlobHandler<SdkVersionBlob>>();
    SdkVersionBlobBuilder builder;
    ASSERT_NE(builder.Build(*version), nullptr);
    const std::vector<u8> before(static_cast<u8 *>(version->GetBlob()),
                                 static_cast<u8 *>(version->GetBlob()) + 44);
    Ptr<MessageBlob> message = Make<MessageBlob>();
    message->SetBlob(version.Get());
    MemoryFile out;
    message->Write(&out);
    ASSERT_EQ(out.bytes.size(), 8u + 12u + 44u);
    EXPECT_EQ(LoadU32(&out.bytes[0]), 0xFFFFFFFFu); // no type id assigned yet
    EXPECT_EQ(LoadU32(&out.bytes[12]), 44u);
    // The blob starts after the 20 header bytes, and its first word, 36, comes out reversed,
    // unlike the size above.
    EXPECT_EQ(LoadU32(&out.bytes[20]), __builtin_bswap32(36u));
    EXPECT_EQ(std::memcmp(version->GetBlob(), before.data(), 44), 0);
}

TEST_F(MessageBlobTest, AggregatedEntriesAreWrittenInBufferOrder) {
    Ptr<MessageAggregatedBlob> message = Make<MessageAggregatedBlob>();
    message->SetTypeId(7);
    ASSERT_TRUE(message->Reserve(52)); // room for 52 bytes and one more record header
    const u32 words[2] = {5, 6};
    ASSERT_TRUE(message->AppendBlob(770, 4, 4, &words[0]));  // ServerMemoryLimitBlob: one word
    ASSERT_TRUE(message->AppendBlob(0x7F00, 8, 8, words));   // an unknown type goes unchanged
    EXPECT_FALSE(message->AppendBlob(770, 32, 32, nullptr)); // does not fit
    // Each record has a 12-byte header: (12 + 4) + (12 + 8) = 36. The refused one would have
    // needed 44 more, past the capacity of 52 + 12 = 64, and leaves the used size alone.
    EXPECT_EQ(message->GetUsedSize(), 36u);
    EXPECT_EQ(std::string(message->Describe().CStr()), "MessageAggregatedBlob-7(size:36/64)");
    MemoryFile out;
    message->Write(&out);
    const u32 expected[] = {7, 0, 36, 770, 4, 4, 0x05000000u, 0x7F00, 8, 8, 5, 6};
    ASSERT_EQ(out.bytes.size(), sizeof(expected));
    EXPECT_EQ(std::memcmp(out.bytes.data(), expected, sizeof(expected)), 0);
    EXPECT_TRUE(log.Saw("Cannot find BlobCategory 127 in BlobNameSpace 0"));
    // The message's own bytes stay native.
    message->Write(&out);
    // The second copy follows the first in the same file. Had the first write reversed the stored
    // word 5 in place, this one would show it in native order.
    EXPECT_EQ(std::memcmp(out.bytes.data() + sizeof(expected), expected, sizeof(expected)), 0);
}
