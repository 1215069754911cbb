#pragma once

#include "foundation/utility/id_string.h"

namespace tarrowen {

// The engine's database of loaded resources, named by (type id, name id).
class ResourceManager {
public:
    // True when the type is registered and the resource is loaded with data.
    bool can_get(const IdString64 &type, const IdString64 &name);
    // The loaded resource's data; falls back to the type's fallback resource, and ends the process
    // when neither is loaded. Never null.
    void *get_void_ptr(const IdString64 &type, const IdString64 &name);
};

} // namespace tarrowen
