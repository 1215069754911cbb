#pragma once

#include <string>

namespace game_data {

// A "material" resource that a unit's light draws its deferred-shading proxy with: the proxy's
// pixels get the light's colour times `colour` added. `layer` is the layer of the render
// configuration whose generator runs the deferred-shading modifier. Empty when the shaders do not
// assemble.
std::string light_material_resource(const std::string &name, const float colour[3], const std::string &layer);

} // namespace game_data
