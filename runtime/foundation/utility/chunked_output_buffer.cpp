/*
 * Gathers written bytes in one fixed block and moves them, at each flush, into a list of chunks
 * whose order is the order of the data. `index` is the place in that list where the next flush
 * lands: the end while appending, or a chunk boundary after set_position. Bytes not yet flushed
 * are in no chunk, so whatever reads or splits the chunks flushes first.
 */
#include "foundation/utility/chunked_output_buffer.h"

#include <cstring>

namespace tarrowen {

ChunkedOutputBuffer::ChunkedOutputBuffer(Allocator &allocator_)
    : allocator(&allocator_), chunks(allocator_), index(0) {
    begin = static_cast<u8 *>(allocator->allocate(BLOCK_SIZE, 4).pointer);
    cursor = begin;
    capacity = BLOCK_SIZE;
}

ChunkedOutputBuffer::~ChunkedOutputBuffer() {
    allocator->deallocate(begin);
}

u64 ChunkedOutputBuffer::flush() {
    const u32 n = u32(cursor - begin);
    keep(begin, n);
    position += n;
    cursor = begin;
    return n;
}

// Removes up to `n` old bytes from `index` on, then inserts the new chunk there. With chunks of
// 100 and 50 bytes, index 0 and 120 new bytes, the first chunk is erased, the second loses its
// first 20, and the list becomes 120 and 30.
void ChunkedOutputBuffer::keep(const u8 *data, u32 n) {
    if (n == 0) return;
    // Behind a moved-back position the new bytes replace as many old ones.
    u32 replace = n;
    while (replace > 0 && index < chunks.size()) {
        Array<u8> &old = chunks[index];
        if (old.size() > replace) {
            memmove(old.data(), old.data() + replace, old.size() - replace);
            old.resize(old.size() - replace);
            break;
        }
        replace -= old.size();
        chunks.erase(chunks.begin() + index);
    }
    Array<u8> *chunk = chunks.insert(chunks.begin() + index, Array<u8>(*allocator));
    chunk->insert(chunk->end(), data, data + n);
    ++index;
}

// Sets `index` to the chunk that starts at `offset`, cutting one in two if needed: offset 120 in
// chunks of 100 and 50 gives 100, 20 and 30 with index 2.
void ChunkedOutputBuffer::split_at(u64 offset) {
    u64 start = 0;
    for (index = 0; index < chunks.size(); ++index) {
        const u64 end = start + chunks[index].size();
        if (offset < end) break;
        start = end;
    }
    if (index == chunks.size() || offset == start) return;
    // The chunk holding the offset becomes two, and the position stands at the second.
    const u32 cut = u32(offset - start);
    Array<u8> *second = chunks.insert(chunks.begin() + index + 1, Array<u8>(*allocator));
    // Taken after the insert, which may move the list's elements and leave an earlier reference
    // dangling.
    Array<u8> &first = chunks[index];
    second->insert(second->end(), first.data() + cut, first.end());
    first.resize(cut);
    ++index;
}

void ChunkedOutputBuffer::set_position(u64 offset) {
    flush();
    split_at(offset);
    cursor = begin;
    position = offset;
}

void ChunkedOutputBuffer::copy_to(void *destination) {
    flush();
    u8 *out = static_cast<u8 *>(destination);
    for (const Array<u8> &chunk : chunks) {
        memcpy(out, chunk.data(), chunk.size());
        out += chunk.size();
    }
}

u64 ChunkedOutputBuffer::size() {
    flush();
    u64 total = 0;
    for (const Array<u8> &chunk : chunks)
        total += chunk.size();
    return total;
}

} // namespace tarrowen
