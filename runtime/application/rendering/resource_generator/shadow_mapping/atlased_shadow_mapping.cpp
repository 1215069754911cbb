#include "application/rendering/resource_generator/shadow_mapping/atlased_shadow_mapping.h"

#include "application/rendering/culled_draw.h"
#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/generator_pass.h"
#include "application/rendering/resource_generator/modifier_constructors.h"
#include "application/rendering/resource_generator/modifier_load.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_faces.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_packing.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_caster_kernel.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/render_globals.h"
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
enum : u32 { SUB_ORDER_SHIFT = 30, ATLAS_FORMAT_UNKNOWN = 29, MAX_PENDING_FACES = 256 };
// Texel counts past this are no size any target has (and would not convert to u32).
const float MAX_TEXELS = 16777216.0f;

const Matrix4x4 ZERO_MATRIX = {};

[[noreturn]] void load_fatal(const char *key, const char *problem) {
    atlas_load_fatal(ATLAS_LOAD_FUNCTION, "atlased_shadow_mapping", key, problem);
}

u32 round_to_4(u32 n) {
    return (n + 3) & ~3u;
}

// One light face of this frame.
struct FaceRequest {
    ShadowFace face;
    RenderCamera *camera;
    u32 resolution;
    u32 record;
    CullingList list;
    CullingJobList *spheres;
    AtlasFaceLaunch launch;
};

// Mask, indices and four rectangles per face, each sized for the caster count rounded up to 4.
void lay_out_lists(Array<u8> &storage, FaceRequest *requests, u32 n, CullableObjects &casters) {
    const u32 per_face = round_to_4(casters.count);
    const u64 needed = 16 + u64(per_face) * 4 * 6 * n;
    if (storage.capacity() < needed) {
        const u64 doubled = u64(storage.capacity()) * 2 + 10;
        storage.reserve(u32(doubled > needed ? doubled : needed));
    }
    storage.resize(u32(needed));
    u32 *base = reinterpret_cast<u32 *>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15));
    for (u32 i = 0; i < n; ++i) {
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
    RenderWorld *world = static_cast<RenderWorld *>(context.render_world);
    const u32 count = list.count + additional.size();
    RenderContext *setup = context.device->allocate_render_context();
    setup->layer = context.layer_configuration;
    setup->shader_context_index = settings.pass;
    setup->begin_commands(caster_key);
    setup->set_viewports({region[0], region[1], region[2], region[3], 0.0f, 1.0f});
    setup->set_scissor({region[0], region[1], region[2], region[3]});
    setup->end_commands();
    context.render_contexts->push_back(setup);

    f.slots = make_new<Array<u32>>(temp, temp);
    f.classes = make_new<Array<u32>>(temp, temp);
    f.contexts = make_new<Array<RenderContext *>>(temp, temp);
    f.resources = make_new<Array<RenderResourceContext *>>(temp, temp);
    f.slots->reserve(count);
    f.classes->reserve(count);
    if (list.objects) {
        const u32 *handles = list.objects->words(CullableObjects::HANDLE);
        const u32 *klass = list.objects->words(CullableObjects::RENDER_CLASS);
        for (u32 i = 0; i < list.count; ++i) {
            f.slots->push_back(handles[list.indices[i]]);
            f.classes->push_back(klass[list.indices[i]]);
        }
    }
    for (const CullableRecord &c : additional) {
        f.slots->push_back(c.handle);
        f.classes->push_back(c.class_word & 0xFFFFFF);
    }
    ShadowCasterRenderParams &p = f.params;
    p.lod_camera = context.camera;
    p.shadow_camera = camera;
    p.render_world = world;
    p.device = context.device;
    p.resource_set = context.resource_set;
    p.sort_key = caster_key;
    p.lod_multiplier = settings.lod_multiplier;
    p.job_manager = context.job_manager;
    p.width = settings.width;
    p.height = settings.height;
    p.min_width = p.min_height = settings.min_size;
    p.pass_context_index = settings.pass;
    p.layer = context.layer_configuration;
    p.shader_data = context.shader_data;
    f.batch = start_shadow_caster_jobs("render_shadow_atlas", p, f.slots->data(), f.classes->data(), count,
                                       *f.contexts, *f.resources, settings.kernel);
}

void finish_atlas_face(AtlasFaceLaunch &f, GeneratorContext &context) {
    finish_shadow_caster_jobs(*context.device, f.batch, *context.job_manager, *f.contexts, *f.resources,
                              *context.render_contexts);
}

u32 face_level(const ShadowFace &face, const RenderCamera &view) {
    float ndc[4];
    project_light_volume(ndc, face.shape, face.pose, view);
    return coverage_level(screen_coverage(ndc[0], ndc[1], ndc[2], ndc[3]));
}

void report_out_of_nodes(const PackingTree &tree, bool &logged) {
    if (!tree.out_of_nodes || logged) return;
    logged = true;
    logging::log(LOG_ERROR, "Renderer",
                 temp_printf("The size of the packing nodes array is too small, need to increase its default "
                             "size: %d",
                             int(PACKING_NODE_CAPACITY)));
}

void wait_for_boxes(CullingList &list) {
    if (!list.pending) return;
    culling::wait_for_obb_culling(static_cast<CullingJobList *>(list.pending));
    list.pending = nullptr;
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
    if (out.type != ConstConfigItem::STRING || !*out.c_str())
        load_fatal("output", "is missing or not a string");
    output = IdString32(out.c_str()).id();
    snprintf(output_name, sizeof output_name, "%s", out.c_str());
    const ConstConfigItem c = item["clear"];
    clear = c.type == ConstConfigItem::BOOL && c.to_bool();
    load_face_settings(item, ATLAS_LOAD_FUNCTION, "atlased_shadow_mapping", registry_name, padding,
                       min_resolution, max_resolution);
}

[[noreturn]] void atlas_load_fatal(const char *function, const char *modifier, const char *key,
                                   const char *problem) {
    error_handler::error(CRASH_KIND_FATAL, GENERATOR_SOURCE, __LINE__, function, "%s: \"%s\" %s", modifier,
                         key, problem);
    __builtin_unreachable();
}

float texel_number(ConstConfigItem item) {
    if (item.type == ConstConfigItem::INTEGER) return float(item.to_integer());
    return item.type == ConstConfigItem::FLOAT ? item.to_float() : __builtin_nanf("");
}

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
        if (!(v >= 0) || !(v < MAX_TEXELS)) fatal("padding", "is not a texel count");
        padding = u32(v);
    }
    const ConstConfigItem range = item["min_max_resolution"];
    if (range.type != ConstConfigItem::ARRAY || range.size() < 2)
        fatal("min_max_resolution", "is missing or not an array of two integers");
    const float lo = texel_number(range.element(0)), hi = texel_number(range.element(1));
    if (!(lo >= 1) || !(hi >= 1)) fatal("min_max_resolution", "holds a resolution below 1");
    if (!(hi < MAX_TEXELS)) fatal("min_max_resolution", "holds a resolution past any render target");
    if (lo > hi) fatal("min_max_resolution", "has its minimum above its maximum");
    min_resolution = u32(lo);
    max_resolution = u32(hi);
}

u32 face_record_index(const Array<u32> &first_record, u32 base_light, u32 record_count, u32 light, u32 face) {
    if (light < base_light || light - base_light >= first_record.size()) return NO_FACE_RECORD;
    const u32 i = light - base_light;
    const u32 first = first_record[i];
    const u32 end = i + 1 < first_record.size() ? first_record[i + 1] : record_count;
    return face < end - first ? first + face : NO_FACE_RECORD;
}

const ShadowFaceRecord *AtlasedShadowMapping::record(u32 light, u32 face) const {
    const u32 i = face_record_index(first_record, base_light, record_count, light, face);
    return i == NO_FACE_RECORD ? nullptr : &records[i];
}

const Matrix4x4 *AtlasedShadowMapping::shadow_matrix(u32 light, u32 face, u32) const {
    const ShadowFaceRecord *r = record(light, face);
    return r ? &r->world_to_atlas : &ZERO_MATRIX;
}

const Matrix4x4 *AtlasedShadowMapping::shadow_pose(u32 light, u32 face) const {
    const ShadowFaceRecord *r = record(light, face);
    return r ? &r->pose : &ZERO_MATRIX;
}

bool AtlasedShadowMapping::has_shadow(u32 light, u32 face, u32) const {
    const ShadowFaceRecord *r = record(light, face);
    return r && r->has_shadow;
}

void AtlasedShadowMapping::render(RenderContext &rc, u64 key, GeneratorContext &context) {
    const RenderTargetDescription *target = find_target(context, output);
    if (registry_name && context.modifier_registry)
        context.modifier_registry->find_or_insert(registry_name)->value =
            u64(reinterpret_cast<uintptr_t>(this));
    RenderWorld *world = static_cast<RenderWorld *>(context.render_world);
    const ViewLights *lights = world ? &world->view_lights : nullptr;
    const u32 n = lights ? lights->visible.size() : 0;
    const u32 nns = lights ? (lights->first_shadow_caster < n ? lights->first_shadow_caster : n) : 0;
    const u32 ns = n - nns;
    ErrorContextScope e1("n_lights:", n);
    ErrorContextScope e2("n_non_shadow_casting_render_lights:", nns);
    ErrorContextScope e3("n_shadow_casting_render_lights:", ns);
    if (ns == 0 || n == 0) return;
    if (!target) {
        if (!missing_output_logged) {
            missing_output_logged = true;
            logging::log(LOG_ERROR, "Renderer",
                         temp_printf("Render configuration: atlased_shadow_mapping output %s is not a render "
                                     "target; no shadows are drawn",
                                     output_name));
        }
        return;
    }
    base_light = nns;
    const u32 W = target->width, H = target->height;
    if (!W || !H) return;

    TempAllocator temp;
    Array<FaceRequest> requests(temp);
    Array<PackingKey> keys(temp);
    requests.reserve(6 * ns);
    keys.reserve(6 * ns);
    records.resize(6 * ns);
    first_record.resize(ns);
    description = *target;

    u32 R = 0;
    u64 area = 0;
    for (u32 i = nns; i < n; ++i) {
        const RenderLight &light = *lights->visible[i];
        first_record[i - nns] = R;
        const u32 faces = shadow_face_count(light.state);
        for (u32 f = 0; f < faces; ++f) {
            FaceRequest q = {};
            q.face = shadow_face(light.state, light.world_pose, f);
            const u32 level = face_level(q.face, *context.camera);
            q.resolution = level_resolution(level, min_resolution, max_resolution);
            q.record = R + f;
            q.launch.batch = JOB_BATCH_NONE;
            area += u64(q.resolution) * q.resolution;
            keys.push_back({packing_key(level, i), requests.size()});
            requests.push_back(q);
            ShadowFaceRecord &r = records[R + f];
            r.world_to_atlas = ZERO_MATRIX;
            r.pose = q.face.pose;
            r.has_shadow = 0;
        }
        R += faces;
    }
    record_count = R;

    rc.begin_commands((u64(1) << SUB_ORDER_SHIFT) | key);
    rc.marker("atlas shadow mapping", MARKER_BEGIN);
    const u32 none[1] = {0};
    bind_render_targets(rc, context, none, 1, 0);
    bind_depth_stencil(rc, context, output, 0);
    if (clear) write_record(rc.stream, RENDER_COMMAND_CLEAR, ClearRecord{CLEAR_DEPTH | CLEAR_STENCIL});
    rc.end_commands();
    u64 order = 2;

    sort_packing_keys(keys.data(), keys.size());
    fit_faces_to_atlas(requests.data(), requests.size(), keys.data(), min_resolution, area, u64(W) * H, temp);

    CullableObjects &casters = world->shadow_casters;
    ThreadPool &pool = *context.job_manager->pool;
    const u32 additional = world->unculled_shadow_casters.size();
    if (casters.count) {
        lay_out_lists(culling_storage, requests.data(), requests.size(), casters);
        Array<SphereCullingRequest> spheres(temp);
        spheres.resize(keys.size());
        for (u32 k = 0; k < keys.size(); ++k) {
            FaceRequest &q = requests[keys[k].request];
            q.camera = make_face_camera(temp, q.face, padding, q.resolution);
            spheres[k] = {q.camera, &casters, culling::SPHERE_OBJECTS_PER_JOB, q.list.mask, nullptr,
                          0,        nullptr};
        }
        culling::sphere_culling(spheres.data(), spheres.size(), world->allocator, pool);
        for (u32 k = 0; k < keys.size(); ++k) {
            FaceRequest &q = requests[keys[k].request];
            culling::wait_for_sphere_culling(spheres[k].jobs);
            CullableObjects::compact_visible(q.list, false);
            const float min_size = 4.0f / float(q.resolution);
            culling::obb_cull_list(q.list, world->allocator, q.camera->view_projection, pool, min_size,
                                   min_size);
        }
    } else {
        for (u32 k = 0; k < keys.size(); ++k) {
            FaceRequest &q = requests[keys[k].request];
            q.camera = make_face_camera(temp, q.face, padding, q.resolution);
            q.list = {};
        }
    }

    const i32 pass =
        context.shader_manager ? context.shader_manager->context_index(IdString32("shadow_caster").id()) : -1;
    const float lod_multiplier = culled_draw::lod_multiplier(render_globals::settings());
    PackingTree tree(temp);
    bool placing = true;
    // Faces whose caster jobs may still run, in launch order; the job manager holds a bounded number
    // of batches, so the oldest are finished before it fills.
    Array<FaceRequest *> launched(temp);
    launched.reserve(requests.size());
    u32 finished = 0;
    const auto finish_until = [&](u32 end) {
        for (; finished < end; ++finished) {
            FaceRequest &f = *launched[finished];
            finish_atlas_face(f.launch, context);
        }
    };
    for (u32 k = 0; k < keys.size(); ++k) {
        FaceRequest &q = requests[keys[k].request];
        ShadowFaceRecord &r = records[q.record];
        PackingNode *leaf = placing ? insert_packing_node(tree.root, float(q.resolution) / float(W),
                                                          float(q.resolution) / float(H), tree)
                                    : nullptr;
        if (!leaf) {
            placing = false;
            wait_for_boxes(q.list);
            r.has_shadow = 0;
            continue;
        }
        wait_for_boxes(q.list);
        const u32 count = q.list.count + additional;
        if (count == 0) continue; // the leaf stays free for the next face of its size
        leaf->full = 1;
        rc.begin_commands((order << SUB_ORDER_SHIFT) | key);
        rc.marker("local_shadow_casters", MARKER_BEGIN);
        rc.end_commands();

        const float region[4] = {leaf->x, leaf->y, float(q.resolution) / float(W),
                                 float(q.resolution) / float(H)};
        const u64 caster_key = ((order + 1) << SUB_ORDER_SHIFT) | key;
        if (launched.size() - finished >= MAX_PENDING_FACES) finish_until(launched.size());
        launch_atlas_face(q.launch, temp, context, q.list, world->unculled_shadow_casters, q.camera, region,
                          caster_key, {pass, lod_multiplier, float(W), float(H), 4.0f, FULL_CASTER_KERNEL});
        launched.push_back(&q);

        rc.begin_commands(((order + 2) << SUB_ORDER_SHIFT) | key);
        rc.marker("local_shadow_casters", MARKER_END);
        rc.end_commands();
        order += 3;
        r.world_to_atlas = world_to_atlas(q.camera->view_projection, region);
        r.has_shadow = 1;
    }
    report_out_of_nodes(tree, out_of_nodes_logged);
    finish_until(launched.size());
    for (FaceRequest &q : requests)
        if (q.camera) make_delete(temp, q.camera);
    rc.begin_commands((order << SUB_ORDER_SHIFT) | key);
    // The faces left the viewport on the last one's region: what the generator draws next covers the view.
    set_context_viewport(rc, context);
    rc.marker("atlas shadow mapping", MARKER_END);
    rc.end_commands();
}

} // namespace resource_generator

} // namespace tarrowen
