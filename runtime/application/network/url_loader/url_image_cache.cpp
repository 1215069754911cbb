/*
 * Maps a 64-bit key to an image file on disk through an in-memory table, which is written out as
 * one small binary database. After load has filled the table and dropped stale entries, lookup
 * checks the table before it touches the image file, and store writes the file before it records
 * the entry. Neither writes the database: a new entry outlives the process only once save runs,
 * which destroy also calls. Failures are logged as warnings or end as a miss, so callers simply go
 * on without the cached image.
 */
#include "application/network/url_loader/url_image_cache.h"

#include "application/application/save_system.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace tarrowen {

URLImageCache::URLImageCache(Allocator &allocator, const char *folder)
    : version(url_image_cache::DATABASE_VERSION), entries(allocator), file_client(folder), loaded(0),
      now_hours(url_image_cache::current_hours) {}

namespace url_image_cache {

const char *const DATABASE_NAME = "cache_database.dat";

// These run on loader threads, which come and go: their scratch arrays use the cache's allocator
// rather than a thread's temp memory pool, which would stay behind the thread.
namespace {

const char *const CHANNEL = "ContentCache";

void warn(const char *text) {
    logging::log(LOG_WARNING, CHANNEL, text);
}

struct FileName {
    explicit FileName(u64 key) { snprintf(text, sizeof text, "%016llx", (unsigned long long)key); }
    // Sixteen hex digits and the terminating zero: key 255 gives "00000000000000ff".
    char text[17];
};

// Writes all bytes and closes the file; false when not all of them reached it.
bool write_and_close(DiskFile file, const void *bytes, u32 size) {
    const bool written = os::write_file(file.handle, bytes, size) == size;
    // The close stands first because && would skip it after a short write and leave the handle
    // open.
    return os::close_file(file.handle) && written;
}

// The whole file; false (and `out` empty) when it cannot be read.
bool read_whole(URLImageCache &cache, const char *name, Array<u8> &out) {
    DiskFileResult r = cache.file_client.open_input(name);
    if (r.error) {
        warn(r.error);
        return false;
    }
    // Checked before the size is narrowed to u32, so the cast below cannot cut it.
    bool ok = r.file.size <= MAX_IMAGE_SIZE;
    if (ok) {
        out.resize(u32(r.file.size));
        ok = os::read_file(r.file.handle, 0, out.data(), out.size()) == out.size();
    }
    os::close_file(r.file.handle);
    if (!ok) {
        warn(temp_printf("Cannot read file `%s`", name));
        out.set_capacity(0);
    }
    return ok;
}

u32 read_u32(const u8 *p) {
    // Copied rather than cast: entries are 20 bytes apart, so their 8-byte fields are not always
    // aligned (the second entry starts at offset 28).
    u32 v;
    memcpy(&v, p, 4);
    return v;
}
u64 read_u64(const u8 *p) {
    u64 v;
    memcpy(&v, p, 8);
    return v;
}

void remove_expired(URLImageCache &cache) {
    const u32 now = cache.now_hours();
    // Keys are gathered first, because removing from the map while iterating over it could upset
    // the iteration.
    Array<u64> expired(cache.entries.entries.allocator());
    // The signed difference keeps entries stamped in the future after the clock was set back: now
    // 1000 and stored 1005 give -5, not a huge age. An age of exactly 720 hours stays, 721 goes.
    for (const auto &e : cache.entries)
        if (i32(now - e.value.time_stored) > i32(MAX_AGE_HOURS)) expired.push_back(e.key);
    for (u64 key : expired) {
        const FileName name(key);
        if (cache.file_client.exists(name.text)) cache.file_client.remove_file(name.text);
        cache.entries.remove(key);
    }
}

} // namespace

u32 current_hours() {
    using namespace std::chrono;
    return u32(duration_cast<hours>(system_clock::now().time_since_epoch()).count());
}

URLImageCache *create(Allocator &allocator) {
    SaveSystem *saves = save_system();
    if (!saves) {
        logging::log(LOG_INFO, CHANNEL, "No save system: downloaded images are not cached");
        return nullptr;
    }
    TempAllocator temp;
    const DynamicString folder = path::join(saves->file_client.root.c_str(), "image_cache", temp);
    return create(allocator, folder.c_str());
}

URLImageCache *create(Allocator &allocator, const char *folder) {
    FileClient disk("");
    const FileResult<bool> is_folder = disk.is_directory(folder);
    if (is_folder.error || !is_folder.value) disk.make_tree(folder);
    return make_new<URLImageCache>(allocator, allocator, folder);
}

void destroy(Allocator &allocator, URLImageCache *cache) {
    if (!cache) return;
    // Must come before the delete, as it reads the entries.
    save(*cache);
    make_delete(allocator, cache);
}

void read_database(URLImageCache &cache, const u8 *data, u32 size) {
    if (size < 4) return;
    cache.version = read_u32(data);
    if (cache.version < DATABASE_VERSION || size < 8) return;
    // The count is data: only the entries that the bytes hold are read.
    const u32 stated = read_u32(data + 4);
    // Division drops a cut last entry: 75 bytes hold (75 - 8) / 20 = 3 entries, so a stated count
    // of 5 is lowered to 3.
    const u32 present = (size - 8) / ENTRY_SIZE;
    const u32 n = stated < present ? stated : present;
    if (n < stated) warn(temp_printf("`%s` states %u entries but holds %u", DATABASE_NAME, stated, present));
    // Room for all entries up front, at 1.37 buckets each: 100 entries ask for 137, while 10 would
    // give 13 and get the minimum of 26.
    u32 buckets = u32(1.37f * float(n));
    if (buckets < 26) buckets = 26;
    if (cache.entries.buckets < buckets) cache.entries.rehash(buckets);
    for (u32 i = 0; i < n; ++i) {
        const u8 *p = data + 8 + ENTRY_SIZE * i;
        cache.entries[read_u64(p)] = {read_u64(p + 8), read_u32(p + 16)};
    }
}

void write_database(const URLImageCache &cache, Array<u8> &out) {
    const u32 n = cache.version >= DATABASE_VERSION ? cache.entries.count : 0;
    out.resize(cache.version >= DATABASE_VERSION ? 8 + ENTRY_SIZE * n : 4);
    u8 *p = out.data();
    memcpy(p, &cache.version, 4);
    // The array has only 4 bytes in this case, so the count and entries below would run past its
    // end.
    if (cache.version < DATABASE_VERSION) return;
    memcpy(p + 4, &n, 4);
    p += 8;
    for (const auto &e : cache.entries) {
        memcpy(p, &e.key, 8);
        memcpy(p + 8, &e.value.version, 8);
        memcpy(p + 16, &e.value.time_stored, 4);
        p += ENTRY_SIZE;
    }
}

void load(URLImageCache &cache) {
    u8 expected = 0;
    // Only the first caller gets past this. The flag stays set even when the database is missing
    // or unreadable, so the cache then starts empty and can still store.
    if (!cache.loaded.compare_exchange_strong(expected, 1)) return;
    if (!cache.file_client.exists(DATABASE_NAME)) return;
    Array<u8> bytes(cache.entries.entries.allocator());
    if (!read_whole(cache, DATABASE_NAME, bytes)) return;
    read_database(cache, bytes.data(), bytes.size());
    remove_expired(cache);
}

bool lookup(URLImageCache &cache, u64 key, u64 version, Array<u8> &out) {
    if (!cache.loaded.load()) return false;
    const u32 i = cache.entries.find(key);
    // Another version is a miss, but entry and file stay until a store under the same key replaces
    // both.
    if (i == HASH_MAP_END || cache.entries.entries[i].value.version != version) return false;
    const FileName name(key);
    if (!cache.file_client.exists(name.text)) {
        // The image file is gone, so the entry goes too and the next save no longer lists it.
        cache.entries.remove(key);
        return false;
    }
    return read_whole(cache, name.text, out);
}

void store(URLImageCache &cache, const u8 *bytes, u32 size, u64 key, u64 version) {
    if (!cache.loaded.load()) return;
    const FileName name(key);
    DiskFileResult r = cache.file_client.open_output(name.text);
    if (r.error) {
        warn(r.error);
        return;
    }
    if (!write_and_close(r.file, bytes, size)) {
        // A cut file must not pass as the image: neither it nor an older entry of the key stays.
        warn(temp_printf("Cannot write file `%s`", name.text));
        cache.file_client.remove_file(name.text);
        cache.entries.remove(key);
        return;
    }
    // Reached only once the whole file is written, so an entry never vouches for a partial image.
    cache.entries[key] = {version, cache.now_hours()};
}

void save(URLImageCache &cache) {
    // Before a load was tried the table is empty, and writing it would wipe the database on disk.
    if (!cache.loaded.load()) return;
    DiskFileResult r = cache.file_client.open_output(DATABASE_NAME);
    if (r.error) {
        warn(r.error);
        return;
    }
    Array<u8> bytes(cache.entries.entries.allocator());
    write_database(cache, bytes);
    if (!write_and_close(r.file, bytes.data(), bytes.size()))
        warn(temp_printf("Cannot write file `%s`", DATABASE_NAME));
}

} // namespace url_image_cache
} // namespace tarrowen
