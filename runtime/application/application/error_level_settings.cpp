/*
 * Reads the "error_levels" object and passes its choices on: the missing-material level and the
 * shader fallback go to the render globals, the other fallbacks to the resource manager.
 */
#include "application/application/error_level_settings.h"

#include "application/application/settings_values.h"
#include "engine/renderer/render_globals.h"
#include "foundation/resource/resource_manager.h"

#include <cstring>

namespace tarrowen {

void apply_error_levels(ConstConfigItem root, bool second_settings_file, ResourceManager *resource_manager) {
    const ConstConfigItem levels = root["error_levels"];
    if (levels.type != ConstConfigItem::OBJECT) return;

    // An absent value reads as "error", which, like other text than "warning", leaves the level as
    // it was.
    if (strcmp(settings::string_or(levels["missing_material"], "error"), "warning") == 0)
        render_globals::set_missing_material_level(render_globals::MISSING_MATERIAL_WARNING);

    const ConstConfigItem missing = levels["missing_resources"];
    const ConstConfigItem shader = missing["shader"];
    if (shader.type == ConstConfigItem::OBJECT)
        render_globals::set_fallback_name(
            IdString32("missing_shader").id(),
            IdString32(settings::string_or(shader["fallback_resource"], "")).id());

    static const char *const with_second_file[] = {"texture", "unit", "material"};
    // Without a second settings file the pointer starts one entry later, at "unit", and the count
    // of 2 ends the loop after "material".
    const char *const *types = second_settings_file ? with_second_file : with_second_file + 1;
    const u32 count = second_settings_file ? 3 : 2;
    for (u32 i = 0; i < count; ++i) {
        const ConstConfigItem type = missing[types[i]];
        // A null resource manager skips only these types; the material level and shader fallback
        // above are already applied.
        if (type.type != ConstConfigItem::OBJECT || !resource_manager) continue;
        const char *name = settings::string_or(type["fallback_resource"], "");
        resource_manager->set_fallback_resource(IdString64(types[i]).id(), IdString64(name).id());
    }
}

} // namespace tarrowen
