#pragma once

#include "foundation/collection/array.h"
#include "foundation/io/input_buffer.h"
#include "foundation/io/shared_ptr.h"
#include "foundation/io/stream_descriptor.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

struct PropertyPreferences;

// One variant of a loose resource: its data file and, when it has one, its streamable-data file,
// both named by 64-bit file ids.
struct ExplodedEntry {
    IdString64 type;
    IdString64 name;
    u32 property_mask; // bit k: the variant has property k
    u64 data_id;
    u64 stream_id; // 0: no streamable data
};

// A source of loose resources, each a file of its own in a data directory. Opened streams are
// shared input buffers, null when the file cannot be opened (the failure is logged).
class ResourceDatabase {
public:
    virtual ~ResourceDatabase() {}

    // Reads the index again; the property preferences stay.
    virtual void reload() = 0;
    virtual SharedPtr<InputBuffer> open_data(const ExplodedEntry &entry, Allocator &a) = 0;
    // The data of the variant that best fits the property preferences.
    virtual SharedPtr<InputBuffer> open_resource(IdString64 type, IdString64 name, Allocator &a) = 0;
    virtual SharedPtr<InputBuffer> open_stream_data(const ExplodedEntry &entry, Allocator &a) = 0;
    // The best variant's streamable data, whole, submitted to the file read queue.
    virtual StreamDescriptor stream_descriptor(IdString64 type, IdString64 name) = 0;
    // True when some variant has no property outside the preferred ones.
    virtual bool has_resource(IdString64 type, IdString64 name) = 0;
    virtual void set_property_preferences(const PropertyPreferences &preferences) = 0;
    // Appends every variant of the resource.
    virtual void entries_of(IdString64 type, IdString64 name, Array<const ExplodedEntry *> &out) = 0;
    virtual bool contains_pair(u64 a, u64 b) = 0;
    virtual u32 entry_mask(const ExplodedEntry &entry) = 0;
    virtual const Array<u64> &property_list() = 0;
    virtual bool entry_has_stream(const ExplodedEntry &entry) = 0;
    // The data file's last write time; 0 when it cannot be read.
    virtual u64 entry_last_modified(const ExplodedEntry &entry) = 0;
    virtual u32 header_value() = 0;
    virtual const char *data_directory() = 0;
};

} // namespace tarrowen
