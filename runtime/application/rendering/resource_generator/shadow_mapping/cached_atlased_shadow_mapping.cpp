/*
 * Draws the shadows of local lights into two depth atlases: a dynamic one that is repacked and
 * redrawn in each rendered frame, and a cached one of equal tiles whose maps are kept until a
 * light's pose or its static casters change. load checks the configuration and builds the tile
 * grid. render then gives each light face a record, lets the cache decide which faces need static
 * culling, starts the culling and draws the dynamic atlas before the cached one. The records link
 * the steps to the later readers: they start a frame with zero matrices and no flags, and get a
 * flag only once a map exists. Storage behind the caster lists belongs to the modifier and is
 * reused, so a frame's jobs must end before the next frame lays it out again.
 */
#include "application/rendering/resource_generator/shadow_mapping/cached_atlased_shadow_mapping.h"

#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/generator_pass.h"
#include "application/rendering/resource_generator/modifier_constructors.h"
#include "application/rendering/resource_generator/modifier_load.h"
#include "application/rendering/resource_generator/shadow_mapping/atlased_shadow_mapping.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_faces.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_planner.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/resources/dds_image.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/scene/cullable_objects.h"
#include "engine/scene/culling.h"
#include "engine/scene/render_camera.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/murmur_hash.h"
#include "foundation/utility/temp_printf.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tarrowen {

namespace resource_generator {

namespace {

const char *const CACHED_LOAD_FUNCTION = "tarrowen::resource_generator::CachedAtlasedShadow::load";
const char *const CACHED_NAME = "cached_atlased_shadow_mapping";
enum : u32 { CACHED_FORMAT_UNKNOWN = 29, CLEAR_MASK_FORMAT = 21 };
enum : u32 { TILE_TO_CLEAR = 255 };
// Exclusive upper bound for a configured tile size. It is 2^24, below which a float holds whole
// numbers exactly, so converting to u32 drops nothing but a fraction.
const float CACHED_MAX_TEXELS = 16777216.0f;
// Handed out for faces without a record, so the matrix queries always return a pointer that can be
// read.
const Matrix4x4 CACHED_ZERO_MATRIX = {};

[[noreturn]] void cached_fatal(const char *key, const char *problem) {
    atlas_load_fatal(CACHED_LOAD_FUNCTION, CACHED_NAME, key, problem);
}

// One light face of this frame, with its two maps.
struct CachedFace : AtlasFace {
    // The dynamic camera is made only in frames with dynamic maps, the cached one only for faces
    // with static_pass. Both live on the frame's temp allocator and are deleted in draw_atlases
    // after the jobs have finished.
    RenderCamera *dynamic_camera, *cached_camera;
    CullingList dynamic_list, static_list;
    // Held only between start_sphere_pass and start_box_pass; null means no sphere pass is running
    // for that list.
    CullingJobList *dynamic_spheres, *static_spheres;
    bool static_pass;   // the static casters are culled for the face this frame
    // Can be false while static_pass is true: the culled list may turn out empty, or may match the
    // map already in the tile.
    bool static_render; // and they are still to be drawn into the cached atlas
    AtlasFaceLaunch dynamic_launch, cached_launch;
};

// The light-sphere pre-pass over one caster set: mask and indices, sized for the set.
struct PrePass {
    CullingList list;
    CullingJobList *jobs;
};

// Returns a 16-byte aligned block of `words` u32s inside `storage`. The 16 extra bytes pay for the
// alignment, which skips at most 15. The pointer holds only until the next call on the same
// storage, which may move it; the pre-pass and the face lists therefore use separate arrays.
u32 *aligned_words(Array<u8> &storage, u64 words) {
    const u64 needed = 16 + words * 4;
    if (storage.capacity() < needed) {
        // Growing to at least twice the capacity keeps a slowly rising caster count from
        // reallocating each frame. With a capacity of 40 and 48 bytes needed, 90 are reserved.
        const u64 doubled = u64(storage.capacity()) * 2 + 10;
        storage.reserve(u32(doubled > needed ? doubled : needed));
    }
    storage.resize(u32(needed));
    return reinterpret_cast<u32 *>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15));
}

// Gives 0 for 0, 8 for 5 and 8 for 8. Arrays of such lengths take a multiple of 16 bytes, so the
// array laid out after one stays 16-byte aligned.
u32 round_up_4(u32 n) {
    return (n + 3) & ~3u;
}

// Splits one block into mask and indices of set 0, then mask and indices of set 1. Counts of 5 and
// 9 round to 8 and 12, so the block has 40 words with set 0 at words 0 and 8 and set 1 at words 16
// and 28.
void lay_out_pre_pass(Array<u8> &storage, PrePass passes[2], CullableObjects *sets[2]) {
    const u32 n0 = round_up_4(sets[0]->count), n1 = round_up_4(sets[1]->count);
    u32 *at = aligned_words(storage, 2 * u64(n0) + 2 * u64(n1));
    const u32 sizes[2] = {n0, n1};
    for (u32 s = 0; s < 2; ++s) {
        CullingList &c = passes[s].list;
        c = {};
        c.mask = at;
        c.indices = at + sizes[s];
        c.objects = sets[s];
        c.count = sets[s]->count;
        // Eight bytes per slot cover both its mask word and its index, padding slots included, so
        // nothing of the last frame is left in them.
        memset(at, 0, u64(sizes[s]) * 8);
        at += 2 * u64(sizes[s]);
        passes[s].jobs = nullptr;
    }
}

// Every face's two lists start from the pre-pass's survivors of each set.
void lay_out_face_lists(Array<u8> &storage, CachedFace *faces, u32 n, const PrePass passes[2]) {
    // These are the counts after the pre-pass, so cull_faces must have finished or zeroed both
    // sets before this runs.
    const u32 per[2] = {round_up_4(passes[0].list.count), round_up_4(passes[1].list.count)};
    u32 with_static = 0;
    for (u32 i = 0; i < n; ++i)
        with_static += faces[i].static_pass;
    // Each list takes six arrays: mask, indices and four rectangle bounds. Three faces with 5
    // dynamic survivors, one of which also has 9 static ones, need 6 * (3 * 8 + 1 * 12) = 216
    // words.
    u32 *at = aligned_words(storage, 6 * (u64(n) * per[0] + u64(with_static) * per[1]));
    for (u32 i = 0; i < n; ++i)
        for (u32 s = 0; s < 2; ++s) {
            CullingList &c = s == 0 ? faces[i].dynamic_list : faces[i].static_list;
            const CullingList &pre = passes[s].list;
            // An empty list gets no storage and a null `objects`, which start_sphere_pass and the
            // drawing loops take as nothing to do. The static condition must match the count in
            // with_static, or the lists would run past the block.
            if (!pre.count || (s == 1 && !faces[i].static_pass)) {
                c = {};
                continue;
            }
            const u32 k = per[s];
            c = {};
            c.mask = at;
            c.indices = at + k;
            c.rect_min_x = reinterpret_cast<float *>(at + 2 * k);
            c.rect_min_y = reinterpret_cast<float *>(at + 3 * k);
            c.rect_max_x = reinterpret_cast<float *>(at + 4 * k);
            c.rect_max_y = reinterpret_cast<float *>(at + 5 * k);
            c.objects = pre.objects;
            c.count = pre.count;
            // Copies the rounded-up length, so the padding slots hold the pre-pass's values and
            // not leftovers. Each face gets indices of its own to narrow down.
            memcpy(c.indices, pre.indices, u64(k) * 4);
            at += 6 * u64(k);
        }
}

// Leaves `jobs` null when the list has nothing to cull, which is how start_box_pass knows there is
// nothing to wait for. The request covers the count rounded up to four, for which
// lay_out_face_lists has made room.
void start_sphere_pass(CullingList &list, const RenderCamera *camera, CullingJobList *&jobs, Allocator &a,
                       ThreadPool &pool) {
    jobs = nullptr;
    if (!list.objects || !list.count) return;
    SphereCullingRequest r = {camera,    list.objects, culling::SPHERE_OBJECTS_PER_JOB,
                              list.mask, list.indices, round_up_4(list.count),
                              nullptr};
    culling::sphere_culling(&r, 1, a, pool);
    jobs = r.jobs;
}

// Waits for the sphere pass, keeps the survivors and starts the box pass.
void start_box_pass(CullingList &list, CullingJobList *&jobs, const RenderCamera &camera, float min_size,
                    Allocator &a, ThreadPool &pool) {
    // No sphere pass ran, so there is no box pass either; clearing `pending` tells wait_for_boxes
    // so.
    if (!jobs) {
        list.pending = nullptr;
        if (list.objects && list.count == 0) list.objects = nullptr;
        return;
    }
    // The sphere jobs write the mask that compaction reads, so they must end first. The box jobs
    // are only started here; the list may not be read until wait_for_boxes.
    culling::wait_for_sphere_culling(jobs);
    jobs = nullptr;
    CullableObjects::compact_visible(list, true);
    culling::obb_cull_list(list, a, camera.view_projection, pool, min_size, min_size);
}

// Hashes the matrix's bytes, so any bitwise difference counts as a new pose, even 0 against -0.
u32 pose_hash(const Matrix4x4 &pose) {
    return murmur_hash_32(&pose, sizeof pose, 0);
}

// The hash of the caster indices seeds the hash of the pose, so one number stands for which
// casters the face sees, in which order, and from where the light shines.
u32 caster_hash(const Matrix4x4 &pose, const CullingList &list) {
    const u32 seed = list.count ? murmur_hash_32(list.indices, list.count * 4, 0) : murmur_hash_32("", 0, 0);
    return murmur_hash_32(&pose, sizeof pose, seed);
}

// The light's address is its key in the cache, so its tiles are found again only while it stays at
// that address.
u64 light_identity(const RenderLight *light) {
    return u64(reinterpret_cast<uintptr_t>(light));
}

} // namespace

// Makes a texture with one byte per atlas tile; width and height count tiles, not texels. The
// description points into `bytes`, so the array must not be resized or freed while the texture may
// still be uploaded from it.
void describe_clear_mask(TextureDescription &mask, Array<u8> &bytes, u32 width, u32 height) {
    bytes.resize(width * height);
    if (!bytes.empty()) memset(bytes.data(), 0, bytes.size());
    mask.format = CLEAR_MASK_FORMAT;
    mask.image_kind = IMAGE_KIND_2D;
    mask.width = width;
    mask.height = height;
    mask.layers = 1;
    mask.mip_levels = 1;
    mask.name = IdString64("CachedAtlasedShadow::clear_mask").id();
    mask.surfaces.clear();
    mask.surfaces.push_back(bytes.data());
}

// Turns a tile's corner, in atlas units from 0 to 1, into its byte. In a 4 by 4 mask a tile at x
// 0.5, y 0.25 gives 2 + 1 * 4 = 6. An index past the end is ignored, as with an empty mask.
void mark_clear_tile(Array<u8> &bytes, u32 width, u32 height, const PackingNode &tile) {
    const u32 i = u32(tile.x * float(width)) + u32(tile.y * float(height)) * width;
    if (i < bytes.size()) bytes[i] = TILE_TO_CLEAR;
}

CachedAtlasedShadow::CachedAtlasedShadow(Allocator &a)
    : ShadowAtlas(CACHED_ATLASED_SHADOW_MAPPING), allocator(&a), dynamic_atlas(0), cached_atlas(0),
      registry_name(0), min_resolution(0), max_resolution(0), cached_resolution(0), padding(0), records(a),
      first_record(a), base_light(0), cache(a), face_lists(a), sphere_lists(a), dynamic_tree(a),
      description(), frame(0), static_version(0), clear_mask(a), clear_mask_bytes(a), mask_width(0),
      mask_height(0), clear_pass(a), clear_shader(a), maps(0), record_count(0), unusable(false),
      clear_shader_found(false), missing_output_logged(false), missing_clear_logged(false),
      out_of_nodes_logged(false), output_names() {
    records.set_capacity(10);
    records.resize(8);
    memset(records.data(), 0, sizeof(CachedShadowFaceRecord) * records.size());
    // Stands until the first render that finds the dynamic target and copies its description.
    description.format = CACHED_FORMAT_UNKNOWN;
}

// Releases the shader instance alone. The mask's GPU resource and the clear pass need a resource
// context, so they go in release.
CachedAtlasedShadow::~CachedAtlasedShadow() {
    ShaderInstance::release(clear_shader);
}

// Malformed settings end in a fatal error. A cached atlas that cannot be found, or a grid with too
// many tiles, only sets `unusable`, after which render returns before drawing.
void CachedAtlasedShadow::load(ConstConfigItem item, ShaderManager &shader_manager,
                               RenderResourceContext *resource_context, RenderInterface &render_interface) {
    const ConstConfigItem out = item["output"];
    // The order of the tests matters: elements are read only once the item is known to be an array
    // of two, and their text only once they are known to be strings.
    if (out.type != ConstConfigItem::ARRAY || out.size() != 2 ||
        out.element(0).type != ConstConfigItem::STRING || out.element(1).type != ConstConfigItem::STRING ||
        !*out.element(0).c_str() || !*out.element(1).c_str())
        cached_fatal("output", "is not an array of two strings");
    // The first name is the atlas redrawn each frame, the second the one that keeps its maps.
    dynamic_atlas = IdString32(out.element(0).c_str()).id();
    cached_atlas = IdString32(out.element(1).c_str()).id();
    // Names of more than 63 characters are cut to leave room for the terminator. Only log messages
    // use these copies; lookups go through the hashed names.
    for (u32 i = 0; i < 2; ++i)
        snprintf(output_names[i], sizeof output_names[i], "%s", out.element(i).c_str());
    load_face_settings(item, CACHED_LOAD_FUNCTION, CACHED_NAME, registry_name, padding, min_resolution,
                       max_resolution);
    const float tile = texel_number(item["cached_resolution"]);
    // The comparisons are negated so that NaN, which texel_number gives for a missing or
    // non-numeric item, fails them too. 0.5 is refused, while 256.7 passes and becomes 256.
    if (!(tile >= 1) || !(tile < CACHED_MAX_TEXELS))
        cached_fatal("cached_resolution", "is missing or not a positive texel count");
    cached_resolution = u32(tile);

    // The atlas is looked up at load because its size fixes the tile grid; render finds it again
    // through the generator's context.
    const RenderResource *found = render_interface.global_resources
                                      ? render_interface.global_resources->find(IdString32(cached_atlas))
                                      : nullptr;
    if (!found || !is_render_target(*found)) {
        unusable = true;
        logging::log(
            LOG_ERROR, "Renderer",
            temp_printf("Render configuration: %s cached atlas %s is not a global render target; the "
                        "modifier draws no shadows",
                        CACHED_NAME, output_names[1]));
    } else {
        // The cast relies on the is_render_target test above.
        const RenderTargetDescription &atlas = *reinterpret_cast<const RenderTargetDescription *>(found);
        if (atlas.width != atlas.height) cached_fatal("output", "names a cached atlas that is not square");
        // A tile wider than the atlas would make the divisions below give a mask of zero tiles.
        if (cached_resolution > atlas.width)
            cached_fatal("cached_resolution", "is above the cached atlas size");
        if (!cache.build_tile_grid(atlas.width, cached_resolution)) {
            unusable = true;
            logging::log(
                LOG_ERROR, "Renderer",
                temp_printf("Render configuration: %s \"cached_resolution\" %u divides the cached atlas "
                            "%s into more tiles than the %u packing nodes hold; the modifier draws no "
                            "shadows",
                            CACHED_NAME, cached_resolution, output_names[1], u32(PACKING_NODE_CAPACITY)));
        }
        // One mask texel per tile: a 2048 atlas with tiles of 256 gives 8 by 8, or 64 bytes.
        mask_width = atlas.width / cached_resolution;
        mask_height = atlas.height / cached_resolution;
    }
    // Runs for an unusable atlas as well. The mask is then 0 by 0 with no bytes, and the next line
    // allocates no resource for it.
    describe_clear_mask(clear_mask, clear_mask_bytes, mask_width, mask_height);
    if (resource_context && !clear_mask_bytes.empty()) resource_context->alloc(&clear_mask.resource);
    fullscreen_helper::setup(clear_pass, *allocator, resource_context, false, nullptr);
    const ConstConfigItem shader = item["shader"];
    // The name is kept even when the shader is not found, so reload_shaders can look for it again.
    // Without the shader, clear_tiles refuses and stale tiles are not redrawn.
    if (shader.type == ConstConfigItem::STRING) {
        clear_shader.name = IdString32(shader.c_str()).id();
        clear_shader_found = shader_manager.find(clear_shader.name, clear_shader, nullptr);
    }
}

void CachedAtlasedShadow::release(RenderResourceContext *resource_context) {
    // The handle is set to NONE below, so a second call does not free the resource twice.
    if (resource_context && clear_mask.resource.handle != render_resource_handle::NONE)
        resource_context->dealloc(&clear_mask.resource);
    clear_mask.resource.handle = render_resource_handle::NONE;
    // The surfaces point into clear_mask_bytes, so they are dropped before that memory is freed.
    clear_mask.surfaces.clear();
    clear_mask_bytes.set_capacity(0);
    ShaderInstance::release(clear_shader);
    clear_shader_found = false;
    fullscreen_helper::release(clear_pass, *allocator, resource_context);
}

void CachedAtlasedShadow::reload_shaders(ShaderManager &shader_manager) {
    if (clear_shader.name) clear_shader_found = shader_manager.find(clear_shader.name, clear_shader, nullptr);
}

// The pointer goes into `records`, which render resizes, so it must not be kept across frames.
const CachedShadowFaceRecord *CachedAtlasedShadow::record(u32 light, u32 face) const {
    const u32 i = face_record_index(first_record, base_light, record_count, light, face);
    return i == NO_FACE_RECORD ? nullptr : &records[i];
}

// Any `kind` without the CACHED_MAP bit selects the dynamic matrix. A face that has a record but
// no such map yields a zero matrix as well, since request_faces resets both.
const Matrix4x4 *CachedAtlasedShadow::shadow_matrix(u32 light, u32 face, u32 kind) const {
    const CachedShadowFaceRecord *r = record(light, face);
    if (!r) return &CACHED_ZERO_MATRIX;
    return (kind & CACHED_MAP) ? &r->cached_world_to_atlas : &r->dynamic_world_to_atlas;
}

// The pose is there for any face with a record, even if neither map was drawn.
const Matrix4x4 *CachedAtlasedShadow::shadow_pose(u32 light, u32 face) const {
    const CachedShadowFaceRecord *r = record(light, face);
    return r ? &r->pose : &CACHED_ZERO_MATRIX;
}

// With several bits in `mask`, one matching map is enough.
bool CachedAtlasedShadow::has_shadow(u32 light, u32 face, u32 mask) const {
    const CachedShadowFaceRecord *r = record(light, face);
    return r && (r->flags & mask) != 0;
}

namespace {

// One frame of the modifier: its faces in packing order, the lights' spheres and the two caster
// sets' pre-passes.
struct CachedFrame {
    CachedFrame(RenderWorld &world, GeneratorContext &context, Allocator &temp)
        : world(world), context(context), temp(temp), pool(*context.job_manager->pool), faces(temp),
          keys(temp), spheres(temp), sets{&world.dynamic_shadow_casters, &world.static_shadow_casters}, pre(),
          dynamic_maps(false), W(0), H(0), CW(0), CH(0) {}

    RenderWorld &world;
    GeneratorContext &context;
    Allocator &temp;
    ThreadPool &pool;
    Array<CachedFace> faces;
    // The loops go over the sorted keys, and keys[k].request is the index into `faces`; the faces
    // themselves are not reordered.
    Array<PackingKey> keys;
    // x, y, z and reach of each shadow-casting light.
    Array<float> spheres;
    // Set 0 is the dynamic casters and set 1 the static ones; `pre` and the loops over both sets
    // use the same order.
    CullableObjects *sets[2];
    PrePass pre[2];
    bool dynamic_maps;
    // Sizes in texels, W by H of the dynamic atlas and CW by CH of the cached one. They are used
    // as divisors, so render returns before building a frame if any is zero.
    u32 W, H, CW, CH;
};

// Keeps the set's casters within reach of some light.
void sphere_pre_pass(CachedFrame &cf, u32 set) {
    // Waits for the jobs at once, because the number of survivors decides how much storage the
    // face lists get.
    SphereSphereCullingRequest r = {cf.sets[set],      culling::SPHERE_OBJECTS_PER_JOB, cf.pre[set].list.mask,
                                    cf.spheres.data(), cf.spheres.size() / 4,           nullptr};
    culling::sphere_sphere_culling(r, cf.world.allocator, cf.pool);
    culling::wait_for_sphere_sphere_culling(r.jobs);
    CullableObjects::compact_visible(cf.pre[set].list, false);
}

// Only casters within reach of some light are culled per face. Without a dynamic caster in reach of
// any light no face has a dynamic map, so the faces are not measured or packed.
void dynamic_pre_pass(CachedAtlasedShadow &m, CachedFrame &cf, const ShadowLights &lights) {
    lay_out_pre_pass(m.sphere_lists, cf.pre, cf.sets);
    cf.spheres.reserve(4 * lights.count);
    for (u32 i = lights.first; i < lights.n; ++i) {
        const RenderLight &light = *lights.view->visible[i];
        // Row 3 of the pose holds the light's position, and falloff_end serves as the sphere's
        // radius.
        cf.spheres.push_back(light.world_pose.m[3][0]);
        cf.spheres.push_back(light.world_pose.m[3][1]);
        cf.spheres.push_back(light.world_pose.m[3][2]);
        cf.spheres.push_back(light.state.falloff_end);
    }
    // Only the dynamic set is culled here. The static set waits for check_cache, which may find
    // that no face needs it.
    if (cf.sets[0]->count) sphere_pre_pass(cf, 0);
    cf.dynamic_maps = cf.pre[0].list.count != 0;
}

// Every face gets a request and a record with no map yet; with dynamic maps the faces are fitted to
// the dynamic atlas and get their cameras.
void request_faces(CachedAtlasedShadow &m, CachedFrame &cf, const ShadowLights &lights) {
    const u64 area =
        request_atlas_faces(lights, cf.dynamic_maps ? cf.context.camera : nullptr, m.min_resolution,
                            m.max_resolution, cf.faces, cf.keys, m.first_record);
    for (CachedFace &q : cf.faces) {
        // Marks both launches as having no jobs, since many faces may never be drawn this frame.
        q.dynamic_launch.batch = q.cached_launch.batch = JOB_BATCH_NONE;
        // `records` is reused between frames, so each field is written here, or a reader could see
        // the last frame's map.
        CachedShadowFaceRecord &r = m.records[q.record];
        r.dynamic_world_to_atlas = CACHED_ZERO_MATRIX;
        r.cached_world_to_atlas = CACHED_ZERO_MATRIX;
        r.pose = q.face.pose;
        r.flags = 0;
    }
    m.record_count = cf.faces.size();
    if (cf.context.resource_set)
        cf.context.resource_set->set(IdString32("shadow_clear_mask"), &m.clear_mask.resource);
    // Sorted before the early return below, because the cached atlas goes through the keys even in
    // frames without dynamic maps.
    sort_packing_keys(cf.keys.data(), cf.keys.size());
    if (!cf.dynamic_maps) return;
    // The budget is multiplied in 64 bits, as a 65536 by 65536 atlas would overflow 32. The
    // cameras come afterwards because they depend on the final, possibly halved resolution.
    fit_faces_to_atlas(cf.faces.data(), cf.faces.size(), cf.keys.data(), m.min_resolution, area,
                       u64(cf.W) * cf.H, cf.temp);
    for (CachedFace &q : cf.faces)
        q.dynamic_camera = make_face_camera(cf.temp, q.face, m.padding, q.resolution);
}

// A modified static set may have changed what any face sees. The cache is checked before any culling,
// so that a frame where every cached map holds culls no static caster. Returns the faces whose static
// casters are culled this frame.
u32 check_cache(CachedAtlasedShadow &m, CachedFrame &cf) {
    u32 scheduled = 0;
    bool static_changed = false;
    if (cf.world.static_shadow_casters.version != m.static_version) {
        m.static_version = cf.world.static_shadow_casters.version;
        static_changed = true;
    }
    for (u32 k = 0; k < cf.keys.size(); ++k) {
        CachedFace &q = cf.faces[cf.keys[k].request];
        // Null when the light holds no cache entry; its face is then culled like one whose map is
        // stale.
        CachedLightEntry *e = m.cache.find(light_identity(q.light));
        const u32 f = q.face_index;
        bool changed = static_changed;
        if (e && pose_hash(q.light->world_pose) != e->pose_hash[f]) changed = true;
        // Stamps the entry with the same frame number that is later passed to evict.
        if (e) e->last_used_frame = m.frame;
        // Bit f stands for face f, so face 2 tests the value 4. The face keeps no cached flag and
        // costs no culling while neither the static set's version nor the light's pose changes.
        if (e && !changed && (e->empty_faces & (1u << f))) continue; // still nothing to draw
        if (!e || !e->tile[f] || changed) {
            // This only asks for culling. Whether the map is really redrawn is settled in
            // mark_tiles_to_clear, once the face's casters are known.
            q.static_pass = true;
            ++scheduled;
            q.cached_camera = make_face_camera(cf.temp, q.face, m.padding, m.cached_resolution);
            continue;
        }
        // The tile is still valid, so the matrix stored when it was drawn is used again.
        CachedShadowFaceRecord &r = m.records[q.record];
        r.cached_world_to_atlas = e->world_to_atlas[f];
        r.flags |= ShadowAtlas::CACHED_MAP;
        ++m.maps;
    }
    return scheduled;
}

// Starts each face's culling: the static set's pre-pass when a face needs it, then the sphere and box
// passes of both maps (the boxes are waited for as the faces are drawn).
void cull_faces(CachedAtlasedShadow &m, CachedFrame &cf, u32 scheduled) {
    // Without a scheduled face the static count is set to 0. lay_out_pre_pass left it at the size
    // of the whole set, and the list would otherwise pass for culled.
    if (scheduled && cf.sets[1]->count)
        sphere_pre_pass(cf, 1);
    else
        cf.pre[1].list.count = 0;
    lay_out_face_lists(m.face_lists, cf.faces.data(), cf.faces.size(), cf.pre);
    Allocator &a = cf.world.allocator;
    // The sphere passes of both maps are all started before the first wait in the last loop, so
    // they can overlap on the thread pool.
    for (u32 k = 0; k < cf.keys.size(); ++k) {
        CachedFace &q = cf.faces[cf.keys[k].request];
        start_sphere_pass(q.dynamic_list, q.dynamic_camera, q.dynamic_spheres, a, cf.pool);
    }
    for (u32 k = 0; k < cf.keys.size(); ++k) {
        CachedFace &q = cf.faces[cf.keys[k].request];
        if (q.static_pass) start_sphere_pass(q.static_list, q.cached_camera, q.static_spheres, a, cf.pool);
    }
    for (u32 k = 0; k < cf.keys.size(); ++k) {
        CachedFace &q = cf.faces[cf.keys[k].request];
        // Without dynamic maps there is no camera to dereference. The size limit shrinks as the
        // resolution grows: 4 / 256 is 0.015625, 4 / 1024 about 0.0039. Static lists pass 0, so no
        // caster is dropped from a kept map for being small.
        if (cf.dynamic_maps)
            start_box_pass(q.dynamic_list, q.dynamic_spheres, *q.dynamic_camera, 4.0f / float(q.resolution),
                           a, cf.pool);
        if (q.static_pass)
            start_box_pass(q.static_list, q.static_spheres, *q.cached_camera, 0.0f, a, cf.pool);
    }
}

// Packs the faces into the dynamic atlas, which is redrawn every frame, and draws the dynamic casters of
// each that has any; a face with none leaves its region free for the next face of its size.
void draw_dynamic_atlas(CachedAtlasedShadow &m, CachedFrame &cf, AtlasDrawing &d,
                        const AtlasFaceSettings &settings) {
    const Array<CullableRecord> no_additional(cf.temp);
    PackingTree &tree = m.dynamic_tree;
    // Packing starts over each frame from a single free root covering the whole atlas in units of
    // 0 to 1.
    tree.nodes.clear();
    tree.root = PackingNode();
    tree.root.width = tree.root.height = 1.0f;
    tree.out_of_nodes = false;
    bool placing = true;
    for (u32 k = 0; k < cf.keys.size() && cf.dynamic_maps; ++k) {
        CachedFace &q = cf.faces[cf.keys[k].request];
        PackingNode *leaf = place_atlas_face(tree, placing, q.resolution, cf.W, cf.H);
        // Waits even when the face got no place, because its jobs still use the list storage that
        // the next frame lays out anew.
        wait_for_boxes(q.dynamic_list);
        if (!leaf || !q.dynamic_list.objects || q.dynamic_list.count == 0) continue;
        leaf->full = 1;
        // A 512 texel face in a 2048 atlas covers 0.25 of each side.
        const float region[4] = {leaf->x, leaf->y, float(q.resolution) / float(cf.W),
                                 float(q.resolution) / float(cf.H)};
        draw_atlas_face(d, q.dynamic_launch, "local_shadow_casters", q.dynamic_list, no_additional,
                        q.dynamic_camera, region, settings);
        CachedShadowFaceRecord &r = m.records[q.record];
        r.dynamic_world_to_atlas = world_to_atlas(q.dynamic_camera->view_projection, region);
        r.flags |= ShadowAtlas::DYNAMIC_MAP;
        ++m.maps;
    }
    report_out_of_nodes(tree, m.out_of_nodes_logged);
}

// Closes the dynamic atlas and binds the cached one.
void switch_to_cached_atlas(CachedAtlasedShadow &m, AtlasDrawing &d) {
    d.rc.begin_commands(drawing_key(d, 0));
    d.rc.marker("atlas shadow mapping", MARKER_END);
    d.rc.end_commands();
    d.rc.begin_commands(drawing_key(d, 1));
    d.rc.marker("cached atlas shadow mapping", MARKER_BEGIN);
    const u32 none[1] = {0};
    bind_render_targets(d.rc, d.context, none, 1, 0);
    bind_depth_stencil(d.rc, d.context, m.cached_atlas, 0);
    d.rc.end_commands();
    // Two keys were used above, so the commands that follow must start after them.
    d.order += 2;
}

// Which cached maps still hold and which tiles must be cleared before they are drawn again (the clear
// mask). Returns whether any tile is to be cleared; `needed` is set to the faces that need a new tile.
bool mark_tiles_to_clear(CachedAtlasedShadow &m, CachedFrame &cf, u32 &needed) {
    // Marks last for one frame; one left over would wipe a tile whose map still holds.
    if (!m.clear_mask_bytes.empty()) memset(m.clear_mask_bytes.data(), 0, m.clear_mask_bytes.size());
    bool change = false;
    needed = 0;
    for (u32 k = 0; k < cf.keys.size(); ++k) {
        CachedFace &q = cf.faces[cf.keys[k].request];
        if (!q.static_pass) continue;
        // From here on the face's list is final, so its count and indices can be judged and
        // hashed.
        wait_for_boxes(q.static_list);
        const u32 f = q.face_index;
        CachedLightEntry *e = m.cache.find(light_identity(q.light));
        // Keeping the pose hash with the empty bit lets check_cache skip the face next frame. A
        // light without an entry has nowhere to keep this, so its face is culled again.
        if (!q.static_list.objects || q.static_list.count == 0) {
            // A tile's old map must not be taken as valid once its casters are gone.
            if (e) {
                e->empty_faces |= u8(1u << f);
                e->pose_hash[f] = pose_hash(q.light->world_pose);
                e->caster_hash[f] = 0;
            }
            continue;
        }
        if (e) e->empty_faces &= u8(~(1u << f));
        q.static_render = true;
        if (!e || !e->tile[f]) {
            ++needed;
            change = true;
            continue;
        }
        // The face was culled because the pose or the static set's version changed, or it had been
        // empty. If pose and caster indices hash as they did when the tile was drawn, the map
        // stays and the drawing is called off.
        if (caster_hash(q.light->world_pose, q.static_list) == e->caster_hash[f]) {
            e->last_used_frame = m.frame;
            CachedShadowFaceRecord &r = m.records[q.record];
            r.cached_world_to_atlas = e->world_to_atlas[f];
            r.flags |= ShadowAtlas::CACHED_MAP;
            ++m.maps;
            q.static_render = false;
            continue;
        }
        change = true;
        // The light keeps its tile, but the old depth must go before the new casters are drawn
        // over it.
        mark_clear_tile(m.clear_mask_bytes, m.mask_width, m.mask_height, *e->tile[f]);
    }
    return change;
}

// Frees the tiles the new faces will take, uploads the mask and clears its tiles. Returns false when
// the tiles could not be cleared (no clear shader).
bool clear_tiles(CachedAtlasedShadow &m, AtlasDrawing &d, u32 needed) {
    if (needed) {
        // The eviction is all in the condition: it runs until enough tiles are free or evict finds
        // nothing more to give up.
        while (m.cache.free_tiles.size() < needed && m.cache.evict(m.frame)) {
        }
        // Marks the last tiles of the free list, which relies on acquire taking them from that
        // end. With 10 free and 3 needed these are 7, 8 and 9; with 2 free and 5 needed, both are
        // marked.
        const u32 free = m.cache.free_tiles.size();
        const u32 handed = needed < free ? needed : free;
        for (u32 i = free - handed; i < free; ++i)
            mark_clear_tile(m.clear_mask_bytes, m.mask_width, m.mask_height, *m.cache.free_tiles[i]);
    }
    drawing_marker(d, "update clear mask", MARKER_BEGIN);
    // The mask must be uploaded before the clear pass below samples it.
    d.rc.update(&m.clear_mask);
    bool cleared = true;
    if (m.clear_shader_found) {
        const u32 mask_input = IdString32("shadow_clear_mask").id();
        const fullscreen_helper::PassParameters p = {
            nullptr, &m.clear_shader, &mask_input, 1, nullptr, 0, m.cached_atlas, 0, 0, 0, 0, 1, nullptr};
        fullscreen_helper::render(m.clear_pass, p, d.rc, d.key, &d.order, ATLAS_SUB_ORDER_SHIFT, d.context);
    } else {
        // The false return keeps draw_cached_atlas from drawing over old depth. The stored hashes
        // stay as they were.
        cleared = false;
        if (!m.missing_clear_logged) {
            m.missing_clear_logged = true;
            logging::log(
                LOG_ERROR, "Renderer",
                temp_printf("Render configuration: %s has no clear shader; the cached atlas %s is not "
                            "redrawn",
                            CACHED_NAME, m.output_names[1]));
        }
    }
    drawing_marker(d, "update clear mask", MARKER_END);
    return cleared;
}

// Draws the static casters of each face whose cached map is stale into its tile and keeps the map in
// the cache; a face that gets no tile keeps no cached map this frame and is tried again.
void draw_cached_atlas(CachedAtlasedShadow &m, CachedFrame &cf, AtlasDrawing &d,
                       const AtlasFaceSettings &settings) {
    const Array<CullableRecord> no_additional(cf.temp);
    for (u32 k = 0; k < cf.keys.size(); ++k) {
        CachedFace &q = cf.faces[cf.keys[k].request];
        if (!q.static_render) continue;
        const u64 id = light_identity(q.light);
        const u32 f = q.face_index;
        CachedLightEntry *e = &m.cache.acquire(id, f);
        e->last_used_frame = m.frame;
        // Evicting may free a tile for this face, so the entry is acquired again; the old pointer
        // is not relied on after the cache has changed.
        if (!e->tile[f] && m.cache.evict(m.frame)) e = &m.cache.acquire(id, f);
        // No tile was left. The record keeps its zero matrix and no cached flag, and with no tile
        // in the entry check_cache schedules the face again next frame.
        if (!e->tile[f]) continue;
        PackingNode *tile = e->tile[f];
        // A 256 texel tile in a 4096 atlas covers 0.0625 of each side.
        const float region[4] = {tile->x, tile->y, float(m.cached_resolution) / float(cf.CW),
                                 float(m.cached_resolution) / float(cf.CH)};
        tile->full = 1;
        draw_atlas_face(d, q.cached_launch, "cached_local_shadow_casters", q.static_list, no_additional,
                        q.cached_camera, region, settings);
        CachedShadowFaceRecord &r = m.records[q.record];
        r.cached_world_to_atlas = world_to_atlas(q.cached_camera->view_projection, region);
        r.flags |= ShadowAtlas::CACHED_MAP;
        ++m.maps;
        // The hashes are kept once the map is drawn, so that a face left undrawn is checked again.
        e->world_to_atlas[f] = r.cached_world_to_atlas;
        e->pose_hash[f] = pose_hash(q.light->world_pose);
        e->caster_hash[f] = caster_hash(q.light->world_pose, q.static_list);
    }
}

// Draws the dynamic atlas, then the cached one where its tiles could be cleared, and closes both once
// every face's jobs are done.
void draw_atlases(CachedAtlasedShadow &m, CachedFrame &cf, RenderContext &rc, u64 key) {
    const AtlasFaceSettings dynamic_settings =
        atlas_face_settings(cf.context, cf.W, cf.H, 4.0f, CACHED_CASTER_KERNEL);
    AtlasFaceSettings cached_settings = dynamic_settings;
    cached_settings.width = float(cf.CW), cached_settings.height = float(cf.CH),
    cached_settings.min_size = 0.0f;
    // Room for two launches per face, one in each atlas.
    AtlasDrawing d(rc, key, cf.context, cf.temp, 2 * cf.faces.size());
    draw_dynamic_atlas(m, cf, d, dynamic_settings);
    switch_to_cached_atlas(m, d);
    u32 needed = 0;
    // clear_tiles runs only when something is to be cleared. With nothing to clear `cleared` is
    // true, and draw_cached_atlas finds no face with static_render set.
    const bool cleared = !mark_tiles_to_clear(m, cf, needed) || clear_tiles(m, d, needed);
    if (cleared) draw_cached_atlas(m, cf, d, cached_settings);

    // The jobs were given the cameras and lists, so they must end before the cameras are deleted
    // below.
    finish_atlas_faces(d);
    for (CachedFace &q : cf.faces) {
        if (q.dynamic_camera) make_delete(cf.temp, q.dynamic_camera);
        if (q.cached_camera) make_delete(cf.temp, q.cached_camera);
    }
    rc.begin_commands(drawing_key(d, 0));
    // The faces left the viewport on the last one's region: what the generator draws next covers the view.
    set_context_viewport(rc, cf.context);
    rc.marker("cached atlas shadow mapping", MARKER_END);
    rc.end_commands();
}

void report_missing_output(CachedAtlasedShadow &m, bool dynamic_found) {
    // Takes back the last frame's records, so readers get zero matrices and no shadow instead of
    // maps that are no longer drawn.
    m.record_count = 0;
    m.first_record.clear();
    if (m.missing_output_logged) return;
    m.missing_output_logged = true;
    // When both outputs are missing, the dynamic one is named.
    logging::log(
        LOG_ERROR, "Renderer",
        temp_printf("Render configuration: %s output %s is not a render target; no shadows are drawn",
                    CACHED_NAME, m.output_names[dynamic_found ? 1 : 0]));
}

} // namespace

void CachedAtlasedShadow::render(RenderContext &rc, u64 key, GeneratorContext &context) {
    const RenderTargetDescription *dynamic_target = find_target(context, dynamic_atlas);
    const RenderTargetDescription *cached_target = find_target(context, cached_atlas);
    if (dynamic_target) description = *dynamic_target;
    // Registered before the early returns, so that the modifier can be looked up even in a frame
    // that draws nothing.
    if (registry_name && context.modifier_registry)
        context.modifier_registry->find_or_insert(registry_name)->value =
            u64(reinterpret_cast<uintptr_t>(this));
    RenderWorld *world = static_cast<RenderWorld *>(context.render_world);
    const ShadowLights lights = shadow_lights(world);
    base_light = lights.first;
    maps = 0;
    if (lights.count == 0 || unusable) return;
    if (!dynamic_target || !cached_target) return report_missing_output(*this, dynamic_target != nullptr);
    if (!dynamic_target->width || !dynamic_target->height || !cached_target->width || !cached_target->height)
        return;

    // Declared before the frame, so it is destroyed after the arrays that live on it.
    TempAllocator temp;
    CachedFrame cf(*world, context, temp);
    cf.W = dynamic_target->width, cf.H = dynamic_target->height;
    cf.CW = cached_target->width, cf.CH = cached_target->height;
    // Reserves six faces per light, the most a light can have here, since `records` is sized the
    // same way.
    cf.faces.reserve(6 * lights.count);
    cf.keys.reserve(6 * lights.count);
    records.resize(6 * lights.count);
    first_record.resize(lights.count);
    // The order is fixed: the pre-pass decides whether there are dynamic maps, request_faces
    // resets the records that check_cache then flags, and cull_faces needs the faces check_cache
    // has scheduled.
    dynamic_pre_pass(*this, cf, lights);
    request_faces(*this, cf, lights);
    const u32 scheduled = check_cache(*this, cf);
    begin_atlas(rc, context, key, dynamic_atlas, true);
    cull_faces(*this, cf, scheduled);
    draw_atlases(*this, cf, rc, key);
    // Advances only in frames that reach the drawing, so frames that return early do not age the
    // cache entries.
    ++frame;
}

} // namespace resource_generator

} // namespace tarrowen
