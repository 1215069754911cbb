#pragma once

#include "engine/renderer/condition_program.h"
#include "foundation/collection/array.h"

namespace tarrowen {

// The renderer's named conditions over the render globals, for shader variant programs.
namespace shader_conditions {

// Inserts, in front of the entries: "render_setting", "render_setting_equal" (render settings),
// "render_cap", "render_cap_equal" (render caps), "on_profile" (active profiles).
void add_render_conditions(Array<ConditionFunctionEntry> &entries);
// Inserts, in front of the entries: "render_cap", "render_cap_equal", "on_profile".
void add_cap_conditions(Array<ConditionFunctionEntry> &entries);

// 1 when every argument names a true boolean entry of the table (user data: a render_settings).
u32 setting_is_true(const u32 *arguments, u32 count, void *table);
// 1 when the entry named by the first argument equals the second: a string by its IdString32, a
// float truncated to an integer; booleans, arrays and missing entries compare false.
u32 setting_equals(const u32 *arguments, u32 count, void *table);
// 1 when an argument is the id of an active profile (user data: the profile index list).
u32 on_profile(const u32 *arguments, u32 count, void *profiles);

} // namespace shader_conditions

} // namespace tarrowen
