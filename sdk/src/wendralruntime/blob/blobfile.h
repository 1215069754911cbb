#pragma once

#include "wendralruntime/blob/blobarray.h"

namespace Ostra {

class BlobHandler;
class File;
class FileOpener;

// The 32-byte header of a blob file: "BlobFile", 4 zero bytes, the byte-order flag (0
// little-endian; byte 12 is 1 in the other order and never swapped), then type id, version, deep
// and shallow sizes in the file's order.
struct BlobFileHeader {
    static constexpr u32 Size = 32;

    char magic[8];
    u32 zero;
    u32 endiannessFlag;
    BlobTypeId typeId;
    u32 typeVersion;
    u32 deepSize;
    u32 shallowSize;

    void Clear();
    void Fill(const BlobHandler &handler);
    void Fill(BlobTypeId id, u32 version, u32 deep, u32 shallow);
    // Checks 32 raw bytes and copies them in; false for another magic.
    bool CheckAndCopy(const void *raw);
    // Flag 0 becomes byte 12 = 1 and the reverse; the four words behind it are reversed.
    void ToggleEndianness();
    bool IsForeign() const { return endiannessFlag != 0; }
};
static_assert(sizeof(BlobFileHeader) == BlobFileHeader::Size);

// A file of exactly one blob behind a BlobFileHeader.
class BlobFile {
public:
    // The blob, owned by the handler, or null. The handler's type and version must match the file.
    static void *Read(File *file, BlobHandler &handler);
    // Target 0 writes this machine's byte order, anything else the other one.
    static bool Write(File *file, BlobHandler &handler, u32 targetEndianness);
    static void *ReadFromPath(const char *path, FileOpener *opener, BlobHandler &handler);
    static bool WriteToPath(const char *path, FileOpener *opener, BlobHandler &handler, u32 targetEndianness);
};

// Bytes a file still holds after its position; -1 when it cannot tell.
i64 RemainingFileBytes(File *file);

} // namespace Ostra
