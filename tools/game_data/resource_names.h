#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace game_data {

// The text of "resource_names.txt": the names the data's ids may be hashed from, one a line,
// sorted: the resources' names and types, and every name-like word of the game's text files
// (material, layer, shader and render target names live there), and the names of the shader
// variants the engine puts together (a particle billboard's "billboard:ROTATION:VERTEX_COLOR").
std::string resource_names_text(const std::filesystem::path &samples, const std::vector<std::string> &names);

} // namespace game_data
