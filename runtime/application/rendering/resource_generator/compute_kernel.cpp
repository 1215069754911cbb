/*
 * Records one compute dispatch per run, using either a shader of its own or the instance of a
 * material looked up by name. Loading checks the thread counts and dividers, and a run turns them
 * into group counts, taking a count from a render target's size where the configuration names one.
 * The run then unbinds the render targets, records the dispatch and sets its variables, ending
 * with the input textures and their sizes. Missing materials, targets and inputs are reported and
 * do not stop the frame.
 */
#include "application/rendering/resource_generator/compute_kernel.h"

#include "application/rendering/resource_generator/generator_pass.h"
#include "application/rendering/resource_generator/modifier_load.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/scene/render_material.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

namespace resource_generator {

namespace {

const char *const LOAD = "tarrowen::resource_generator::ComputeKernel::load";
// Indexed by axis, both to read the configuration and to name the axis in messages.
const char *const COUNT_KEYS[3] = {"thread_count_x", "thread_count_y", "thread_count_z"};
enum : u32 { IMAGE_3D = 1 };

} // namespace

// Dividers of 1 make the thread counts the group counts when no divider is configured.
ComputeKernel::ComputeKernel(Allocator &a)
    : Modifier(COMPUTE_KERNEL), allocator(&a), inputs(a),
      material(0), thread_counts{{nullptr, ConstConfigItem::NIL, 0},
                                 {nullptr, ConstConfigItem::NIL, 0},
                                 {nullptr, ConstConfigItem::NIL, 0}},
      dividers{1, 1, 1}, async(0), shader(a) {}

// Releases only the kernel's own instance; one taken from a material is merely pointed to during a
// run.
ComputeKernel::~ComputeKernel() {
    ShaderInstance::release(shader);
}

void ComputeKernel::load(ConstConfigItem item, ShaderManager &shader_manager) {
    material = IdString32(item["material"].c_str()).id();
    // A material takes precedence: with one set, the "shader" key is not read and the kernel's own
    // instance stays unused.
    if (!material) {
        shader.name = IdString32(item["shader"].c_str()).id();
        shader_manager.find(shader.name, shader, nullptr);
    }
    read_names(item, "input", inputs, MAX_INPUTS, LOAD);
    // Counts and dividers are checked here: a run must never divide by zero or guess a size.
    for (u32 a = 0; a < 3; ++a) {
        // The item itself is kept and its text is read again on each run, so the configuration has
        // to stay alive as long as the kernel.
        thread_counts[a] = item[COUNT_KEYS[a]];
        const u32 type = thread_counts[a].type;
        if (type != ConstConfigItem::INTEGER && type != ConstConfigItem::STRING)
            error_handler::error(CRASH_KIND_FATAL, GENERATOR_SOURCE, __LINE__, LOAD,
                                 "%s is neither an integer nor the name of a render target", COUNT_KEYS[a]);
    }
    const ConstConfigItem divider = item["thread_count_divider"];
    if (!divider.is_nil()) {
        for (u32 a = 0; a < 3; ++a) {
            // An empty item stands in for a missing element, so a list such as [8, 8] is refused
            // at element 2 instead of being read past its end. Elements after the third are
            // ignored.
            const ConstConfigItem d = a < divider.size() ? divider.element(a) : ConstConfigItem{};
            if (divider.type != ConstConfigItem::ARRAY || d.type != ConstConfigItem::INTEGER ||
                d.to_integer() <= 0)
                error_handler::error(CRASH_KIND_FATAL, GENERATOR_SOURCE, __LINE__, LOAD,
                                     "thread_count_divider element %u is not a positive integer", a);
            dividers[a] = u32(d.to_integer());
        }
    }
    const ConstConfigItem async_item = item["async"];
    if (async_item.type == ConstConfigItem::BOOL) async = async_item.to_bool();
}

// The thread count along one axis before division. A named target is looked up on every run, so
// the dispatch follows the target when it is resized. Axis 0 takes its width, 1 its height and 2
// its layers; a missing target gives 0 and thus no groups.
u32 ComputeKernel::axis_value(u32 axis, const GeneratorContext &context) const {
    const ConstConfigItem &item = thread_counts[axis];
    if (item.type == ConstConfigItem::INTEGER) return u32(item.to_integer());
    const u32 name = IdString32(item.c_str()).id();
    const RenderTargetDescription *t = find_target(context, name);
    if (!t) {
        report_missing(MISSING_TARGET, name,
                       temp_printf("%s of a compute_kernel names %s, which is no render target; no groups",
                                   COUNT_KEYS[axis], item.c_str()));
        return 0;
    }
    return axis == 0 ? t->width : axis == 1 ? t->height : t->layers;
}

void ComputeKernel::render(RenderContext &rc, u64 sort_key, GeneratorContext &context) {
    const ShaderInstance *instance = &shader;
    u64 pass_flags = 0;
    if (material) {
        // Looked up on each run instead of being kept, so no pointer into the material table
        // outlives the run. Without the material nothing is recorded at all.
        const RenderMaterial *m = find_material(context, material, false);
        if (!m) {
            report_missing(MISSING_MATERIAL, material,
                           temp_printf("material %s of a compute_kernel is not in the material table; "
                                       "dispatch skipped",
                                       IdString32(material).to_string()));
            return;
        }
        instance = &m->instance;
        pass_flags = m->pass_flags;
    }

    BatchDescription &b = dispatch.batch;
    b.dispatch_flags = async ? ASYNC_DISPATCH : DISPATCH;
    // Rounds up so that a partly filled group at the edge still runs: 1080 rows with a divider of
    // 64 give (1080 + 63) / 64 = 17 groups. A count of 0 stays 0 for every divider.
    for (u32 a = 0; a < 3; ++a)
        b.group_count[a] = (axis_value(a, context) + dividers[a] - 1) / dividers[a];

    // Targets bound as outputs cannot be read by the kernel.
    rc.begin_commands(sort_key);
    bind_render_targets(rc, context, nullptr, 0, 0);
    rc.end_commands();

    // Recorded before any variable is set, because the setters below work on the draw it returns.
    const PassDraw d = record_pass_draw(rc, b, *instance, sort_key, pass_flags);
    apply_object_variables(d, context, nullptr);
    if (context.shader_data) apply_shader_data(d, *context.shader_data);

    // Names are picked by position in the input list, so a missing input leaves its own slot
    // unbound and does not shift the ones after it.
    const InputNames &names = input_names();
    for (u32 i = 0; i < inputs.size(); ++i) {
        const RenderResource *r = context.resource_set->find(IdString32(inputs[i]));
        if (!r) {
            report_missing(
                MISSING_RESOURCE, inputs[i],
                temp_printf("input %s of a compute_kernel is not in the resource set; left unbound",
                            IdString32(inputs[i]).to_string()));
            continue;
        }
        // The check has to come before the cast, since only render targets carry a target
        // description. Other resources, and targets the device does not find, get NONE bound and
        // no sizes.
        const RenderTargetDescription *t =
            is_render_target(*r) ? context.device->find_render_target(
                                       *reinterpret_cast<const RenderTargetDescription *>(r), NO_SWAP_CHAIN)
                                 : nullptr;
        d.set_resource(names.texture[i], t ? t->resource.handle : render_resource_handle::NONE);
        if (!t) continue;
        const float w = float(t->width), h = float(t->height), depth = float(t->layers);
        // Volume images get a third component, the depth taken from the layer count. A 1920 by
        // 1080 target that is not a volume gets just those two values and their inverses.
        if (t->image_kind == IMAGE_3D) {
            d.set_floats(names.size[i], PassDraw::ANY_CLASS, {w, h, depth});
            d.set_floats(names.inverse_size[i], PassDraw::ANY_CLASS, {1.0f / w, 1.0f / h, 1.0f / depth});
        } else {
            d.set_floats(names.size[i], PassDraw::ANY_CLASS, {w, h});
            d.set_floats(names.inverse_size[i], PassDraw::ANY_CLASS, {1.0f / w, 1.0f / h});
        }
    }
}

void ComputeKernel::reload_shaders(ShaderManager &shader_manager) {
    // Nothing to do with a material, whose instance is fetched anew on each run.
    if (!material) shader_manager.find(shader.name, shader, nullptr);
}

} // namespace resource_generator

} // namespace tarrowen
