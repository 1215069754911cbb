#pragma once

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class File;
class FileOpener;
class MemoryHeap;

// The handlers of one blob type, in order of addition.
class BlobCollection : public HeapAllocated {
public:
    explicit BlobCollection(BlobTypeId id) : m_typeId(id) {}

    BlobTypeId GetBlobTypeId() const { return m_typeId; }
    uptr GetCount() const { return m_handlers.GetSize(); }
    BlobHandler *GetHandler(uptr i) const { return m_handlers[i].Get(); }
    bool Add(BlobHandler *handler) { return m_handlers.PushBack(Ptr<BlobHandler>(handler)); }

private:
    BlobTypeId m_typeId;
    Array<Ptr<BlobHandler>, StatId_Blob> m_handlers;
};

// A set of blobs grouped by type: the container of navigation data files and memory images.
//
// File layout (integers 32-bit in the file's byte order): "BlobAggFile" and a zero byte, the
// byte-order flag (0 little-endian; byte 12 is 1 in the other order, never swapped), the number of
// blobs, then each blob as {type id, version, deep size, shallow size} and its deep size in bytes.
// The first blob is the library's SdkVersionBlob unless writing it is switched off.
class BlobAggregate : public RefCountImpl {
public:
    static constexpr u32 HeaderSize = 20;
    static constexpr u32 BlobHeaderSize = 16;

    BlobAggregate() = default;
    ~BlobAggregate() override;

    // Adds a reference to the handler in the collection of its type.
    void AddBlobHandler(BlobHandler *handler);
    BlobCollection *FindCollection(BlobTypeId id) const;
    // The handler when the aggregate holds exactly one blob of the type, else null.
    BlobHandler *FindSingleHandler(BlobTypeId id) const {
        const BlobCollection *collection = FindCollection(id);
        return collection && collection->GetCount() == 1 ? collection->GetHandler(0) : nullptr;
    }
    uptr GetCollectionCount() const { return m_collections.GetSize(); }
    BlobCollection *GetCollection(uptr i) const { return m_collections[i]; }
    void Clear();
    // The SDK version blob is not counted.
    uptr GetBlobCount() const;

    BlobHandler *GetSdkVersionHandler() const { return m_sdkVersion.Get(); }
    void SetWriteSdkVersion(bool write) { m_writeSdkVersion = write; }

    // Loads add to what the aggregate holds; a failure keeps the blobs read before it. Log mode 1
    // has the registry report types of unknown name spaces and categories.
    bool Load(File *file, u32 statId = StatId_Blob, MemoryHeap *heap = nullptr, u32 logMode = 0);
    bool LoadFromFile(const char *path, FileOpener *opener, u32 statId = StatId_Blob,
                      MemoryHeap *heap = nullptr, u32 logMode = 0, bool logOpenFailure = true);
    // The blobs stay in the image, which must outlive them and, for the other byte order, be
    // writable (it is swapped in place). The form without a size trusts the image.
    bool LoadFromMemory(void *image, u32 logMode = 0);
    bool LoadFromMemory(void *image, u64 imageSize, u32 logMode);
    // What the last load that failed found wrong, in words a person can act on (the development
    // build also logs its own lines); empty after a load that worked.
    const char *GetLoadError() const { return m_loadError; }

    // Target 0 writes this machine's byte order, 1 the other one.
    bool Save(File *file, u32 targetEndianness = 0);
    bool SaveToFile(const char *path, FileOpener *opener, u32 targetEndianness = 0);
    // Into a buffer of GetSerializedSize bytes.
    bool SaveToMemory(void *buffer, u32 targetEndianness = 0);
    u64 GetSerializedSize();

private:
    class Source;
    class Sink;

    bool Read(Source &source, u32 statId, MemoryHeap *heap, u32 logMode);
    // Keeps the text for GetLoadError; false, for the failing load to return.
    bool LoadFailed(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // The bytes written, or 0 on failure.
    u64 Write(Sink &sink, u32 targetEndianness);
    u64 WriteBlob(Sink &sink, BlobHandler &handler, bool foreign);

    Array<BlobCollection *, StatId_Blob> m_collections;
    Ptr<BlobHandler> m_sdkVersion;
    bool m_writeSdkVersion = true;
    char m_loadError[160] = "";
};

} // namespace Ostra
