/*
 * Exercises the byte order swap that blob descriptors offer, on raw buffers looked up by type id.
 * Well-formed layouts are built in both byte orders and must turn into each other exactly, while
 * opaque bytes such as GUIDs must come through unchanged. Damaged and random buffers then check
 * that the swap keeps to the size it is given, using exact heap allocations so that a stray access
 * can be noticed.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/bloblayout.h"

#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/blob/blobtypes.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using namespace Ostra;
using navtest::BaseSystemTest;
using navtest::LayoutWriter;
using navtest::NavMeshElement;

namespace {
using BlobSwapTest = BaseSystemTest;
} // namespace

TEST_F(BlobSwapTest, ForeignNavMeshElementReadsLikeTheNativeOne) {
    const IBlobTypeDescriptor *d =
        BlobRegistry::GetBlobTypeDescriptor(BlobTypeTraits<NavMeshElementBlob>::typeId);
    ASSERT_NE(d, nullptr);
    const std::vector<u8> native = NavMeshElement(false);
    std::vector<u8> foreign = NavMeshElement(true);
    ASSERT_EQ(native.size(), foreign.size());
    // Without a real difference between the two layouts, a swap that did nothing would pass the
    // checks below.
    ASSERT_NE(native, foreign);

    EXPECT_TRUE(d->DoSwapEndianness(Endianness_ForeignToNative, foreign.data(), u32(foreign.size())));
    EXPECT_EQ(native, foreign);

    std::vector<u8> there = native;
    // The walk needs native counts and offsets: in this direction they must be read before they
    // are reversed, in the other one after.
    EXPECT_TRUE(d->DoSwapEndianness(Endianness_NativeToForeign, there.data(), u32(there.size())));
    EXPECT_EQ(there, NavMeshElement(true));
    EXPECT_TRUE(d->DoSwapEndianness(Endianness_ForeignToNative, there.data(), u32(there.size())));
    EXPECT_EQ(there, native);
}

TEST_F(BlobSwapTest, RecordsWithoutByteOrderStayAsTheyAre) {
    // A data index entry: a pair, a GUID, four words.
    LayoutWriter w(false);
    // The root is a single array header of 8 bytes, a count and an offset. The entry it refers to
    // takes 8 + 16 + 16 = 40 bytes.
    w.Reserve(8);
    const u32 entry = w.Array(0, 1, 40);
    w.Words(entry, 2, 1);
    w.Bytes(entry + 8, "0123456789ABCDEF", 16);
    w.Words(entry + 24, 4, 2);
    std::vector<u8> blob = w.data;
    const IBlobTypeDescriptor *index =
        BlobRegistry::GetBlobTypeDescriptor(BlobTypeTraits<NavDataIndex>::typeId);
    ASSERT_TRUE(index->DoSwapEndianness(Endianness_NativeToForeign, blob.data(), u32(blob.size())));
    EXPECT_EQ(std::memcmp(&blob[entry + 8], "0123456789ABCDEF", 16), 0);
    EXPECT_EQ(LoadU32(&blob[0]), 0x01000000u); // the count, reversed

    // For these types the swap reports success although it has nothing to reverse.
    const BlobTypeId unchanged[] = {BlobTypeTraits<OvGuid>::typeId,
                                    BlobTypeTraits<EndOfSynchronizationBlob>::typeId};
    for (BlobTypeId id : unchanged) {
        std::vector<u8> guid(16);
        for (u8 i = 0; i < 16; ++i)
            guid[i] = i;
        const std::vector<u8> before = guid;
        EXPECT_TRUE(BlobRegistry::GetBlobTypeDescriptor(id)->DoSwapEndianness(Endianness_NativeToForeign,
                                                                              guid.data(), 16));
        EXPECT_EQ(guid, before);
    }
}

TEST_F(BlobSwapTest, DamagedOffsetsStayInsideTheBlob) {
    const IBlobTypeDescriptor *d =
        BlobRegistry::GetBlobTypeDescriptor(BlobTypeTraits<NavMeshElementBlob>::typeId);
    std::vector<u8> blob = NavMeshElement(false);
    // The second cell's offset now points past the end; the first cell is still swapped.
    StoreU32(&blob[68 + 4], 0x7FFFFFF0u);
    const u32 size = u32(blob.size());
    u8 *exact = static_cast<u8 *>(std::malloc(size)); // so that the sanitizer sees every stray byte
    std::memcpy(exact, blob.data(), size);
    EXPECT_FALSE(d->DoSwapEndianness(Endianness_NativeToForeign, exact, size));
    EXPECT_FALSE(d->DoSwapEndianness(Endianness_ForeignToNative, exact, size));
    // Both calls fail, yet whatever the first one reversed before it gave up, the second has
    // reversed back.
    EXPECT_EQ(std::memcmp(exact, blob.data(), size), 0);
    // Too short for its own root.
    EXPECT_FALSE(d->DoSwapEndianness(Endianness_ForeignToNative, exact, 40));
    std::free(exact);
}

TEST_F(BlobSwapTest, EveryTypeSurvivesRandomBytes) {
    std::mt19937 random(1234);
    // With 256 slots to a category, these ids span categories 0 to 7 of name space 0.
    for (BlobTypeId id = 0; id < 2048; ++id) {
        const IBlobTypeDescriptor *d = BlobRegistry::GetBlobTypeDescriptor(id);
        if (!d) continue;
        SCOPED_TRACE(d->GetBlobTypeName());
        for (u32 round = 0; round < 20; ++round) {
            const u32 size = random() % 300;
            // malloc(0) may return null, so an empty blob still gets a one-byte allocation while
            // the swap is told size 0.
            u8 *exact = static_cast<u8 *>(std::malloc(size ? size : 1));
            // Each full word has a low byte of 0 to 95 and a top byte of 0 or 0xFF: 0x00000028 is
            // a plausible offset, 0xFF000028 lies far outside or is negative when signed.
            for (u32 i = 0; i < size; ++i) // small words, so that counts and offsets often land inside
                exact[i] = u8(i % 4 == 0 ? random() % 96 : i % 4 == 3 && random() % 2 ? 0xFF : 0);
            // The result is ignored, since random bytes may happen to form a valid blob; the
            // rounds alternate between the two directions.
            d->DoSwapEndianness(Endianness(round % 2), exact, size);
            std::free(exact);
        }
    }
}
