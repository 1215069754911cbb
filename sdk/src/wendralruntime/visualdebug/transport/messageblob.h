#pragma once

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/visualdebug/transport/alignedscratch.h"
#include "wendralruntime/visualdebug/transport/message.h"

namespace Ostra {

// One blob: its type id, byte size and shallow size, then its bytes in the foreign byte order.
// The bytes come from a blob handler when one is set, else from an owned copy. A blob of a known
// type that cannot be swapped (no swap in this library yet, or parts outside its bytes) is refused
// when it is set and when it is received.
class MessageBlob final : public Message {
public:
    static constexpr const char *TypeName = "MessageBlob";

    ~MessageBlob() override;

    // False, and nothing kept, when the blob cannot travel.
    bool SetBlob(BlobHandler *handler);
    // Keeps its own copy of the bytes; false when it cannot be allocated or cannot travel.
    bool SetBlobBytes(BlobTypeId id, u32 shallowSize, const void *bytes, u32 size);

    bool Read(File *stream) override;
    void Write(File *stream) override;
    const char *GetTypeName() const override { return TypeName; }
    String Describe() const override;

    BlobTypeId GetBlobTypeId() const { return m_blobTypeId; }
    u32 GetShallowSize() const { return m_shallowSize; }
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

// Several blobs packed in one buffer of fixed capacity, each behind a 12-byte record header {type
// id, byte size, shallow size}.
class MessageAggregatedBlob final : public Message {
public:
    static constexpr const char *TypeName = "MessageAggregatedBlob";
    static constexpr u32 EntryHeaderSize = 12;

    struct Record {
        BlobTypeId typeId = 0;
        u32 byteSize = 0;
        u32 shallowSize = 0;
        const void *bytes = nullptr;
        u32 offset = 0; // of the record header in the buffer
    };

    ~MessageAggregatedBlob() override;

    // Grows the capacity to at least capacity + one record header, keeping the records; false
    // when it cannot be allocated.
    bool Reserve(u32 capacity);
    // False, and nothing changed, when the record does not fit or its blob cannot travel.
    bool AppendBlob(BlobTypeId id, u32 shallowSize, u32 byteSize, const void *bytes);
    bool AppendBlob(const BlobHandler &handler);
    // The handler's blob, its type looked up by the caller already, stored as it travels (its bytes in the
    // foreign order), so that writing the message is one copy. A message holds records of one kind only:
    // false, and nothing changed, for this kind behind a record of the other, for a record that does not fit
    // and for a blob whose swap refuses it. The records of such a message read in the foreign order.
    bool AppendBlobForWire(const IBlobTypeDescriptor &type, const BlobHandler &handler);

    // The records in the order they were appended; false when there is none (more).
    bool GetFirstRecord(Record &record) const;
    bool GetNextRecord(Record &record) const;

    bool Read(File *stream) override;
    void Write(File *stream) override;
    const char *GetTypeName() const override { return TypeName; }
    String Describe() const override;

    u32 GetUsedSize() const { return m_usedSize; }
    u32 GetCapacity() const { return m_capacity; }

private:
    bool RecordAt(u32 offset, Record &record) const;

    u8 *m_buffer = nullptr;
    u32 m_usedSize = 0;
    u32 m_capacity = 0;
    bool m_wireOrder = false; // the records are stored as they travel
    AlignedScratch m_scratch; // for the off-alignment records stored for the wire
};

} // namespace Ostra
