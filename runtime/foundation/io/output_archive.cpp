/*
 * Copies bytes into the shared buffer's block piece by piece, flushing only when the block is full
 * and bytes remain.
 */
#include "foundation/io/output_archive.h"

#include <cstring>

namespace tarrowen {

void OutputArchive::write(const void *source, u32 n) {
    OutputBuffer *b = buffer.object;
    const u8 *in = static_cast<const u8 *>(source);
    u32 written = 0;
    while (written < n) {
        u32 room = b->room();
        if (room == 0) {
            b->flush();
            room = b->room();
        }
        // With room for 10 and 25 to write, this takes 10 first.
        u32 take = room < n - written ? room : n - written;
        memcpy(b->cursor, in + written, take);
        b->cursor += take;
        written += take;
    }
}

} // namespace tarrowen
