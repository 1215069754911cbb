#pragma once

#include "game_data/render_data.h"

#include <string>

namespace game_data {

// A "material" resource that a unit's light draws its deferred-shading proxy with: the proxy's
// pixels get the light's colour times `colour` added. `layer` is the layer of the render
// configuration whose generator runs the deferred-shading modifier. Empty when the shaders do not
// assemble.
// With a shadow atlas named, the material is for "shadow_masked_deferred_shading": it reads the
// receivers' world positions from the render target `positions` and leaves dark what the atlas's
// face of the light (a spot's, or an omni light's six) sees nearer.
struct LightShadows {
    std::string atlas, positions;
    bool omni = false;
};
std::string light_material_resource(const std::string &name, const float colour[3], const std::string &layer,
                                    const LightShadows &shadows = {});

// The template and pass of such a light's shader, registered as `shader` (an IdString32 id): what a
// light material draws with, and a shader library's "light" program, which a deferred-shading
// modifier's light type names as its `lighting_shader`. Not assembled when its programs do not
// assemble.
OnePassShader light_shader(tarrowen::u32 shader, const std::string &layer, const float colour[3],
                           const LightShadows &shadows = {});

} // namespace game_data
