#pragma once

#include <string>

namespace game_data {

// A "material" resource lit forward by a "clustered_shading" generator of the render
// configuration: each pixel finds its cluster with the cs_* constants, walks the cluster's lights
// in "light_index", reads their records in "light_data" and adds each light's colour weighted by
// its range (and a spot's cone); a shadow-casting spot reads its face's entry in
// "light_shadow_lookup", the map's matrix in "light_shadow_matrices" and the render target
// `atlas`, and leaves dark what the atlas sees nearer; with a `cached_atlas` (a cached atlased
// shadow mapping's second target, of the first's size) the face's dynamic map is read from `atlas`
// and its cached map from `cached_atlas`, dark where either sees nearer. `colour` is added as the
// surface's own; with a `sun_shadow_map` (a cascaded shadow mapping's slice target, which exposes
// "world_to_shadow") that own colour is shaded where the sun's map sees something nearer.
// The buffers bind by those names, so the generator's "buffers" must use them. Empty when the
// shaders do not assemble.
std::string clustered_material_resource(const std::string &name, const float colour[3],
                                        const std::string &layer, const std::string &atlas,
                                        const std::string &cached_atlas = "",
                                        const std::string &sun_shadow_map = "");

} // namespace game_data
