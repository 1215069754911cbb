#include "wendralruntime/visualdebug/transport/messageblob.h"

#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/files/file.h"
#include "wendralruntime/memory/memoryheap.h"

#include <cstdio>
#include <cstring>

namespace Ostra {

namespace {
// The three words, then the bytes in the foreign order: swapped in place for the write and back
// afterwards. A type the registry does not know goes unchanged.
void WriteBlobEntry(File *stream, BlobTypeId id, u32 shallowSize, void *bytes, u32 size) {
    Message::WriteU32(stream, id);
    Message::WriteU32(stream, size);
    Message::WriteU32(stream, shallowSize);
    if (size == 0) return;
    if (const IBlobTypeDescriptor *d = BlobRegistry::GetBlobTypeDescriptor(id, 3))
        d->DoSwapEndianness(Endianness_NativeToForeign, bytes, size);
    stream->Write(bytes, int(size));
    if (const IBlobTypeDescriptor *d = BlobRegistry::GetBlobTypeDescriptor(id, 3))
        d->DoSwapEndianness(Endianness_ForeignToNative, bytes, size);
}
} // namespace

MessageBlob::~MessageBlob() {
    FreeBytes();
}

void MessageBlob::FreeBytes() {
    if (m_bytes) MemoryHeap::GetGlobalHeap()->Free(m_bytes);
    m_bytes = nullptr;
    m_byteSize = 0;
}

void MessageBlob::SetBlob(BlobHandler *handler) {
    FreeBytes();
    m_handler = handler;
    m_blobTypeId = handler ? handler->GetBlobTypeId() : 0;
    m_shallowSize = handler ? handler->GetShallowSize() : 0;
}

bool MessageBlob::SetBlobBytes(BlobTypeId id, u32 shallowSize, const void *bytes, u32 size) {
    m_handler.Reset();
    FreeBytes();
    m_blobTypeId = id;
    m_shallowSize = shallowSize;
    if (size == 0) return true;
    m_bytes = static_cast<u8 *>(MemoryHeap::GetGlobalHeap()->Alloc(size));
    if (!m_bytes) return false;
    std::memcpy(m_bytes, bytes, size);
    m_byteSize = size;
    return true;
}

const void *MessageBlob::GetBytes() const {
    return m_handler ? m_handler->GetBlob() : m_bytes;
}

u32 MessageBlob::GetByteSize() const {
    return m_handler ? m_handler->GetDeepSize() : m_byteSize;
}

void MessageBlob::Write(File *stream) {
    Message::Write(stream);
    WriteBlobEntry(stream, m_blobTypeId, m_shallowSize, const_cast<void *>(GetBytes()), GetByteSize());
}

String MessageBlob::Describe() const {
    char extra[32];
    std::snprintf(extra, sizeof(extra), "(blob:%u)", m_blobTypeId);
    return Message::Describe() + extra;
}

MessageAggregatedBlob::~MessageAggregatedBlob() {
    if (m_buffer) MemoryHeap::GetGlobalHeap()->Free(m_buffer);
}

bool MessageAggregatedBlob::Reserve(u32 capacity) {
    if (m_buffer || capacity == 0) return m_capacity >= capacity;
    m_buffer = static_cast<u8 *>(MemoryHeap::GetGlobalHeap()->Alloc(capacity));
    m_capacity = m_buffer ? capacity : 0;
    return m_buffer != nullptr;
}

bool MessageAggregatedBlob::AppendBlob(BlobTypeId id, u32 shallowSize, u32 byteSize, const void *bytes) {
    if (u64(m_usedSize) + EntryHeaderSize + byteSize > m_capacity) return false;
    u8 *entry = m_buffer + m_usedSize;
    StoreU32(entry, id);
    StoreU32(entry + 4, byteSize);
    StoreU32(entry + 8, shallowSize);
    if (byteSize) std::memcpy(entry + EntryHeaderSize, bytes, byteSize);
    m_usedSize += EntryHeaderSize + byteSize;
    return true;
}

bool MessageAggregatedBlob::AppendBlob(const BlobHandler &handler) {
    return AppendBlob(handler.GetBlobTypeId(), handler.GetShallowSize(), handler.GetDeepSize(),
                      handler.GetBlob());
}

void MessageAggregatedBlob::Write(File *stream) {
    Message::Write(stream);
    Message::WriteU32(stream, m_usedSize);
    for (u32 at = 0; at + EntryHeaderSize <= m_usedSize;) {
        u8 *entry = m_buffer + at;
        const u32 size = LoadU32(entry + 4);
        WriteBlobEntry(stream, LoadU32(entry), LoadU32(entry + 8), entry + EntryHeaderSize, size);
        at += EntryHeaderSize + size;
    }
}

String MessageAggregatedBlob::Describe() const {
    char extra[32];
    std::snprintf(extra, sizeof(extra), "(size:%u/%u)", m_usedSize, m_capacity);
    return Message::Describe() + extra;
}

} // namespace Ostra
