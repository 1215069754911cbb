#pragma once

#include "foundation/config/const_config_item.h"
#include "foundation/utility/id_string.h"

// The root's "error_levels": which missing resources end the process and which are replaced. The
// renderer set-up makes the render globals (a failed material lookup is fatal there until these
// settings say otherwise) and then applies the settings.
namespace tarrowen {

class ResourceManager;

// "missing_material": exactly "warning" makes a missing material non-fatal (the render globals'
// missing-material level). "missing_resources":
// per resource type an object whose "fallback_resource" replaces missing resources of the type:
// the render globals' fallback name of "missing_shader" for "shader", the resource manager's fallback for
// "unit" and "material" (and "texture" with a second settings file). Without an "error_levels" object nothing
// changes.
void apply_error_levels(ConstConfigItem root, bool second_settings_file, ResourceManager *resource_manager);

} // namespace tarrowen
