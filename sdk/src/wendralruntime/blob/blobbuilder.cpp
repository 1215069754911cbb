/*
 * Builds a blob in one block by running DoBuild twice over a shared cursor: once to add up sizes,
 * once to write into memory of the counted size. Reserve moves the cursor in both passes, and the
 * array, string and nesting methods go through it. References are stored as distances from their
 * own offset field, so a finished blob can be moved as a whole.
 */
#include "wendralruntime/blob/blobbuilder.h"

#include "wendralruntime/blob/blobhandler.h"

#include <cstring>

namespace Ostra {

namespace {
u32 RoundUp4(u64 n) {
    return u32((n + 3) & ~u64(3));
}
i32 Distance(const void *from, const void *to) {
    return i32(iptr(to) - iptr(from));
}
} // namespace

void *BaseBlobBuilder::BuildBlob(BlobHandler &handler, u32 rootSize, void (*constructRoot)(void *)) {
    BlobBuffer buffer;
    // Counting starts behind the root record, whose bytes Reserve takes first in the write pass.
    buffer.offset = rootSize;
    m_buffer = &buffer;
    m_root = nullptr;
    m_shallowSizeOverride = 0;
    DoBuild();

    if (!StartWritePass(handler, buffer)) return nullptr;
    u8 *root = Reserve(rootSize);
    std::memset(root, 0, rootSize);
    constructRoot(root);
    m_root = root;
    DoBuild();
    // The buffer is a local of this call, so the pointer to it must not stay behind.
    m_buffer = nullptr;
    // A source that grew between the passes: the blob is incomplete and is not handed out.
    if (buffer.overflow) {
        handler.ClearBlob();
        return nullptr;
    }
    return root;
}

bool BaseBlobBuilder::StartWritePass(BlobHandler &handler, BlobBuffer &buffer) {
    const u32 deepSize = buffer.offset;
    const u32 shallowSize = m_shallowSizeOverride ? m_shallowSizeOverride : deepSize;
    u8 *blob = static_cast<u8 *>(handler.AllocateBlob(deepSize, shallowSize, m_heap, m_statId));
    if (!blob) {
        m_buffer = nullptr;
        return false;
    }
    buffer = BlobBuffer();
    buffer.base = blob;
    buffer.capacity = deepSize;
    return true;
}

void BaseBlobBuilder::BuildOn(BlobBuffer &buffer, void *root) {
    m_buffer = &buffer;
    m_root = root;
    DoBuild();
    m_buffer = nullptr;
}

u8 *BaseBlobBuilder::Reserve(u32 bytes) {
    // Once a request has failed, later ones fail too, even if they would fit, so no later array
    // lands in the space meant for the one that failed.
    if (m_buffer->base && (m_buffer->overflow || u64(m_buffer->offset) + bytes > m_buffer->capacity)) {
        m_buffer->overflow = true;
        return nullptr;
    }
    u8 *p = m_buffer->base ? m_buffer->base + m_buffer->offset : nullptr;
    m_buffer->offset += bytes;
    return p;
}

u8 *BaseBlobBuilder::ReserveArray(void *header, u32 count, u32 elementSize) {
    const u32 bytes = u32(u64(count) * elementSize);
    // Padding keeps the next array on a word boundary but is not part of the count: 5 bytes take
    // 8, with m_count 5. An empty array takes no space and gets {0, 0}.
    const u32 padded = RoundUp4(bytes);
    u8 *p = count ? Reserve(padded) : nullptr;
    // While counting, the header may be null, so the method returns before touching it.
    if (!m_buffer->base || (count && !p)) return nullptr;
    auto *h = static_cast<BlobArray<u8> *>(header);
    h->m_count = count;
    h->m_offset = p ? Distance(&h->m_offset, p) : 0;
    if (p) std::memset(p, 0, padded);
    return p;
}

char *BaseBlobBuilder::CopyString(BlobArray<char> *header, const char *text) {
    const u32 n = u32(std::strlen(text) + 1);
    char *p = reinterpret_cast<char *>(ReserveArray(header, n, 1));
    if (p) std::memcpy(p, text, n);
    return p;
}

void BaseBlobBuilder::OpenRaw(u32 *count, i32 *offset) {
    CloseOpenArray();
    if (!m_buffer->base) return;
    m_buffer->openCount = count;
    m_buffer->openOffset = offset;
    m_buffer->openStart = m_buffer->offset;
}

void BaseBlobBuilder::CloseOpenArray() {
    // This count is in bytes, which suits one-byte elements; for wider ones DoBuild has to pass
    // the element count to CloseOpenArrayWithCount.
    if (m_buffer->openCount) CloseOpenArrayWithCount(m_buffer->offset - m_buffer->openStart);
}

void BaseBlobBuilder::CloseOpenArrayWithCount(u32 count) {
    if (!m_buffer->openCount) return;
    *m_buffer->openCount = count;
    *m_buffer->openOffset = Distance(m_buffer->openOffset, m_buffer->base + m_buffer->openStart);
    m_buffer->openCount = nullptr;
    m_buffer->openOffset = nullptr;
}

// Keeps its own record of the array, so that a nested blob may open arrays and nest blobs of
// its own without closing this one early.
void *BaseBlobBuilder::BuildNestedRaw(BlobArray<char> *header, BaseBlobBuilder &nested, u32 rootSize,
                                      void (*constructRoot)(void *)) {
    const u32 start = m_buffer->offset;
    u8 *root = Reserve(rootSize);
    if (root) {
        std::memset(root, 0, rootSize);
        constructRoot(root);
    }
    if (m_buffer->base && !root) return nullptr; // past the counted size
    nested.BuildOn(*m_buffer, root);
    if (m_buffer->base) {
        // The nested root counts as well: with start 64, a 16-byte root and 24 bytes of arrays,
        // m_count becomes 40.
        header->m_count = m_buffer->offset - start;
        header->m_offset = Distance(&header->m_offset, m_buffer->base + start);
    }
    return root;
}

} // namespace Ostra
