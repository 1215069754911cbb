/*
 * Saves blob aggregates to files and memory and loads them back, in the native and in the opposite
 * byte order, and with damaged input. An image is a 20-byte header followed by records, each a
 * 16-byte blob header and the blob's bytes; the tests patch or compare fields at offsets computed
 * from that layout. With the SDK version on, its blob comes first as a record of 60 bytes, so the
 * other blobs start at byte 80. Loading from a file gives the aggregate blobs of its own, while
 * loading from memory uses them in place and may rewrite the image. The helpers build small blobs
 * with known words, so a misplaced one is easy to spot.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/memoryfile.h"

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/blob/blobtypes.h"

#include <cstring>

using namespace Ostra;
using navtest::BaseSystemTest;
using navtest::MemoryFile;

namespace {
class BlobAggregateTest : public BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        // Made after the base's SetUp and released before its TearDown, so the aggregate lives
        // entirely inside the environment the base provides.
        aggregate = Fresh();
    }
    void TearDown() override {
        aggregate.Reset();
        BaseSystemTest::TearDown();
    }

    // A type whose layout the library does not know, and one whose swap takes its first word only:
    // any words make a blob of either.
    static constexpr BlobTypeId A = BlobTypeTraits<PathFinderQueryBlob>::typeId;
    static constexpr BlobTypeId B = BlobTypeTraits<ServerMemoryLimitBlob>::typeId;

    // A handler of the type with a blob of n words counting from first.
    static Ptr<BlobHandler> Blob(BlobTypeId id, u32 words, u32 first) {
        Ptr<BlobHandler> h;
        // Adopt takes over the reference that comes with the new handler, so the returned Ptr is
        // its sole owner.
        h.Adopt(BlobRegistry::GetBlobTypeDescriptor(id)->CreateBlobHandler());
        u8 *p = static_cast<u8 *>(h->AllocateBlob(4 * words, 4 * words));
        for (u32 i = 0; i < words; ++i)
            StoreU32(p + 4 * i, first + i);
        return h;
    }
    // Each save made through this helper also checks that GetSerializedSize predicts the exact
    // number of bytes written. Target 0 is the native byte order and 1 the opposite one.
    std::vector<u8> Saved(BlobAggregate &a, u32 target = 0) {
        MemoryFile file;
        EXPECT_TRUE(a.Save(&file, target));
        EXPECT_EQ(file.bytes.size(), a.GetSerializedSize());
        return file.bytes;
    }
    // A NavTag blob: an array of two words right behind its header.
    static Ptr<BlobHandler> Tag(u32 a, u32 b) {
        Ptr<BlobHandler> h = Blob(BlobTypeTraits<NavTag>::typeId, 4, 0);
        // Replaces all four words that Blob filled in, so the start value passed there doesn't
        // matter.
        const u32 words[4] = {2, 4, a, b};
        std::memcpy(h->GetBlob(), words, 16);
        return h;
    }
    static Ptr<BlobAggregate> Fresh() {
        Ptr<BlobAggregate> a;
        a.Adopt(new BlobAggregate());
        return a;
    }
    // Type ids of the blobs of an aggregate image, in file order.
    static std::vector<u32> Types(const std::vector<u8> &image) {
        std::vector<u32> ids;
        // Steps from record to record by the deep size at offset 8 of each blob header: a version
        // blob of 44 bytes at 20 puts the next record at 20 + 16 + 44 = 80. The bound keeps a
        // partial header at the end from being read.
        for (size_t at = 20; at + 16 <= image.size(); at += 16 + LoadU32(&image[at + 8]))
            ids.push_back(LoadU32(&image[at]));
        return ids;
    }

    Ptr<BlobAggregate> aggregate;
};
} // namespace

TEST_F(BlobAggregateTest, EmptyAggregatesWithAndWithoutTheSdkVersion) {
    aggregate->SetWriteSdkVersion(false);
    const std::vector<u8> bare = Saved(*aggregate);
    ASSERT_EQ(bare.size(), 20u);
    // The name fills the first 12 bytes with its padding, byte 12 marks the byte order, and the
    // word at 16 is the number of blobs, here zero.
    EXPECT_EQ(std::memcmp(bare.data(), "BlobAggFile\0\0\0\0\0\0\0\0\0", 20), 0);

    aggregate->SetWriteSdkVersion(true);
    const std::vector<u8> withVersion = Saved(*aggregate);
    // 20 bytes of file header, 16 of blob header and 44 of blob. The blob is 8 bytes followed by
    // the text, 35 characters and a terminating zero.
    ASSERT_EQ(withVersion.size(), 80u);
    EXPECT_EQ(LoadU32(&withVersion[16]), 1u);
    const u32 blobHeader[4] = {1280, 0, 44, 44};
    EXPECT_EQ(std::memcmp(&withVersion[20], blobHeader, 16), 0);
    EXPECT_EQ(LoadU32(&withVersion[36]), 36u);
    EXPECT_STREQ(reinterpret_cast<const char *>(&withVersion[44]), "2016.1.14 Win64 Release ClientBuild");

    Ptr<BlobAggregate> back = Fresh();
    MemoryFile file(bare);
    EXPECT_TRUE(back->Load(&file));
    EXPECT_EQ(back->GetCollectionCount(), 0u);
    MemoryFile versioned(withVersion);
    EXPECT_TRUE(back->Load(&versioned));
    // The version blob is kept apart in its own handler, so it does not show up as a collection.
    EXPECT_EQ(back->GetCollectionCount(), 0u);
    ASSERT_NE(back->GetSdkVersionHandler(), nullptr);
    EXPECT_EQ(back->GetSdkVersionHandler()->GetDeepSize(), 44u);
    EXPECT_TRUE(log.seen.empty());
}

TEST_F(BlobAggregateTest, BlobsAreGroupedByTypeInOrderOfAddition) {
    // The temporary Ptr gives up its reference at the end of the statement, so the aggregate has
    // to hold one of its own.
    aggregate->AddBlobHandler(Blob(A, 2, 10).Get());
    aggregate->AddBlobHandler(Blob(B, 1, 20).Get());
    aggregate->AddBlobHandler(Blob(A, 3, 30).Get());
    ASSERT_EQ(aggregate->GetCollectionCount(), 2u);
    EXPECT_EQ(aggregate->GetBlobCount(), 3u);
    EXPECT_EQ(aggregate->FindCollection(B)->GetCount(), 1u);
    EXPECT_EQ(aggregate->FindCollection(5), nullptr);
    const std::vector<u8> image = Saved(*aggregate);
    // The file counts the version blob too, so there are 4 here against the 3 of GetBlobCount.
    EXPECT_EQ(LoadU32(&image[16]), 4u);
    EXPECT_EQ(Types(image), (std::vector<u32>{1280, A, A, B}));
    EXPECT_EQ(LoadU32(&image[20 + 60 + 16]), 10u);      // the first type-0 blob
    EXPECT_EQ(LoadU32(&image[20 + 60 + 24 + 16]), 30u); // then the second

    // Reading adds to what is there.
    Ptr<BlobAggregate> back = Fresh();
    for (int pass = 1; pass <= 2; ++pass) {
        MemoryFile file(image);
        ASSERT_TRUE(back->Load(&file, StatId_Blob, nullptr, 0));
        EXPECT_EQ(back->FindCollection(A)->GetCount(), 2u * pass);
        EXPECT_EQ(back->FindCollection(B)->GetCount(), 1u * pass);
    }
    // Handlers keep the order of addition within their type, so index 1 is the blob with 30, 31,
    // 32, whose word at byte 8 is 32.
    const BlobHandler *second = back->FindCollection(A)->GetHandler(1);
    EXPECT_EQ(second->GetDeepSize(), 12u);
    EXPECT_EQ(LoadU32(static_cast<const u8 *>(second->GetBlob()) + 8), 32u);
}

TEST_F(BlobAggregateTest, ForeignImagesReadLikeNativeOnes) {
    aggregate->AddBlobHandler(Tag(7, 8).Get());
    const std::vector<u8> native = Saved(*aggregate, 0);
    std::vector<u8> foreign = Saved(*aggregate, 1);
    EXPECT_EQ(foreign[12], 1);
    EXPECT_EQ(LoadU32(&foreign[16]), __builtin_bswap32(2u));
    // Saving in the other byte order must leave the blobs in memory untouched: the first word
    // still reads 2 natively.
    EXPECT_EQ(LoadU32(&static_cast<u8 *>(aggregate->FindCollection(8)->GetHandler(0)->GetBlob())[0]), 2u);

    Ptr<BlobAggregate> fromFile = Fresh();
    MemoryFile file(foreign);
    ASSERT_TRUE(fromFile->Load(&file));
    const BlobHandler *tag = fromFile->FindCollection(8)->GetHandler(0);
    // The tag is the last record, so its 16 bytes end the native image.
    EXPECT_EQ(std::memcmp(tag->GetBlob(), &native[native.size() - 16], 16), 0);

    // A memory image becomes native in place, blobs included.
    Ptr<BlobAggregate> fromMemory = Fresh();
    ASSERT_TRUE(fromMemory->LoadFromMemory(foreign.data(), foreign.size(), 0));
    // The whole image is compared, so the header's byte order mark and count have to be converted
    // as well as the blobs.
    EXPECT_EQ(foreign, native);
    // The handler points into the image instead of holding a copy, so the buffer must outlive any
    // use of the blobs.
    EXPECT_EQ(fromMemory->FindCollection(8)->GetHandler(0)->GetBlob(), &foreign[foreign.size() - 16]);
}

TEST_F(BlobAggregateTest, AVersionMismatchFailsAfterTheBlobsBeforeIt) {
    aggregate->AddBlobHandler(Blob(A, 1, 1).Get());
    aggregate->AddBlobHandler(Blob(BlobTypeTraits<EndOfFrameBlob>::typeId, 3, 2).Get());
    std::vector<u8> image = Saved(*aggregate);
    // Skips the file header (20), the version record (60) and the first blob's record (16 + 4);
    // the version is the second word of a blob header.
    StoreU32(&image[20 + 60 + 20 + 4], 3); // EndOfFrameBlob is registered with version 2
    Ptr<BlobAggregate> back = Fresh();
    MemoryFile file(image);
    EXPECT_FALSE(back->Load(&file));
    ASSERT_EQ(log.seen.size(), 1u);
    // Looking for the text at position 0 compares the beginning of the message and leaves open
    // what follows the last bracket.
    EXPECT_EQ(
        log.seen[0].second.rfind("Error: In BlobAggregate file, the blob number [2] of type 'EndOfFrameBlob' "
                                 "(BlobTypeId[768]) has version [3] whereas current version is [2] [",
                                 0),
        0u);
    // A failed load is not rolled back: the blob read before the mismatch stays in the aggregate.
    EXPECT_EQ(back->GetBlobCount(), 1u);
}

TEST_F(BlobAggregateTest, UnknownTypesAreSkipped) {
    aggregate->AddBlobHandler(Blob(A, 1, 1).Get());
    aggregate->AddBlobHandler(Blob(B, 1, 2).Get());
    std::vector<u8> image = Saved(*aggregate);
    // Changes the type alone. The size in the header stays valid, and that is what lets the reader
    // step over a blob it doesn't know and still find the next one.
    StoreU32(&image[20 + 60], 2048 + 3); // the type-0 blob becomes one of category 8
    // Both modes skip the blob and succeed; they differ in that 1 reports the unknown category and
    // 0 stays silent.
    for (u32 mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        log.seen.clear();
        Ptr<BlobAggregate> back = Fresh();
        MemoryFile file(image);
        EXPECT_TRUE(back->Load(&file, StatId_Blob, nullptr, mode));
        EXPECT_EQ(back->GetCollectionCount(), 1u);
        EXPECT_EQ(back->FindCollection(B)->GetCount(), 1u);
        EXPECT_EQ(log.Saw("Cannot find BlobCategory 8 in BlobNameSpace 0"), mode == 1);
        Ptr<BlobAggregate> fromMemory = Fresh();
        // Loading from memory works on the buffer it is given, so each mode gets its own copy.
        std::vector<u8> copy = image;
        EXPECT_TRUE(fromMemory->LoadFromMemory(copy.data(), mode));
        EXPECT_EQ(fromMemory->GetBlobCount(), 1u);
    }
}

TEST_F(BlobAggregateTest, ASecondSdkVersionIsAnOrdinaryBlob) {
    // Two words long, so its 8 bytes can't be confused with the 44 of the version blob that Save
    // writes itself.
    Ptr<BlobHandler> extra = Blob(1280, 2, 0);
    aggregate->AddBlobHandler(extra.Get());
    const std::vector<u8> image = Saved(*aggregate);
    EXPECT_EQ(Types(image), (std::vector<u32>{1280, 1280}));
    Ptr<BlobAggregate> back = Fresh();
    MemoryFile file(image);
    EXPECT_TRUE(back->Load(&file));
    // The first version blob in the file wins. The later one goes into a collection like any other
    // type, and a warning is logged.
    EXPECT_EQ(back->GetSdkVersionHandler()->GetDeepSize(), 44u);
    EXPECT_EQ(back->FindCollection(1280)->GetCount(), 1u);
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].first, LogMessageId_Warning);
    EXPECT_EQ(log.seen[0].second.rfind("Warning: Unexpected SdkVersionBlob. 2 was found so far while reading "
                                       "BlobAggregate. [",
                                       0),
              0u);
}

TEST_F(BlobAggregateTest, DamagedSizesFailWithoutReadingOrAllocatingPastTheData) {
    // Without the version record the first blob header starts right at byte 20.
    aggregate->SetWriteSdkVersion(false);
    aggregate->AddBlobHandler(Blob(A, 4, 1).Get());
    aggregate->AddBlobHandler(Blob(B, 4, 1).Get());
    const std::vector<u8> image = Saved(*aggregate);

    std::vector<u8> huge = image;
    // The size is a multiple of four, so it can't be turned down for not being whole words; what
    // makes it wrong is that far fewer bytes follow.
    StoreU32(&huge[20 + 8], 0x7FFFFFF0u); // the first blob's deep size
    Ptr<BlobAggregate> back = Fresh();
    MemoryFile file(huge);
    EXPECT_FALSE(back->Load(&file));
    std::vector<u8> copy = huge;
    EXPECT_FALSE(back->LoadFromMemory(copy.data(), copy.size(), 0));
    EXPECT_TRUE(log.Saw("file->Read() failed"));

    // A bounded image cut anywhere fails cleanly; whole, it loads.
    for (size_t cut = 0; cut < image.size(); ++cut) {
        std::vector<u8> part(image.begin(), image.begin() + cut);
        // Asks for a buffer without spare capacity, so that a read past the cut leaves the
        // allocation, where memory checking tools can notice it.
        part.shrink_to_fit();
        Ptr<BlobAggregate> a = Fresh();
        EXPECT_FALSE(a->LoadFromMemory(part.data(), part.size(), 0)) << cut;
    }
    std::vector<u8> whole = image;
    // Uses the aggregate whose two loads failed above, so failures must leave it able to load
    // again.
    EXPECT_TRUE(back->LoadFromMemory(whole.data(), whole.size(), 0));
}

// Found by the aggregate fuzzer: an image whose blob lands off the word alignment is refused
// rather than read in place.
TEST_F(BlobAggregateTest, MisalignedBlobInAnImageIsRefused) {
    const u8 bytes[] = {0x42, 0x6c, 0x6f, 0x62, 0x41, 0x67, 0x67, 0x46, 0x69, 0x6c, 0x65, 0x00, 0x00, 0x00,
                        0x00, 0x46, 0x01, 0x11, 0x0d, 0x04, 0x00, 0x65, 0xc8, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x05, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x03, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00};
    // The table is constant, while loading from memory needs a buffer it can write to.
    std::vector<u8> image(bytes, bytes + sizeof(bytes));
    EXPECT_FALSE(Fresh()->LoadFromMemory(image.data(), image.size(), 1));
}

// Found by the aggregate fuzzer: a file blob whose size is not whole words loaded, and its saved
// image then put the next blob off alignment. Such a size is damage.
TEST_F(BlobAggregateTest, BlobOfOddSizeIsRefused) {
    const u8 bytes[] = {
        0x42, 0x6c, 0x6f, 0x62, 0x41, 0x67, 0x67, 0x46, 0x69, 0x6c, 0x65, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
        0x00, 0x00, 0x00, 0x00, 0x01, 0x2b, 0x00, 0x00, 0x00, 0x10, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x2c, 0x00,
        0x00, 0x00, 0x24, 0x00, 0x30, 0x75, 0x69, 0x6c, 0x64, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
        0x00, 0xff, 0x10, 0x00, 0x00, 0x00, 0xf5, 0xff, 0xff, 0xff, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00,
        0x00, 0x10, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x04, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x2b, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
        0x1c, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x30, 0x00, 0x97, 0x97, 0x97, 0x97, 0x97, 0x97, 0x97,
        0x97, 0x97, 0x97, 0x97, 0x97, 0x10, 0x00, 0x00, 0x00, 0x56, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x70, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x08,
        0x00, 0x00, 0x00, 0x54, 0x00, 0x00, 0x08, 0x78, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x0c, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x2c, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    MemoryFile file(std::vector<u8>(bytes, bytes + sizeof(bytes)));
    // Mode 0 passes over unknown types without a message, but a bad size must still end the load
    // with a failure.
    EXPECT_FALSE(Fresh()->Load(&file, 194, nullptr, 0));
}

TEST_F(BlobAggregateTest, ShortWritesFailTheSave) {
    aggregate->AddBlobHandler(Tag(7, 8).Get());
    const u64 size = aggregate->GetSerializedSize();
    // The image is 20 + 60 + 32 = 112 bytes long, and the limits sit at the borders of its pieces:
    // inside and right after the file header (19, 20), inside the first blob header (35), one byte
    // before and right at the end of the version record (79, 80), and one byte short of the whole.
    for (i64 limit : {i64(0), i64(19), i64(20), i64(35), i64(79), i64(80), i64(size) - 1}) {
        MemoryFile file;
        file.writeLimit = limit;
        EXPECT_FALSE(aggregate->Save(&file)) << limit;
    }
    // SaveToMemory is given no length, so the caller must provide at least GetSerializedSize
    // bytes.
    std::vector<u8> buffer(size);
    EXPECT_TRUE(aggregate->SaveToMemory(buffer.data(), 1));
    EXPECT_EQ(buffer, Saved(*aggregate, 1));
    Ptr<BlobHandler> path = Blob(A, 2, 0);
    aggregate->AddBlobHandler(path.Get());
    MemoryFile file;
    EXPECT_FALSE(aggregate->Save(&file, 1)); // no swap for this type yet: not written half native
    // A native save needs no swap, so the same aggregate that was refused above is written here.
    EXPECT_TRUE(aggregate->Save(&file, 0));
}
