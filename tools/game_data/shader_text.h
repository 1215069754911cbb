#pragma once

#include "foundation/types.h"

#include <string>
#include <vector>

namespace game_data {

// Shader pieces that more than one kind of drawable data uses (render_data.cpp).
// Positions (POSITION0) to clip space by world_view_proj in cb0[0..3], nothing else.
std::string clip_space_vs();
// The assembled shader; empty, with the reason on standard error, when it does not assemble.
std::vector<tarrowen::u8> assembled_shader(const char *source);

} // namespace game_data
