/*
 * Writes a version blob to files in memory and on disk and checks that BlobFile reads it back or
 * refuses it. A file is a 32-byte header followed by the blob; byte 12 of the header tells the
 * byte order, and the words from 16 on hold type id, version and sizes. Reading needs a handler of
 * the matching type, which the fixture creates through the registry, and always yields the blob in
 * the host's order. A wrong type or version is refused with a log entry, a damaged header or a cut
 * file without one.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/memoryfile.h"

#include "wendralruntime/blob/blobfile.h"
#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/blob/sdkversionblob.h"
#include "wendralruntime/files/fileopener.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace Ostra;
using navtest::BaseSystemTest;
using navtest::MemoryFile;

namespace {
class BlobFileTest : public BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        version.Adopt(new TypedBlobHandler<SdkVersionBlob>());
        SdkVersionBlobBuilder builder;
        // A failed assertion here keeps the test body from running, so the tests may use the
        // version blob without checking it.
        ASSERT_NE(builder.Build(*version), nullptr);
    }
    void TearDown() override {
        version.Reset();
        BaseSystemTest::TearDown();
    }
    // Makes an empty handler by type id, as a reader would that knows only the number. The id must
    // be registered, since the descriptor is used without a null check.
    static Ptr<BlobHandler> Handler(BlobTypeId id) {
        Ptr<BlobHandler> h;
        h.Adopt(BlobRegistry::GetBlobTypeDescriptor(id)->CreateBlobHandler());
        return h;
    }
    // Target 0 gives the host's byte order, 1 the opposite one.
    std::vector<u8> Written(u32 target) {
        MemoryFile file;
        EXPECT_TRUE(BlobFile::Write(&file, *version, target));
        return file.bytes;
    }

    Ptr<TypedBlobHandler<SdkVersionBlob>> version;
};
} // namespace

TEST_F(BlobFileTest, WritesEitherByteOrderAndReadsBothBack) {
    // Copied before any writing, so that the comparison after the foreign write can tell whether
    // the handler's blob was restored. The 44 bytes are an 8-byte root and 36 bytes of text.
    const std::vector<u8> blob(static_cast<u8 *>(version->GetBlob()),
                               static_cast<u8 *>(version->GetBlob()) + 44);
    const std::vector<u8> native = Written(0);
    ASSERT_EQ(native.size(), 32u + 44u);
    // Sixteen bytes at once: the eight letters of the magic, the zero at 8, the three unused bytes
    // and the order marker, which is 0 for the native file.
    EXPECT_EQ(std::memcmp(native.data(), "BlobFile\0\0\0\0\0\0\0\0", 16), 0);
    EXPECT_EQ(LoadU32(&native[16]), 1280u);
    EXPECT_EQ(LoadU32(&native[20]), 0u);
    EXPECT_EQ(LoadU32(&native[24]), 44u);
    EXPECT_EQ(LoadU32(&native[28]), 44u);
    EXPECT_EQ(std::vector<u8>(native.begin() + 32, native.end()), blob);

    const std::vector<u8> foreign = Written(1);
    ASSERT_EQ(foreign.size(), native.size());
    // The marker occupies the first byte of its word and the rest stay zero, whereas the words
    // behind it are byte-swapped.
    EXPECT_EQ(foreign[12], 1);
    EXPECT_EQ(foreign[13] | foreign[14] | foreign[15], 0);
    EXPECT_EQ(LoadU32(&foreign[16]), __builtin_bswap32(1280u));
    EXPECT_EQ(LoadU32(&foreign[24]), __builtin_bswap32(44u));
    EXPECT_EQ(LoadU32(&foreign[32]), __builtin_bswap32(36u)); // the text's count
    // The text starts at 40, behind 32 bytes of header and 8 of root.
    EXPECT_EQ(std::memcmp(&foreign[40], "2016.1.14", 9), 0);  // characters are never swapped
    // The handler's blob was swapped back after writing.
    EXPECT_EQ(std::memcmp(version->GetBlob(), blob.data(), 44), 0);

    for (const std::vector<u8> *bytes : {&native, &foreign}) {
        MemoryFile file(*bytes);
        Ptr<BlobHandler> h = Handler(1280);
        void *read = BlobFile::Read(&file, *h);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(h->GetDeepSize(), 44u);
        // Both files must give the same native bytes, so the foreign one is swapped while reading.
        EXPECT_EQ(std::memcmp(read, blob.data(), 44), 0);
    }

    // Bytes 9 to 11 are not looked at.
    std::vector<u8> odd = native;
    odd[9] = odd[10] = odd[11] = 'x';
    MemoryFile oddFile(odd);
    Ptr<BlobHandler> h = Handler(1280);
    EXPECT_NE(BlobFile::Read(&oddFile, *h), nullptr);
    EXPECT_TRUE(log.seen.empty());
}

TEST_F(BlobFileTest, RefusesOtherTypesVersionsAndDamagedFiles) {
    const std::vector<u8> native = Written(0);
    {
        MemoryFile file(native);
        // The file holds type 1280 and the handler expects type 0; the type is compared before a
        // blob is allocated, so the handler stays empty.
        Ptr<BlobHandler> h = Handler(0);
        EXPECT_EQ(BlobFile::Read(&file, *h), nullptr);
        EXPECT_EQ(h->GetBlob(), nullptr);
        ASSERT_EQ(log.seen.size(), 1u);
        EXPECT_EQ(log.seen[0].second.rfind(
                      "Error: Reading wrong type of Blob [1280] : type expected [0] [blobfile.cpp:", 0),
                  0u);
    }
    {
        std::vector<u8> v2 = native;
        // The version is the word at 20; the expected one is 0, so 2 is refused although the rest
        // of the file is intact.
        StoreU32(&v2[20], 2);
        MemoryFile file(v2);
        Ptr<BlobHandler> h = Handler(1280);
        EXPECT_EQ(BlobFile::Read(&file, *h), nullptr);
        EXPECT_EQ(h->GetBlob(), nullptr); // nothing allocated
        ASSERT_EQ(log.seen.size(), 2u);
        EXPECT_EQ(log.seen[1].second.rfind(
                      "Error: Reading Blob [1280] : wrong version [2], expected version [0] [", 0),
                  0u);
    }
    // Each case spoils one thing in a copy of the good file: 31 bytes is one short of a header,
    // and the truncated file lacks only the last byte of its blob.
    const struct {
        const char *what;
        std::vector<u8> bytes;
    } damaged[] = {
        {"short header", std::vector<u8>(native.begin(), native.begin() + 31)},
        {"truncated blob", std::vector<u8>(native.begin(), native.end() - 1)},
        {"other magic",
         [&] {
             std::vector<u8> b = native;
             b[3] = 'x';
             return b;
         }()},
        {"byte 8 not zero",
         [&] {
             std::vector<u8> b = native;
             b[8] = 1;
             return b;
         }()},
        {"deep size beyond the file",
         [&] {
             std::vector<u8> b = native;
             // The word at 24 is the deep size. Close to 2 GiB is claimed while the file has 44
             // bytes behind its header, so the claim has to fail.
             StoreU32(&b[24], 0x7FFFFFF0u);
             return b;
         }()},
    };
    for (const auto &c : damaged) {
        SCOPED_TRACE(c.what);
        MemoryFile file(c.bytes);
        Ptr<BlobHandler> h = Handler(1280);
        EXPECT_EQ(BlobFile::Read(&file, *h), nullptr);
    }
    // Still the two entries from the type and version cases: none of the damaged files logged
    // anything.
    EXPECT_EQ(log.seen.size(), 2u);
}

TEST_F(BlobFileTest, AForeignBlobWithoutASwapIsRefused) {
    Ptr<BlobHandler> path = Handler(BlobTypeTraits<PathBlob>::typeId);
    ASSERT_NE(path->AllocateBlob(8, 8), nullptr);
    // The contents do not matter, since the refusal comes from the missing swap, but they should
    // be defined.
    std::memset(path->GetBlob(), 0, 8);
    MemoryFile file;
    // PathBlob has no byte swap, so it can be written in native order only.
    EXPECT_FALSE(BlobFile::Write(&file, *path, 1));
    file.bytes.resize(32 + 8);
    BlobFileHeader header;
    header.Fill(*path);
    // Write refused to produce such a file, so it is put together by hand: a header turned to the
    // other byte order, followed by 8 zero bytes of blob.
    header.ToggleEndianness();
    std::memcpy(file.bytes.data(), &header, 32);
    Ptr<BlobHandler> back = Handler(BlobTypeTraits<PathBlob>::typeId);
    EXPECT_EQ(BlobFile::Read(&file, *back), nullptr);
    EXPECT_TRUE(log.Saw("Cannot swap Blob [260]"));
}

TEST_F(BlobFileTest, PathsOpenThroughTheFileOpener) {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/navblobXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/version.blob";
    DefaultFileOpener opener;
    // Written in the foreign order, so the comparison below also covers the swap on the way
    // through a real file.
    ASSERT_TRUE(BlobFile::WriteToPath(path.c_str(), &opener, *version, 1));
    Ptr<BlobHandler> h = Handler(1280);
    ASSERT_NE(BlobFile::ReadFromPath(path.c_str(), &opener, *h), nullptr);
    EXPECT_EQ(std::memcmp(h->GetBlob(), version->GetBlob(), 44), 0);

    // No blob: false, but the file was opened (and emptied) first.
    Ptr<BlobHandler> empty = Handler(1280);
    EXPECT_FALSE(BlobFile::WriteToPath(path.c_str(), &opener, *empty, 0));
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), EOF);
    std::fclose(f);
    EXPECT_EQ(BlobFile::ReadFromPath((std::string(dir) + "/missing").c_str(), &opener, *h), nullptr);
    // rmdir removes only an empty directory, so the file has to go first.
    std::remove(path.c_str());
    rmdir(dir);
}
