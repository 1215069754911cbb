#pragma once

#include "foundation/collection/hash_map.h"
#include "foundation/network/file_client.h"

#include <atomic>

namespace tarrowen {

struct URLImageCacheEntry {
    u64 version;
    u32 time_stored; // hours since 1970-01-01 00:00 UTC
};

// Images the URL loader downloaded, kept on disk so that the same picture is not fetched again on
// the next run: one file per cache key ("%016llx") and the database "cache_database.dat" that
// records which cache version each file holds and when it was stored. One object per process; it
// takes no lock, its users serialise their calls.
struct URLImageCache {
    URLImageCache(Allocator &allocator, const char *folder);

    u32 version; // of the database format: 2, or what the loaded database said
    HashMap<u64, URLImageCacheEntry> entries;
    FileClient file_client; // rooted at the cache folder
    std::atomic<u8> loaded; // every operation but load does nothing until a load was tried
    u32 (*now_hours)();     // the clock; tests replace it
};

namespace url_image_cache {

enum : u32 {
    DATABASE_VERSION = 2,
    MAX_AGE_HOURS = 720,
    ENTRY_SIZE = 20,
    // The most bytes one image may have, as the loader downloads them; a larger file is a miss.
    MAX_IMAGE_SIZE = 128u << 20,
};

extern const char *const DATABASE_NAME; // "cache_database.dat"

// The cache in "image_cache" below the save system's folder, which it makes when missing; null when
// there is no save system, and then nothing is cached.
URLImageCache *create(Allocator &allocator);
// The cache in that folder, made with its missing parents.
URLImageCache *create(Allocator &allocator, const char *folder);
// Saves and frees the cache.
void destroy(Allocator &allocator, URLImageCache *cache);

// Reads the database once per process; then drops the entries older than MAX_AGE_HOURS with their
// files.
void load(URLImageCache &cache);
// True when the key is stored with that version and its file could be read into `out`.
bool lookup(URLImageCache &cache, u64 key, u64 version, Array<u8> &out);
void store(URLImageCache &cache, const u8 *bytes, u32 size, u64 key, u64 version);
// Writes the database.
void save(URLImageCache &cache);

// Reads a database image into the cache's version and entries; entries beyond the bytes are not
// there. Exposed for the fuzz target.
void read_database(URLImageCache &cache, const u8 *data, u32 size);
// The database image of the cache.
void write_database(const URLImageCache &cache, Array<u8> &out);

// The system clock in whole hours since 1970-01-01 00:00 UTC.
u32 current_hours();

} // namespace url_image_cache
} // namespace tarrowen
