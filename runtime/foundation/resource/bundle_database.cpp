#include "foundation/resource/bundle_database.h"

#include "foundation/io/input_archive.h"
#include "foundation/network/file_system.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

namespace {

enum : u32 {
    RECORD_TAG = 4, // the only bundle record layout there is
    SECOND_TABLE_VERSION = 5,
    MIN_BUCKETS = 26,
    RECORD_SKIPPED_BYTES = 20,
    // The fewest bytes a table item takes in the file.
    MIN_PACKAGE_BYTES = 12, // key and bundle count
    PAIR_BYTES = 16,
};

// The maps are sized from the counts in the file before anything is inserted. A count is believed
// only as far as the bytes left can hold its items, so that corrupt data cannot size a huge map.
u32 bucket_count(u32 count, u64 remaining, u32 item_bytes) {
    const u64 most = remaining / item_bytes;
    if (count > most) count = u32(most);
    const u32 n = u32(float(count) * 1.37f);
    return n > MIN_BUCKETS ? n : MIN_BUCKETS;
}

// False when a record has a layout this reader does not know: the rest of the file cannot be
// found then.
bool read_bundle_list(InputArchive &archive, Array<BundleRecord> &list, u32 &bad_tag) {
    u32 count = 0;
    archive.read(count);
    for (u32 i = 0; i < count; ++i) {
        u32 tag = 0;
        archive.read(tag);
        if (tag != RECORD_TAG) {
            bad_tag = tag;
            return false;
        }
        list.resize(list.size() + 1);
        BundleRecord &r = list.back();
        archive.read_string(r.path);
        archive.read_string(r.stream_path);
        archive.read(r.flag);
        archive.skip(RECORD_SKIPPED_BYTES);
        archive.read(r.value_a);
        archive.read(r.value_b);
    }
    return true;
}

} // namespace

BundleDatabase::BundleDatabase(Allocator &allocator_)
    : allocator(&allocator_), file_system(nullptr), file_name(allocator_, "bundle_database.data"),
      packages(allocator_), second(allocator_) {}

void BundleDatabase::load(FileSystem *file_system_) {
    file_system = file_system_;
    const char *name = file_name.c_str();
    if (!file_system->exists(name)) return;
    ErrorContextScope context("Loading", name);

    InputBufferResult opened = file_system->open_input(name, *allocator, false);
    if (!opened.buffer) return; // the file system has logged why
    const u64 size = opened.buffer->size;
    InputArchive archive(static_cast<SharedPtr<InputBuffer> &&>(opened.buffer), 0, size, *allocator);
    read(archive);
}

void BundleDatabase::read(InputArchive &archive) {
    u32 version = 0;
    archive.read(version);

    u32 package_count = 0;
    archive.read(package_count);
    packages.rehash(bucket_count(package_count, archive.remaining(), MIN_PACKAGE_BYTES));
    for (u32 i = 0; i < package_count; ++i) {
        IdString64 key;
        archive.read(key);
        // A key that comes again replaces the earlier list.
        Array<BundleRecord> &list = packages[key];
        list.clear();
        u32 bad_tag = 0;
        if (!read_bundle_list(archive, list, bad_tag)) {
            Array<IdString64> keys(*allocator);
            for (const auto &e : packages)
                keys.push_back(e.key);
            for (IdString64 k : keys)
                packages.remove(k);
            logging::log_error(
                "BundleDatabase",
                temp_printf("Unsupported bundle record format %u in `%s`; no bundles are known", bad_tag,
                            file_name.c_str()));
            return;
        }
    }

    if (version < SECOND_TABLE_VERSION) return;
    u32 pair_count = 0;
    archive.read(pair_count);
    second.rehash(bucket_count(pair_count, archive.remaining(), PAIR_BYTES));
    for (u32 i = 0; i < pair_count; ++i) {
        u64 key = 0, value = 0;
        archive.read(key);
        archive.read(value);
        second[key] = value;
    }
}

const Array<BundleRecord> *BundleDatabase::find_package(IdString64 package) const {
    const u32 i = packages.find(package);
    return i == HASH_MAP_END ? nullptr : &packages.entries[i].value;
}

} // namespace tarrowen
