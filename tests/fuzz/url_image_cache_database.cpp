// Reads arbitrary bytes as the URL image cache's database. The count is data: the reader must
// take only the entries the bytes hold, without reading out of bounds, leaking, or allocating more
// than the bytes can back; what it reads must write back to the same entries.
#include "application/network/url_loader/url_image_cache.h"
#include "foundation/memory/memory_globals.h"
#include "support/bounded_allocator.h"

#include <cstring>

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    // At most one entry per 20 bytes; the map takes 32 bytes a slot, and keys that share a bucket
    // make it grow until its spare slots hold them all (near 4 slots a key), doubling once more at
    // worst. Beyond that an allocation is one the bytes cannot back.
    test::BoundedAllocator a(16 * size + 4096);
    {
        // The root is never touched: reading the image does no file work.
        URLImageCache cache(a, "/nonexistent");
        url_image_cache::read_database(cache, data, u32(size));
        if (size >= 8 && cache.version >= 2) {
            const u32 stated = *reinterpret_cast<const u32 *>(data + 4);
            if (cache.entries.count > stated || cache.entries.count > (size - 8) / 20) __builtin_trap();
        }
        Array<u8> out(a);
        url_image_cache::write_database(cache, out);
        URLImageCache again(a, "/nonexistent");
        url_image_cache::read_database(again, out.data(), out.size());
        if (again.version != cache.version || again.entries.count != cache.entries.count) __builtin_trap();
        for (const auto &e : cache.entries) {
            const u32 i = again.entries.find(e.key);
            if (i == HASH_MAP_END || again.entries.entries[i].value.version != e.value.version ||
                again.entries.entries[i].value.time_stored != e.value.time_stored)
                __builtin_trap();
        }
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}
