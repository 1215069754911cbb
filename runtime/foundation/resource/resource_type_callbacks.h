#pragma once

#include "foundation/utility/id_string.h"

namespace tarrowen {

class Allocator;
class ResourceManager;
struct InputArchive;

// How the resource manager treats one resource type. Every callback may be null. A type without
// `load` is raw data: its compiled bytes are copied into a block from `allocator` with `alignment`.
struct ResourceTypeCallbacks {
    // Builds the resource from its compiled data on the loader thread; `context` is the render
    // resource context of the request (null without a renderer).
    using Load = void *(*)(void *user_data, const IdString64 *name, InputArchive &archive,
                           Allocator &allocator, void *context);
    // Without it, the data is given back to `allocator`.
    using Destroy = void (*)(void *user_data, void *data, Allocator &allocator, void *context);
    // On the main thread, outside the manager's lock.
    using Online = void (*)(void *user_data, void *data);
    // For every loaded resource of a package being flushed, under the manager's lock.
    using Flush = void (*)(void *user_data, void *data, const IdString64 *name, ResourceManager *manager);

    void *user_data;
    Load load;
    Destroy destroy;
    Online bring_online;
    Online bring_offline;
    Flush flush;
    Allocator *allocator; // handed to load and destroy; the manager's own unless the type sets one
    u32 alignment;        // of raw data
};

} // namespace tarrowen
