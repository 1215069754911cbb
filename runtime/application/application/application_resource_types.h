#pragma once

#include "foundation/types.h"

namespace tarrowen {

// What the application hands a resource type as its user data.
enum ResourceTypeUserData : u32 {
    RESOURCE_USER_DATA_NONE = 0,
    RESOURCE_USER_DATA_APPLICATION = 1,
    // The address of the application's render interface pointer: the interface is made after the
    // types are registered.
    RESOURCE_USER_DATA_RENDER_INTERFACE = 2,
    // The application's texture streamer holder.
    RESOURCE_USER_DATA_TEXTURE_STREAMER = 3,
};

struct ApplicationResourceType {
    const char *name;
    ResourceTypeUserData user_data;
};

// The engine's resource types in registration order. Plug-ins register theirs after these.
enum : u32 { APPLICATION_RESOURCE_TYPE_COUNT = 37 };
extern const ApplicationResourceType APPLICATION_RESOURCE_TYPES[APPLICATION_RESOURCE_TYPE_COUNT];

} // namespace tarrowen
