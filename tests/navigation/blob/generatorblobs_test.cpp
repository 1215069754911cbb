#include "navigation/support/basesystemtest.h"
#include "navigation/support/bloblayout.h"

#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/blob/blobtypes.h"

#include <string>
#include <vector>

using namespace Ostra;
using navtest::BaseSystemTest;
using navtest::LayoutWriter;

namespace {
using GeneratorBlobsTest = BaseSystemTest;

// A tag: its words, then flags and colour bytes that no swap touches.
void WriteTag(LayoutWriter &w, u32 at, u32 seed) {
    w.Words(w.Array(at, 2, 4), 2, seed);
    w.Bytes(at + 8, "\x0c\xff\x8c\x00", 4);
}

void WriteTriangle(LayoutWriter &w, u32 at, u32 seed) {
    w.Words(at, 9, seed);
    WriteTag(w, at + 36, seed + 1);
    w.Words(at + 48, 1, seed + 2);
}

// A tile with two cell indices and one input cell holding two triangles.
std::vector<u8> InputTile(bool big) {
    LayoutWriter w(big);
    w.Reserve(48);
    w.Words(0, 8, 1);
    w.Words(w.Array(32, 2, 4), 2, 2);
    const u32 cell = w.Array(40, 1, 44);
    w.Words(cell, 1, 3);
    w.Bytes(cell + 4, "GUID-0123456789A", 16);
    w.Words(cell + 20, 4, 4);
    const u32 triangles = w.Array(cell + 36, 2, 52);
    WriteTriangle(w, triangles, 5);
    WriteTriangle(w, triangles + 52, 8);
    return w.data;
}

// A sector list: one sector with a tag volume, and one compound of two GUIDs.
std::vector<u8> SectorList(bool big) {
    LayoutWriter w(big);
    w.Reserve(16);
    const u32 sector = w.Array(0, 1, 120);
    w.Words(w.Array(sector + 8, 1, 16), 4, 1); // a field array with one 32-bit field
    w.Words(sector + 32, 6, 2);
    const u32 volume = w.Array(sector + 72, 1, 36);
    w.Words(w.Array(volume, 3, 12), 9, 3);
    w.Words(volume + 8, 2, 4);
    WriteTag(w, volume + 16, 5);
    w.Words(volume + 28, 2, 6);
    w.Words(sector + 88, 6, 7);
    w.Words(w.Array(sector + 112, 1, 12), 3, 8);
    const u32 compound = w.Array(8, 1, 12);
    w.Bytes(w.Array(compound, 2, 16), "GUID-AAAAAAAAAAAGUID-BBBBBBBBBBB", 32);
    w.Words(compound + 8, 1, 9);
    return w.data;
}
} // namespace

TEST_F(GeneratorBlobsTest, TheCategoryHoldsFourteenTypes) {
    const struct {
        BlobTypeId id;
        const char *name;
        u32 version;
    } types[] = {{1024, "BoundaryGraphBlob", 2},
                 {1025, "RasterCell", 0},
                 {1026, "NavRasterCell", 1},
                 {1027, "InputCellBlob", 0},
                 {1028, "ClientInputTagVolumeBlob", 0},
                 {1031, "InputTileBlob", 0},
                 {1032, "GeneratorParametersBlob", 0},
                 {1033, "GeneratorSectorBlob", 0},
                 {1034, "ClientInputChunk", 0},
                 {1035, "ClientInputDescriptorBlob", 0},
                 {1036, "GeneratorSectorListBlob", 0},
                 {1037, "GeneratorRunOptionsBlob", 0},
                 {1038, "ClientInputSectorDescriptorBlob", 0},
                 {1039, "GeneratorAbstractGraphParametersBlob", 0}};
    for (const auto &t : types) {
        const IBlobTypeDescriptor *d = BlobRegistry::GetBlobTypeDescriptor(t.id);
        ASSERT_NE(d, nullptr) << t.id;
        EXPECT_STREQ(d->GetBlobTypeName(), t.name);
        EXPECT_EQ(d->GetBlobTypeVersion(), t.version) << t.name;
    }
    EXPECT_EQ(BlobRegistry::GetBlobTypeDescriptor(1029), nullptr);
    EXPECT_EQ(BlobRegistry::GetBlobTypeDescriptor(1030), nullptr);
    EXPECT_TRUE(AreGeneratorBlobsRegistered());

    // Building the category again replaces every descriptor (the old ones are released: the fixture
    // checks for leaks). The test holds one old descriptor so that the new one cannot take its address.
    Ptr<IBlobTypeDescriptor> before(BlobRegistry::GetBlobTypeDescriptor(1032));
    GeneratorBlobCategoryBuilder().Build(*BlobRegistry::GetInstance()->FindNameSpace(0)->GetCategory(4));
    EXPECT_NE(BlobRegistry::GetBlobTypeDescriptor(1032), before.Get());
    before = Ptr<IBlobTypeDescriptor>();
    EXPECT_TRUE(AreGeneratorBlobsRegistered());

    BlobRegistry::GetInstance()->Clear();
    RegisterRuntimeBlobCategories();
    EXPECT_FALSE(AreGeneratorBlobsRegistered());
}

TEST_F(GeneratorBlobsTest, SwapsReverseWordsAndLeaveTagAndGuidBytes) {
    const struct {
        BlobTypeId id;
        std::vector<u8> (*make)(bool);
    } cases[] = {{1031, &InputTile}, {1036, &SectorList}};
    for (const auto &c : cases) {
        const IBlobTypeDescriptor *d = BlobRegistry::GetBlobTypeDescriptor(c.id);
        SCOPED_TRACE(d->GetBlobTypeName());
        const std::vector<u8> native = c.make(false);
        const std::vector<u8> foreign = c.make(true);
        ASSERT_NE(native, foreign);
        EXPECT_TRUE(d->IsNativeBlobIntact(native.data(), u32(native.size())));

        std::vector<u8> blob = foreign;
        EXPECT_TRUE(d->DoSwapEndianness(Endianness_ForeignToNative, blob.data(), u32(blob.size())));
        EXPECT_EQ(blob, native);
        EXPECT_TRUE(d->DoSwapEndianness(Endianness_NativeToForeign, blob.data(), u32(blob.size())));
        EXPECT_EQ(blob, foreign);
        // One byte short: the last array no longer fits, and the swap says so.
        EXPECT_FALSE(d->IsNativeBlobIntact(native.data(), u32(native.size()) - 1));
    }
}
