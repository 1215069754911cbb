#include "navigation/support/basesystemtest.h"

#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/blob/blobtypes.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using namespace Ostra;
using navtest::BaseSystemTest;

namespace {
// Lays a blob out by hand in either byte order, so that a blob written "on the other machine"
// can be compared with the same blob written natively.
class LayoutWriter {
public:
    explicit LayoutWriter(bool bigEndian) : m_big(bigEndian) {}

    u32 Reserve(u32 bytes) {
        const u32 at = u32(data.size());
        data.resize(at + ((bytes + 3) & ~3u), 0);
        return at;
    }
    void U32(u32 at, u32 v) {
        if (m_big) v = __builtin_bswap32(v);
        std::memcpy(&data[at], &v, 4);
    }
    void U16(u32 at, u16 v) {
        if (m_big) v = __builtin_bswap16(v);
        std::memcpy(&data[at], &v, 2);
    }
    void Bytes(u32 at, const char *text, u32 n) { std::memcpy(&data[at], text, n); }
    // Writes the header at 'at' for count elements of the given size placed at the end; returns the
    // payload's offset.
    u32 Array(u32 at, u32 count, u32 elementSize) {
        if (count == 0) return 0;
        const u32 payload = Reserve(count * elementSize);
        U32(at, count);
        U32(at + 4, payload - (at + 4));
        return payload;
    }
    void Words(u32 at, u32 n, u32 seed) {
        for (u32 i = 0; i < n; ++i)
            U32(at + 4 * i, seed * 0x01010101u + i * 0x00020304u + 0x10000000u);
    }

    std::vector<u8> data;

private:
    bool m_big;
};

void WriteFloor(LayoutWriter &w, u32 at) {
    const u32 halves = w.Array(at + 0, 3, 2);
    for (u16 i = 0; i < 3; ++i)
        w.U16(halves + 2 * i, u16(0x0102 + i));
    const u32 links = w.Array(at + 8, 2, 12);
    for (u32 i = 0; i < 2; ++i) {
        const u32 inner = w.Array(links + 12 * i, 1, 4);
        w.U32(inner, 0xAABB0000u + i);
        w.Bytes(links + 12 * i + 8, "LEFT", 4);
    }
    w.Words(w.Array(at + 16, 2, 4), 2, 3);
    w.Words(at + 24, 2, 4);
    w.Words(w.Array(at + 32, 1, 4), 1, 5);
    w.Words(at + 40, 2, 6);
    w.Bytes(at + 48, "KEEP", 4);
    w.U16(w.Array(at + 60, 1, 2), 0x0A0B); // +52, +68 and +76 stay empty
}

void WriteCell(LayoutWriter &w, u32 at) {
    w.Words(at, 2, 7);
    const u32 record = w.Array(at + 8, 1, 44);
    for (u16 i = 0; i < 10; ++i)
        w.U16(record + 2 * i, u16(0x1100 + i));
    w.Words(w.Array(record + 20, 2, 4), 2, 8);
    w.Words(record + 28, 2, 9);
    // record + 36 is an empty array
    const u32 floors = w.Array(at + 16, 1, 8);
    const u32 floor = w.Reserve(84);
    WriteFloor(w, floor);
    w.U32(floors, u32(w.data.size()) - floor);
    w.U32(floors + 4, floor - (floors + 4));
}

std::vector<u8> NavMeshElement(bool bigEndian) {
    LayoutWriter w(bigEndian);
    w.Reserve(76);
    w.Words(0, 17, 1);
    const u32 cells = w.Array(68, 2, 8);
    for (u32 i = 0; i < 2; ++i) {
        const u32 cell = w.Reserve(24);
        WriteCell(w, cell);
        w.U32(cells + 8 * i, u32(w.data.size()) - cell);
        w.U32(cells + 8 * i + 4, cell - (cells + 8 * i + 4));
    }
    return std::move(w.data);
}

using BlobSwapTest = BaseSystemTest;
} // namespace

TEST_F(BlobSwapTest, ForeignNavMeshElementReadsLikeTheNativeOne) {
    const IBlobTypeDescriptor *d =
        BlobRegistry::GetBlobTypeDescriptor(BlobTypeTraits<NavMeshElementBlob>::typeId);
    ASSERT_NE(d, nullptr);
    const std::vector<u8> native = NavMeshElement(false);
    std::vector<u8> foreign = NavMeshElement(true);
    ASSERT_EQ(native.size(), foreign.size());
    ASSERT_NE(native, foreign);

    EXPECT_TRUE(d->DoSwapEndianness(Endianness_ForeignToNative, foreign.data(), u32(foreign.size())));
    EXPECT_EQ(native, foreign);

    std::vector<u8> there = native;
    EXPECT_TRUE(d->DoSwapEndianness(Endianness_NativeToForeign, there.data(), u32(there.size())));
    EXPECT_EQ(there, NavMeshElement(true));
    EXPECT_TRUE(d->DoSwapEndianness(Endianness_ForeignToNative, there.data(), u32(there.size())));
    EXPECT_EQ(there, native);
}

TEST_F(BlobSwapTest, RecordsWithoutByteOrderStayAsTheyAre) {
    // A data index entry: a pair, a GUID, four words.
    LayoutWriter w(false);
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
    EXPECT_EQ(std::memcmp(exact, blob.data(), size), 0);
    // Too short for its own root.
    EXPECT_FALSE(d->DoSwapEndianness(Endianness_ForeignToNative, exact, 40));
    std::free(exact);
}

TEST_F(BlobSwapTest, EveryTypeSurvivesRandomBytes) {
    std::mt19937 random(1234);
    for (BlobTypeId id = 0; id < 2048; ++id) {
        const IBlobTypeDescriptor *d = BlobRegistry::GetBlobTypeDescriptor(id);
        if (!d) continue;
        SCOPED_TRACE(d->GetBlobTypeName());
        for (u32 round = 0; round < 20; ++round) {
            const u32 size = random() % 300;
            u8 *exact = static_cast<u8 *>(std::malloc(size ? size : 1));
            for (u32 i = 0; i < size; ++i) // small words, so that counts and offsets often land inside
                exact[i] = u8(i % 4 == 0 ? random() % 96 : i % 4 == 3 && random() % 2 ? 0xFF : 0);
            d->DoSwapEndianness(Endianness(round % 2), exact, size);
            std::free(exact);
        }
    }
}
