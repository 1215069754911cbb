#pragma once

#include "wendralruntime/base/stats.h"
#include "wendralruntime/blob/blobarray.h"

#include <new>

namespace Ostra {

class BlobHandler;
class MemoryHeap;
template <typename Root> class BlobBuilder;

// The cursor that a builder and its nested builders share during one build. Without a base it
// only counts.
struct BlobBuffer {
    u32 offset = 0;
    u8 *base = nullptr;
    u32 *openCount = nullptr; // the array opened last
    i32 *openOffset = nullptr;
    u32 openStart = 0;
    u32 capacity = 0;      // the write pass's blob size
    bool overflow = false; // the write pass asked for more than the counting pass counted
};

// The address of a field of a record that may not exist yet (null in the counting pass).
template <typename R, typename M> M *BlobField(R *record, M R::*member) {
    return record ? &(record->*member) : nullptr;
}
template <typename T> T *BlobElement(T *first, uptr index) {
    return first ? first + index : nullptr;
}

// Writes a blob in two passes: DoBuild first runs without memory and only counts, then the handler
// allocates exactly the counted size and DoBuild runs again to write at the same offsets. DoBuild
// must issue the same array operations in both passes and write scalars only while IsWriting().
class BaseBlobBuilder {
public:
    explicit BaseBlobBuilder(MemoryHeap *heap = nullptr, u32 statId = StatId_MemGeneral)
        : m_statId(statId), m_heap(heap) {}
    virtual ~BaseBlobBuilder() = default;
    virtual void DoBuild() = 0;

    bool IsWriting() const { return m_buffer && m_buffer->base; }

protected:
    // Null when the handler could not allocate the blob.
    void *BuildBlob(BlobHandler &handler, u32 rootSize, void (*constructRoot)(void *));
    // Runs another builder as this blob's content: on this build's buffer, into this root.
    void BuildContentWith(BaseBlobBuilder &content) { content.BuildOn(*m_buffer, m_root); }
    // The same into a record of this blob: one inside the root, or an array element (null while
    // counting).
    void BuildRecordWith(BaseBlobBuilder &content, void *record) { content.BuildOn(*m_buffer, record); }

    template <typename T> T *AllocArray(BlobArray<T> *header, u32 count) {
        u8 *p = ReserveArray(header, count, sizeof(T));
        if (p)
            for (u32 i = 0; i < count; ++i)
                new (p + uptr(i) * sizeof(T)) T();
        return reinterpret_cast<T *>(p);
    }
    template <typename T> T *CopyArray(BlobArray<T> *header, const T *source, u32 count) {
        if (!source) return AllocArray(header, count);
        u8 *p = ReserveArray(header, count, sizeof(T));
        if (p)
            for (u32 i = 0; i < count; ++i)
                new (p + uptr(i) * sizeof(T)) T(source[i]);
        return reinterpret_cast<T *>(p);
    }
    char *CopyString(BlobArray<char> *header, const char *text);

    // For payloads whose size is known only once written. Opening closes the open array.
    template <typename T> void OpenArray(BlobArray<T> *header) {
        OpenRaw(header ? &header->m_count : nullptr, header ? &header->m_offset : nullptr);
    }
    void CloseOpenArray();
    void CloseOpenArrayWithCount(u32 count);

    // A complete blob of the nested builder's type as the payload of a byte array.
    template <typename Root> Root *BuildNested(BlobArray<char> *header, BlobBuilder<Root> &nested) {
        return static_cast<Root *>(BuildNestedRaw(header, nested, sizeof(Root), &ConstructRoot<Root>));
    }

    // The same for a nested record written by any builder, behind a byte-counted reference.
    template <typename Root> Root *BuildNestedRecord(BlobArray<u8> *header, BaseBlobBuilder &nested) {
        return static_cast<Root *>(BuildNestedRaw(reinterpret_cast<BlobArray<char> *>(header), nested,
                                                  sizeof(Root), &ConstructRoot<Root>));
    }

    template <typename Root> static void ConstructRoot(void *p) { new (p) Root(); }

    BlobBuffer *m_buffer = nullptr;
    void *m_root = nullptr; // null in the counting pass
    u32 m_shallowSizeOverride = 0;
    u32 m_statId;
    MemoryHeap *m_heap; // null: the global heap

private:
    // Between the passes: the handler allocates what the counting pass measured and the write
    // position goes back to the start. False when the handler could not allocate.
    bool StartWritePass(BlobHandler &handler, BlobBuffer &buffer);
    void BuildOn(BlobBuffer &buffer, void *root);
    u8 *Reserve(u32 bytes);
    u8 *ReserveArray(void *header, u32 count, u32 elementSize);
    void OpenRaw(u32 *count, i32 *offset);
    void *BuildNestedRaw(BlobArray<char> *header, BaseBlobBuilder &nested, u32 rootSize,
                         void (*constructRoot)(void *));
};

// A builder of blobs whose root record is Root.
template <typename Root> class BlobBuilder : public BaseBlobBuilder {
public:
    using BaseBlobBuilder::BaseBlobBuilder;

    Root *Build(BlobHandler &handler) {
        return static_cast<Root *>(BuildBlob(handler, sizeof(Root), &ConstructRoot<Root>));
    }

protected:
    Root *GetRoot() const { return static_cast<Root *>(m_root); }
};

} // namespace Ostra
