/*
 * Reads the index of loose compiled data and opens the files it points to. The constructor and
 * reload fill the arrays through read_index and read; lookups then binary-search the entries for
 * the run of one (type, name) and score the variants in it against the preferred properties. The
 * winner's file id becomes a path that the file client opens. Lookups rely on the stored order of
 * the entries and on the masks that set_property_preferences builds.
 */
#include "foundation/resource/exploded_database.h"

#include "foundation/io/input_archive.h"
#include "foundation/resource/resource_version.h"
#include "foundation/resource/variant_score.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/error_context.h"

#include <cstdio>

namespace tarrowen {

namespace {

const char *const INDEX_NAME = "exploded_database.db";
enum : u32 { ENTRY_BYTES = 36, HEADER_VALUE_VERSION = 5, PAIRS_VERSION = 7 };

bool less(const ExplodedEntry &e, u64 type, u64 name) {
    return e.type.id() < type || (e.type.id() == type && e.name.id() < name);
}

bool greater(const ExplodedEntry &e, u64 type, u64 name) {
    return e.type.id() > type || (e.type.id() == type && e.name.id() > name);
}

} // namespace

void exploded_file_name(u64 file_id, char (&out)[32]) {
    // Id 0x0123456789abcdef gives "data/01/0123456789abcdef": 24 characters and the terminator,
    // which fits the 32 bytes callers provide.
    snprintf(out, sizeof out, "data/%02x/%016llx", unsigned(file_id >> 56), (unsigned long long)file_id);
}

ExplodedDatabase::ExplodedDatabase(const char *data_directory, Allocator &allocator)
    : file_client(data_directory), entries(allocator), pairs(allocator), properties(allocator),
      preference_bits(allocator), property_mask(0), stored_header_value(NO_HEADER_VALUE) {
    read_index();
}

ExplodedDatabase::~ExplodedDatabase() {}

void ExplodedDatabase::reload() {
    entries.clear();
    pairs.clear();
    properties.clear();
    // Indexes below version 5 store no header value, so the previous index's value would otherwise
    // survive the reload.
    stored_header_value = NO_HEADER_VALUE;
    read_index();
}

void ExplodedDatabase::read_index() {
    ErrorContextScope context("Loading", INDEX_NAME);
    Allocator &a = entries.allocator();
    InputBufferResult opened = file_client.open_input(INDEX_NAME, a, false);
    // An index that cannot be opened has been logged by the file client; the database stays empty.
    if (!opened.buffer || opened.buffer->size == 0) return;
    // Taken before the next line moves the buffer into the archive, after which `opened.buffer`
    // must not be used.
    const u64 size = opened.buffer->size;
    InputArchive archive(static_cast<SharedPtr<InputBuffer> &&>(opened.buffer), 0, size, a);
    read(archive);
}

void ExplodedDatabase::read(InputArchive &archive) {
    u32 version = 0;
    archive.read(version);
    if (version < OLDEST_VERSION) resource_version_error("exploded_database", VERSION, version);

    u32 count = 0;
    archive.read(count);
    // Reserve only what the bytes left can hold: a corrupt count then ends in the archive's error.
    const u64 most = archive.remaining() / ENTRY_BYTES;
    entries.reserve(count < most ? count : u32(most));
    for (u32 i = 0; i < count; ++i) {
        // Read field by field: a stored record is 8 + 8 + 4 + 8 + 8 = 36 bytes, the ENTRY_BYTES
        // used for the limit above.
        ExplodedEntry e;
        archive.read(e.type);
        archive.read(e.name);
        archive.read(e.property_mask);
        archive.read(e.data_id);
        archive.read(e.stream_id);
        entries.push_back(e);
    }
    archive.read(properties);
    // A version 4 index ends after the properties; versions 5 and 6 add the header value and
    // version 7 the pairs.
    if (version >= HEADER_VALUE_VERSION) archive.read(stored_header_value);
    if (version >= PAIRS_VERSION) archive.read(pairs);
}

// Two binary searches: the first finds the first entry not below the key, the second the first
// entry above it. With keys (1,5), (1,5), (2,3), looking for (1,5) gives [0, 2); looking for (1,9)
// gives [2, 2), an empty run that callers' loops simply skip.
void ExplodedDatabase::find_run(IdString64 type, IdString64 name, u32 &first, u32 &end) const {
    const u64 t = type.id(), n = name.id();
    u32 lower = 0, upper = entries.size();
    while (lower < upper) {
        const u32 middle = (lower + upper) / 2;
        if (less(entries[middle], t, n))
            lower = middle + 1;
        else
            upper = middle;
    }
    first = lower;
    upper = entries.size();
    while (lower < upper) {
        const u32 middle = (lower + upper) / 2;
        if (greater(entries[middle], t, n))
            upper = middle;
        else
            lower = middle + 1;
    }
    end = lower;
}

ExplodedEntry ExplodedDatabase::best_entry(IdString64 type, IdString64 name) const {
    u32 first, end;
    find_run(type, name, first, end);
    ExplodedEntry chosen = {};
    i64 best = VARIANT_UNUSABLE;
    for (u32 i = first; i < end; ++i) {
        const i64 score = variant_score(entries[i].property_mask, property_mask, preference_bits);
        // Strictly greater, so among equal scores the variant stored first wins, and an unusable
        // one never replaces the all-zero entry.
        if (score > best) {
            best = score;
            chosen = entries[i];
        }
    }
    return chosen;
}

SharedPtr<InputBuffer> ExplodedDatabase::open_data(const ExplodedEntry &entry, Allocator &a) {
    char path[32];
    exploded_file_name(entry.data_id, path);
    return file_client.open_input(path, a, false).buffer;
}

SharedPtr<InputBuffer> ExplodedDatabase::open_stream_data(const ExplodedEntry &entry, Allocator &a) {
    char path[32];
    exploded_file_name(entry.stream_id, path);
    return file_client.open_input(path, a, false).buffer;
}

SharedPtr<InputBuffer> ExplodedDatabase::open_resource(IdString64 type, IdString64 name, Allocator &a) {
    ErrorContextScope type_context("resource_type", type);
    ErrorContextScope name_context("resource_name", name);
    return open_data(best_entry(type, name), a);
}

StreamDescriptor ExplodedDatabase::stream_descriptor(IdString64 type, IdString64 name) {
    ErrorContextScope type_context("resource_type", type);
    ErrorContextScope name_context("resource_name", name);
    char path[32];
    exploded_file_name(best_entry(type, name).stream_id, path);
    return StreamDescriptor(&file_client, path);
}

bool ExplodedDatabase::has_resource(IdString64 type, IdString64 name) {
    u32 first, end;
    find_run(type, name, first, end);
    for (u32 i = first; i < end; ++i)
        if (variant_score(entries[i].property_mask, property_mask, preference_bits) >= 0) return true;
    return false;
}

void ExplodedDatabase::set_property_preferences(const PropertyPreferences &preferences) {
    property_mask = 0;
    preference_bits.clear();
    const u32 count = preferences.count < PropertyPreferences::MAX_IDS ? preferences.count
                                                                       : u32(PropertyPreferences::MAX_IDS);
    // Walks backwards because preference_bits runs from least to most preferred. With A at index
    // 0, B at index 5 and C unlisted, the preferences A, B, C give the bits 32, 1 and the mask 33.
    // C is skipped before get_mask, which would stop on it.
    for (u32 i = count; i-- > 0;) {
        if (property_index(preferences.ids[i]) == NO_PROPERTY) continue;
        const u32 bit = get_mask(preferences.ids[i]);
        property_mask |= bit;
        preference_bits.push_back(bit);
    }
}

void ExplodedDatabase::entries_of(IdString64 type, IdString64 name, Array<const ExplodedEntry *> &out) {
    u32 first, end;
    find_run(type, name, first, end);
    // The pointers lead into `entries`, so they must not be kept across a reload.
    for (u32 i = first; i < end; ++i)
        out.push_back(&entries[i]);
}

bool ExplodedDatabase::contains_pair(u64 a, u64 b) {
    // The order within a pair counts: (a, b) does not match a stored (b, a).
    for (const Pair &p : pairs)
        if (p.a == a && p.b == b) return true;
    return false;
}

u64 ExplodedDatabase::entry_last_modified(const ExplodedEntry &entry) {
    char path[32];
    exploded_file_name(entry.data_id, path);
    return file_client.last_modified_time(path).value;
}

u32 ExplodedDatabase::property_index(u64 property) const {
    for (u32 k = 0; k < properties.size(); ++k)
        if (properties[k] == property) return k;
    return NO_PROPERTY;
}

u32 ExplodedDatabase::get_mask(u64 property) const {
    const u32 k = property_index(property);
    TW_ASSERT(k != NO_PROPERTY, "Property not found %s", IdString64(property).to_string());
    // Indexes 5 and 37 both give bit 32, since only the low five bits of the index count.
    return 1u << (k & 31);
}

} // namespace tarrowen
