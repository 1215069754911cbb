#pragma once

#include "foundation/collection/hash_set.h"
#include "foundation/io/input_archive.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/resource/property_preferences.h"
#include "foundation/resource/resource_id.h"

namespace tarrowen {

class FileSystem;

// One resource read from a bundle: an archive over its chosen variant's data, sharing the bundle's
// decompressing stream, and the window of its streamable data in the bundle's stream file.
struct BundleResource {
    BundleResource(u8 empty, InputArchive &&archive, u32 stream_size, u32 stream_offset)
        : empty(empty), archive(static_cast<InputArchive &&>(archive)), stream_size(stream_size),
          stream_offset(stream_offset) {}

    u8 empty; // the record has no variant, or the resource was not found
    InputArchive archive;
    u32 stream_size;
    u32 stream_offset;
};

// The reader of one bundle file: a u32 version, then one segment-compressed stream holding a table
// of contents and the resources' records, each in one or more variants told apart by properties.
// A companion stream file holds the resources' streamable data uncompressed.
//
// The stream is read strictly forward in one pass: the table of contents first, then the records,
// which are asked for in table order. One thread uses a bundle at a time.
class Bundle {
public:
    enum : u32 {
        PATH_SIZE = 64,
        PROPERTY_SLOTS = 32,
        VERSION_WITH_MODE = 0xF0000005,     // table entries carry a mode
        VERSION_WITH_RESERVED = 0xF0000006, // and a reserved word after it
        CHUNK_SIZE = 0x40000,               // bytes per read of the bundle file
    };
    enum EntryMode : u32 {
        MODE_RESOURCE = 0,
        MODE_WITHHELD = 1,
        MODE_WITHHELD_TOO = 2,
        MODE_COMMON_PACKAGE = 3
    };

    // Paths are below the file system's root and shorter than PATH_SIZE. Opens nothing.
    Bundle(FileSystem *file_system, const char *path, const char *stream_path, u64 id);
    // For tests and tools that run without the global allocators.
    Bundle(FileSystem *file_system, const char *path, const char *stream_path, u64 id, Allocator &backing);
    ~Bundle();
    Bundle(const Bundle &) = delete;
    Bundle &operator=(const Bundle &) = delete;

    // Opens the bundle and reads its table of contents: resources of the package, common packages it
    // needs, and resources it keeps older bundles from providing. A bundle the file system cannot
    // open adds nothing (the file system has logged why) and stays closed.
    void read_contents(Array<ResourceId> &resources, Array<ResourceId> &common_packages,
                       HashSet<ResourceId, ResourceIdHash> &withheld);
    // Reads forward to the resource's record. Empty when the bundle is closed or the stream ends
    // first.
    BundleResource find_resource(const IdString64 &type, const IdString64 &name);
    // For the record whose type and name the caller has just read from `data_archive`.
    BundleResource read_resource();
    void skip_resource();
    // Which variants `read_resource` prefers; ids the bundle does not list are ignored.
    void set_property_preferences(const PropertyPreferences &preferences);
    void close();

    ChildAllocator allocator; // everything the bundle allocates
    FileSystem *file_system;
    char path[PATH_SIZE];
    char stream_path[PATH_SIZE];
    u64 id;
    InputArchive *file_archive; // over the bundle file; null while closed
    InputArchive *data_archive; // over the decompressing stream; null while closed
    u32 resource_count;
    Array<u64> properties;      // the bundle's property ids; a property's index is its place here
    Array<u32> preference_bits; // one bit per preferred property the bundle has, least preferred first
    u32 property_mask;          // every bit of `preference_bits`

private:
    BundleResource empty_resource();

    struct VariantChoice {
        u64 data_size; // of all variants
        u64 data_offset;
        u32 size;
        u32 stream_size;
        u32 stream_offset;
    };
    // Reads a record's variant headers and picks the best variant; the data follows.
    VariantChoice read_variants(u32 stream_offset, u32 variant_count);
};

} // namespace tarrowen
