#pragma once

#include "foundation/utility/math_types.h"

#include <string>
#include <vector>

namespace game_data {

// An engine navigation data block from vertices and convex polygons (3 to 6 vertex indices,
// counter-clockwise seen from above): polygons that share an edge become neighbours across it, and
// the block gets its box tree. Empty, with the reason in `error`, when the indices do not fit.
std::vector<tarrowen::u8> navigation_block(const std::vector<tarrowen::Vector3> &vertices,
                                           const std::vector<std::vector<tarrowen::u32>> &polygons,
                                           std::string &error);

} // namespace game_data
