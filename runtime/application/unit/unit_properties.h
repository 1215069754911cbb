#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Unit;

// Numeric properties of a unit's lights, mesh materials and cameras by key path: the object kind
// ("lights", "meshes", "cameras"), the object's name, then the property. Scripts and stored key
// paths reach units through these.
namespace unit_properties {

enum : u32 { MAX_PROPERTY_KEYS = 8 };
// The marker get_property gives for a property it does not know.
constexpr float NO_PROPERTY = 3.4028235e38f;

// Name ids; keys not given are 0.
struct PropertyKeyPath {
    u32 keys[MAX_PROPERTY_KEYS];
};

// Unknown kinds, objects and properties change nothing.
void set_property(Unit &unit, const PropertyKeyPath &path, float value);
// NO_PROPERTY for anything unknown (every mesh property among them).
float get_property(const Unit &unit, const PropertyKeyPath &path);

} // namespace unit_properties
} // namespace tarrowen
