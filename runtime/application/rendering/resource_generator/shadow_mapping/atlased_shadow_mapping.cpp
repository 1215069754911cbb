/*
 * Draws the shadow casters of the frame's shadow-casting lights into one render target, with a
 * square region for each light face that has casters. AtlasedShadowMapping::render turns lights
 * into face requests, sorts and fits them, culls casters per face on job threads, then places and
 * draws the faces in packing order. Scratch data lives in a temporary allocator for one call,
 * while the face records, the first-record table and the culling storage stay in the modifier, so
 * shadow_matrix, shadow_pose and has_shadow answer from the latest faces requested. The loading,
 * lookup and per-face launch helpers take their state as parameters and do not depend on the
 * class.
 */
#include "application/rendering/resource_generator/shadow_mapping/atlased_shadow_mapping.h"

#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/generator_pass.h"
#include "application/rendering/resource_generator/modifier_constructors.h"
#include "application/rendering/resource_generator/modifier_load.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_faces.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_packing.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_planner.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_caster_kernel.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/scene/cullable_objects.h"
#include "engine/scene/culling.h"
#include "engine/scene/render_camera.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tarrowen {

namespace resource_generator {

namespace {

const char *const ATLAS_LOAD_FUNCTION = "tarrowen::resource_generator::AtlasedShadowMapping::load";
enum : u32 { ATLAS_FORMAT_UNKNOWN = 29 };
// Texel counts past this are no size any target has (and would not convert to u32).
const float MAX_TEXELS = 16777216.0f;

// Shared answer for faces without a record, so matrix lookups return a valid pointer and never
// null.
const Matrix4x4 ZERO_MATRIX = {};

[[noreturn]] void load_fatal(const char *key, const char *problem) {
    atlas_load_fatal(ATLAS_LOAD_FUNCTION, "atlased_shadow_mapping", key, problem);
}

u32 round_to_4(u32 n) {
    // Adds 3 and clears the two low bits: 5 becomes 8, 8 stays 8 and 0 stays 0.
    return (n + 3) & ~3u;
}

// One light face of this frame.
struct FaceRequest : AtlasFace {
    // Allocated from the frame's temporary allocator by cull_faces and deleted at the end of
    // render.
    RenderCamera *camera;
    CullingList list;
    CullingJobList *spheres;
    AtlasFaceLaunch launch;
};

// Mask, indices and four rectangles per face, each sized for the caster count rounded up to 4.
void lay_out_lists(Array<u8> &storage, FaceRequest *requests, u32 n, CullableObjects &casters) {
    const u32 per_face = round_to_4(casters.count);
    // With 5 casters and 2 faces, per_face is 8 and needed is 16 + 8 * 4 * 6 * 2 = 400 bytes. The
    // extra 16 bytes leave room for moving the base up to an aligned address.
    const u64 needed = 16 + u64(per_face) * 4 * 6 * n;
    if (storage.capacity() < needed) {
        // Growing to at least twice the old capacity keeps a slowly rising caster count from
        // reallocating every frame. Reserving can move the block, so the list pointers are set
        // only after it.
        const u64 doubled = u64(storage.capacity()) * 2 + 10;
        storage.reserve(u32(doubled > needed ? doubled : needed));
    }
    storage.resize(u32(needed));
    // Rounds the start up to a multiple of 16 bytes. As per_face is a multiple of four 4-byte
    // values, every array carved out below starts on a 16-byte boundary too.
    u32 *base = reinterpret_cast<u32 *>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15));
    for (u32 i = 0; i < n; ++i) {
        // Six arrays of per_face values belong to each face, so with per_face 8 the second face
        // starts 48 values, or 192 bytes, after the base. No two faces share memory, which lets
        // their culling jobs write at the same time.
        u32 *at = base + u64(i) * per_face * 6;
        CullingList &c = requests[i].list;
        c = {};
        c.mask = at;
        c.indices = at + per_face;
        c.rect_min_x = reinterpret_cast<float *>(at + 2 * per_face);
        c.rect_min_y = reinterpret_cast<float *>(at + 3 * per_face);
        c.rect_max_x = reinterpret_cast<float *>(at + 4 * per_face);
        c.rect_max_y = reinterpret_cast<float *>(at + 5 * per_face);
        c.objects = &casters;
        c.count = casters.count;
    }
}

} // namespace

void launch_atlas_face(AtlasFaceLaunch &f, Allocator &temp, GeneratorContext &context,
                       const CullingList &list, const Array<CullableRecord> &additional,
                       const RenderCamera *camera, const float region[4], u64 caster_key,
                       const AtlasFaceSettings &settings) {
    // The job launch gets this total along with the raw slot and class arrays, so it has to equal
    // the number of entries the two collect calls append.
    const u32 count = list.count + additional.size();
    RenderContext *setup = context.device->allocate_render_context();
    setup->layer = context.layer_configuration;
    setup->shader_context_index = settings.pass;
    setup->begin_commands(caster_key);
    setup->set_viewports({region[0], region[1], region[2], region[3], 0.0f, 1.0f});
    setup->set_scissor({region[0], region[1], region[2], region[3]});
    setup->end_commands();
    // The context joins the list that the caller of the generator run dispatches; nothing is
    // submitted here.
    context.render_contexts->push_back(setup);

    // The arrays come from the temporary allocator and are kept in the launch, as they must
    // outlive this function: the jobs are still running when it returns.
    f.slots = make_new<Array<u32>>(temp, temp);
    f.classes = make_new<Array<u32>>(temp, temp);
    f.contexts = make_new<Array<RenderContext *>>(temp, temp);
    f.resources = make_new<Array<RenderResourceContext *>>(temp, temp);
    f.slots->reserve(count);
    f.classes->reserve(count);
    collect_shadow_casters(list, *f.slots, *f.classes);
    collect_shadow_casters(additional, *f.slots, *f.classes);
    f.params = shadow_caster_params(context, context.camera, camera, caster_key, settings.lod_multiplier,
                                    settings.width, settings.height, settings.min_size, settings.pass);
    f.batch = start_shadow_caster_jobs("render_shadow_atlas", f.params, f.slots->data(), f.classes->data(),
                                       count, *f.contexts, *f.resources, settings.kernel);
}

// Completes what launch_atlas_face started, moving on from the launch's own arrays to the
// generator's context list. The launch and the allocator behind its arrays must still be alive.
void finish_atlas_face(AtlasFaceLaunch &f, GeneratorContext &context) {
    finish_shadow_caster_jobs(*context.device, f.batch, *context.job_manager, *f.contexts, *f.resources,
                              *context.render_contexts);
}

// Projects the light's volume into the view, measures how much of the screen the resulting
// rectangle covers and maps that coverage to a level.
u32 face_level(const ShadowFace &face, const RenderCamera &view) {
    float ndc[4];
    project_light_volume(ndc, face.shape, face.pose, view);
    return coverage_level(screen_coverage(ndc[0], ndc[1], ndc[2], ndc[3]));
}

void report_out_of_nodes(const PackingTree &tree, bool &logged) {
    // The caller owns the flag and keeps it across frames, so a scene that overflows the node
    // array every frame logs one error, not one per frame.
    if (!tree.out_of_nodes || logged) return;
    logged = true;
    logging::log(LOG_ERROR, "Renderer",
                 temp_printf("The size of the packing nodes array is too small, need to increase its default "
                             "size: %d",
                             int(PACKING_NODE_CAPACITY)));
}

void wait_for_boxes(CullingList &list) {
    // A list without box culling in flight, such as the emptied ones of a frame with no casters,
    // passes straight through. Clearing pending below makes a second call harmless.
    if (!list.pending) return;
    culling::wait_for_obb_culling(static_cast<CullingJobList *>(list.pending));
    list.pending = nullptr;
    // Compacting reads the results of the jobs, so it must follow the wait; only after it is
    // list.count the number of casters to draw.
    CullableObjects::compact_visible(list, true);
}

AtlasedShadowMapping::AtlasedShadowMapping(Allocator &a)
    : ShadowAtlas(ATLASED_SHADOW_MAPPING), registry_name(0), records(a), clear(false), output(0), padding(0),
      first_record(a), base_light(0), min_resolution(0), max_resolution(0), culling_storage(a), description(),
      record_count(0), output_name(), missing_output_logged(false), out_of_nodes_logged(false) {
    records.set_capacity(10);
    records.resize(8);
    memset(records.data(), 0, sizeof(ShadowFaceRecord) * records.size());
    description.format = ATLAS_FORMAT_UNKNOWN;
}

void AtlasedShadowMapping::load(ConstConfigItem item) {
    const ConstConfigItem out = item["output"];
    // An empty name is refused like a missing one, so output is always the id of a non-empty
    // string.
    if (out.type != ConstConfigItem::STRING || !*out.c_str())
        load_fatal("output", "is missing or not a string");
    output = IdString32(out.c_str()).id();
    // The id cannot be turned back into text, so the name is kept for the error message; one
    // longer than the buffer is cut short but still terminated.
    snprintf(output_name, sizeof output_name, "%s", out.c_str());
    const ConstConfigItem c = item["clear"];
    // Only a boolean true turns clearing on; a missing key or a value of another type leaves it
    // off.
    clear = c.type == ConstConfigItem::BOOL && c.to_bool();
    load_face_settings(item, ATLAS_LOAD_FUNCTION, "atlased_shadow_mapping", registry_name, padding,
                       min_resolution, max_resolution);
}

// Ends loading with a message naming the modifier and the key. Callers carry on after their checks
// as if the value were valid, so this must not return.
[[noreturn]] void atlas_load_fatal(const char *function, const char *modifier, const char *key,
                                   const char *problem) {
    error_handler::error(CRASH_KIND_FATAL, GENERATOR_SOURCE, __LINE__, function, "%s: \"%s\" %s", modifier,
                         key, problem);
    __builtin_unreachable();
}

float texel_number(ConstConfigItem item) {
    if (item.type == ConstConfigItem::INTEGER) return float(item.to_integer());
    // Anything but a number becomes NaN, which fails every ordered comparison. The range checks in
    // load_face_settings therefore also reject wrong types.
    return item.type == ConstConfigItem::FLOAT ? item.to_float() : __builtin_nanf("");
}

// Reads the settings into the caller's fields. The registry name and the padding are optional and
// leave their fields untouched when absent, while the resolution range is required.
void load_face_settings(ConstConfigItem item, const char *function, const char *modifier, u32 &registry_name,
                        u32 &padding, u32 &min_resolution, u32 &max_resolution) {
    const auto fatal = [&](const char *key, const char *problem) {
        atlas_load_fatal(function, modifier, key, problem);
    };
    const ConstConfigItem name = item["registry_name"];
    if (name.type == ConstConfigItem::STRING) registry_name = IdString32(name.c_str()).id();
    const ConstConfigItem pad = item["padding"];
    if (!pad.is_nil()) {
        const float v = texel_number(pad);
        // The comparisons are negated on purpose: v < 0 would be false for NaN and let it through
        // to the integer conversion.
        if (!(v >= 0) || !(v < MAX_TEXELS)) fatal("padding", "is not a texel count");
        padding = u32(v);
    }
    const ConstConfigItem range = item["min_max_resolution"];
    // Elements after the second are ignored.
    if (range.type != ConstConfigItem::ARRAY || range.size() < 2)
        fatal("min_max_resolution", "is missing or not an array of two integers");
    const float lo = texel_number(range.element(0)), hi = texel_number(range.element(1));
    if (!(lo >= 1) || !(hi >= 1)) fatal("min_max_resolution", "holds a resolution below 1");
    if (!(hi < MAX_TEXELS)) fatal("min_max_resolution", "holds a resolution past any render target");
    // With the upper bound checked on hi alone, this test also keeps lo inside the range that
    // converts to u32.
    if (lo > hi) fatal("min_max_resolution", "has its minimum above its maximum");
    // Fractions are dropped, so 512.7 becomes 512; as both values are at least 1, neither can
    // become 0.
    min_resolution = u32(lo);
    max_resolution = u32(hi);
}

// Maps a light and face to an index into the packed records. With base_light 3, first_record {0,
// 6, 7} and record_count 8, light 4 owns only record 6: face 0 gives 6 and face 1 gives
// NO_FACE_RECORD. The last light has no following entry, so its range ends at record_count.
u32 face_record_index(const Array<u32> &first_record, u32 base_light, u32 record_count, u32 light, u32 face) {
    // The first test must come first, since the unsigned subtraction would wrap for a light below
    // base_light.
    if (light < base_light || light - base_light >= first_record.size()) return NO_FACE_RECORD;
    const u32 i = light - base_light;
    const u32 first = first_record[i];
    const u32 end = i + 1 < first_record.size() ? first_record[i + 1] : record_count;
    return face < end - first ? first + face : NO_FACE_RECORD;
}

// The pointer leads into the records array, which render resizes and rewrites, so it should not be
// kept across frames.
const ShadowFaceRecord *AtlasedShadowMapping::record(u32 light, u32 face) const {
    const u32 i = face_record_index(first_record, base_light, record_count, light, face);
    return i == NO_FACE_RECORD ? nullptr : &records[i];
}

// The result is the zero matrix both for a face without a record and for one whose record was
// never given a region. Use has_shadow to tell whether the matrix is usable.
const Matrix4x4 *AtlasedShadowMapping::shadow_matrix(u32 light, u32 face, u32) const {
    const ShadowFaceRecord *r = record(light, face);
    return r ? &r->world_to_atlas : &ZERO_MATRIX;
}

// Unlike the matrix, the pose is filled in for every requested face, even if it ends up with no
// shadow.
const Matrix4x4 *AtlasedShadowMapping::shadow_pose(u32 light, u32 face) const {
    const ShadowFaceRecord *r = record(light, face);
    return r ? &r->pose : &ZERO_MATRIX;
}

bool AtlasedShadowMapping::has_shadow(u32 light, u32 face, u32) const {
    const ShadowFaceRecord *r = record(light, face);
    return r && r->has_shadow;
}

namespace {

// One frame of the modifier: its faces, their packing order and the atlas's size in texels.
struct AtlasFrame {
    AtlasFrame(RenderWorld &world, GeneratorContext &context, Allocator &temp, u32 W, u32 H)
        : world(world), context(context), temp(temp), requests(temp), keys(temp), W(W), H(H) {}

    RenderWorld &world;
    GeneratorContext &context;
    Allocator &temp;
    Array<FaceRequest> requests;
    Array<PackingKey> keys;
    u32 W, H;
};

// Every face of the shadow-casting lights gets a request and a record with no shadow yet. Returns
// the squared sum of the faces' resolutions.
u64 request_faces(AtlasedShadowMapping &m, AtlasFrame &frame, const ShadowLights &lights) {
    // Six faces per light is the upper bound used for all three arrays; the number really
    // requested is stored in record_count afterwards.
    frame.requests.reserve(6 * lights.count);
    frame.keys.reserve(6 * lights.count);
    m.records.resize(6 * lights.count);
    m.first_record.resize(lights.count);
    const u64 area = request_atlas_faces(lights, frame.context.camera, m.min_resolution, m.max_resolution,
                                         frame.requests, frame.keys, m.first_record);
    for (FaceRequest &q : frame.requests) {
        // Marks the face as having no jobs, since draw_faces may skip it and never launch any.
        q.launch.batch = JOB_BATCH_NONE;
        ShadowFaceRecord &r = m.records[q.record];
        // The records are reused from frame to frame, so the old matrix and flag are reset here;
        // draw_faces sets them again only for faces it draws.
        r.world_to_atlas = ZERO_MATRIX;
        r.pose = q.face.pose;
        r.has_shadow = 0;
    }
    m.record_count = frame.requests.size();
    return area;
}

// Each face's camera, and the casters it sees: culled by sphere, then by box (the boxes are waited
// for as the faces are drawn).
void cull_faces(AtlasedShadowMapping &m, AtlasFrame &frame) {
    CullableObjects &casters = frame.world.shadow_casters;
    ThreadPool &pool = *frame.context.job_manager->pool;
    const Array<PackingKey> &keys = frame.keys;
    // Cameras are still needed without cullable casters, because draw_faces also draws the world's
    // unculled casters into every face it can place.
    if (!casters.count) {
        for (u32 k = 0; k < keys.size(); ++k) {
            FaceRequest &q = frame.requests[keys[k].request];
            q.camera = make_face_camera(frame.temp, q.face, m.padding, q.resolution);
            q.list = {};
        }
        return;
    }
    lay_out_lists(m.culling_storage, frame.requests.data(), frame.requests.size(), casters);
    Array<SphereCullingRequest> spheres(frame.temp);
    spheres.resize(keys.size());
    for (u32 k = 0; k < keys.size(); ++k) {
        FaceRequest &q = frame.requests[keys[k].request];
        q.camera = make_face_camera(frame.temp, q.face, m.padding, q.resolution);
        spheres[k] = {q.camera, &casters, culling::SPHERE_OBJECTS_PER_JOB, q.list.mask, nullptr, 0, nullptr};
    }
    // Sphere culling of all faces starts in one call. The loop below then waits face by face and
    // starts each one's box culling at once, so early faces are already being tested while later
    // ones finish.
    culling::sphere_culling(spheres.data(), spheres.size(), frame.world.allocator, pool);
    for (u32 k = 0; k < keys.size(); ++k) {
        FaceRequest &q = frame.requests[keys[k].request];
        culling::wait_for_sphere_culling(spheres[k].jobs);
        // Box culling works on the compacted survivors of the sphere test, so the order of wait,
        // compact and box cull must stay.
        CullableObjects::compact_visible(q.list, false);
        // The threshold grows as the face shrinks: 4 / 512 is about 0.0078, while 4 / 128 is
        // 0.03125.
        const float min_size = 4.0f / float(q.resolution);
        culling::obb_cull_list(q.list, frame.world.allocator, q.camera->view_projection, pool, min_size,
                               min_size);
    }
}

// Places the faces in packing order and draws the casters of each that has any; a face with none
// leaves its region free for the next face of its size.
void draw_faces(AtlasedShadowMapping &m, AtlasFrame &frame, AtlasDrawing &d) {
    const Array<CullableRecord> &additional = frame.world.unculled_shadow_casters;
    const AtlasFaceSettings settings =
        atlas_face_settings(frame.context, frame.W, frame.H, 4.0f, FULL_CASTER_KERNEL);
    PackingTree tree(frame.temp);
    bool placing = true;
    for (u32 k = 0; k < frame.keys.size(); ++k) {
        FaceRequest &q = frame.requests[frame.keys[k].request];
        PackingNode *leaf = place_atlas_face(tree, placing, q.resolution, frame.W, frame.H);
        // The wait comes before the skip test for two reasons: list.count is not final until then,
        // and a face without a place must not leave jobs writing into the shared culling storage.
        wait_for_boxes(q.list);
        if (!leaf || q.list.count + additional.size() == 0) continue;
        // The leaf is claimed only now that the face is known to have casters.
        leaf->full = 1;
        // The region is in fractions of the atlas: a 512-texel face in a 2048 by 1024 target is
        // 0.25 wide and 0.5 high.
        const float region[4] = {leaf->x, leaf->y, float(q.resolution) / float(frame.W),
                                 float(q.resolution) / float(frame.H)};
        draw_atlas_face(d, q.launch, "local_shadow_casters", q.list, additional, q.camera, region, settings);
        ShadowFaceRecord &r = m.records[q.record];
        // Uses the same camera and region as the drawing, so lookups land on the texels this face
        // was drawn to.
        r.world_to_atlas = world_to_atlas(q.camera->view_projection, region);
        r.has_shadow = 1;
    }
    report_out_of_nodes(tree, m.out_of_nodes_logged);
}

void report_missing_output(AtlasedShadowMapping &m) {
    // The flag lives in the modifier, so a wrong output name is reported once and not every frame.
    if (m.missing_output_logged) return;
    m.missing_output_logged = true;
    logging::log(LOG_ERROR, "Renderer",
                 temp_printf("Render configuration: atlased_shadow_mapping output %s is not a render "
                             "target; no shadows are drawn",
                             m.output_name));
}

} // namespace

void AtlasedShadowMapping::render(RenderContext &rc, u64 key, GeneratorContext &context) {
    const RenderTargetDescription *target = find_target(context, output);
    // Registration happens before the early returns, so the modifier can be found by name even in
    // a frame that draws no shadows. The registry stores the bare address and owns nothing.
    if (registry_name && context.modifier_registry)
        context.modifier_registry->find_or_insert(registry_name)->value =
            u64(reinterpret_cast<uintptr_t>(this));
    RenderWorld *world = static_cast<RenderWorld *>(context.render_world);
    const ShadowLights lights = shadow_lights(world);
    ErrorContextScope e1("n_lights:", lights.n);
    ErrorContextScope e2("n_non_shadow_casting_render_lights:", lights.first);
    ErrorContextScope e3("n_shadow_casting_render_lights:", lights.count);
    if (lights.count == 0 || lights.n == 0) return;
    // A missing target is reported only when there are lights to draw; without them the method has
    // already returned.
    if (!target) return report_missing_output(*this);
    base_light = lights.first;
    const u32 W = target->width, H = target->height;
    if (!W || !H) return;

    // Declared before the frame and the drawing state, so it is destroyed after the arrays they
    // allocate from it.
    TempAllocator temp;
    AtlasFrame frame(*world, context, temp, W, H);
    const u64 area = request_faces(*this, frame, lights);
    description = *target;
    begin_atlas(rc, context, key, output, clear);
    // Sorting fixes the packing order, and cull_faces and draw_faces both walk the keys in it.
    // Fitting must precede culling, because the cameras and size thresholds are built from each
    // face's resolution.
    sort_packing_keys(frame.keys.data(), frame.keys.size());
    fit_faces_to_atlas(frame.requests.data(), frame.requests.size(), frame.keys.data(), min_resolution, area,
                       u64(W) * H, temp);
    cull_faces(*this, frame);

    AtlasDrawing d(rc, key, context, temp, frame.requests.size());
    draw_faces(*this, frame, d);
    // All faces are launched before any is finished here, so their caster jobs can overlap. The
    // cameras are deleted only afterwards, as the launches were set up from them.
    finish_atlas_faces(d);
    for (FaceRequest &q : frame.requests)
        if (q.camera) make_delete(temp, q.camera);
    rc.begin_commands(drawing_key(d, 0));
    // The faces left the viewport on the last one's region: what the generator draws next covers the view.
    set_context_viewport(rc, context);
    rc.marker("atlas shadow mapping", MARKER_END);
    rc.end_commands();
}

} // namespace resource_generator

} // namespace tarrowen
