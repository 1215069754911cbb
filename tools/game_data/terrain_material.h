#pragma once

#include <array>
#include <string>
#include <vector>

namespace game_data {

// A "material" resource that draws a unit's height-field terrain: the terrain's 33 x 33 grid,
// instanced over the patches the engine chose, each vertex placed in its patch (read from the
// patch buffer by the instance), raised by the red channel of the height map ("hmap", 0 at the
// terrain's foot, 1 at its top, bilinear between texels) and lit by the shading environment's sun
// (a quarter ambient) along the height map's slope. Its colour is `colours[0]`, over which the blend
// mask's ("blend_mask") red, green and blue lay `colours[1..3]` by their shares (scaled to sum 1 where
// they sum more); a layer of `textures` (in that order, empty for none) is its colour times its
// texture's texels, which repeat every unit of the terrain's x and y. A patch's edge vertices between two of
// a twice coarser grid's lie on that grid's edge, so that neighbouring patches one level apart meet without
// cracks. Drawn in `layer`, with the depth test when asked for. Empty when its shaders do not assemble.
std::string terrain_material_resource(const std::string &name,
                                      const std::vector<std::array<float, 3>> &colours,
                                      const std::array<std::string, 4> &textures, const std::string &layer,
                                      bool depth_test);

} // namespace game_data
