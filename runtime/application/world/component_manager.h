#pragma once

#include "foundation/types.h"

namespace tarrowen {

enum ComponentPropertyType : u32 {
    COMPONENT_PROPERTY_NONE = 0,
    COMPONENT_PROPERTY_BOOL = 1,
    COMPONENT_PROPERTY_FLOAT = 2,
    COMPONENT_PROPERTY_STRING = 3,
    COMPONENT_PROPERTY_FLOAT_ARRAY = 4,
};

// A component property as get-property returns it; the data stays the manager's.
struct ComponentPropertyValue {
    u32 type;
    const void *data;
    u32 size;
};

// The property operations of the component managers that keep no properties (scene graph,
// animation blender, transform, animation state machine, mesh, actor): every read is empty and
// every write is ignored, whatever the instance and key.
struct ComponentManager {
    static ComponentPropertyValue get_property(const void *manager, u32 instance, u32 key) {
        return {COMPONENT_PROPERTY_NONE, nullptr, 0};
    }
    static void set_property(void *manager, u32 instance, u32 key, const ComponentPropertyValue &value) {}
};

} // namespace tarrowen
