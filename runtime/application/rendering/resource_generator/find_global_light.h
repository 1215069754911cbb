#pragma once

#include "application/rendering/resource_generator/resource_generator.h"

namespace tarrowen {

namespace resource_generator {

// "find_global_light": writes whether the view has a global directional light, and its direction,
// colour and shadow flag, into shading-environment variables.
struct FindGlobalLight : Modifier {
    FindGlobalLight() : Modifier(FIND_GLOBAL_LIGHT), direction(0), color(0), found(0), shadows_enabled(0) {}

    void load(ConstConfigItem item);
    void render(GeneratorContext &context);

    u32 direction, color, found, shadows_enabled;
};

} // namespace resource_generator

} // namespace tarrowen
