/*
 * Renders one view of a world from a request: the viewport and its resources are resolved, objects
 * are culled, passes are recorded and the recorded contexts go to the device. The stages share one
 * WorldView and read fields that earlier stages filled, so their order in render_view matters.
 * Sphere culling is started early and waited for in occlude; box culling is started after that and
 * waited for in draw_visible, which leaves time for other work in between. The lists and arrays of
 * a view live in scratch memory that ends with render_view.
 */
#include "application/rendering/render_world_view.h"
#include "application/rendering/resource_streaming_manager.h"

#include "application/rendering/render_world_debug_lines.h"

#include "application/particle/render_particle_world.h"
#include "application/rendering/callback_object.h"
#include "application/rendering/culled_draw.h"
#include "application/rendering/render_shading_environment.h"
#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/resource_generator.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/layer_manager.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/renderer/resources/shader_view_variables.h"
#include "engine/renderer/settings.h"
#include "engine/renderer/viewport.h"
#include "engine/scene/camera.h"
#include "engine/scene/cullable_objects.h"
#include "engine/scene/culling.h"
#include "engine/scene/light.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/umbra_culler.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

namespace world_view {

namespace {
// Only the first reported_count entries count; each holds one kind and name packed by
// first_report.
u64 reported[64];
u32 reported_count;
} // namespace

// The comparison is exact: only -1 asks for the derived aspect, and another value passes through
// unchanged. A request of -1 with a 1920 by 1080 target gives about 1.78.
float output_aspect(float requested, u32 width, u32 height) {
    if (requested != -1.0f) return requested;
    return height ? float(width) / float(height) : 1.0f;
}

// Scans the stored keys and remembers a new one while there is room. Once 64 keys are stored, a
// further key is not remembered and returns true on every call.
bool first_report(u32 kind, u32 name) {
    // The kind fills the upper half, so equal names of different kinds stay apart: kind 1 with
    // name 0x20 gives 0x0000000100000020.
    const u64 key = (u64(kind) << 32) | name;
    for (u32 i = 0; i < reported_count; ++i)
        if (reported[i] == key) return false;
    if (reported_count < 64) reported[reported_count++] = key;
    return true;
}

// The old keys stay in the array but are no longer read, so each of them counts as new again.
void reset_reports() {
    reported_count = 0;
}

// Without request data the result points straight at the environment's own store. Otherwise it is
// the world's store, which the next view with request data resets, so the pointer must not be kept
// beyond the view. Both sources are merged before the store is finalized and values are copied
// only afterwards; the request is copied last, so its value stands where both define a variable.
ShaderData *view_shader_data(ShaderData &world, RenderShadingEnvironment *environment,
                             const ShaderData *request) {
    if (!request) return environment ? &environment->shader_data : nullptr;
    world.reset();
    if (environment) world.merge(environment->shader_data);
    world.merge(*request);
    world.finalize_keeping_values();
    if (environment) world.copy_values(environment->shader_data);
    world.copy_values(*request);
    return &world;
}

ShaderViewRecord view_record(const RenderCamera &camera, const float back_buffer[2], const float output[2],
                             double time, float delta_time, u32 frame_number, const float viewport[4]) {
    ShaderViewRecord r;
    r.near_range = camera.projection.near_range;
    r.far_range = camera.projection.far_range;
    r.view = camera.view;
    r.projection = camera.projection_matrix;
    r.world = camera.pose;
    r.last_world = camera.previous_pose;
    r.last_view = camera.previous_view;
    r.last_projection = camera.previous_projection;
    r.custom_fov_projection = camera.fixed_fov_projection;
    // The array parameters are really pointers, so the byte counts come from the record's own
    // fields; the source arrays must hold at least that much.
    memcpy(r.back_buffer_size, back_buffer, sizeof r.back_buffer_size);
    memcpy(r.output_rt_size, output, sizeof r.output_rt_size);
    r.time = time;
    r.delta_time = delta_time;
    r.frame_number = frame_number;
    memcpy(r.viewport, viewport, sizeof r.viewport);
    return r;
}

} // namespace world_view

namespace {

const char *const CHANNEL = "RenderWorld";
// The kinds form the upper half of a first_report key. REPORT_VIEWPORT is paired with a viewport's
// render id, the other two with a name's id.
enum : u32 { REPORT_TEMPLATE = 0, REPORT_OUTPUT = 1, REPORT_VIEWPORT = 2 };

// The camera a view falls back to when it names none: built once, on first use.
RenderCamera &default_camera() {
    // This one instance is shared by the views that fall back to it and is not constant:
    // size_output updates its frustum for each of them.
    static RenderCamera camera(CameraProjection{0.1f, 1000.0f, RenderCamera::FIXED_FOV, 0, 0, 0, 0,
                                                CameraProjection::PERSPECTIVE, CameraProjection::FROM_FOV},
                               camera::identity());
    return camera;
}

// Returns null for NONE, for an id without a slot and for an id whose object is of another class,
// so each caller picks its own fallback. The class check is what makes the cast valid.
RenderCamera *camera_twin(RenderWorld &world, u32 id) {
    if (id == ViewRequest::NONE) return nullptr;
    const u32 slot = world.slot_by_id_of(id);
    if (slot == RenderWorld::NO_SLOT || world.classes[slot] != Camera::class_id) return nullptr;
    return static_cast<RenderCamera *>(world.objects[slot]);
}

// A cull query's arrays, sized for the set rounded up to 4, from the view's scratch.
void prepare_query(CullingList &list, CullableObjects *set, Allocator &scratch) {
    // Clearing first leaves objects null for a missing or empty set, and that null is how
    // finish_query and drop_hidden recognise a query with nothing to do.
    list = {};
    if (!set || set->count == 0) return;
    // Rounding up gives whole groups of four: a set of 5 objects gets n = 8, and the six arrays
    // then take 8 * 6 * 4 = 192 bytes.
    const u32 n = (set->count + 3) & ~3u;
    u32 *words = static_cast<u32 *>(scratch.allocate(u64(n) * 6 * 4, 16).pointer);
    // One block is cut into six arrays of n words each: mask, indices, then the four rectangle
    // edges. Adding an array means raising the factor 6 in the allocation as well.
    list.mask = words;
    list.indices = words + n;
    list.rect_min_x = reinterpret_cast<float *>(words + 2 * n);
    list.rect_min_y = reinterpret_cast<float *>(words + 3 * n);
    list.rect_max_x = reinterpret_cast<float *>(words + 4 * n);
    list.rect_max_y = reinterpret_cast<float *>(words + 5 * n);
    list.objects = set;
    // The count stays the real one; only the storage is rounded up.
    list.count = set->count;
}

// What the occlusion culler's sun-shadow step reads of the view's shader data.
class ViewShadingVariables : public ShadingVariables {
public:
    explicit ViewShadingVariables(const ShaderData &d) : data(d) {}
    bool scalar(const char *name, float &out) const override { return read(name, SHADER_SCALAR, &out, 4); }
    bool vector3(const char *name, Vector3 &out) const override {
        return read(name, SHADER_VECTOR3, &out, 12);
    }

private:
    // The search covers only the range of the asked class, so a variable of the same name but
    // another type is not found. On false, out is left untouched.
    bool read(const char *name, u32 klass, void *out, u32 size) const {
        const i32 i = data.find(IdString32(name).id(), data.classes[klass].first, data.classes[klass].count);
        if (i < 0) return false;
        memcpy(out, data.value(u32(i)), size);
        return true;
    }
    // Held by reference, so the shader data must outlive this object; occlude keeps both alive for
    // the length of the cull call.
    const ShaderData &data;
};

// Compaction has to come after the wait, because the jobs are still producing the results until
// then. Clearing pending matters for the default set: draw_visible later takes a pending list
// there to mean box culling, not these finished sphere jobs.
void finish_query(CullingList &list) {
    if (!list.objects) return;
    culling::wait_for_sphere_culling(static_cast<CullingJobList *>(list.pending));
    list.pending = nullptr;
    CullableObjects::compact_visible(list, false);
}

// Entries with view mask 0 (systems without particles, or too far) are never drawn, wherever their
// empty box lies.
void drop_hidden(CullingList &list) {
    if (!list.objects) return;
    // The flags are indexed by an object's place in the set, which is why the lookup goes through
    // indices and not through i.
    const u32 *mask = list.objects->words(CullableObjects::FLAGS);
    // Compacts in place: kept never passes i, so no index is overwritten before it is read.
    // Indices 2, 5, 7 with a zero mask for 5 become 2, 7 with a count of 2.
    u32 kept = 0;
    for (u32 i = 0; i < list.count; ++i)
        if (mask[list.indices[i]] != 0) list.indices[kept++] = list.indices[i];
    list.count = kept;
}

} // namespace

// Reads only the first two queries, the world's lights and the particle world's lights, although
// the caller passes an array of four. Both must be finished and compacted. Gathering fills
// view_lights, from which the selection then chooses, so the two calls cannot change places.
void RenderWorld::select_view_lights(const RenderCamera &camera, UmbraCuller *culler,
                                     const CullingList queries[2], const ShadowCastingSettings &shadows) {
    const RenderParticleWorld *particles = particle_world;
    const tarrowen::view_lights::LightSource sources[2] = {
        {&queries[0], objects.data(), Light::class_id, nullptr},
        {&queries[1], objects.data(), Light::class_id, particles ? particles->light_records() : nullptr}};
    // The eye is the translation, held in the last row of the pose.
    const Vector3 eye = {camera.pose.m[3][0], camera.pose.m[3][1], camera.pose.m[3][2]};
    tarrowen::view_lights::gather(view_lights, sources, 2, eye, float(frame_time));
    tarrowen::view_lights::select(view_lights, camera, culler, frame_delta_time, shadows);
}

namespace {

// One view while it renders: what each stage finds for the later ones.
struct WorldView {
    explicit WorldView(Allocator &scratch)
        : viewport(nullptr), viewport_template(nullptr), resource_map(scratch), camera(nullptr),
          shadow_camera(nullptr), environment(nullptr), target(nullptr), width(0), height(0),
          particles(nullptr), queries(), render_contexts(scratch), resource_contexts(scratch),
          layers(nullptr), view_context(nullptr), shader_data(nullptr), occlusion(nullptr) {}

    const RenderViewport *viewport;
    ViewportTemplate *viewport_template;
    // Built per view, so aliases set here never leak into the viewport's or the global set.
    RenderResourceSet resource_map;
    // Neither is null once gather_resources has run; without a shadow camera of its own the view
    // has both pointing at the same object.
    RenderCamera *camera, *shadow_camera;
    RenderShadingEnvironment *environment;
    // Null when the output target was not found; width and height then stay 0, which later stages
    // test before dividing.
    const RenderTargetDescription *target;
    u32 width, height;
    RenderParticleWorld *particles;
    // The lights, the particle world's lights and systems, then the default set.
    CullingList queries[4];
    // The view's own context comes first; generators, callbacks and drawing get this array by
    // address, and hand_to_device dispatches and releases whatever it holds at the end.
    Array<RenderContext *> render_contexts;
    Array<RenderResourceContext *> resource_contexts;
    const LayerManager::LayerConfig *layers;
    RenderContext *view_context;
    ShaderData *shader_data;
    // Null unless the world has a culler with a tome loaded, in which case frustum culling stands
    // alone.
    UmbraCuller *occlusion;
};

// The view's viewport and its template; false (reported once) when either is missing.
bool find_viewport(RenderWorld &world, const ViewRequest &r, WorldView &v) {
    const u32 viewport_slot = world.slot_by_id_of(r.viewport);
    // The class test keeps an id that belongs to some other object from being cast to a viewport.
    if (viewport_slot == RenderWorld::NO_SLOT || world.classes[viewport_slot] != Viewport::class_id) {
        if (world_view::first_report(REPORT_VIEWPORT, r.viewport))
            logging::log(LOG_ERROR, CHANNEL,
                         temp_printf("Viewport %u of a view names no viewport.", r.viewport));
        return false;
    }
    v.viewport = static_cast<const RenderViewport *>(world.objects[viewport_slot]);
    v.viewport_template =
        r.find_template ? r.find_template(r.templates_user, v.viewport->template_name) : nullptr;
    if (!v.viewport_template) {
        if (world_view::first_report(REPORT_TEMPLATE, v.viewport->template_name.id()))
            logging::log(LOG_ERROR, CHANNEL,
                         temp_printf("Viewport template %08x is not loaded: its views render nothing.",
                                     v.viewport->template_name.id()));
        return false;
    }
    return true;
}

// The view's resources: the global ones, the viewport's own (which win), then the output aliases.
// Then its cameras and shading environment.
void gather_resources(RenderWorld &world, const ViewRequest &r, WorldView &v) {
    const RenderViewport &viewport = *v.viewport;
    // Global entries go in first so that the viewport's entries, set afterwards, replace those of
    // the same name.
    if (r.global_resources) v.resource_map.add_references(*r.global_resources);
    for (const RenderResourceSet::Entry &e : viewport.resources.entries)
        v.resource_map.set(e.name, e.resource);
    // The aliases are looked up in the viewport's own resources, not in the merged map, so an
    // output that only the global set provides gets no alias here.
    if (RenderResource *rt = viewport.resources.find(viewport.output_rt))
        v.resource_map.set(IdString32("output_rt"), rt);
    if (RenderResource *dst = viewport.resources.find(viewport.output_dst))
        v.resource_map.set(IdString32("output_dst"), dst);

    v.camera = camera_twin(world, r.camera);
    // An id that names no camera falls through to the explicit camera just as NONE does. The const
    // is cast away because size_output writes the frustum into the camera, so the object behind
    // explicit_camera must really be writable.
    if (!v.camera)
        v.camera = r.explicit_camera ? const_cast<RenderCamera *>(r.explicit_camera) : &default_camera();
    v.shadow_camera = camera_twin(world, r.shadow_cull_camera);
    if (!v.shadow_camera) v.shadow_camera = v.camera;
    v.environment = r.shading_environment == ViewRequest::NONE
                        ? nullptr
                        : world.shading_environment_by_id(r.shading_environment);
}

// Output size and aspect, and the cameras' frustums for them. A target the device cannot find leaves
// the aspect at 1.
void size_output(const ViewRequest &r, WorldView &v) {
    const RenderViewport &viewport = *v.viewport;
    const RenderResource *output = v.resource_map.find(viewport.output_rt);
    // The entry is reinterpreted as a target description, so the viewport's output name must refer
    // to a render target.
    v.target = output ? r.device->find_render_target(
                            *reinterpret_cast<const RenderTargetDescription *>(output), r.swap_chain)
                      : nullptr;
    if (v.target) {
        v.width = v.target->width;
        v.height = v.target->height;
    } else if (world_view::first_report(REPORT_OUTPUT, viewport.output_rt.id())) {
        logging::log(LOG_ERROR, CHANNEL,
                     temp_printf("Output target %08x of a viewport is not a render target of the device: the "
                                 "view renders with aspect 1.",
                                 viewport.output_rt.id()));
    }
    // Without a target the request's own aspect is ignored too.
    const float aspect = v.target ? world_view::output_aspect(r.aspect, v.width, v.height) : 1.0f;
    // The rectangle's shape scales the aspect: a rectangle 0.5 wide and 1 high on a 1920 by 1080
    // target gives 0.5 * 1.78, about 0.89. A height of 0 counts as square.
    const float rect_aspect = viewport.rect[3] != 0.0f ? viewport.rect[2] / viewport.rect[3] : 1.0f;
    // Unknown sizes become 1 so that the frustum update never sees a zero width or height.
    const float w = v.width ? float(v.width) : 1.0f, h = v.height ? float(v.height) : 1.0f;
    RenderCamera::update_frustum(*v.camera, w, h, rect_aspect * aspect);
    if (v.shadow_camera != v.camera)
        RenderCamera::update_frustum(*v.shadow_camera, w, h, rect_aspect * aspect);
}

// The particle world advances once a frame, with the first view's camera; then the four queries'
// sphere culling starts.
void start_culling(RenderWorld &world, WorldView &v, Allocator &scratch) {
    v.particles = world.particle_world;
    // This has to run before the queries are prepared: they copy the particle sets' counts and
    // size their arrays from them, so a later change of the sets would no longer fit.
    if (v.particles && v.particles->needs_update()) v.particles->update(world.frame_delta_time, v.camera);
    prepare_query(v.queries[0], &world.lights, scratch);
    prepare_query(v.queries[1], v.particles ? &v.particles->light_culling() : nullptr, scratch);
    prepare_query(v.queries[2], v.particles ? &v.particles->instance_culling() : nullptr, scratch);
    prepare_query(v.queries[3], &world.default_set, scratch);
    const RenderCamera *cameras[4] = {v.camera, v.camera, v.camera, v.camera};
    // The lists may still be in work on return. Their contents must not be read before
    // finish_query has waited for them, nor may the sets change until then.
    culling::sphere_cull_lists(v.queries, cameras, world.allocator, *world.job_manager->pool);
}

// The view's own render context: each layer's targets, rectangle and clears, ahead of anything drawn
// into it, and the shared constant buffers with this view's camera, sizes, time and rectangle.
void open_view_context(RenderWorld &world, const ViewRequest &r, WorldView &v) {
    // Stays null without a layer manager or a matching configuration. The view goes on, but no
    // layer targets are bound and run_generators does nothing.
    v.layers = r.layer_manager ? r.layer_manager->find(v.viewport_template->layer_config) : nullptr;
    v.view_context = r.device->allocate_render_context();
    v.view_context->shader_context_index = i32(r.default_context);
    v.view_context->recorder_value = r.default_context;
    v.view_context->layer = v.layers;
    // Pushed before any other stage can add a context, so it heads the array and the array is
    // never empty afterwards.
    v.render_contexts.push_back(v.view_context);
    if (v.layers)
        LayerManager::bind_layer_targets(*v.view_context, *r.device, v.resource_map, v.layers->layers,
                                         *v.viewport);
    if (world.shaders) {
        const float back_buffer[2] = {float(r.back_buffer_width), float(r.back_buffer_height)};
        const float output_size[2] = {float(v.width), float(v.height)};
        world.shaders->update_view_constants(world_view::view_record(*v.camera, back_buffer, output_size,
                                                                     world.frame_time, world.frame_delta_time,
                                                                     world.render_frame, v.viewport->rect),
                                             *v.view_context);
    }
    // Needed from here on: occlusion, callbacks, generators and drawing all read this pointer,
    // which is null when neither the request nor an environment brings data.
    v.shader_data = world_view::view_shader_data(*world.world_shader_data, v.environment, r.shader_data);
}

// The spheres' results, then occlusion: the level's occlusion data removes what the frustum kept but
// walls hide. Callback objects see the view once its occlusion buffer is this view's.
void occlude(RenderWorld &world, WorldView &v) {
    // All four queries are finished before anything reads them, since the occlusion culler takes
    // the whole array at once.
    for (CullingList &q : v.queries)
        finish_query(q);
    // Only the particle systems' query uses its flags as a view mask in this way; the other lists
    // keep their entries.
    drop_hidden(v.queries[2]);
    const RenderCamera &camera = *v.camera;
    const Vector3 eye = {camera.pose.m[3][0], camera.pose.m[3][1], camera.pose.m[3][2]};
    v.occlusion = world.culler && world.culler->tome ? world.culler : nullptr;
    // The variables only wrap existing shader data, so a view without any passes null while the
    // rest of the occlusion test still runs.
    if (v.occlusion && v.shader_data) {
        const ViewShadingVariables variables(*v.shader_data);
        v.occlusion->cull(camera.view_projection, eye, v.queries, &variables, &world.shadow_casters);
    } else if (v.occlusion) {
        v.occlusion->cull(camera.view_projection, eye, v.queries, nullptr, &world.shadow_casters);
    }
    const CallbackViewContext callback_view = {
        v.camera, &v.resource_map, &v.render_contexts, v.shader_data, v.occlusion, world.job_manager, &world};
    // Callbacks run here one after the other and get the context array by address, so contexts
    // they add are dispatched with the view's own.
    for (RenderCallbackObject *c : world.callback_objects)
        c->block.view_render(c->user, callback_view);
}

// What the spheres kept of the default set is tested by its box, which also drops what covers too few
// pixels (without a known output size only the box test applies); then the view's lights are chosen.
void cull_boxes_and_choose_lights(RenderWorld &world, const ViewRequest &r, WorldView &v) {
    CullingList &drawn_set = v.queries[3];
    // The limits are fractions of the output: 4 pixels of a width of 1000 give 0.004, and 0
    // switches the size test off. This only starts the work; the light choice below can go on
    // meanwhile because it reads the two light queries, not this list.
    if (drawn_set.count)
        culling::obb_cull_list(drawn_set, world.allocator, v.camera->view_projection,
                               *world.job_manager->pool,
                               v.target && v.width ? world_view::MIN_PIXELS / float(v.width) : 0.0f,
                               v.target && v.height ? world_view::MIN_PIXELS / float(v.height) : 0.0f);
    world.select_view_lights(*v.camera, world.culler && world.culler->tome ? world.culler : nullptr,
                             v.queries,
                             r.settings ? ShadowCastingSettings::read(*r.settings)
                                        : ShadowCastingSettings{false, -1.0f, 1.0f, 1.0f});
}

// The template's generators record their passes; what one modifier registers is seen by the later
// ones of this view only.
void run_generators(RenderWorld &world, const ViewRequest &r, WorldView &v, Allocator &scratch) {
    if (!v.layers || !r.generators) return;
    // Local to the call, so registrations end with this view's generators.
    resource_generator::ModifierRegistry registry(scratch);
    resource_generator::GeneratorContext g = {};
    g.device = r.device;
    g.job_manager = world.job_manager;
    g.render_contexts = &v.render_contexts;
    g.resource_set = &v.resource_map;
    g.layer_configuration = v.layers;
    g.camera = v.camera;
    g.caster_view = v.camera;
    g.shadow_camera = v.shadow_camera;
    g.render_world = &world;
    memcpy(g.viewport, v.viewport->rect, sizeof g.viewport);
    // The context was zeroed above, so this completes a depth range of 0 to 1.
    g.depth_range[1] = 1.0f;
    g.shader_manager = world.shaders;
    g.modifier_registry = &registry;
    g.shader_data = v.shader_data;
    // Both this table and the context live on the stack and are valid only until the generators
    // return. Without an environment the generators get a null table.
    const resource_generator::MaterialTable materials = {v.environment,
                                                         RenderShadingEnvironment::find_material_in};
    g.materials = v.environment ? &materials : nullptr;
    resource_generator::render_layer_generators(v.layers->layers, *r.generators, g);
}

// Draws what is visible, in jobs, once the default set's boxes are in.
void draw_visible(RenderWorld &world, const ViewRequest &r, WorldView &v, Allocator &scratch) {
    CulledDraw draw = {};
    draw.job_manager = world.job_manager;
    draw.device = r.device;
    draw.camera = v.camera;
    draw.view_projection = v.camera->view_projection;
    draw.objects = world.objects.data();
    draw.resource_map = &v.resource_map;
    draw.shader_data = v.shader_data;
    draw.pass_context_index = i32(r.default_context);
    draw.layer = v.layers;
    draw.lod_multiplier = r.settings ? culled_draw::lod_multiplier(*r.settings) : 1.0f;
    draw.draw_item = culled_draw::draw_object;
    draw.render_contexts = &v.render_contexts;
    draw.resource_contexts = &v.resource_contexts;
    draw.particle_systems = v.particles ? v.particles->instances() : nullptr;
    Array<DrawItem> items(scratch);
    CullingList &drawn_set = v.queries[3];
    // Null when the default set had nothing left for box culling. Otherwise the wait and the
    // compaction must come before the texture requests and the draw list, which both read the
    // surviving entries.
    if (drawn_set.pending) {
        culling::wait_for_obb_culling(static_cast<CullingJobList *>(drawn_set.pending));
        drawn_set.pending = nullptr;
        CullableObjects::compact_visible_with_rects(drawn_set);
    }
    // The drawn textures' requests, while streaming is active.
    if (r.streaming && r.streaming->streamer && texture_streaming_active)
        culled_draw::request_textures(draw, drawn_set, *r.streaming);
    // The two light queries are not drawn; only the default set and the particle systems are.
    // Objects in world.unculled join the list without any visibility test.
    const CullingList *drawn[2] = {&drawn_set, &v.queries[2]};
    culled_draw::build_draw_list(items, drawn, 2, world.unculled.data(), world.unculled.size());
    culled_draw::draw(draw, items.data(), items.size());
}

// Hands every context of the view to the device and gives them back.
void hand_to_device(RenderDevice &device, WorldView &v) {
    // Resource updates go to the device before the render contexts, so that draws find the data
    // they use. Contexts are released only after they were submitted and must not be touched
    // afterwards.
    if (!v.resource_contexts.empty()) {
        device.update_resources(v.resource_contexts.size(), v.resource_contexts.data());
        for (RenderResourceContext *c : v.resource_contexts)
            device.release_resource_context(c, true);
    }
    device.dispatch_render_contexts(v.render_contexts.size(), v.render_contexts.data());
    device.release_render_contexts(v.render_contexts.data(), v.render_contexts.size());
}

} // namespace

void RenderWorld::render_view(const ViewRequest &r) {
    // Declared before the view so that it is destroyed after it: the view's arrays hold memory
    // from this allocator.
    TempAllocator scratch;
    WorldView v(scratch);
    // Leaving here is free of cleanup, because no device context has been allocated yet.
    if (!find_viewport(*this, r, v)) return;
    gather_resources(*this, r, v);
    size_output(r, v);
    if (debug_lines) debug_lines->begin_view();
    start_culling(*this, v, scratch);
    open_view_context(*this, r, v);
    occlude(*this, v);
    cull_boxes_and_choose_lights(*this, r, v);
    run_generators(*this, r, v, scratch);
    draw_visible(*this, r, v, scratch);
    // Lines go into the last context present at this point, after everything the earlier stages
    // recorded there. It must happen before hand_to_device, which gives the contexts back.
    if (debug_lines) debug_lines->render(*v.render_contexts.back(), *v.camera, r.device);
    hand_to_device(*r.device, v);
}

} // namespace tarrowen
