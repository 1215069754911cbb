/*
 * Reads a bundle file in one forward pass through two stacked archives, one over the raw file and
 * one over the stream decompressed from it. `read_contents` opens both and leaves the data archive
 * at the first record; from then on each lookup or skip uses records up, so one that has been
 * passed is found again only after another `read_contents`. Variant choice rests on
 * `property_mask` and `preference_bits`, which `set_property_preferences` derives from the
 * property ids in the table of contents, so it has to run after `read_contents` and before records
 * are read.
 */
#include "foundation/resource/bundle.h"

#include "foundation/io/segment_compressed_file_input_buffer.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/network/file_system.h"
#include "foundation/resource/variant_score.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/error_context.h"

#include <cstring>

namespace tarrowen {

namespace {

void copy_path(char (&field)[Bundle::PATH_SIZE], const char *path) {
    // `strnlen` stops at PATH_SIZE, so an unterminated or overlong path is caught by the assert
    // below. The longest accepted path is 63 characters, which with its terminator fills the field
    // exactly.
    const size_t length = strnlen(path, Bundle::PATH_SIZE);
    TW_ASSERT(length < Bundle::PATH_SIZE, "Bundle path `%s` is longer than %u characters", path,
              Bundle::PATH_SIZE - 1);
    memcpy(field, path, length + 1);
}

} // namespace

Bundle::Bundle(FileSystem *file_system_, const char *path_, const char *stream_path_, u64 id_)
    : Bundle(file_system_, path_, stream_path_, id_, memory_globals::default_allocator()) {}

Bundle::Bundle(FileSystem *file_system_, const char *path_, const char *stream_path_, u64 id_,
               Allocator &backing)
    : allocator("bundle", backing), file_system(file_system_), id(id_), file_archive(nullptr),
      data_archive(nullptr), resource_count(0), properties(allocator), preference_bits(allocator),
      property_mask(0) {
    copy_path(path, path_);
    copy_path(stream_path, stream_path_);
}

Bundle::~Bundle() {
    close();
}

BundleResource Bundle::empty_resource() {
    return BundleResource(1, InputArchive(SharedPtr<InputBuffer>(), 0, 0, allocator), 0, 0);
}

void Bundle::close() {
    // The data archive goes first because its stream was constructed over `*file_archive`. Nulling
    // both afterwards makes a second close harmless, such as the destructor's after an explicit
    // one.
    make_delete(allocator, data_archive);
    make_delete(allocator, file_archive);
    data_archive = file_archive = nullptr;
}

void Bundle::read_contents(Array<ResourceId> &resources, Array<ResourceId> &common_packages,
                           HashSet<ResourceId, ResourceIdHash> &withheld) {
    ErrorContextScope context("Loading", static_cast<const char *>(path));
    close();
    resource_count = 0;
    properties.clear();

    InputBufferResult opened = file_system->open_input(path, allocator, true);
    if (opened.error) return;
    opened.buffer->set_chunk_size(CHUNK_SIZE);
    // Saved before the buffer pointer is moved into the archive.
    const u64 file_size = opened.buffer->size;
    file_archive = make_new<InputArchive>(allocator, static_cast<SharedPtr<InputBuffer> &&>(opened.buffer), 0,
                                          file_size, allocator);
    // Reading the version moves the file archive on to where the compressed stream begins, so it
    // must come before the stream is constructed.
    u32 version = 0;
    file_archive->read(version);

    SharedPtr<InputBuffer> stream =
        make_shared<SegmentCompressedFileInputBuffer>(allocator, *file_archive, allocator);
    const u64 total_size = stream->size;
    data_archive = make_new<InputArchive>(allocator, static_cast<SharedPtr<InputBuffer> &&>(stream), 0,
                                          total_size, allocator);

    data_archive->read(resource_count);
    for (u32 i = 0; i < PROPERTY_SLOTS; ++i) {
        u64 property = 0;
        data_archive->read(property);
        // Zero slots are not stored. At most 32 ids get in, which keeps the shift `1u << k` in
        // `set_property_preferences` within 32 bits.
        if (property) properties.push_back(property);
    }
    for (u32 i = 0; i < resource_count; ++i) {
        ResourceId r;
        data_archive->read(r.type);
        data_archive->read(r.name);
        // Tables older than VERSION_WITH_MODE have no mode word, so the default files all their
        // entries as resources. An entry takes 16, 20 or 24 bytes depending on the version.
        u32 mode = MODE_RESOURCE;
        if (version >= VERSION_WITH_MODE) data_archive->read(mode);
        if (version >= VERSION_WITH_RESERVED) data_archive->skip(4);
        if (mode == MODE_WITHHELD || mode == MODE_WITHHELD_TOO)
            withheld[r];
        else if (mode == MODE_COMMON_PACKAGE)
            common_packages.push_back(r);
        else
            resources.push_back(r);
    }
}

BundleResource Bundle::find_resource(const IdString64 &type, const IdString64 &name) {
    if (!data_archive) return empty_resource();
    // A record starts with its 16 bytes of type and name; a shorter tail ends the search instead
    // of being read.
    while (data_archive->remaining() >= 2 * sizeof(u64)) {
        IdString64 t, n;
        data_archive->read(t);
        data_archive->read(n);
        if (t == type && n == name) return read_resource();
        skip_resource();
    }
    return empty_resource();
}

// Expects the archive just past the variant count and stream offset, and leaves it at the first
// byte of variant data. If no variant is usable, everything in the choice but `data_size` stays
// zero, and `read_resource` then returns a zero-length archive with `empty` at 0.
Bundle::VariantChoice Bundle::read_variants(u32 stream_offset, u32 variant_count) {
    VariantChoice choice = {};
    i64 best = VARIANT_UNUSABLE; // only usable variants are chosen, the first of equals
    u64 data_size = 0;
    u32 stream_before = stream_offset;
    for (u32 v = 0; v < variant_count; ++v) {
        u32 mask = 0, size = 0, stream_size = 0;
        data_archive->read(mask);
        data_archive->read(size);
        data_archive->read(stream_size);
        const i64 score = variant_score(mask, property_mask, preference_bits);
        if (score > best) {
            best = score;
            // Variant data lies back to back in header order, so the running sums are the offsets.
            // With sizes 100, 40, 60, stream sizes 10, 20, 30 and a stream offset of 500, choosing
            // the second gives data offset 100, stream offset 510 and a total of 200.
            choice.data_offset = data_size;
            choice.size = size;
            choice.stream_size = stream_size;
            choice.stream_offset = stream_before;
        }
        data_size += size;
        stream_before += stream_size;
    }
    TW_ASSERT(data_size <= data_archive->remaining(),
              "A record's %llu bytes of variant data run past the end of the bundle's %llu bytes left",
              (unsigned long long)data_size, (unsigned long long)data_archive->remaining());
    choice.data_size = data_size;
    return choice;
}

BundleResource Bundle::read_resource() {
    u32 variant_count = 0, stream_offset = 0;
    data_archive->read(variant_count);
    data_archive->read(stream_offset);
    if (variant_count == 0) return empty_resource();
    const VariantChoice c = read_variants(stream_offset, variant_count);
    const u64 first = data_archive->base + data_archive->position;
    InputArchive archive(data_archive->buffer, first + c.data_offset, c.size, allocator);
    // Steps over the data of all variants, not just the chosen one, so that the next read meets
    // the following record's type and name.
    data_archive->position += c.data_size;
    return BundleResource(0, static_cast<InputArchive &&>(archive), c.stream_size, c.stream_offset);
}

// A record with no variants needs no special case: its data size is zero and only the two header
// words are passed.
void Bundle::skip_resource() {
    u32 variant_count = 0, stream_offset = 0;
    data_archive->read(variant_count);
    data_archive->read(stream_offset);
    data_archive->position += read_variants(stream_offset, variant_count).data_size;
}

void Bundle::set_property_preferences(const PropertyPreferences &preferences) {
    TW_ASSERT(preferences.count <= PropertyPreferences::MAX_IDS, "%u property preferences, at most %u",
              preferences.count, u32(PropertyPreferences::MAX_IDS));
    property_mask = 0;
    preference_bits.clear();
    // Preferences are walked backwards to put the least preferred bit first. With properties A, B,
    // C and preferences C, A, this pushes 1 for A, then 4 for C, and the mask becomes 5.
    for (u32 i = preferences.count; i-- > 0;) {
        for (u32 k = 0; k < properties.size(); ++k) {
            if (properties[k] != preferences.ids[i]) continue;
            preference_bits.push_back(1u << k);
            property_mask |= 1u << k;
            break;
        }
    }
}

} // namespace tarrowen
