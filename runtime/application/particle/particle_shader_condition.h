#pragma once

#include "engine/renderer/condition_program.h"

// The shader condition by which billboard and ribbon visualizers pick the shader variants that
// match the channels they output.
namespace tarrowen::particle_shader_condition {

// (channel name ids, count, a visualizer's channel list: u32 count, then 20-byte entries
// {semantic, format, set, index in the set, layout bits}) -> 1 when every id names one of the
// listed channels ("rotation", "pivot", "uv_animation", "uv_scale", "tangent", "binormal"); an
// empty list of ids is true.
u32 has_visualizer_channels(const u32 *arguments, u32 count, void *channel_list);

// The entry a visualizer appends to its shader conditions, named "has_visualizer_channels".
ConditionFunctionEntry entry(const u8 *channel_list);

} // namespace tarrowen::particle_shader_condition
