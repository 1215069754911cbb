#pragma once

#include "foundation/config/const_config_item.h"
#include "foundation/utility/id_string.h"

// The root's "error_levels": which missing resources end the process and which are replaced. The
// render layer reads the two process-wide records here; the renderer set-up resets them and then
// applies the settings.
namespace tarrowen {

class ResourceManager;

// A mesh whose material cannot be found is a fatal error while this is set.
struct MaterialErrorPolicy {
    bool missing_material_is_fatal;
};
MaterialErrorPolicy &material_error_policy();

enum : u32 { MAX_SHADER_FALLBACKS = 16 };

// The replacement of a shader name; a pair for a name already there replaces it.
void set_shader_fallback(IdString32 shader, IdString32 replacement);
// The replacement of the shader, or the empty id.
IdString32 shader_fallback(IdString32 shader);

// Material failures fatal again, no shader fallbacks.
void reset_render_error_levels();

// "missing_material": exactly "warning" makes a missing material non-fatal. "missing_resources":
// per resource type an object whose "fallback_resource" replaces missing resources of the type:
// the shader fallback for "shader", the resource manager's fallback for "unit" and "material" (and
// "texture" with a second settings file). Without an "error_levels" object nothing changes.
void apply_error_levels(ConstConfigItem root, bool second_settings_file, ResourceManager *resource_manager);

} // namespace tarrowen
