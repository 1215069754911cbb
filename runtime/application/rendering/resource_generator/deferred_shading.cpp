/*
 * Shades the view's visible local lights by recording proxy mesh draws, using either a light's own
 * material or the shader configured for its type. Loading fills a table indexed by type code; the
 * mesh batches follow at once or, when the proxy unit is still pending, from resolve_unit.
 * Rendering binds the shader slots to the current context, drops the lights the clustered modifier
 * took, splits the rest by shadow casting and sorts both groups by volume. A step counter feeds
 * the sort keys, so targets, markers and draws keep the order in which they are recorded.
 */
#include "application/rendering/resource_generator/deferred_shading.h"

#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/generator_pass.h"
#include "application/rendering/resource_generator/light_partners.h"
#include "application/rendering/resource_generator/modifier_load.h"
#include "application/unit/unit_resource.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/scene/light.h"
#include "engine/scene/render_material.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace tarrowen {

namespace resource_generator {

namespace {

const char *const DEFERRED_SHADING_LOAD = "tarrowen::resource_generator::DeferredShading::load";
// Step numbers sit above the modifier's key.
const u32 STEP_SHIFT = 30;

// Text other than "spot" and "box" counts as omni, so an entry with an unknown type fills the omni
// element.
u32 type_code(const char *name) {
    if (strcmp(name, "spot") == 0) return LightState::SPOT;
    if (strcmp(name, "box") == 0) return LightState::BOX;
    return LightState::OMNI;
}

u32 optional_id(ConstConfigItem item) {
    return item.type == ConstConfigItem::STRING ? IdString32(item.c_str()).id() : 0;
}

ConstConfigItem required(ConstConfigItem item, const char *key, u32 type, const char *form) {
    const ConstConfigItem value = item[key];
    if (value.type != type)
        error_handler::error(CRASH_KIND_FATAL, GENERATOR_SOURCE, __LINE__, DEFERRED_SHADING_LOAD,
                             "%s is missing or not %s", key, form);
    return value;
}

// Indexed by a light's type code, so the order has to match LightState's OMNI, SPOT and BOX.
const char *const LIGHT_TYPE_NAMES[DeferredShading::LIGHT_TYPE_COUNT] = {"omni", "spot", "box"};
const char *const SLOT_KEYS[DeferredShading::SHADER_SLOTS] = {"lighting_shader",
                                                              "lighting_and_shadow_shader"};

// An item without a string leaves the slot untouched, so a second element for the same type can
// keep the earlier shader. The text and the id are stored before the lookup: the warning quotes
// the text when the lookup fails, and reload_shaders searches by the id when it succeeds.
void load_shader(DeferredShading::ShaderSlot &slot, ConstConfigItem name, ShaderManager &shader_manager) {
    if (name.type != ConstConfigItem::STRING) return;
    slot.name_text = name.c_str();
    slot.shader.name = IdString32(name.c_str()).id();
    slot.resolved = shader_manager.find(slot.shader.name, slot.shader, nullptr);
    // An unknown name replaces the shader an earlier element gave.
    if (!slot.resolved) ShaderInstance::release(slot.shader);
}

// The index is the light's place in the view's visible list. Sorting moves the records, and
// shadow_fade and make_light_draw_context still need that place.
struct LightRecord {
    RenderLight *light;
    float volume;
    u32 index;
};

// Small lights first; equal volumes in address order, so the order is the same every frame.
bool smaller(const LightRecord &a, const LightRecord &b) {
    if (a.volume != b.volume) return a.volume < b.volume;
    return a.light < b.light;
}

// The size is that of the light's bounding box, so extents of 2, 3 and 4 give 24. An infinite
// extent beside a zero one is a case that multiplies to NaN.
float volume_of(const LightState &state) {
    Vector4 min, max;
    Light::bounding_box(min, max, state);
    const float v = (max.x - min.x) * (max.y - min.y) * (max.z - min.z);
    // A NaN would break the sort's ordering: such a light goes last.
    return std::isnan(v) ? INFINITY : v;
}

// The bindings of material shaders met in one render call, by shader.
struct MaterialBindings {
    const ShaderObject *shader;
    u32 count;
    LightVariableBinding bindings[LIGHT_VARIABLE_COUNT];
};

// What one render call draws with.
struct Pass {
    RenderContext &rc;
    GeneratorContext &context;
    const ShadowAtlas *atlas;
    float time;
    Array<MaterialBindings> &material_bindings;
};

const ShaderInstance::Slot *context_slot(const ShaderInstance &instance, i32 index) {
    if (index < 0 || u32(index) >= instance.slots.size()) return nullptr;
    const ShaderInstance::Slot &s = instance.slots[u32(index)];
    return s.shader ? &s : nullptr;
}

// Looks the shader up by pointer and binds its variables on a miss, so materials that share a
// shader share one record. The reference points into the array and holds until a later miss makes
// the array grow; draw_light uses it for one light and lets it go.
const MaterialBindings &material_bindings(Pass &p, const ShaderInstance::Slot &slot) {
    for (const MaterialBindings &m : p.material_bindings)
        if (m.shader == slot.shader) return m;
    // Reserved on the first miss, so a call without light materials allocates nothing here and the
    // first hundred shaders do not move the records.
    if (p.material_bindings.empty()) p.material_bindings.reserve(100);
    p.material_bindings.push_back({slot.shader, 0, {}});
    MaterialBindings &m = p.material_bindings.back();
    if (slot.block) m.count = bind_light_variables(m.bindings, *slot.block);
    return m;
}

// The count is cleared first, so bindings made for an earlier context cannot survive when the
// shader has no usable slot in this one.
void bind_slot(DeferredShading::ShaderSlot &slot, i32 context_index) {
    slot.binding_count = 0;
    if (!slot.resolved) return;
    const ShaderInstance::Slot *s = context_slot(slot.shader, context_index);
    if (s && s->block) slot.binding_count = bind_light_variables(slot.bindings, *s->block);
}

// A light the modifier cannot draw is told once for its type and slot, so that it is not lost in silence.
void report_once(u8 &reported, const char *text) {
    // The exchange hands back the old value, so of several threads that arrive at once just one
    // goes on to log.
    if (std::atomic_ref<u8>(reported).exchange(1)) return;
    logging::log(LOG_WARNING, "Renderer", text);
}

void report_unlisted_type(DeferredShading::LightTypeEntry &entry, u32 type) {
    report_once(
        entry.reported,
        temp_printf("Render configuration: deferred_shading lists no light type '%s' in its light_types; "
                    "%s lights are not drawn",
                    LIGHT_TYPE_NAMES[type], LIGHT_TYPE_NAMES[type]));
}

void report_missing_shader(DeferredShading::ShaderSlot &slot, u32 type, u32 slot_index) {
    const char *why = slot.name_text ? temp_printf("its %s '%s' is not a loaded shader",
                                                   SLOT_KEYS[slot_index], slot.name_text)
                                     : temp_printf("its entry names no %s", SLOT_KEYS[slot_index]);
    report_once(
        slot.reported,
        temp_printf("Render configuration: deferred_shading light type '%s' has no lighting shader (%s); "
                    "%s lights without a material of their own are not drawn",
                    LIGHT_TYPE_NAMES[type], why, LIGHT_TYPE_NAMES[type]));
}

// Picks the shader, records the draw, then fills in its variables. An early return leaves the key
// unused, which only makes a gap in the step numbers.
void draw_light(Pass &p, DeferredShading::LightTypeEntry *entry, u32 slot_index, const LightRecord &r,
                const ShadowAtlas *atlas, float intensity, u64 key) {
    if (!entry) return;
    const u32 type = r.light->state.type;
    if (!entry->mesh_name) {
        report_unlisted_type(*entry, type);
        return;
    }
    if (!entry->has_mesh) return; // told at load
    DeferredShading::ShaderSlot *slot = &entry->slots[slot_index];
    const RenderLight &light = *r.light;
    const ShaderInstance *instance;
    const LightVariableBinding *bindings;
    u32 count;
    u64 pass_flags = 0;
    // A material on the light wins over the type's shader, so such a light can be drawn even when
    // the type's slot is unresolved. Pass flags come from the material alone; the type's shaders
    // use 0.
    if (const RenderMaterial *m = light.material) {
        const ShaderInstance::Slot *s = context_slot(m->instance, p.rc.shader_context_index);
        if (!s) return;
        const MaterialBindings &b = material_bindings(p, *s);
        instance = &m->instance;
        bindings = b.bindings;
        count = b.count;
        pass_flags = m->pass_flags;
    } else {
        if (!slot->resolved) {
            report_missing_shader(*slot, type, slot_index);
            return;
        }
        instance = &slot->shader;
        bindings = slot->bindings;
        count = slot->binding_count;
    }
    const PassDraw d = record_pass_draw(p.rc, entry->batch.batch, *instance, key, pass_flags);
    if (!d.command) return;
    const LightDrawContext c = make_light_draw_context(light, r.index, atlas, intensity, p.time);
    const Matrix4x4 pose = light_pose(c);
    apply_object_variables(d, p.context, p.context.camera, &pose);
    if (p.context.shader_data) apply_shader_data(d, *p.context.shader_data);
    if (d.constants) apply_light_variables(d.constants, bindings, count, c);
}

// Each marker gets a key of its own, so that after sorting it stays before or after the draws it
// encloses.
void scope(RenderContext &rc, u64 key, const char *name, u32 begin_or_end) {
    rc.begin_commands(key);
    rc.marker(name, begin_or_end);
    rc.end_commands();
}

} // namespace

DeferredShading::DeferredShading(Allocator &a)
    : Modifier(DEFERRED_SHADING), allocator(&a), depth_stencil_target(0), shadow_modifier(0),
      shadow_modifier_name(nullptr), shadow_modifier_reported(0), clustered_modifier(0), proxy_unit(0),
      proxy_unit_name(""),
      unit_pending(false), light_types{LightTypeEntry(a), LightTypeEntry(a), LightTypeEntry(a)} {
    memset(outputs, 0, sizeof outputs);
}

DeferredShading::~DeferredShading() {
    for (LightTypeEntry &e : light_types)
        for (ShaderSlot &s : e.slots)
            ShaderInstance::release(s.shader);
}

// The text pointers taken here are stored without a copy, so the configuration has to outlive the
// modifier.
void DeferredShading::load(ConstConfigItem item, ShaderManager &shader_manager,
                           ResourceManager *resource_manager) {
    {
        TempAllocator temp;
        Array<u32> names(temp);
        read_names(item, "output", names, OUTPUT_SLOTS, DEFERRED_SHADING_LOAD);
        // Relies on read_names keeping to the OUTPUT_SLOTS limit it is given. Slots past the list
        // keep the 0 set by the constructor.
        for (u32 i = 0; i < names.size(); ++i)
            outputs[i] = names[i];
    }
    depth_stencil_target = optional_id(item["depth_stencil_target"]);
    shadow_modifier = optional_id(item["atlased_shadow_mapping_modifier"]);
    shadow_modifier_name = shadow_modifier ? item["atlased_shadow_mapping_modifier"].c_str() : nullptr;
    clustered_modifier = optional_id(item["clustered_shading_modifier"]);
    proxy_unit_name = required(item, "proxy_geometry", ConstConfigItem::STRING, "a string").c_str();
    proxy_unit = IdString64(proxy_unit_name).id();

    const ConstConfigItem types = required(item, "light_types", ConstConfigItem::ARRAY, "an array");
    for (u32 i = 0; i < types.size(); ++i) {
        const ConstConfigItem e = types.element(i);
        // Entries go by type code whatever the order or the number of elements.
        LightTypeEntry &entry = light_types[type_code(e["type"].c_str())];
        entry.mesh_name = e["proxy_mesh"].c_str();
        entry.unit = proxy_unit;
        entry.mesh = IdString32(entry.mesh_name).id();
        load_shader(entry.slots[LIGHTING], e["lighting_shader"], shader_manager);
        load_shader(entry.slots[LIGHTING_AND_SHADOW], e["lighting_and_shadow_shader"], shader_manager);
    }
    const UnitResource *unit = loaded_unit(resource_manager, proxy_unit, unit_pending);
    // While the unit is pending no missing mesh is reported; resolve_unit runs the same step
    // later.
    if (!unit_pending) take_unit(unit);
}

// Starts each listed type from an empty batch and searches the unit's meshes by name id. A null
// unit skips the search and so ends in the same error as a missing mesh.
void DeferredShading::take_unit(const UnitResource *unit) {
    for (LightTypeEntry &entry : light_types) {
        if (!entry.mesh_name) continue;
        entry.has_mesh = false;
        entry.batch = MeshBatch();
        for (u32 m = 0; unit && m < unit->meshes.size(); ++m) {
            const UnitMeshResource &mesh = *unit->meshes[m];
            // A matching mesh without geometry does not end the search; a later one of the same
            // name may still serve.
            if (mesh.name != entry.mesh || !mesh.geometry) continue;
            entry.batch.fill(*mesh.geometry);
            entry.has_mesh = true;
            break;
        }
        if (!entry.has_mesh)
            logging::log(LOG_ERROR, "Renderer",
                         temp_printf("Render configuration: proxy unit %s holds no mesh '%s' for a "
                                     "deferred_shading light type; lights of that type are not drawn",
                                     proxy_unit_name, entry.mesh_name));
    }
}

void DeferredShading::resolve_unit(ResourceManager &resource_manager) {
    if (!unit_pending) return;
    unit_pending = false;
    take_unit(
        required_unit(resource_manager, proxy_unit, "deferred_shading proxy_geometry", proxy_unit_name));
}

void DeferredShading::reload_shaders(ShaderManager &shader_manager) {
    for (LightTypeEntry &e : light_types)
        for (ShaderSlot &s : e.slots)
            if (s.resolved) shader_manager.find(s.shader.name, s.shader, nullptr);
}

void DeferredShading::render(RenderContext &rc, u64 key, GeneratorContext &context) {
    const RenderWorld *world = static_cast<const RenderWorld *>(context.render_world);
    if (!world) return;
    const ViewLights &view = world->view_lights;
    const u32 n = view.visible.size();
    if (n == 0) return;

    const ShadowAtlas *atlas = find_named_shadow_atlas(context, shadow_modifier, shadow_modifier_name,
                                                       "deferred_shading", shadow_modifier_reported);
    const ClusteredLightList *clustered = find_clustered_lights(context, clustered_modifier);
    // The passes depend on the render context, so the bindings are made again every call.
    for (LightTypeEntry &e : light_types)
        for (ShaderSlot &s : e.slots)
            bind_slot(s, rc.shader_context_index);

    TempAllocator temp;
    Array<RenderLight *> taken(temp);
    if (clustered) {
        // The list is copied so that it can be sorted by address without changing the modifier's
        // own order; the sort is what makes the binary search below valid.
        const ClusteredLightList::Lights l = clustered->clustered_lights();
        taken.resize(l.count);
        if (l.count) memcpy(taken.data(), l.lights, sizeof(RenderLight *) * l.count);
        std::sort(taken.begin(), taken.end());
    }
    Array<LightRecord> shadowed(temp), plain(temp);
    // The clamp keeps the unsigned subtraction from wrapping: 10 lights with the first caster at 7
    // reserve 3, and a first caster at 12 reserves 0.
    shadowed.reserve(n - (view.first_shadow_caster < n ? view.first_shadow_caster : n));
    plain.reserve(n);
    for (u32 i = 0; i < n; ++i) {
        RenderLight *light = view.visible[i];
        if (!taken.empty() && std::binary_search(taken.begin(), taken.end(), light)) continue;
        const LightRecord r = {light, volume_of(light->state), i};
        (casts_shadow(atlas, view, i) ? shadowed : plain).push_back(r);
    }
    std::sort(shadowed.begin(), shadowed.end(), smaller);
    std::sort(plain.begin(), plain.end(), smaller);

    // Made on the first light with a material of its own; most frames have none.
    Array<MaterialBindings> material_bindings(temp);
    Pass p = {rc, context, atlas, float(world->frame_time), material_bindings};
    u64 step = 0;
    // The third call returns the key with 2 << 30, or 0x80000000, set. The step is ORed in, so the
    // bits it reaches must be clear in the base key.
    const auto next_key = [&] { return key | (step++ << STEP_SHIFT); };

    // Step 0 goes to the targets, so they are bound before the first marker and draw.
    rc.begin_commands(next_key());
    bind_render_targets(rc, context, outputs, OUTPUT_SLOTS, 0);
    bind_depth_stencil(rc, context, depth_stencil_target, 0);
    rc.end_commands();

    // A type code of 3 or more gives null, which draw_light skips, so it cannot index past the
    // table.
    const auto entry_of = [&](const LightRecord &r) -> LightTypeEntry * {
        const u32 type = r.light->state.type;
        return type < LIGHT_TYPE_COUNT ? &light_types[type] : nullptr;
    };
    scope(rc, next_key(), "Apply shadow casting lights", MARKER_BEGIN);
    // The fade is looked up by the light's place in the visible list, not in the sorted one.
    for (const LightRecord &r : shadowed)
        draw_light(p, entry_of(r), LIGHTING_AND_SHADOW, r, atlas, shadow_fade(view, r.index), next_key());
    scope(rc, next_key(), "Apply shadow casting lights", MARKER_END);
    scope(rc, next_key(), "Apply non shadow casting lights", MARKER_BEGIN);
    // Lights in this group get no atlas and a fade of 0, even when the frame has an atlas.
    for (const LightRecord &r : plain)
        draw_light(p, entry_of(r), LIGHTING, r, nullptr, 0.0f, next_key());
    scope(rc, next_key(), "Apply non shadow casting lights", MARKER_END);
}

} // namespace resource_generator

} // namespace tarrowen
