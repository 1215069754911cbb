/*
 * Turns a configuration node into a fullscreen draw and records that draw each time the pass is
 * rendered. load resolves names to ids, fills the input, output and variable lists and builds the
 * geometry; render then looks up the material and the instance count afresh and hands everything
 * to fullscreen_helper. A shader is bound at load and rebound by reload_shaders, while a material
 * is kept only as an id. load has to come before render, and release needs its own call with the
 * resource context, because the destructor body lets go of the shader only.
 */
#include "application/rendering/resource_generator/fullscreen_pass.h"

#include "application/rendering/resource_generator/generator_pass.h"
#include "application/rendering/resource_generator/modifier_load.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/scene/render_material.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace resource_generator {

namespace {

// Fatal load errors name the generator code, as every modifier's do.
const char *const PASS_SOURCE = GENERATOR_SOURCE;
const char *const PASS_LOAD = "tarrowen::resource_generator::FullscreenPass::load";
const char *const PASS_CHANNEL = "Renderer";

// Comparing the length before the bytes rejects prefixes, so "DEP" does not match DEPTH, and keeps
// memcmp within the table's string. The name need not be null-terminated, which is why the message
// prints it with a precision.
u32 clear_flag(const char *name, u32 length) {
    static const struct {
        const char *name;
        u32 flag;
    } FLAGS[] = {{"SURFACE", CLEAR_SURFACE}, {"DEPTH", CLEAR_DEPTH}, {"STENCIL", CLEAR_STENCIL}};
    for (const auto &f : FLAGS)
        if (strlen(f.name) == length && memcmp(f.name, name, length) == 0) return f.flag;
    error_handler::error(CRASH_KIND_FATAL, PASS_SOURCE, __LINE__, PASS_LOAD, "Unknown clear flag '%.*s'",
                         int(length), name);
}

float number(ConstConfigItem v) {
    return v.type == ConstConfigItem::INTEGER ? float(v.to_integer()) : v.to_float();
}

} // namespace

FullscreenPass::FullscreenPass(Allocator &a)
    : Modifier(FULLSCREEN_PASS), allocator(&a), helper(a), depth_stencil_target(0), clear_flags(0),
      output_mip_level(0), respect_destination_viewport(1), respect_source_viewport(1), inputs(a), outputs(a),
      variable_map(a), draw_mode(DRAW_NONE), material(0), shader(a), instances(0) {}

FullscreenPass::~FullscreenPass() {
    ShaderInstance::release(shader);
}

void FullscreenPass::load(ConstConfigItem item, ShaderManager &shader_manager,
                          RenderResourceContext *resource_context) {
    bool quad = item["draw_as_quad"].to_bool();
    const ConstConfigItem material_item = item["material"], shader_item = item["shader"];
    // A material wins when the node names both. With neither, draw_mode stays DRAW_NONE and render
    // passes the helper null for both.
    if (material_item.type == ConstConfigItem::STRING) {
        draw_mode = DRAW_MATERIAL;
        material = IdString32(material_item.c_str()).id();
    } else if (shader_item.type == ConstConfigItem::STRING) {
        draw_mode = DRAW_SHADER;
        shader.name = IdString32(shader_item.c_str()).id(); // kept for rebinding when the shader is missing
        shader_manager.find(shader.name, shader, nullptr);
    }
    const char *what =
        material_item.type == ConstConfigItem::STRING ? material_item.c_str() : shader_item.c_str();
    // Lives until load returns, so the checks below run with the material or shader name as their
    // error context.
    ErrorContextScope scope("Shader/Material: ", what);

    const ConstConfigItem depth = item["depth_stencil_target"];
    if (depth.type == ConstConfigItem::STRING) depth_stencil_target = IdString32(depth.c_str()).id();
    // Only an explicit boolean false switches the option off: a missing key or a value of another
    // type counts as true.
    const auto not_false = [&](const char *key) {
        const ConstConfigItem v = item[key];
        return !(v.type == ConstConfigItem::BOOL && !v.to_bool());
    };
    respect_destination_viewport = not_false("respect_dest_viewport");
    respect_source_viewport = not_false("respect_src_viewport");

    fullscreen_helper::Rectangle rectangle = {0.0f, 0.0f, 1.0f, 1.0f};
    const ConstConfigItem rect = item["dest_rect"];
    if (!rect.is_nil()) {
        // Walks the four floats of Rectangle through one pointer, so x, y, width and height must
        // stay adjacent and in this order. The defaults are all overwritten: [0.5, 0.5] gives x
        // 0.5, y 0.5, width 0 and height 0.
        float *r = &rectangle.x;
        for (u32 i = 0; i < 4; ++i)
            r[i] = i < rect.size() ? number(rect.element(i)) : 0.0f;
        // Has to follow the reading of respect_dest_viewport: a rectangle overrides that key, and
        // it forces a quad whatever draw_as_quad says.
        respect_destination_viewport = 0;
        quad = true;
    }

    const ConstConfigItem clear = item["clear_flags"];
    if (clear.type == ConstConfigItem::ARRAY) {
        for (u32 i = 0; i < clear.size(); ++i) {
            const char *name = clear.element(i).c_str();
            clear_flags |= clear_flag(name, u32(strlen(name)));
        }
    } else if (clear.type == ConstConfigItem::STRING) {
        // "SURFACE|DEPTH" gives CLEAR_SURFACE | CLEAR_DEPTH, the same as an array of the two
        // names.
        split(clear.c_str(), '|',
              [&](const char *piece, u32 length) { clear_flags |= clear_flag(piece, length); });
    } else if (!clear.is_nil()) {
        error_handler::error(CRASH_KIND_FATAL, PASS_SOURCE, __LINE__, PASS_LOAD, "%s",
                             "clear_flags parameter not array or string");
    }

    // The lists are checked before anything is made for the GPU.
    read_names(item, "input", inputs, fullscreen_helper::MAX_INPUTS, PASS_LOAD);
    read_names(item, "output", outputs, fullscreen_helper::MAX_OUTPUTS, PASS_LOAD);
    const ConstConfigItem map = item["variable_map"];
    if (map.type == ConstConfigItem::OBJECT) {
        for (u32 i = 0; i < map.size(); ++i) {
            // The key names the pass variable and the value the shading-environment variable. A
            // value that is not a string is skipped without an error.
            const ConstConfigItem value = map.member(i);
            if (value.type == ConstConfigItem::STRING)
                variable_map.push_back({IdString32(map.member_key(i)).id(), IdString32(value.c_str()).id()});
        }
    } else if (!map.is_nil()) {
        error_handler::error(CRASH_KIND_FATAL, PASS_SOURCE, __LINE__, PASS_LOAD, "%s",
                             "const data is not an object");
    }

    // Without dest_rect the helper gets a null rectangle, so draw_as_quad alone gives a quad over
    // the whole target.
    fullscreen_helper::setup(helper, *allocator, resource_context, quad,
                             rect.is_nil() ? nullptr : &rectangle);

    const ConstConfigItem count = item["instances"];
    if (count.type == ConstConfigItem::INTEGER)
        instances = u32(count.to_integer());
    else if (count.type == ConstConfigItem::STRING)
        instances = IdString32(count.c_str()).id();
    output_mip_level = u32(item["output_mip_level"].to_integer());
}

void FullscreenPass::render(RenderContext &render_context, u64 base_key, u32 *order_counter,
                            GeneratorContext &context, u32 mip_level) {
    const RenderMaterial *m = nullptr;
    if (draw_mode == DRAW_MATERIAL) {
        m = find_material(context, material, true);
        if (!m) {
            logging::log(
                LOG_ERROR, PASS_CHANNEL,
                temp_printf("Render configuration: material %s of a fullscreen pass is in neither the "
                            "material table nor the modifier registry; pass skipped",
                            IdString32(material).to_string()));
            // Returns before the order counter is touched, so a skipped pass uses up no order
            // numbers here.
            return;
        }
    }
    u32 instance_count = 1;
    // Zero stands for one instance. Any other value is first tried as a registry id, and the
    // entry's value, when there is one, replaces the stored number. Asking at each render lets the
    // count follow the registry.
    if (instances) {
        instance_count = instances;
        if (context.modifier_registry) {
            const auto it = context.modifier_registry->find(instances);
            if (it != context.modifier_registry->end()) instance_count = u32(it->value);
        }
    }
    // Filled by position, so the order must match the fields of PassParameters. The list pointers
    // lead into this pass's own arrays and are not copies.
    const fullscreen_helper::PassParameters p = {m,
                                                 draw_mode == DRAW_SHADER ? &shader : nullptr,
                                                 inputs.data(),
                                                 inputs.size(),
                                                 outputs.data(),
                                                 outputs.size(),
                                                 depth_stencil_target,
                                                 clear_flags,
                                                 mip_level,
                                                 respect_destination_viewport,
                                                 respect_source_viewport,
                                                 instance_count,
                                                 variable_map.empty() ? nullptr : &variable_map};
    fullscreen_helper::render(helper, p, render_context, base_key, order_counter, ORDER_SHIFT, context);
}

void FullscreenPass::release(RenderResourceContext *resource_context) {
    fullscreen_helper::release(helper, *allocator, resource_context);
}

// Looks the shader up again by the name id that load kept. A material pass needs nothing here,
// since render resolves its id every time.
void FullscreenPass::reload_shaders(ShaderManager &shader_manager) {
    if (draw_mode == DRAW_SHADER) shader_manager.find(shader.name, shader, nullptr);
}

} // namespace resource_generator

} // namespace tarrowen
