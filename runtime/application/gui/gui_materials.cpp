/*
 * Finds, loads and clones the materials a GUI owns, and builds the names of the text materials.
 * Each GUI keeps one sorted map: loaded materials by 64-bit key, or in legacy mode a material set.
 * A request searches the map first and creates a material only on a miss, then inserts it and
 * registers it with the world proxy. Failures return an error text and leave the map unchanged.
 */
#include "application/gui/gui.h"
#include "application/rendering/render_world_proxy.h"
#include "engine/scene/material.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/id_string.h"

#include <stdio.h>

namespace tarrowen {

namespace {

const char *const LEGACY = "Cannot clone material for legacy mode GUIs.";
const char *const SET = "Material sets are not supported for GUIs.";

const IdString64 MATERIAL_TYPE("material");

// Binary search of the key; null when absent.
Material *find(const GuiMaterialMap *map, u64 key) {
    // A GUI has just one of the two maps, so asking for the other simply finds nothing.
    if (!map) return nullptr;
    u32 lo = 0, hi = map->size();
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        if ((*map)[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo is now the first entry whose key is not smaller, or the size if there is none. In keys 3,
    // 5, 7 a search for 5 ends at 1 and matches; one for 8 ends at 3 and gives null.
    return lo < map->size() && (*map)[lo].key == key ? (*map)[lo].material : nullptr;
}

// Appends and keeps the map sorted (one insertion step).
void insert(GuiMaterialMap &map, u64 key, Material *m) {
    map.push_back({key, m});
    // Adding 5 to 3, 7 gives 3, 7, 5, and one swap restores the order find depends on. Equal keys
    // are not merged; callers search before inserting.
    for (u32 i = map.size() - 1; i > 0 && map[i - 1].key > map[i].key; --i) {
        const GuiMaterialEntry t = map[i - 1];
        map[i - 1] = map[i];
        map[i] = t;
    }
}

} // namespace

void Gui::adopt(Material *m) {
    // Without a proxy the material stays unregistered, and Gui::destroy then has no twin to remove
    // for it.
    if (!proxy) return;
    proxy->register_material(*m);
    // A GUI draws its materials without conditions of its own.
    m->write_render_state({nullptr, 0, nullptr});
}

// Precondition: the GUI is not in legacy mode, since the loaded-material map is dereferenced
// unchecked. The caller supplies the `missing` text, so one path serves both plain loads and
// templates.
GuiMaterialResult Gui::load_into_map(u64 key, u64 resource_name, const char *missing) {
    const IdString64 name(resource_name);
    if (!resource_manager || !resource_manager->can_get(MATERIAL_TYPE, name)) return {nullptr, missing};
    const void *resource = resource_manager->get_void_ptr(MATERIAL_TYPE, name);
    if (!resource) return {nullptr, missing};
    if (!material_resource::is_single(resource)) return {nullptr, SET};
    Material *m = Material::create(resource, *allocator);
    if (!m) return {nullptr, missing};
    // Loaded materials wait for a mesh to resolve their shader; a GUI draws with its own directly.
    m->defer_shader = 0;
    insert(*settings.loaded_materials, key, m);
    adopt(m);
    return {m, nullptr};
}

GuiMaterialResult Gui::material(u64 name) {
    return material(name, name);
}

// Two keys with the same name give two separate materials, so textures set on one do not show on
// the other.
GuiMaterialResult Gui::material(u64 key, u64 name) {
    if (settings.legacy) return {nullptr, LEGACY};
    if (Material *m = find(settings.loaded_materials, key)) return {m, nullptr};
    return load_into_map(key, name, "Material not found.");
}

Material *Gui::find_set_material(u32 key) {
    return find(settings.set_materials, key);
}

GuiMaterialResult Gui::clone_material_from_template(u64 name, u64 template_name) {
    if (settings.legacy) return {nullptr, LEGACY};
    // An existing material wins: the template is not consulted again for a name already in the
    // map.
    if (Material *m = find(settings.loaded_materials, name)) return {m, nullptr};
    return load_into_map(name, template_name, "Template material not found.");
}

GuiMaterialResult Gui::clone_material_from_template(u32 key, u32 template_key) {
    if (!settings.legacy) return {nullptr, "Template material not found."};
    // Undone by the addition in clone_set_material, even when it wraps: key 5 and template 7 give
    // base 0xFFFFFFFE, and adding 7 gives 5 again.
    const u32 base = key - template_key;
    return clone_set_material(base, template_key);
}

GuiMaterialResult Gui::clone_set_material(u32 base_key, u32 template_key) {
    if (!settings.set_materials) return {nullptr, "Template material not found."};
    const u32 key = base_key + template_key;
    if (Material *m = find(settings.set_materials, key)) return {m, nullptr};
    // The template must already be in the set; it is not loaded on demand.
    const Material *t = find(settings.set_materials, template_key);
    if (!t) return {nullptr, "Template material not found."};
    Material *clone = Material::create_from_template(*allocator, *t);
    if (!clone) return {nullptr, "Template material not found."};
    insert(*settings.set_materials, key, clone);
    adopt(clone);
    return {clone, nullptr};
}

namespace {

// "<base>" plus the variant suffixes; 3D text gets "_depth" only where `depth` allows it.
void text_material(char (&out)[96], const char *base, u32 f, u8 s, bool depth) {
    // The order sets the precedence: depth beats write mask, and either one discards the remaining
    // flags.
    if (depth && (s & 128)) {
        snprintf(out, sizeof out, "%s_depth", base);
        return;
    }
    if (s & 64) {
        snprintf(out, sizeof out, "%s_write_mask", base);
        return;
    }
    // Layout flags 5 with script flag 32 append "_weight_multi_color_masked". The longest result,
    // the path with all four suffixes, is 56 characters and fits the buffer.
    snprintf(out, sizeof out, "%s%s%s%s%s", base, f & 4 ? "_weight" : "", f & 8 ? "_super" : "",
             f & 1 ? "_multi_color" : "", s & 32 ? "_masked" : "");
}

} // namespace

u64 gui_text_material_name(u32 layout_flags, u8 script_flags) {
    char name[96];
    text_material(name, "core/materials/slug_text", layout_flags, script_flags, true);
    return IdString64(name).id();
}

u32 gui_text_material_key(u32 layout_flags, u8 script_flags) {
    char name[96];
    // Passing false makes script flag 128 change nothing here: 3D text gets the key of its flat
    // variant, while gui_text_material_name gives it "_depth".
    text_material(name, "slug_text", layout_flags, script_flags, false);
    return IdString32(name).id();
}

} // namespace tarrowen
