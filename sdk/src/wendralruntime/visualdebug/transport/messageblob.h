#pragma once

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/visualdebug/transport/message.h"

namespace Ostra {

// One blob: its type id, byte size and shallow size, then its bytes in the foreign byte order.
// The bytes come from a blob handler when one is set, else from an owned copy.
class MessageBlob final : public Message {
public:
    ~MessageBlob() override;

    void SetBlob(BlobHandler *handler);
    // Keeps its own copy of the bytes; false when it cannot be allocated.
    bool SetBlobBytes(BlobTypeId id, u32 shallowSize, const void *bytes, u32 size);

    void Write(File *stream) override;
    const char *GetTypeName() const override { return "MessageBlob"; }
    String Describe() const override;

    BlobTypeId GetBlobTypeId() const { return m_blobTypeId; }
    const void *GetBytes() const;
    u32 GetByteSize() const;

private:
    void FreeBytes();

    BlobTypeId m_blobTypeId = 0;
    u32 m_shallowSize = 0;
    Ptr<BlobHandler> m_handler;
    u8 *m_bytes = nullptr;
    u32 m_byteSize = 0;
};

// Several blobs packed in one buffer of fixed capacity, each behind a 12-byte entry header {type
// id, byte size, shallow size}.
class MessageAggregatedBlob final : public Message {
public:
    static constexpr u32 EntryHeaderSize = 12;

    ~MessageAggregatedBlob() override;

    // Sets the capacity of an empty message; false when it cannot be allocated.
    bool Reserve(u32 capacity);
    // False when the entry does not fit.
    bool AppendBlob(BlobTypeId id, u32 shallowSize, u32 byteSize, const void *bytes);
    bool AppendBlob(const BlobHandler &handler);

    void Write(File *stream) override;
    const char *GetTypeName() const override { return "MessageAggregatedBlob"; }
    String Describe() const override;

    u32 GetUsedSize() const { return m_usedSize; }
    u32 GetCapacity() const { return m_capacity; }

private:
    u8 *m_buffer = nullptr;
    u32 m_usedSize = 0;
    u32 m_capacity = 0;
};

} // namespace Ostra
