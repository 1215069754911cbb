#include "application/application/error_level_settings.h"

#include "application/application/settings_values.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/assert.h"

#include <cstring>

namespace tarrowen {

namespace {

MaterialErrorPolicy policy = {true};

// Sorted by shader id, for the render layer's binary search.
struct ShaderFallback {
    IdString32 shader, replacement;
};
ShaderFallback shader_fallbacks[MAX_SHADER_FALLBACKS];
u32 shader_fallback_count = 0;

} // namespace

MaterialErrorPolicy &material_error_policy() {
    return policy;
}

void set_shader_fallback(IdString32 shader, IdString32 replacement) {
    u32 at = 0;
    while (at < shader_fallback_count && shader_fallbacks[at].shader < shader)
        ++at;
    if (at < shader_fallback_count && shader_fallbacks[at].shader == shader) {
        shader_fallbacks[at].replacement = replacement;
        return;
    }
    TW_ASSERT(shader_fallback_count < MAX_SHADER_FALLBACKS, "Too many shader fallbacks");
    memmove(&shader_fallbacks[at + 1], &shader_fallbacks[at],
            (shader_fallback_count - at) * sizeof(ShaderFallback));
    shader_fallbacks[at] = {shader, replacement};
    ++shader_fallback_count;
}

IdString32 shader_fallback(IdString32 shader) {
    u32 low = 0, high = shader_fallback_count;
    while (low < high) {
        const u32 middle = (low + high) / 2;
        if (shader_fallbacks[middle].shader < shader)
            low = middle + 1;
        else
            high = middle;
    }
    return low < shader_fallback_count && shader_fallbacks[low].shader == shader
               ? shader_fallbacks[low].replacement
               : IdString32();
}

void reset_render_error_levels() {
    policy.missing_material_is_fatal = true;
    shader_fallback_count = 0;
}

void apply_error_levels(ConstConfigItem root, bool second_settings_file, ResourceManager *resource_manager) {
    const ConstConfigItem levels = root["error_levels"];
    if (levels.type != ConstConfigItem::OBJECT) return;

    if (strcmp(settings::string_or(levels["missing_material"], "error"), "warning") == 0)
        policy.missing_material_is_fatal = false;

    const ConstConfigItem missing = levels["missing_resources"];
    const ConstConfigItem shader = missing["shader"];
    if (shader.type == ConstConfigItem::OBJECT)
        set_shader_fallback(IdString32("missing_shader"),
                            IdString32(settings::string_or(shader["fallback_resource"], "")));

    static const char *const with_second_file[] = {"texture", "unit", "material"};
    const char *const *types = second_settings_file ? with_second_file : with_second_file + 1;
    const u32 count = second_settings_file ? 3 : 2;
    for (u32 i = 0; i < count; ++i) {
        const ConstConfigItem type = missing[types[i]];
        if (type.type != ConstConfigItem::OBJECT || !resource_manager) continue;
        const char *name = settings::string_or(type["fallback_resource"], "");
        resource_manager->set_fallback_resource(IdString64(types[i]).id(), IdString64(name).id());
    }
}

} // namespace tarrowen
