#pragma once

#include "application/rendering/shading_environment_resource.h"

namespace tarrowen {

// The arithmetic of blending a shading environment's value blocks, laid out by its variables.
namespace shading_environment {

// Moves every variable of `buffer` toward the source block by the global weight times the
// variable's weight; a variable whose weight is 0 moves toward `default_block` by the global weight.
// Texture slots flip above 0.5, whole numbers only at exactly 1. A weight of 0 changes nothing.
void blend_setting(u8 *buffer, const float *weights, const u8 *source,
                   const ShadingEnvironmentVariable *variables, u32 variable_count, float weight,
                   const u8 *default_block);

// Copies the listed variables (id32 names) from the source block.
void override_setting(u8 *buffer, const u8 *source, const ShadingEnvironmentVariable *variables,
                      u32 variable_count, const u32 *names, u32 name_count);

} // namespace shading_environment

} // namespace tarrowen
