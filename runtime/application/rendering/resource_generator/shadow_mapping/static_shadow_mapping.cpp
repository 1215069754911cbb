/*
 * Keeps one orthographic depth map of static casters and the matrix that leads from the world into
 * it. load stores the configured names as hashes, which render needs to find its direction, output
 * and material. Each render reads the shading environment, builds a camera and publishes its
 * matrix before it decides whether to bake. A bake appends a setup context that clears the map,
 * one context per caster job and a closing context, in that order. The bake request is a global
 * shared by all instances, and it stays raised until a run can honour it.
 */
#include "application/rendering/resource_generator/shadow_mapping/static_shadow_mapping.h"

#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/generator_pass.h"
#include "application/rendering/resource_generator/modifier_load.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_caster_kernel.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_variables.h"
#include "application/terrain/render_terrain_object.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/scene/cullable_objects.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_material.h"
#include "engine/startup_option_flag.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/temp_printf.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

// A flag and not a counter: requests raised before the next bake merge into one.
u8 static_shadow_bake_request = 0;

namespace resource_generator {

namespace {

const char *const STATIC_LOAD_FUNCTION = "tarrowen::resource_generator::StaticShadowMapping::load";
// The first two are masks on an object's flags. CASTS_IN_A_CONTEXT is decimal 24, bits 3 and 4,
// and either bit is enough. END_BIT is a shift count for the sort key, not a mask.
enum : u32 { STATIC_SHADOW_VISIBLE = 0x20, CASTS_IN_A_CONTEXT = 24, END_BIT = 45 };

// Vectors shorter than 0.0001 become zero, which avoids dividing by a tiny or zero length.
Vector3 normalised_direction(const Vector3 &v) {
    const float l = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    return l >= 0.0001f ? Vector3{v.x / l, v.y / l, v.z / l} : Vector3{0, 0, 0};
}

// Turns a mandatory string setting into its name hash; a missing key or another type raises a
// fatal error that names the key.
u32 required_name(ConstConfigItem item, const char *key) {
    const ConstConfigItem v = item[key];
    if (v.type != ConstConfigItem::STRING)
        error_handler::error(CRASH_KIND_FATAL, GENERATOR_SOURCE, __LINE__, STATIC_LOAD_FUNCTION,
                             "static_shadow_mapping: \"%s\" is missing or not a string", key);
    return IdString32(v.c_str()).id();
}

// Reads one shading-environment value; logs once per name when it is missing.
bool read(ShaderData *data, u32 klass, const char *name, void *out, u32 bytes) {
    const u32 id = IdString32(name).id();
    // A null store counts as a missing variable, and `out` is left as it was on failure.
    const u8 *v = data ? shadow_variables::find(*data, klass, id) : nullptr;
    if (!v) {
        report_missing(
            MISSING_SHADER_DATA, id,
            temp_printf("static shadow variable %s is missing; the static map is not updated", name));
        return false;
    }
    // The caller must pair the class with its size: 4 bytes for a scalar, 8 for a two-part vector,
    // 12 for a three-part one.
    memcpy(out, v, bytes);
    return true;
}

// Every object of the set whose flags pick it for the static map (every object on the start-up
// option).
void collect(const CullableObjects &set, u32 count, Array<u32> &slots, Array<u32> &classes) {
    // The three word arrays run in parallel: index i is the same object in each.
    const u32 *flags = set.words(CullableObjects::FLAGS);
    const u32 *handles = set.words(CullableObjects::HANDLE);
    const u32 *klass = set.words(CullableObjects::RENDER_CLASS);
    for (u32 i = 0; i < count; ++i) {
        // An object needs the static bit and at least one of the two casting bits: flags 0x28
        // pass, while 0x20 and 0x18 do not.
        if (!startup_option_flag && (!(flags[i] & STATIC_SHADOW_VISIBLE) || !(flags[i] & CASTS_IN_A_CONTEXT)))
            continue;
        slots.push_back(handles[i]);
        classes.push_back(klass[i]);
    }
}

// Draws one job's casters into that job's own context. The stream order must match the one
// bake_casters sets up. Here i starts at 0 in every job, so the first two pointers must already
// stand at the job's first item.
void ssm_kernel(JobKernel *job) {
    const u32 *slots = static_cast<const u32 *>(job->streams[0].pointer);
    const u32 *classes = static_cast<const u32 *>(job->streams[1].pointer);
    const ShadowCasterRenderParams &p =
        *static_cast<const ShadowCasterRenderParams *>(job->streams[2].pointer);
    RenderContext &context = **static_cast<RenderContext **>(job->streams[3].pointer);
    // Scratch memory belongs to the job, so jobs running at the same time share none of it.
    TempAllocator scratch_memory;
    Array<u32> scratch(scratch_memory);
    for (u32 i = 0; i < job->item_count; ++i)
        draw_static_shadow_caster(p, slots[i], classes[i], context, scratch);
}

// Makes a context for the pass and current layer; the caller still has to record into it and
// append it to the output list. With no shader manager the pass is -1, which turns recorder_value
// into 4294967295.
RenderContext *tied_context(const GeneratorContext &context, i32 pass) {
    RenderContext *rc = context.device->allocate_render_context();
    rc->layer = context.layer_configuration;
    rc->shader_context_index = pass;
    rc->recorder_value = u32(pass);
    return rc;
}

} // namespace

// The direction and output are mandatory. The rotation variable and mask material are optional:
// their hashes stay 0 when absent, and later code takes 0 as "not configured".
void StaticShadowMapping::load(ConstConfigItem item) {
    light_direction = required_name(item, "light_direction");
    output = required_name(item, "output");
    const ConstConfigItem rotation = item["expose_rotation"];
    if (rotation.type == ConstConfigItem::STRING) expose_rotation = IdString32(rotation.c_str()).id();
    const ConstConfigItem mask = item["mask_material"];
    if (mask.type == ConstConfigItem::STRING) mask_material = IdString32(mask.c_str()).id();
}

// Builds the pose from the direction and a rotation about it. With centre 0, direction (0, 0, -1),
// n 10, f 100, r 50 and no rotation, the camera sits at (0, 0, 60), its far range is 200 and its
// half extent 25.
StaticShadowCamera static_shadow_camera(const Vector3 &c, const Vector3 &d, float n, float f, float r,
                                        float degrees) {
    StaticShadowCamera cam;
    // The direction is used here at its given length, so a vector of length 2 puts the camera
    // twice as far back; the far range below is measured from the real position and grows with it.
    const Vector3 p = {c.x - d.x * (n + r), c.y - d.y * (n + r), c.z - d.z * (n + r)};
    const Vector3 y = normalised_direction(d);
    // This is the world x axis with its part along y removed, which leaves a vector at right
    // angles to the light.
    const Vector3 v = normalised_direction({1 - y.x * y.x, -y.y * y.x, -y.z * y.x});
    const Vector3 w = {y.y * v.z - y.z * v.y, y.z * v.x - y.x * v.z, y.x * v.y - y.y * v.x};
    // Degrees become radians, and the turn mixes only w and v, so the light axis y stays fixed. At
    // 90 degrees x becomes -v and z becomes w.
    const float a = degrees * 0.017453292f, ca = cosf(a), sa = sinf(a);
    const Vector3 x = {w.x * ca - v.x * sa, w.y * ca - v.y * sa, w.z * ca - v.z * sa};
    const Vector3 z = {w.x * sa + v.x * ca, w.y * sa + v.y * ca, w.z * sa + v.z * ca};
    // The rows are the three axes and then the position; the second row carries the light
    // direction.
    cam.pose = {{{x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {z.x, z.y, z.z, 0}, {p.x, p.y, p.z, 1}}};
    const Vector3 e = {p.x - c.x, p.y - c.y, p.z - c.z};
    cam.near_range = 0.1f;
    // With a unit direction the distance is n + r, so the sum comes to 2r + f: 60 + 40 + 100 = 200
    // in the example above.
    cam.far_range = sqrtf(e.x * e.x + e.y * e.y + e.z * e.z) + (r - n) + f;
    // Half of r on either side makes the map r wide, not 2r.
    cam.half_extent = r / 2;
    return cam;
}

namespace {

// What the shading environment sets for the static map.
struct StaticShadowInputs {
    float enabled, radius, rotation, near_far[2];
    Vector3 centre, direction;
};

// The map's variables; false (the missing direction reported) when any is absent.
bool read_inputs(const StaticShadowMapping &m, ShaderData *data, StaticShadowInputs &in) {
    in = {};
    // This read also fails on a null store, so the code below it can dereference `data`.
    if (!read(data, SHADER_SCALAR, "ssm_enabled", &in.enabled, 4)) return false;
    if (data && m.expose_rotation) {
        // The exposed matrix must exist before publish_matrix writes it. Lookups find nothing in a
        // store that is not finalized, so a new declaration has to be laid out, with the present
        // values kept, before the reads that follow.
        shadow_variables::declare(*data, SHADER_MATRIX4X4, m.expose_rotation);
        if (!data->finalized) data->finalize_keeping_values();
    }
    if (!read(data, SHADER_VECTOR3, "ssm_center", &in.centre, 12) ||
        !read(data, SHADER_VECTOR2, "ssm_near_far", in.near_far, 8) ||
        !read(data, SHADER_SCALAR, "ssm_radius", &in.radius, 4) ||
        !read(data, SHADER_SCALAR, "ssm_rotation", &in.rotation, 4))
        return false;
    // The direction's name comes from the configuration and is known only as a hash, so the lookup
    // bypasses read, which takes text.
    const u8 *d = shadow_variables::find(*data, SHADER_VECTOR3, m.light_direction);
    if (!d) {
        report_missing(MISSING_SHADER_DATA, m.light_direction,
                       temp_printf("static shadow light direction %s is missing",
                                   IdString32(m.light_direction).to_string()));
        return false;
    }
    memcpy(&in.direction, d, 12);
    return true;
}

// The orthographic projection of the map's camera.
CameraProjection static_projection(const StaticShadowCamera &s) {
    CameraProjection projection = {};
    projection.near_range = s.near_range;
    projection.far_range = s.far_range;
    projection.left = projection.bottom = -s.half_extent;
    projection.right = projection.top = s.half_extent;
    projection.projection_type = CameraProjection::ORTHOGRAPHIC;
    return projection;
}

// The world-to-map matrix, for the mask material and the exposed variable, every run.
void publish_matrix(StaticShadowMapping &m, GeneratorContext &context, const RenderCamera &camera) {
    // Takes clip space to texture space: x becomes 0.5x + 0.5, y becomes 0.5 - 0.5y, and depth is
    // unchanged. Clip corner (-1, 1) lands on (0, 0) and (1, -1) on (1, 1).
    Matrix4x4 t = {{{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}}};
    m.world_to_shadow = math::multiply(camera.view_projection, t);
    // An unconfigured material is passed over silently; a configured one that can't be found is
    // reported, and the exposed variable is still written.
    if (m.mask_material) {
        RenderMaterial *material =
            context.materials ? context.materials->find(context.materials->table, m.mask_material) : nullptr;
        if (material)
            shadow_variables::set_material_matrix(*material, IdString32("world_to_shadow_map").id(),
                                                  m.world_to_shadow);
        else
            report_missing(MISSING_MATERIAL, m.mask_material,
                           temp_printf("static shadow mask material %s is missing",
                                       IdString32(m.mask_material).to_string()));
    }
    if (m.expose_rotation && context.shader_data)
        shadow_variables::write_matrix(*context.shader_data, m.expose_rotation, m.world_to_shadow);
}

// Every caster the static map draws: the world's shadow casters, those drawn without culling and the
// default set, as their flags pick them.
void collect_static_casters(const RenderWorld *world, Array<u32> &slots, Array<u32> &classes) {
    // Without a world the lists stay empty, and the bake still clears the map.
    if (!world) return;
    collect(world->shadow_casters, world->shadow_casters.count, slots, classes);
    // These records pack the flags in the top 8 bits and the render class in the low 24:
    // 0x28000003 has flags 0x28, so it is picked, with class 3.
    for (const CullableRecord &r : world->unculled_shadow_casters)
        if (startup_option_flag ||
            ((r.class_word >> 24) & STATIC_SHADOW_VISIBLE && (r.class_word >> 24) & CASTS_IN_A_CONTEXT)) {
            slots.push_back(r.handle);
            classes.push_back(r.class_word & 0xFFFFFF);
        }
    collect(world->default_set, world->default_set.count, slots, classes);
}

// Draws the casters in jobs of a third of an even share per worker and waits for them; their contexts
// go to the view's after the setup.
void bake_casters(GeneratorContext &context, const RenderCamera &camera, u64 key, i32 pass, Array<u32> &slots,
                  Array<u32> &classes, Allocator &temp) {
    const u32 count = slots.size();
    if (!count) return;
    const u32 workers = context.job_manager->worker_count();
    // For 1000 casters and 8 workers the share is 125, a third of it 41, which gives 25 jobs, the
    // last with 16 casters. Ten casters would give 0, so the minimum of 1 applies.
    u32 per_job = (count / (workers ? workers : 1)) / 3;
    if (per_job < 1) per_job = 1;
    // Rounded up to match how the kernel is split, because each job takes its own entry from
    // job_contexts.
    const u32 jobs = (count + per_job - 1) / per_job;
    ShadowCasterRenderParams p =
        shadow_caster_params(context, &camera, &camera, key, 0.0f, 0.0f, 0.0f, 0.0f, pass);
    Array<RenderContext *> job_contexts(temp);
    context.device->allocate_render_contexts(jobs, job_contexts);
    for (RenderContext *c : job_contexts) {
        c->layer = context.layer_configuration;
        c->shader_context_index = pass;
        c->recorder_value = u32(pass);
    }
    JobKernel kernel;
    kernel.name = "render_ssm_kernel";
    kernel.function = ssm_kernel;
    kernel.item_count = count;
    kernel.stream_count = 4;
    kernel.streams[0] = {slots.data(), 4, 0, JOB_STREAM_PER_ITEM, 0};
    kernel.streams[1] = {classes.data(), 4, 0, JOB_STREAM_PER_ITEM, 0};
    // A stride of 0 keeps the pointer in place, so all jobs read the same params.
    kernel.streams[2] = {&p, 0, 0, JOB_STREAM_PER_ITEM, 0};
    kernel.streams[3] = {job_contexts.data(), sizeof(RenderContext *), 0, JOB_STREAM_PER_JOB, 0};
    // The streams point at locals of this function and at the caller's arrays, so the jobs must
    // finish before it returns.
    context.job_manager->wait(context.job_manager->run_kernel(kernel, {0, per_job, 1}));
    for (RenderContext *c : job_contexts)
        context.render_contexts->push_back(c);
}

// Redraws the map: cleared, then every static caster, between the bake's two markers.
void bake(StaticShadowMapping &m, GeneratorContext &context, const RenderCamera &camera, u64 key, i32 pass) {
    Array<RenderContext *> &out = *context.render_contexts;
    RenderContext *setup = tied_context(context, pass);
    setup->begin_commands(key);
    setup->marker("static shadow", MARKER_BEGIN);
    setup->set_viewports({0, 0, 1, 1, 0, 1});
    setup->set_scissor({0, 0, 1, 1});
    // The output has to be bound before the clear is written, so that the clear applies to the
    // map.
    bind_depth_stencil(*setup, context, m.output, 0);
    write_record(setup->stream, RENDER_COMMAND_CLEAR, ClearRecord{CLEAR_DEPTH | CLEAR_STENCIL});
    setup->end_commands();
    // Listed ahead of the casters' contexts, which are given the same key, so that the clear comes
    // before the draws.
    out.push_back(setup);

    TempAllocator temp;
    Array<u32> slots(temp), classes(temp);
    collect_static_casters(static_cast<RenderWorld *>(context.render_world), slots, classes);
    bake_casters(context, camera, key, pass, slots, classes, temp);

    RenderContext *closing = tied_context(context, pass);
    // The extra bit puts this key above the one shared by the setup and the casters, provided the
    // key leaves bit 45 unset.
    closing->begin_commands(key | (u64(1) << END_BIT));
    // The setup replaced the viewport for the map; this puts back the one of the generator's
    // context.
    set_context_viewport(*closing, context);
    closing->marker("static shadow", MARKER_END);
    closing->end_commands();
    out.push_back(closing);
}

} // namespace

void StaticShadowMapping::render(u64 base_key, u32 *order_counter, GeneratorContext &context) {
    StaticShadowInputs in;
    // A missing input ends the run before anything is published, and a pending request stays
    // raised.
    if (!read_inputs(*this, context.shader_data, in)) return;
    const i32 pass =
        context.shader_manager ? context.shader_manager->context_index(IdString32("shadow_caster").id()) : -1;
    const StaticShadowCamera s =
        static_shadow_camera(in.centre, in.direction, in.near_far[0], in.near_far[1], in.radius, in.rotation);
    // The caster jobs hold a pointer to this local camera, which works because bake waits for
    // them.
    RenderCamera camera(static_projection(s), s.pose);
    RenderCamera::update_frustum(camera, 1.0f, 1.0f, 1.0f);
    const RenderTargetDescription *target = find_target(context, output);
    // Published ahead of the exits below, so the matrix is kept up to date on runs that bake
    // nothing.
    publish_matrix(*this, context, camera);

    // The comparison is exact: 0.5 or 2 counts as disabled. A request made while disabled is kept.
    if (in.enabled != 1.0f || !static_shadow_bake_request) return;
    if (!target) {
        // The request stays for a frame that has the target.
        report_missing(MISSING_TARGET, output,
                       temp_printf("static shadow output %s is not a render target; nothing is baked",
                                   IdString32(output).to_string()));
        return;
    }
    static_shadow_bake_request = 0;
    // The order counter is read here but not advanced.
    bake(*this, context, camera, (u64(*order_counter) << ORDER_SHIFT) | base_key, pass);
}

} // namespace resource_generator

} // namespace tarrowen
