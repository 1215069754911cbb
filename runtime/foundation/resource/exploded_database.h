#pragma once

#include "foundation/network/file_client.h"
#include "foundation/resource/property_preferences.h"
#include "foundation/resource/resource_database.h"

namespace tarrowen {

struct InputArchive;

// Loose ("exploded") compiled data: every resource variant is a file "data/%02x/%016llx" below the
// data directory, and "exploded_database.db" lists the variants of each (type, name), sorted by
// type and then name. Loaded on the main thread before the loader starts; afterwards the loader
// thread and stream users only read it, and it has no lock.
class ExplodedDatabase : public ResourceDatabase {
public:
    enum : u32 { VERSION = 7, OLDEST_VERSION = 4, NO_HEADER_VALUE = 0xFFFFFFFF, NO_PROPERTY = 0xFFFFFFFF };
    struct Pair {
        u64 a, b;
    };

    // Reads the index of the directory. A missing or empty index gives an empty database.
    ExplodedDatabase(const char *data_directory, Allocator &allocator);
    ~ExplodedDatabase() override;

    void reload() override;
    SharedPtr<InputBuffer> open_data(const ExplodedEntry &entry, Allocator &a) override;
    SharedPtr<InputBuffer> open_resource(IdString64 type, IdString64 name, Allocator &a) override;
    SharedPtr<InputBuffer> open_stream_data(const ExplodedEntry &entry, Allocator &a) override;
    StreamDescriptor stream_descriptor(IdString64 type, IdString64 name) override;
    bool has_resource(IdString64 type, IdString64 name) override;
    // Most preferred first; ids the index does not list are skipped.
    void set_property_preferences(const PropertyPreferences &preferences) override;
    void entries_of(IdString64 type, IdString64 name, Array<const ExplodedEntry *> &out) override;
    bool contains_pair(u64 a, u64 b) override;
    u32 entry_mask(const ExplodedEntry &entry) override { return entry.property_mask; }
    const Array<u64> &property_list() override { return properties; }
    bool entry_has_stream(const ExplodedEntry &entry) override { return entry.stream_id != 0; }
    u64 entry_last_modified(const ExplodedEntry &entry) override;
    u32 header_value() override { return stored_header_value; }
    const char *data_directory() override { return file_client.root.c_str(); }

    // The same operation under the name the script side uses.
    void set_property_preference_order(const PropertyPreferences &preferences) {
        set_property_preferences(preferences);
    }

    // The bit of a listed property: its index, modulo 32. An unlisted id is a fatal error.
    u32 get_mask(u64 property) const;
    // The property's position in the list, or NO_PROPERTY.
    u32 property_index(u64 property) const;
    // Reads an index from its bytes, appending its entries. Data that runs short is a fatal error of
    // the archive.
    void read(InputArchive &archive);
    // The variant of (type, name) that best fits the preferences; an all-zero entry when none fits.
    ExplodedEntry best_entry(IdString64 type, IdString64 name) const;

    FileClient file_client;
    Array<ExplodedEntry> entries; // sorted by (type, name), as stored
    Array<Pair> pairs;
    Array<u64> properties;      // a property's index is its position
    Array<u32> preference_bits; // least preferred first
    u32 property_mask;          // OR of preference_bits
    u32 stored_header_value;

private:
    void read_index();
    // The run of entries of (type, name): [first, end).
    void find_run(IdString64 type, IdString64 name, u32 &first, u32 &end) const;
};

// "data/%02x/%016llx" of the file id: the id's top byte names the directory.
void exploded_file_name(u64 file_id, char (&out)[32]);

} // namespace tarrowen
