#pragma once

#include "foundation/collection/hash_map.h"

namespace tarrowen {

class FileSystem;
struct InputArchive;

// One bundle file that holds (part of) a package, with its stream file; both below the bundle
// directory.
struct BundleRecord {
    explicit BundleRecord(Allocator &a) : path(a), stream_path(a), flag(0), value_a(0), value_b(0) {}

    DynamicString path;
    DynamicString stream_path;
    // Kept from the file; the runtime does not use them.
    u8 flag;
    u32 value_a;
    u32 value_b;
};

// The index of the bundle directory, "bundle_database.data": which bundles hold a package. Loaded
// once on the main thread at start-up and only read afterwards.
class BundleDatabase {
public:
    explicit BundleDatabase(Allocator &allocator);
    BundleDatabase(const BundleDatabase &) = delete;
    BundleDatabase &operator=(const BundleDatabase &) = delete;

    // Fills the tables from the file. A missing, unreadable or unsupported file leaves them empty,
    // so that every bundle-mode package then fails for want of bundles.
    void load(FileSystem *file_system);
    // The tables from the file's bytes. Data that runs short is a fatal error of the archive.
    void read(InputArchive &archive);
    // The package's bundles in file order, or null when no bundle holds it.
    const Array<BundleRecord> *find_package(IdString64 package) const;

    Allocator *allocator;
    FileSystem *file_system;
    DynamicString file_name;
    HashMap<IdString64, Array<BundleRecord>> packages; // hashed by the upper half of the name id
    HashMap<u64, u64> second;                          // version 5 and later
};

} // namespace tarrowen
