/*
 * Loads and saves a set of typed blobs as one stream: a 20-byte header, then each blob behind a
 * 16-byte header of its own. The loads wrap a file or a memory image in a Source and share Read;
 * the saves and the size query wrap their target in a Sink and share Write. Blobs from a file go
 * into memory that their handlers allocate, while those of an image are used where they lie. The
 * SDK version handler is kept apart in m_sdkVersion, so Clear and GetBlobCount do not touch it.
 */
#include "wendralruntime/blob/blobaggregate.h"

#include "wendralruntime/base/filehandler.h"
#include "wendralruntime/blob/blobfile.h"
#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/blob/sdkversionblob.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/memoryheap.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Ostra {

namespace {
const char AggregateMagic[12] = "BlobAggFile";
constexpr BlobTypeId SdkVersionBlobTypeId = BlobTypeTraits<SdkVersionBlob>::typeId;
// Stands for an image of unknown size: every 32-bit size is below it, so the checks against what
// is left pass, and Advance never counts it down.
constexpr u64 Unbounded = ~u64(0);
} // namespace

// Where a load reads from: an open file, or a cursor in a memory image whose headers and foreign
// blobs are converted in place. Every size read from the data is checked against what is left.
class BlobAggregate::Source {
public:
    explicit Source(File *file) : m_file(file) {}
    Source(u8 *image, u64 size) : m_cursor(image), m_remaining(size) {}

    // The bytes of a header: copied into local from a file, or in place in the image.
    u8 *TakeHeader(u8 *local, u32 size) {
        // The caller edits the header through the returned pointer, so for an image the converted
        // words stay in the image, while for a file only the local copy changes.
        if (m_file) return m_file->Read(local, int(size)) == int(size) ? local : nullptr;
        if (m_remaining < size) return nullptr;
        return Advance(size);
    }

    bool Skip(u32 bytes) {
        if (!m_file) return m_remaining >= bytes && Advance(bytes);
        const i64 left = RemainingFileBytes(m_file);
        if (left >= 0 && bytes > u64(left)) return false;
        const i64 at = m_file->LTell();
        return at >= 0 && m_file->LSeek(bytes, 1) == at + i64(bytes);
    }

    bool Holds(u32 bytes) {
        if (!m_file) return m_remaining >= bytes;
        const i64 left = RemainingFileBytes(m_file);
        // The file's Read takes its size as an int, so a blob above 0x7FFFFFFF bytes is refused
        // even when the remaining size is unknown (negative).
        return bytes <= 0x7FFFFFFFu && (left < 0 || bytes <= u64(left));
    }

    bool IsMemory() const { return m_file == nullptr; }
    File *GetFile() const { return m_file; }
    // Makes no check of its own: Holds must have accepted the same size first, or m_remaining
    // would wrap around.
    u8 *TakeBlob(u32 bytes) { return Advance(bytes); }

private:
    u8 *Advance(u64 bytes) {
        u8 *p = m_cursor;
        m_cursor += bytes;
        if (m_remaining != Unbounded) m_remaining -= bytes;
        return p;
    }

    File *m_file = nullptr;
    u8 *m_cursor = nullptr;
    u64 m_remaining = 0;
};

// Where a save writes to: a file, a buffer, or nowhere (to measure).
class BlobAggregate::Sink {
public:
    explicit Sink(File *file) : m_file(file) {}
    explicit Sink(u8 *buffer) : m_buffer(buffer) {}
    Sink() = default;

    // A buffer gets no bounds check, so it must have room for all that Write emits. With neither
    // file nor buffer the call just succeeds, which lets Write measure with the same steps it
    // saves with.
    bool Put(const void *bytes, u32 size) {
        if (m_file) return m_file->Write(bytes, int(size)) == int(size);
        if (m_buffer && size) {
            std::memcpy(m_buffer, bytes, size);
            m_buffer += size;
        }
        return true;
    }
    bool IsCounting() const { return !m_file && !m_buffer; }

private:
    File *m_file = nullptr;
    u8 *m_buffer = nullptr;
};

BlobAggregate::~BlobAggregate() {
    Clear();
    m_sdkVersion.Reset();
    m_collections.ClearAndRelease();
}

void BlobAggregate::AddBlobHandler(BlobHandler *handler) {
    const BlobTypeId id = handler->GetBlobTypeId();
    BlobCollection *collection = FindCollection(id);
    // The first blob of a type creates its collection. The array holds bare pointers, so a
    // collection that could not be stored is deleted at once, as nothing else would own it.
    if (!collection) {
        collection = new BlobCollection(id);
        if (!collection) return;
        if (!m_collections.PushBack(collection)) {
            delete collection;
            return;
        }
    }
    collection->Add(handler);
}

BlobCollection *BlobAggregate::FindCollection(BlobTypeId id) const {
    for (BlobCollection *c : m_collections)
        if (c->GetBlobTypeId() == id) return c;
    return nullptr;
}

void BlobAggregate::Clear() {
    // Last to first at every level; each collection drops its handlers from the last one.
    for (uptr i = m_collections.GetSize(); i-- > 0;)
        delete m_collections[i];
    m_collections.Clear();
}

uptr BlobAggregate::GetBlobCount() const {
    uptr n = 0;
    for (const BlobCollection *c : m_collections)
        n += c->GetCount();
    return n;
}

bool BlobAggregate::Load(File *file, u32 statId, MemoryHeap *heap, u32 logMode) {
    if (!file) return false;
    Source source(file);
    return Read(source, statId, heap, logMode);
}

bool BlobAggregate::LoadFromFile(const char *path, FileOpener *opener, u32 statId, MemoryHeap *heap,
                                 u32 logMode, bool logOpenFailure) {
    FileHandler handler;
    File *file = handler.OpenForRead(path, opener, logOpenFailure);
    if (!file) return false;
    const bool ok = Load(file, statId, heap, logMode);
    handler.Close();
    return ok;
}

bool BlobAggregate::LoadFromMemory(void *image, u32 logMode) {
    return LoadFromMemory(image, Unbounded, logMode);
}

bool BlobAggregate::LoadFromMemory(void *image, u64 imageSize, u32 logMode) {
    if (!image) return false;
    Source source(static_cast<u8 *>(image), imageSize);
    return Read(source, StatId_Blob, nullptr, logMode);
}

// Takes one blob at a time through lookup, version, size, memory, byte order and content, and adds
// its handler only after the last check, so a blob that fails midway never shows up in a
// collection. Sizes come before memory is asked for, and the final walk needs the bytes in native
// order.
bool BlobAggregate::Read(Source &source, u32 statId, MemoryHeap *heap, u32 logMode) {
    u8 local[HeaderSize];
    m_loadError[0] = 0;
    u8 *header = source.TakeHeader(local, HeaderSize);
    if (!header) {
        OSTRA_LOG_ERROR("file->Read() failed");
        return LoadFailed("it is shorter than its %u-byte header", HeaderSize);
    }
    if (std::memcmp(header, AggregateMagic, sizeof(AggregateMagic)) != 0) {
        OSTRA_LOG_ERROR("File is not a BlobAggregate File (MagicString != BlobAggFile)");
        return LoadFailed("its header is damaged: it does not start with \"BlobAggFile\"");
    }
    const bool foreign = LoadU32(header + 12) != 0;
    if (foreign) {
        // In an image the cleared flag stays, so a second load does not swap again the header
        // words that are converted in place below.
        StoreU32(header + 12, 0);
        SwapU32InPlace(header + 16);
    }
    const u32 count = LoadU32(header + 16);
    const u32 lookupFlags = logMode == 1 ? 3 : 0;
    u32 sdkVersionsFound = 0;

    // The count is not checked up front. If it says 5 and a file ends after 3 blobs, the header
    // read at index 3 fails, with blobs 0 to 2 already dealt with.
    for (u32 index = 0; index < count; ++index) {
        u8 localBlobHeader[BlobHeaderSize];
        u8 *blobHeader = source.TakeHeader(localBlobHeader, BlobHeaderSize);
        if (!blobHeader) {
            OSTRA_LOG_ERROR("file->Read() failed");
            OSTRA_LOG_ERROR("ReadBytes failed");
            return LoadFailed("it is cut short: it ends in the header of blob %u of the %u its header lists",
                              index, count);
        }
        if (foreign)
            for (u32 w = 0; w < 4; ++w)
                SwapU32InPlace(blobHeader + 4 * w);
        const BlobTypeId typeId = LoadU32(blobHeader);
        const u32 version = LoadU32(blobHeader + 4);
        const u32 deepSize = LoadU32(blobHeader + 8);
        const u32 shallowSize = LoadU32(blobHeader + 12);

        IBlobTypeDescriptor *descriptor = BlobRegistry::GetBlobTypeDescriptor(typeId, lookupFlags);
        if (!descriptor) {
            // A type without a descriptor is no failure: its data is passed over unread, and it
            // still uses up one index of the count.
            if (!source.Skip(deepSize)) {
                OSTRA_LOG_ERROR("file->Seek() failed");
                return LoadFailed("it is cut short: it ends in blob %u of the %u its header lists", index,
                                  count);
            }
            continue;
        }
        if (descriptor->GetBlobTypeVersion() != version) {
            OSTRA_LOG_ERROR(
                "In BlobAggregate file, the blob number [%d] of type '%s' (BlobTypeId[%d]) has version "
                "[%d] whereas current version is [%d]",
                int(index), descriptor->GetBlobTypeName(), int(typeId), int(version),
                int(descriptor->GetBlobTypeVersion()));
            return LoadFailed("blob %u (%s) has version %u where this build reads version %u", index,
                              descriptor->GetBlobTypeName(), version, descriptor->GetBlobTypeVersion());
        }
        // A size beyond the data's end is damage, not a reason to allocate.
        if (!source.Holds(deepSize)) {
            OSTRA_LOG_ERROR("file->Read() failed");
            return LoadFailed(
                "it is cut short: blob %u of the %u its header lists (%u bytes) runs past its end", index,
                count, deepSize);
        }
        // Built blobs are whole words long (anything else would put the next blob off alignment),
        // hold at least their top record, and their shallow part lies within them.
        if ((deepSize & 3) || deepSize == 0 || shallowSize > deepSize) {
            OSTRA_LOG_ERROR("In BlobAggregate file, the blob number [%d] has a damaged size [%u]", int(index),
                            deepSize);
            return LoadFailed("blob %u has a damaged size (%u bytes)", index, deepSize);
        }
        Ptr<BlobHandler> handler;
        handler.Adopt(descriptor->CreateBlobHandler());
        void *blob = nullptr;
        // A null handler leaves blob null too, so it ends in the same failure as an allocation
        // that did not work.
        if (handler) {
            if (source.IsMemory()) {
                blob = source.TakeBlob(deepSize);
                // Blobs are read in place; one off the word alignment comes from a damaged image.
                if (uptr(blob) & 3) {
                    OSTRA_LOG_ERROR("In BlobAggregate image, the blob number [%d] is not aligned",
                                    int(index));
                    return LoadFailed("blob %u is off its 4-byte alignment", index);
                }
                handler->SetExternalBlob(blob, deepSize, shallowSize);
            } else {
                blob = handler->AllocateBlob(deepSize, shallowSize, heap, statId);
            }
        }
        if (!blob) {
            OSTRA_LOG_ERROR("Failed to alloc memory for the BlobAggregate");
            return LoadFailed("no memory for blob %u (%u bytes)", index, deepSize);
        }
        if (!source.IsMemory() && source.GetFile()->Read(blob, int(deepSize)) != int(deepSize)) {
            OSTRA_LOG_ERROR("file->Read() failed");
            return LoadFailed("blob %u could not be read", index);
        }
        if (foreign && !handler->DoSwapEndianness(Endianness_ForeignToNative, blob, deepSize)) {
            OSTRA_LOG_ERROR(
                "Cannot swap the blob number [%d] of type '%s' (BlobTypeId[%d]): damaged content or "
                "type without swap",
                int(index), descriptor->GetBlobTypeName(), int(typeId));
            return LoadFailed("blob %u (%s) cannot be converted from the other byte order", index,
                              descriptor->GetBlobTypeName());
        }
        // Readers follow the counts and offsets without checking them again. A swapped blob is
        // walked again too: a header that another array also covers may read otherwise after it.
        if (!handler->IsNativeBlobIntact(blob, deepSize)) {
            OSTRA_LOG_ERROR(
                "In BlobAggregate file, the blob number [%d] of type '%s' (BlobTypeId[%d]) has damaged "
                "content",
                int(index), descriptor->GetBlobTypeName(), int(typeId));
            return LoadFailed("blob %u (%s) has damaged content", index, descriptor->GetBlobTypeName());
        }
        // The counter moves only for SDK version blobs, as && stops at other types. The first one
        // of this load replaces the handler in m_sdkVersion; a second makes the counter 2, is
        // reported and goes into a collection like an ordinary blob, where GetBlobCount does count
        // it.
        if (typeId == SdkVersionBlobTypeId && ++sdkVersionsFound == 1) {
            m_sdkVersion = handler.Get();
        } else {
            if (typeId == SdkVersionBlobTypeId)
                OSTRA_LOG_WARNING(
                    "Unexpected SdkVersionBlob. %u was found so far while reading BlobAggregate.",
                    sdkVersionsFound);
            AddBlobHandler(handler.Get());
        }
    }
    return true;
}

bool BlobAggregate::LoadFailed(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_loadError, sizeof m_loadError, format, args);
    va_end(args);
    return false;
}

bool BlobAggregate::Save(File *file, u32 targetEndianness) {
    // A Sink made from a null file would only count, and the save would report success without
    // writing, so null is refused first.
    if (!file) return false;
    Sink sink(file);
    return Write(sink, targetEndianness) != 0;
}

bool BlobAggregate::SaveToFile(const char *path, FileOpener *opener, u32 targetEndianness) {
    FileHandler handler;
    File *file = handler.OpenForWrite(path, opener, true);
    if (!file) return false;
    const bool ok = Save(file, targetEndianness);
    handler.Close();
    return ok;
}

bool BlobAggregate::SaveToMemory(void *buffer, u32 targetEndianness) {
    if (!buffer) return false;
    Sink sink(static_cast<u8 *>(buffer));
    return Write(sink, targetEndianness) != 0;
}

u64 BlobAggregate::GetSerializedSize() {
    Sink sink;
    // A Sink without a target runs the full Write, so the size agrees with what a save puts out;
    // the SDK version blob is built for it too unless switched off. Byte order does not matter, as
    // swapping changes no size. The result is 0 if Write fails.
    return Write(sink, 0);
}

// One blob behind its 16-byte header. A foreign target gets a swapped copy: the handler's own blob
// stays as it is. The bytes written, or 0.
u64 BlobAggregate::WriteBlob(Sink &sink, BlobHandler &handler, bool foreign) {
    const u32 deepSize = handler.GetDeepSize();
    const void *blob = handler.GetBlob();
    // Put passes the size to a file as an int, hence the limit. A blob of size 0 may have no
    // memory, but a larger one must.
    if (deepSize > 0x7FFFFFFFu || (deepSize && !blob)) return 0;
    u32 words[4] = {handler.GetBlobTypeId(), handler.GetBlobTypeVersion(), deepSize,
                    handler.GetShallowSize()};
    if (foreign)
        for (u32 &w : words)
            w = __builtin_bswap32(w);
    if (!sink.Put(words, sizeof(words))) return 0;
    // Counting needs no swapped copy. The 16 header bytes are part of the result, so an empty blob
    // gives 16, not the 0 that means failure; 40 bytes of data give 56.
    if (!foreign || sink.IsCounting() || deepSize == 0)
        return sink.Put(blob, deepSize) ? 16 + u64(deepSize) : 0;
    MemoryHeap *heap = MemoryHeap::GetGlobalHeap();
    void *copy = heap->Alloc(deepSize);
    if (!copy) return 0;
    std::memcpy(copy, blob, deepSize);
    const bool ok =
        handler.DoSwapEndianness(Endianness_NativeToForeign, copy, deepSize) && sink.Put(copy, deepSize);
    heap->Free(copy);
    return ok ? 16 + u64(deepSize) : 0;
}

u64 BlobAggregate::Write(Sink &sink, u32 targetEndianness) {
    const bool foreign = targetEndianness != 0;
    u8 header[HeaderSize];
    std::memcpy(header, AggregateMagic, sizeof(AggregateMagic));
    // The flag is stored without a swap, unlike the count after it, since a reader has to test it
    // before it knows the byte order. Read takes any non-zero value as foreign.
    StoreU32(header + 12, foreign ? 1 : 0);
    // GetBlobCount leaves out the SDK version blob, so it is added here. The sum must equal the
    // number of blobs written below, because Read relies on it to know where to stop.
    const u64 blobs = GetBlobCount() + (m_writeSdkVersion ? 1 : 0);
    StoreU32(header + 16, foreign ? __builtin_bswap32(u32(blobs)) : u32(blobs));
    if (!sink.Put(header, HeaderSize)) return 0;
    u64 total = HeaderSize;

    // The version blob goes first and is built anew for each write, into the handler already held
    // or a new one. What a load left there is thus replaced, also by GetSerializedSize.
    if (m_writeSdkVersion) {
        if (!m_sdkVersion) m_sdkVersion.Adopt(new TypedBlobHandler<SdkVersionBlob>());
        SdkVersionBlobBuilder builder;
        if (!m_sdkVersion || !builder.Build(*m_sdkVersion)) return 0;
        const u64 n = WriteBlob(sink, *m_sdkVersion, foreign);
        if (!n) return 0;
        total += n;
    }
    // Blobs go out type by type, in the order the types were first added, so loading and saving
    // can reorder mixed types: A, B, A becomes A, A, B.
    for (const BlobCollection *c : m_collections)
        for (uptr i = 0; i < c->GetCount(); ++i) {
            const u64 n = WriteBlob(sink, *c->GetHandler(i), foreign);
            if (!n) return 0;
            total += n;
        }
    return total;
}

} // namespace Ostra
