/*
 * Writes one blob behind a 32-byte header and reads it back, in either byte order. Read brings the
 * header to native order, compares type and version with the handler, bounds the sizes and only
 * then has the handler allocate memory for the content. Foreign content is swapped in place, and
 * the result is walked for damage before the caller gets it. Write swaps the handler's own blob
 * for a foreign target and swaps it back afterwards. The path variants open and close the file
 * around these two.
 */
#include "wendralruntime/blob/blobfile.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/files/fileopener.h"
#include "wendralruntime/log/log.h"

#include <cstring>

namespace Ostra {

void BlobFileHeader::Clear() {
    std::memset(this, 0, sizeof(*this));
}

void BlobFileHeader::Fill(BlobTypeId id, u32 version, u32 deep, u32 shallow) {
    Clear();
    std::memcpy(magic, "BlobFile", 8);
    typeId = id;
    typeVersion = version;
    deepSize = deep;
    shallowSize = shallow;
}

void BlobFileHeader::Fill(const BlobHandler &handler) {
    Fill(handler.GetBlobTypeId(), handler.GetBlobTypeVersion(), handler.GetDeepSize(),
         handler.GetShallowSize());
}

bool BlobFileHeader::CheckAndCopy(const void *raw) {
    const char *bytes = static_cast<const char *>(raw);
    // The byte after the magic must be zero too, so a longer word that starts with "BlobFile" is
    // refused. On false the header keeps what it held.
    if (std::memcmp(bytes, "BlobFile", 8) != 0 || bytes[8] != 0) return false;
    std::memcpy(this, raw, Size);
    return true;
}

void BlobFileHeader::ToggleEndianness() {
    const u32 flag = endiannessFlag;
    endiannessFlag = 0;
    // Only zero or non-zero matters to IsForeign: with byte 12 set to 1 the flag reads as 1 on a
    // little-endian machine and as 0x01000000 on a big-endian one.
    if (flag == 0) reinterpret_cast<u8 *>(&endiannessFlag)[0] = 1;
    typeId = __builtin_bswap32(typeId);
    typeVersion = __builtin_bswap32(typeVersion);
    deepSize = __builtin_bswap32(deepSize);
    shallowSize = __builtin_bswap32(shallowSize);
}

i64 RemainingFileBytes(File *file) {
    const i64 length = file->LGetLength();
    const i64 at = file->LTell();
    return length < 0 || at < 0 || at > length ? -1 : length - at;
}

void *BlobFile::Read(File *file, BlobHandler &handler) {
    u8 raw[BlobFileHeader::Size];
    if (file->Read(raw, BlobFileHeader::Size) != int(BlobFileHeader::Size)) return nullptr;
    BlobFileHeader header;
    if (!header.CheckAndCopy(raw)) return nullptr;
    const bool foreign = header.IsForeign();
    // The words must be native before the comparisons below: a foreign type id 0x00020503 would
    // read as 0x03050200 and match no handler of that type.
    if (foreign) header.ToggleEndianness();
    if (header.typeId != handler.GetBlobTypeId()) {
        OSTRA_LOG_ERROR("Reading wrong type of Blob [%d] : type expected [%d]", int(header.typeId),
                        int(handler.GetBlobTypeId()));
        return nullptr;
    }
    if (header.typeVersion != handler.GetBlobTypeVersion()) {
        OSTRA_LOG_ERROR("Reading Blob [%d] : wrong version [%d], expected version [%d]", int(header.typeId),
                        int(header.typeVersion), int(handler.GetBlobTypeVersion()));
        return nullptr;
    }
    // A size beyond the file's end is a damaged file, not a reason to allocate. Built blobs are
    // whole words long and their shallow part lies within them.
    const i64 remaining = RemainingFileBytes(file);
    // The upper limit keeps the size valid as the int that File::Read takes. With 68 bytes
    // remaining, a deep size of 72 is refused as too long and one of 66 as no whole number of
    // words. If the file cannot tell its length, the short read below catches a cut file.
    if (header.deepSize > u64(0x7FFFFFFF) || (remaining >= 0 && header.deepSize > u64(remaining)) ||
        (header.deepSize & 3) || header.shallowSize > header.deepSize)
        return nullptr;
    // Failures above leave the handler's earlier blob in place; from here on it is gone, and a
    // failure leaves the handler empty. Deep size 0 also ends here with null.
    void *blob = handler.AllocateBlob(header.deepSize, header.shallowSize);
    if (!blob) return nullptr;
    if (file->Read(blob, int(header.deepSize)) != int(header.deepSize)) {
        handler.ClearBlob();
        return nullptr;
    }
    if (foreign && !handler.DoSwapEndianness(Endianness_ForeignToNative, blob, header.deepSize)) {
        OSTRA_LOG_ERROR("Cannot swap Blob [%d] : damaged content or type without swap", int(header.typeId));
        handler.ClearBlob();
        return nullptr;
    }
    // Readers follow the counts and offsets without checking them again. A swapped blob is walked
    // again too: a header that another array also covers may read otherwise after it.
    if (!handler.IsNativeBlobIntact(blob, header.deepSize)) {
        OSTRA_LOG_ERROR("Reading Blob [%d] : damaged content", int(header.typeId));
        handler.ClearBlob();
        return nullptr;
    }
    return blob;
}

bool BlobFile::Write(File *file, BlobHandler &handler, u32 targetEndianness) {
    void *blob = handler.GetBlob();
    const u32 deepSize = handler.GetDeepSize();
    if (!blob || deepSize == 0 || deepSize > 0x7FFFFFFFu) return false;
    BlobFileHeader header;
    header.Fill(handler);
    if (targetEndianness == 0) {
        if (file->Write(&header, BlobFileHeader::Size) != int(BlobFileHeader::Size)) return false;
        return file->Write(blob, int(deepSize)) == int(deepSize);
    }
    header.ToggleEndianness();
    // A blob that cannot be swapped is not written half native.
    bool ok = handler.DoSwapEndianness(Endianness_NativeToForeign, blob, deepSize);
    ok = ok && file->Write(&header, BlobFileHeader::Size) == int(BlobFileHeader::Size);
    ok = ok && file->Write(blob, int(deepSize)) == int(deepSize);
    // The swap ran in the handler's own memory, so it is undone even when the swap or a write
    // failed. Until then the blob's counts and offsets are foreign, and nobody else may read it.
    handler.DoSwapEndianness(Endianness_ForeignToNative, blob, deepSize);
    return ok;
}

void *BlobFile::ReadFromPath(const char *path, FileOpener *opener, BlobHandler &handler) {
    Ptr<File> file;
    opener->OpenFile(file, path, OpenMode_Read);
    if (!file) return nullptr;
    void *blob = Read(file.Get(), handler);
    file->Close();
    return blob;
}

bool BlobFile::WriteToPath(const char *path, FileOpener *opener, BlobHandler &handler, u32 targetEndianness) {
    Ptr<File> file;
    opener->OpenFile(file, path, OpenMode_Write);
    if (!file) return false;
    const bool ok = Write(file.Get(), handler, targetEndianness);
    file->Close();
    return ok;
}

} // namespace Ostra
