#pragma once

#include "foundation/resource/resource_id.h"
#include "foundation/resource/resource_type_callbacks.h"

namespace tarrowen {

class Bundle;
template <typename T> struct Array;
template <typename K, typename H> struct HashSet;

// One unit of work of the load pipeline, copied by value from the manager's queue through the
// loader thread and back. Fields a kind does not use are zero.
struct LoadRequest {
    enum Kind : u32 { EMPTY = 0, RESOURCE = 1, BUNDLE_CONTENTS = 2, FENCE = 3 };
    enum : u32 { NO_STREAM = 0xFFFFFFFF };

    u32 kind;
    u32 package; // IdString32 of the package that asked
    IdString64 type;
    IdString64 name;
    Bundle *source; // null: loose data
    Allocator *allocator;
    u32 alignment;
    void *context;                    // render resource context, or null
    ResourceTypeCallbacks::Load load; // null: raw data
    void *user_data;
    u8 already_loaded; // the resource was loaded already and took a reference instead
    u32 epoch;         // the fence this request waits behind; a fence's own id
    u8 cancelled;
    u8 not_found;
    // Set to 1 once the request holds a reference, by whoever took it; null when nobody asks. A
    // failed or cancelled load takes none, so its package owes no unload for it.
    u8 *held;
    // Results.
    void *data;
    u32 stream_offset;
    u32 stream_size;
    // Bundle contents, filled by the loader thread.
    Array<ResourceId> *resources_out;
    Array<ResourceId> *common_packages_out;
    HashSet<ResourceId, ResourceIdHash> *withheld_out;
};

} // namespace tarrowen
