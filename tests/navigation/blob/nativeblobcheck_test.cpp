#include "navigation/support/basesystemtest.h"
#include "navigation/support/bloblayout.h"
#include "navigation/support/memoryfile.h"

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobfile.h"
#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/blob/blobtypes.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Ostra;
using navtest::BaseSystemTest;
using navtest::MemoryFile;

namespace {
struct Stored {
    BlobTypeId id;
    u32 deepSize, shallowSize;
    std::vector<u8> bytes; // the deep size's worth, or fewer when the data is cut
};

std::vector<u8> AggregateImage(const Stored &b) {
    std::vector<u8> image(20 + 16);
    std::memcpy(image.data(), "BlobAggFile", 12);
    StoreU32(&image[16], 1);
    const u32 header[4] = {b.id, BlobRegistry::GetBlobTypeDescriptor(b.id)->GetBlobTypeVersion(), b.deepSize,
                           b.shallowSize};
    std::memcpy(&image[20], header, 16);
    image.insert(image.end(), b.bytes.begin(), b.bytes.end());
    return image;
}

std::vector<u8> FileImage(const Stored &b) {
    BlobFileHeader header;
    header.Fill(b.id, BlobRegistry::GetBlobTypeDescriptor(b.id)->GetBlobTypeVersion(), b.deepSize,
                b.shallowSize);
    std::vector<u8> image(BlobFileHeader::Size);
    std::memcpy(image.data(), &header, BlobFileHeader::Size);
    image.insert(image.end(), b.bytes.begin(), b.bytes.end());
    return image;
}

// Which of the three readers take the blob: an aggregate image in memory (an exact copy, so that
// the sanitizer sees any byte read past it), an aggregate file, a blob file.
std::string Readers(const Stored &b) {
    std::string out;
    const std::vector<u8> image = AggregateImage(b);
    u8 *exact = static_cast<u8 *>(std::malloc(image.size()));
    std::memcpy(exact, image.data(), image.size());
    Ptr<BlobAggregate> fromMemory;
    fromMemory.Adopt(new BlobAggregate());
    out += fromMemory->LoadFromMemory(exact, image.size(), 0) ? "memory " : "- ";
    fromMemory.Reset();
    std::free(exact);

    MemoryFile aggregateFile(image);
    Ptr<BlobAggregate> fromFile;
    fromFile.Adopt(new BlobAggregate());
    out += fromFile->Load(&aggregateFile) ? "file " : "- ";

    MemoryFile blobFile(FileImage(b));
    Ptr<BlobHandler> handler;
    handler.Adopt(BlobRegistry::GetBlobTypeDescriptor(b.id)->CreateBlobHandler());
    const bool read = BlobFile::Read(&blobFile, *handler) != nullptr;
    out += read ? "blobfile" : "-";
    EXPECT_EQ(handler->GetBlob() != nullptr, read) << "a refused blob is not kept";
    return out;
}

using NativeBlobCheckTest = BaseSystemTest;
} // namespace

// Native-order blobs get the same walk as foreign ones, without the swap: sizes that cannot hold
// the blob and arrays that leave it are refused by every reader.
TEST_F(NativeBlobCheckTest, DamagedNativeBlobsAreRefusedByEveryReader) {
    const BlobTypeId id = BlobTypeTraits<NavMeshElementBlob>::typeId;
    const std::vector<u8> element = navtest::NavMeshElement(false);
    const u32 size = u32(element.size());
    auto with = [&](u32 at, u32 word) {
        std::vector<u8> b = element;
        StoreU32(&b[at], word);
        return b;
    };
    std::vector<u8> padded = element;
    padded.resize(size + 2);
    const struct {
        const char *what;
        Stored blob;
        const char *readers;
    } cases[] = {
        {"whole", {id, size, size, element}, "memory file blobfile"},
        {"deep size below the top record", {id, 40, 40, {element.begin(), element.begin() + 40}}, "- - -"},
        {"shallow size above the deep size", {id, size, size + 4, element}, "- - -"},
        {"cell array pointing past the end", {id, size, size, with(68 + 4, 0x7FFFFFF0u)}, "- - -"},
        {"cell array pointing before the start", {id, size, size, with(68 + 4, u32(-200))}, "- - -"},
        {"cell array running past the end", {id, size, size, with(68, 1000)}, "- - -"},
        {"no bytes at all", {id, 0, 0, {}}, "- - -"},
        {"deep size not whole words", {id, size + 2, size, padded}, "- - -"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Readers(c.blob), c.readers) << c.what;
    EXPECT_TRUE(log.Saw("has damaged content"));
    EXPECT_TRUE(log.Saw("Reading Blob [1] : damaged content"));
}

// A blob whose arrays are all empty is valid for every type, however its walk goes.
TEST_F(NativeBlobCheckTest, ValidNativeBlobsOfEverySwappedTypeStillLoad) {
    int swapped = 0;
    for (BlobTypeId id = 0; id < 2048; ++id) {
        const IBlobTypeDescriptor *d = BlobRegistry::GetBlobTypeDescriptor(id);
        std::vector<u8> zeros(512);
        if (!d || !d->DoSwapEndianness(Endianness_NativeToForeign, zeros.data(), 512)) continue;
        ++swapped;
        EXPECT_EQ(Readers({id, 512, 512, zeros}), "memory file blobfile") << d->GetBlobTypeName();
    }
    EXPECT_GT(swapped, 0);
}

// Found by the blob-file fuzzer: a foreign field array whose swap stays inside it, but whose
// swapped headers (one array covers another's header) then point outside. The swapped blob is
// walked again before it is handed out.
TEST_F(NativeBlobCheckTest, AForeignBlobIsWalkedAgainOnceSwapped) {
    const u8 bytes[] = {
        0x42, 0x6c, 0x6f, 0x62, 0x46, 0x69, 0x6c, 0x65, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x0e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0x50,
        0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1c,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x78, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x01, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x09, 0x00, 0x08, 0x00, 0x00, 0x00, 0x54, 0x00, 0x00, 0x00, 0x78, 0x00, 0x00, 0x00, 0x0c,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0e, 0x2b, 0x2b, 0x30, 0x2b, 0x2b, 0x2b, 0x2b, 0x62,
        0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x00, 0xe4,
    };
    MemoryFile file(std::vector<u8>(bytes, bytes + sizeof(bytes)));
    Ptr<BlobHandler> handler;
    handler.Adopt(BlobRegistry::GetBlobTypeDescriptor(BlobTypeTraits<SectorDescriptorBlob>::typeId)
                      ->CreateBlobHandler());
    EXPECT_EQ(BlobFile::Read(&file, *handler), nullptr);
    EXPECT_EQ(handler->GetBlob(), nullptr);
}
