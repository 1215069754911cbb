/*
 * Carries typed blobs over the stream, one per MessageBlob or many packed into one buffer by
 * MessageAggregatedBlob. Each blob travels as three words (type id, byte size, shallow size)
 * followed by its bytes. Payloads are sent in the foreign byte order and swapped back on receipt,
 * while the header words stay in native order. Blobs of known types are checked by their type's
 * swap, either when they are added or when they are read. Records are packed without padding, so
 * swaps of unaligned ones go through an aligned scratch buffer.
 */
#include "wendralruntime/visualdebug/transport/messageblob.h"

#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/files/file.h"
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/visualdebug/transport/alignedscratch.h"
#include "wendralruntime/visualdebug/transport/blobtypecache.h"

#include <cstdio>
#include <cstring>

namespace Ostra {

namespace {
constexpr uptr BlobAlignment = 16;

// What the records of one message share: the aligned copy and the types found so far.
struct RecordContext {
    AlignedScratch scratch;
    BlobTypeCache<const IBlobTypeDescriptor *> types;

    // The registry's descriptor (flags as the registry's); unknown types are looked up each time.
    const IBlobTypeDescriptor *Descriptor(BlobTypeId id, u32 flags) {
        // The cache stores descriptor pointers, so Find gives a pointer to a pointer; it is
        // dereferenced at once, before a later Set can reuse the slot.
        if (const IBlobTypeDescriptor **found = types.Find(id)) return *found;
        const IBlobTypeDescriptor *d = BlobRegistry::GetBlobTypeDescriptor(id, flags);
        if (d) types.Set(id, d);
        return d;
    }
};

// Swaps a blob in place through its type's checked swap, off-alignment ones through the scratch.
// False when the swap refuses the blob; a type the registry does not know travels unchanged.
bool SwapBlob(const IBlobTypeDescriptor *d, Endianness direction, void *bytes, u32 size,
              AlignedScratch &scratch) {
    if (!d || size == 0) return true;
    if (uptr(bytes) % BlobAlignment == 0) return d->DoSwapEndianness(direction, bytes, size);
    u8 *copy = scratch.CopyOf(bytes, size);
    if (!copy) return false;
    const bool ok = d->DoSwapEndianness(direction, copy, size);
    // NativeUnchanged is only a check, so there is nothing to copy back, and the source, which
    // CanTravel passes with its const cast away, is not written here. In the other directions the
    // copy goes back even when the swap refuses, so the bytes must not be used after false.
    if (direction != Endianness_NativeUnchanged) std::memcpy(bytes, copy, size);
    return ok;
}

// Whether a native blob can be sent: a known type needs a swap that accepts it.
bool CanTravel(BlobTypeId id, const void *bytes, u32 size) {
    // An empty blob needs no lookup: the null descriptor makes SwapBlob accept it, just as it
    // accepts an unknown type.
    const IBlobTypeDescriptor *d = size ? BlobRegistry::GetBlobTypeDescriptor(id) : nullptr;
    AlignedScratch scratch;
    return SwapBlob(d, Endianness_NativeUnchanged, const_cast<void *>(bytes), size, scratch);
}

// The three words, then the bytes in the foreign order, swapped in an aligned copy so that the
// source stays as it is. A type the registry does not know goes unchanged.
void WriteBlobEntry(File *stream, BlobTypeId id, u32 shallowSize, const void *bytes, u32 size,
                    RecordContext &context) {
    // The byte size comes before the shallow size, the order in which MessageBlob::Read takes them
    // and the aggregated buffer stores them.
    const u32 header[3] = {id, size, shallowSize};
    stream->Write(header, int(sizeof(header)));
    if (size == 0) return;
    const IBlobTypeDescriptor *d = context.Descriptor(id, 3);
    // Without memory for the copy the bytes go as they are, as a refused swap leaves them.
    u8 *copy = d ? context.scratch.CopyOf(bytes, size) : nullptr;
    if (copy) d->DoSwapEndianness(Endianness_NativeToForeign, copy, size);
    stream->Write(copy ? copy : bytes, int(size));
}

// Received bytes come from the peer: an unknown id must not fill the log.
bool SwapReceivedBlob(BlobTypeId id, void *bytes, u32 size, RecordContext &context) {
    // One context serves all records of a message, so the scratch buffer and the types found are
    // reused from record to record.
    const IBlobTypeDescriptor *d = size ? context.Descriptor(id, 0) : nullptr;
    return SwapBlob(d, Endianness_ForeignToNative, bytes, size, context.scratch);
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

// The old contents go first, so a refused blob leaves the message empty. An accepted one is not
// copied: GetBytes and Write read it from the handler, so it must stay unchanged until the message
// has been written.
bool MessageBlob::SetBlob(BlobHandler *handler) {
    FreeBytes();
    m_handler.Reset();
    m_blobTypeId = 0;
    m_shallowSize = 0;
    if (handler && !CanTravel(handler->GetBlobTypeId(), handler->GetBlob(), handler->GetDeepSize()))
        return false;
    m_handler = handler;
    m_blobTypeId = handler ? handler->GetBlobTypeId() : 0;
    m_shallowSize = handler ? handler->GetShallowSize() : 0;
    return true;
}

// Here the bytes are copied, so the caller may drop its own afterwards. They must not lie in this
// message's own buffer, which is freed before the copy. After false the type id and shallow size
// are set but no bytes are held.
bool MessageBlob::SetBlobBytes(BlobTypeId id, u32 shallowSize, const void *bytes, u32 size) {
    m_handler.Reset();
    FreeBytes();
    m_blobTypeId = id;
    m_shallowSize = shallowSize;
    if (size == 0) return true;
    if (!CanTravel(id, bytes, size)) return false;
    m_bytes = static_cast<u8 *>(MemoryHeap::GetGlobalHeap()->Alloc(size, BlobAlignment, nullptr));
    if (!m_bytes) return false;
    std::memcpy(m_bytes, bytes, size);
    m_byteSize = size;
    return true;
}

const void *MessageBlob::GetBytes() const {
    // The handler takes precedence over owned bytes; the setters and Read clear one source before
    // they fill the other, so at most one is in use.
    return m_handler ? m_handler->GetBlob() : m_bytes;
}

u32 MessageBlob::GetByteSize() const {
    return m_handler ? m_handler->GetDeepSize() : m_byteSize;
}

bool MessageBlob::Read(File *stream) {
    m_handler.Reset();
    FreeBytes();
    u32 size = 0;
    if (!Message::Read(stream) || !ReadU32(stream, m_blobTypeId) || !ReadU32(stream, size) ||
        !ReadU32(stream, m_shallowSize))
        return false;
    if (size == 0) return true;
    const int left = stream->BytesAvailable();
    // The size comes from the stream, so it is held against the bytes left before any memory is
    // asked for.
    if (left < 0 || size > u32(left)) return false;
    m_bytes = static_cast<u8 *>(MemoryHeap::GetGlobalHeap()->Alloc(size, BlobAlignment, nullptr));
    if (!m_bytes) return false;
    // Set before the bytes are read and swapped, so after a false return the message can still
    // report bytes that are not usable.
    m_byteSize = size;
    RecordContext context;
    return ReadExactly(stream, m_bytes, size) && SwapReceivedBlob(m_blobTypeId, m_bytes, size, context);
}

void MessageBlob::Write(File *stream) {
    Message::Write(stream);
    RecordContext context;
    WriteBlobEntry(stream, m_blobTypeId, m_shallowSize, GetBytes(), GetByteSize(), context);
}

String MessageBlob::Describe() const {
    char extra[32];
    std::snprintf(extra, sizeof(extra), "(blob:%u)", m_blobTypeId);
    return Message::Describe() + extra;
}

MessageAggregatedBlob::~MessageAggregatedBlob() {
    if (m_buffer) MemoryHeap::GetGlobalHeap()->Free(m_buffer);
}

// Adds room for one record header, so a single blob of capacity bytes fits. Growing moves the
// buffer, which makes the bytes pointers of earlier Records stale; on failure the old buffer and
// its records stay.
bool MessageAggregatedBlob::Reserve(u32 capacity) {
    if (capacity > ~u32(0) - EntryHeaderSize) return false;
    const u32 wanted = capacity + EntryHeaderSize;
    if (wanted <= m_capacity) return true;
    MemoryHeap *heap = MemoryHeap::GetGlobalHeap();
    u8 *grown = static_cast<u8 *>(heap->Alloc(wanted, BlobAlignment, nullptr));
    if (!grown) return false;
    if (m_usedSize) std::memcpy(grown, m_buffer, m_usedSize);
    if (m_buffer) heap->Free(m_buffer);
    m_buffer = grown;
    m_capacity = wanted;
    return true;
}

bool MessageAggregatedBlob::AppendBlob(BlobTypeId id, u32 shallowSize, u32 byteSize, const void *bytes) {
    // Summed in 64 bits so that a huge byteSize cannot wrap past the capacity test. The buffer
    // does not grow here: Reserve must come first. Native bytes are refused once the buffer is in
    // wire order, because Write treats the whole buffer one way.
    if (u64(m_usedSize) + EntryHeaderSize + byteSize > m_capacity || m_wireOrder) return false;
    if (!CanTravel(id, bytes, byteSize)) return false;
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

bool MessageAggregatedBlob::AppendBlobForWire(const IBlobTypeDescriptor &type, const BlobHandler &handler) {
    const u32 byteSize = handler.GetDeepSize();
    if (u64(m_usedSize) + EntryHeaderSize + byteSize > m_capacity) return false;
    // The first record fixes the order for the whole buffer; native records already there make
    // this call fail.
    if (m_usedSize == 0) m_wireOrder = true;
    if (!m_wireOrder) return false;
    u8 *entry = m_buffer + m_usedSize;
    if (byteSize) {
        // The swap of the copy is the check: a blob it refuses is left out.
        u8 *bytes = entry + EntryHeaderSize;
        // The buffer starts on a 16-byte boundary and a header takes 12 bytes, so the first
        // record's bytes sit at offset 12 and take the scratch path. After a first blob of 8
        // bytes, the second's bytes start at 12 + 8 + 12 = 32 and are swapped in place.
        if (uptr(bytes) % BlobAlignment == 0) {
            std::memcpy(bytes, handler.GetBlob(), byteSize);
            if (!type.DoSwapEndianness(Endianness_NativeToForeign, bytes, byteSize)) return false;
        } else {
            u8 *copy = m_scratch.CopyOf(handler.GetBlob(), byteSize);
            if (!copy || !type.DoSwapEndianness(Endianness_NativeToForeign, copy, byteSize)) return false;
            std::memcpy(bytes, copy, byteSize);
        }
    }
    // The header is stored and the used size raised only after the swap has accepted the blob, so
    // a refused one is never seen as a record.
    StoreU32(entry, handler.GetBlobTypeId());
    StoreU32(entry + 4, byteSize);
    StoreU32(entry + 8, handler.GetShallowSize());
    m_usedSize += EntryHeaderSize + byteSize;
    return true;
}

bool MessageAggregatedBlob::RecordAt(u32 offset, Record &record) const {
    // Comparing by subtraction avoids overflow, and the first test keeps the subtraction from
    // wrapping. With 40 bytes used and offset 20, 20 are left and 8 follow the header, so a size
    // of 9 is refused.
    if (offset >= m_usedSize || m_usedSize - offset < EntryHeaderSize) return false;
    const u8 *entry = m_buffer + offset;
    const u32 size = LoadU32(entry + 4);
    if (size > m_usedSize - offset - EntryHeaderSize) return false;
    record.typeId = LoadU32(entry);
    record.byteSize = size;
    record.shallowSize = LoadU32(entry + 8);
    record.bytes = entry + EntryHeaderSize;
    record.offset = offset;
    return true;
}

bool MessageAggregatedBlob::GetFirstRecord(Record &record) const {
    return RecordAt(0, record);
}

bool MessageAggregatedBlob::GetNextRecord(Record &record) const {
    // The offset is worked out before RecordAt overwrites the record. False means either the end
    // or a record that does not fit; Read tells them apart by where the walk stopped.
    return RecordAt(record.offset + EntryHeaderSize + record.byteSize, record);
}

bool MessageAggregatedBlob::Read(File *stream) {
    u32 total = 0;
    if (!Message::Read(stream) || !ReadU32(stream, total)) return false;
    const int left = stream->BytesAvailable();
    if (left < 0 || total > u32(left)) return false;
    // Emptied before Reserve so that old records are not copied into a grown buffer, and so that a
    // failed read leaves no records. The order flag is cleared because the bytes are swapped to
    // native below.
    m_usedSize = 0;
    m_wireOrder = false;
    // Reserve gives a buffer even for a total of 0, thanks to the extra header room.
    if (!Reserve(total) || !ReadExactly(stream, m_buffer, total)) return false;
    // Every record must lie inside the total and be accepted by its swap.
    m_usedSize = total;
    Record record;
    u32 end = 0;
    RecordContext context;
    for (bool more = GetFirstRecord(record); more; more = GetNextRecord(record)) {
        if (!SwapReceivedBlob(record.typeId, const_cast<void *>(record.bytes), record.byteSize, context))
            break;
        // Moves only past accepted records. With a total of 40, a first record of 8 bytes gives
        // 20; if the second is refused or claims more than the 8 bytes left, end stays at 20 and
        // the message is rejected. A total of 0 matches at once and is valid.
        end = record.offset + EntryHeaderSize + record.byteSize;
    }
    if (end == total) return true;
    m_usedSize = 0;
    return false;
}

void MessageAggregatedBlob::Write(File *stream) {
    Message::Write(stream);
    // The used size is the exact length of what follows in both branches, since WriteBlobEntry
    // sends the same 12-byte header and byte count that the buffer holds.
    Message::WriteU32(stream, m_usedSize);
    // These payloads were swapped when they were appended; swapping them again would undo that.
    // Native records are swapped in a copy instead, so the message can be written more than once.
    if (m_wireOrder) {
        stream->Write(m_buffer, int(m_usedSize));
        return;
    }
    Record record;
    RecordContext context;
    for (bool more = GetFirstRecord(record); more; more = GetNextRecord(record))
        WriteBlobEntry(stream, record.typeId, record.shallowSize, record.bytes, record.byteSize, context);
}

String MessageAggregatedBlob::Describe() const {
    char extra[32];
    // The capacity shown includes the header room added by Reserve: a new message after
    // Reserve(100) shows (size:0/112).
    std::snprintf(extra, sizeof(extra), "(size:%u/%u)", m_usedSize, m_capacity);
    return Message::Describe() + extra;
}

} // namespace Ostra
