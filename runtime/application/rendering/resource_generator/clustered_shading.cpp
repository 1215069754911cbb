/*
 * Sorts the camera's visible local lights into a grid of view clusters and uploads the result as
 * raw buffers a shader can index. A run first picks the lights and counts their shadow maps,
 * because the update areas are sized from those counts. It then writes one record per light, with
 * its shadow matrices and lookup words, and gathers the light into the block lists of one of four
 * groups by type and shadowing. Only when all lights are assigned is the pair total known, so the
 * cluster and index buffers are opened last. Finally the constants and buffer handles go into the
 * context's shader data.
 */
#include "application/rendering/resource_generator/clustered_shading.h"

#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/light_variables.h"
#include "application/rendering/resource_generator/modifier_load.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/scene/light.h"
#include "engine/scene/render_camera.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace tarrowen {

namespace resource_generator {

namespace clustered_shading_detail {

const char *const CLUSTERED_LOAD = "tarrowen::resource_generator::ClusteredShading::load";
// Indexed by Content, so the order must follow that enum. The strings are also what load compares
// a buffer's "content" value with.
const char *const CONTENT_NAMES[ClusteredShading::CONTENT_COUNT] = {
    "cluster_data", "light_index", "light_data", "light_shadow_matrices", "light_shadow_lookup"};
// The device's element format of each content's view.
const u32 VIEW_CODES[ClusteredShading::CONTENT_COUNT] = {RAW_ELEMENT_8_BYTES_B, RAW_ELEMENT_4_BYTES,
                                                         RAW_ELEMENT_16_BYTES, RAW_ELEMENT_16_BYTES,
                                                         RAW_ELEMENT_4_BYTES};
// Asks for either kind of map in one has_shadow call.
const u32 ALL_MAPS = ShadowAtlas::DYNAMIC_MAP | ShadowAtlas::CACHED_MAP;
const float QUARTER_PI = 0.7853982f;

// Negative integers and items of other types give the fallback, so a width of -3 reads as 0 and
// load then refuses it for the cluster grid.
u32 integer_or(ConstConfigItem item, u32 fallback) {
    return item.type == ConstConfigItem::INTEGER && item.to_integer() >= 0 ? u32(item.to_integer())
                                                                           : fallback;
}

// 0 stands for "no name"; later code tests the id instead of the item's type.
u32 name_id(ConstConfigItem item) {
    return item.type == ConstConfigItem::STRING ? IdString32(item.c_str()).id() : 0;
}

// Only omni and spot lights without a material that are not baked are taken. A light refused here
// gets no record and does not appear in clustered_lights().
bool is_clustered(const RenderLight &light) {
    const u32 type = light.state.type;
    return (type == LightState::OMNI || type == LightState::SPOT) && !light.material &&
           !(light.state.flags & LightState::BAKED);
}

// Copied bytewise, so the target needs no alignment and no float pointer is made from the byte
// area.
void put_float(u8 *p, u32 offset, float v) {
    memcpy(p + offset, &v, 4);
}
void put_word(u8 *p, u32 offset, u32 v) {
    memcpy(p + offset, &v, 4);
}

// Ensures room for this many bytes beyond what the stream already holds. The sum is made in 64
// bits so that the comparison with the capacity cannot wrap.
void reserve(RenderContext &rc, u64 bytes) {
    const u64 needed = u64(rc.stream.size) + bytes;
    if (needed > rc.stream.capacity) rc.stream.grow(u32(needed));
}

// The update area of a buffer of the given size; null for a size of 0. The records are raw
// buffers from construction on, so no other update kind is needed.
u8 *open_area(RenderContext &rc, ClusteredShading::Buffer &b, u32 size) {
    // The size is set on every call because it changes with the lights of the frame; load leaves
    // it at 0.
    b.description.size = size;
    if (b.description.resource.type != RenderResource::RAW_BUFFER) return nullptr;
    return static_cast<u8 *>(rc.update_raw_buffer(b.description, 4, 0, nullptr, 0));
}

// Where the shadow data of the frame's lights goes.
struct ShadowWriter {
    const ShadowAtlas *atlas;
    u8 *matrices;
    u8 *lookup;
    u32 next_matrix; // from 1: matrix 0 means "none"
    u32 next_lookup;

    // Gives the map the next matrix number and copies its matrix there, or returns 0 when the face
    // has no map of that kind. The number is used up even if there is no area or no matrix to
    // copy, so numbering depends only on has_shadow and matches the count made by
    // shadow_map_pairs.
    u32 copy_matrix(u32 light, u32 face, u32 kind) {
        if (!atlas->has_shadow(light, face, kind)) return 0;
        const Matrix4x4 *m = atlas->shadow_matrix(light, face, kind);
        const u32 number = next_matrix++;
        if (matrices && m) memcpy(matrices + number * ClusteredShading::MATRIX_SIZE, m, sizeof(Matrix4x4));
        return number;
    }
    // The face's lookup index.
    float face(u32 light, u32 face) {
        // Both numbers share one word, the dynamic map's in the high half and the cached one's in
        // the low half. Matrices 5 and 6 give 0x00050006, and a face with only a cached map 6
        // gives 0x00000006.
        const u32 dynamic = copy_matrix(light, face, ShadowAtlas::DYNAMIC_MAP);
        const u32 cached = copy_matrix(light, face, ShadowAtlas::CACHED_MAP);
        if (lookup) put_word(lookup, next_lookup * 4, (dynamic << 16) | (cached & 0xFFFF));
        return float(next_lookup++);
    }
    // An omni face's lookup index, -1 without a map.
    float omni_face(u32 light, u32 f) {
        return atlas->has_shadow(light, f, ALL_MAPS) ? face(light, f) : -1.0f;
    }
};

// The (face, map kind) pairs with a map among a light's faces.
u32 shadow_map_pairs(const ShadowAtlas &atlas, u32 light, u32 faces) {
    // Must count just what copy_matrix will number, since the matrix area is sized from this sum.
    // An omni light with both kinds of map on all six faces counts 12.
    u32 n = 0;
    for (u32 f = 0; f < faces; ++f)
        for (u32 kind : {ShadowAtlas::DYNAMIC_MAP, ShadowAtlas::CACHED_MAP})
            n += atlas.has_shadow(light, f, kind) ? 1 : 0;
    return n;
}

// Light i's record; its shadow data goes through the writer when it casts.
void write_light_record(u8 *r, const RenderLight &light, u32 index, bool shadowed, float shadow_fade,
                        float time, ShadowWriter &shadows) {
    // The first 48 bytes are the same for both light types, the 16 from offset 48 depend on the
    // type, and the shadow fade and volumetric intensity follow at 64 and 68. The direction is
    // split over the fourth float of each of the three rows, at offsets 12, 28 and 44.
    const LightState &s = light.state;
    const LightDrawContext c = make_light_draw_context(light, index, nullptr, 0.0f, time);
    const float flicker = light.flicker ? flicker_factor(light.flicker, time) : 1.0f;
    // The falloff is stored as its start and the inverse of its length, so a light fading from 2
    // to 10 stores 2 and 0.125.
    const float values[] = {c.position.x,
                            c.position.y,
                            c.position.z,
                            c.forward.x,
                            s.color[0] * s.intensity * flicker,
                            s.color[1] * s.intensity * flicker,
                            s.color[2] * s.intensity * flicker,
                            c.forward.y,
                            s.falloff_start,
                            1.0f / (s.falloff_end - s.falloff_start),
                            1.0f,
                            c.forward.z};
    memcpy(r, values, sizeof values);
    if (s.type == LightState::OMNI) {
        // An omni light has no cone, so these words are cleared first and then hold face lookup
        // indices if it casts.
        for (u32 k = 0; k < 4; ++k)
            put_float(r, 48 + 4 * k, 0.0f);
        if (shadowed) {
            // Faces 0 and 1 take the direction's x and y, faces 2-5 the four words at 48.
            const u32 face_offsets[6] = {12, 28, 48, 52, 56, 60};
            for (u32 f = 0; f < 6; ++f)
                put_float(r, face_offsets[f], shadows.omni_face(index, f));
        }
    } else {
        // Cone scale and offset: the cosine of the angle to the axis times k, plus the offset, is
        // 0 at the outer edge and 1 at the inner one. With full angles of 60 and 90 degrees the
        // cosines are 0.866 and 0.707, so k is about 6.29 and the offset about -4.45. The floor of
        // 0.0001 limits k to 10000 when both angles are equal.
        const float outer = cosf(s.spot_angle_end * 0.5f);
        const float k = 1.0f / fmaxf(cosf(s.spot_angle_start * 0.5f) - outer, 0.0001f);
        put_float(r, 48, k);
        put_float(r, 52, -k * outer);
        put_float(r, 56, 0.0f);
        put_float(r, 60, shadowed ? shadows.face(index, 0) : 0.0f);
    }
    // Written only for lights that cast, so a reader has to know that a light is shadowed before
    // using this word.
    if (shadowed) put_float(r, 64, shadow_fade);
    put_float(r, 68, s.volumetric_intensity);
}

// A light picked by the counting pass. Its position in the taken array becomes its record number,
// while index still addresses the view's own lists: if visible lights 0, 3 and 4 are taken, they
// get records 0, 1 and 2.
struct FrameLight {
    u32 index; // in the visible list
    bool shadowed;
};

// Adds what the shader data lacks, then writes the values.
void publish(ShaderData &data, const float (&constants)[4][4], const ClusteredShading &m) {
    // Hashed once, on the first call. The order must match the rows of the constants passed in and
    // the classes below.
    static const u32 CONSTANT_NAMES[4] = {
        IdString32("cs_cluster_size_in_pixels").id(), IdString32("cs_cluster_max_depth_inv_max_depth").id(),
        IdString32("cs_shadow_atlas_size").id(), IdString32("cs_cluster_sizes").id()};
    const u32 classes[4] = {SHADER_VECTOR4, SHADER_VECTOR2, SHADER_VECTOR4, SHADER_VECTOR4};
    // Variables are searched only within the range of their class, so a variable of the same name
    // in another class does not count as found.
    const auto find_constant = [&](u32 k) {
        const ShaderClassRange &r = data.classes[classes[k]];
        return data.find(CONSTANT_NAMES[k], r.first, r.count);
    };
    // Gives the index of a resource slot with this name, or -1. Slot 0 is passed over, and so are
    // contexts whose kind is not one of the resource kinds.
    const auto find_slot = [&](u32 name) -> i32 {
        for (u32 i = 1; i < data.contexts.size(); ++i)
            if (data.contexts[i].name == name && data.contexts[i].kind >= ShaderResourceContext::RESOURCE &&
                data.contexts[i].kind <= ShaderResourceContext::RESOURCE_5)
                return i32(i);
        return -1;
    };
    bool added = false;
    for (u32 k = 0; k < 4; ++k)
        if (find_constant(k) < 0) {
            // Has no offset yet; the value can be written only after the finalize below has laid
            // the data out.
            data.add_variable({classes[k], 1, CONSTANT_NAMES[k], ShaderVariable::NO_OFFSET, 0});
            added = true;
        }
    for (const ClusteredShading::Buffer &b : m.buffers)
        if (b.name && find_slot(b.name) < 0) {
            data.contexts.push_back({b.name, ShaderResourceContext::RESOURCE, 0xFFFFFFFF, 0});
            added = true;
        }
    // Runs once after all additions and only if something was added, so later frames with the same
    // shader data skip it. Values already set by others are kept.
    if (added) data.finalize_keeping_values();
    for (u32 k = 0; k < 4; ++k) {
        // Looked up again because additions and the finalize may have moved the indices found
        // before.
        const i32 i = find_constant(k);
        // A two-component variable gets only 8 bytes; copying the full row of 16 would overwrite
        // whatever follows it.
        if (i >= 0) memcpy(data.value(u32(i)), constants[k], classes[k] == SHADER_VECTOR2 ? 8 : 16);
    }
    for (const ClusteredShading::Buffer &b : m.buffers) {
        const i32 i = b.name ? find_slot(b.name) : -1;
        // Buffers that were not configured have no name, and a slot without an offset has no place
        // in the value buffer; both are skipped.
        if (i < 0 || data.contexts[u32(i)].offset == 0xFFFFFFFF) continue;
        const u32 slot[2] = {b.description.resource.handle, b.description.resource.type};
        memcpy(data.buffer + data.contexts[u32(i)].offset, slot, sizeof slot);
    }
}

} // namespace clustered_shading_detail

// Returns null for a content number outside the enum.
const char *clustered_buffer_content_name(u32 content) {
    using namespace clustered_shading_detail;
    return content < ClusteredShading::CONTENT_COUNT ? CONTENT_NAMES[content] : nullptr;
}

// The light lists live on the child allocator, while the buffer descriptions use the backing one
// directly. The child allocator has to be declared before the arrays that are constructed with it.
ClusteredShading::ClusteredShading(Allocator &a)
    : ClusteredLightList(CLUSTERED_SHADING), backing(&a), allocator("ClusterAllocator", a, 1),
      cluster_max_depth(10000.0f), shadow_modifier(0), shadow_modifier_name(nullptr),
      shadow_modifier_reported(0), groups{ClusterBlockLists(allocator), ClusterBlockLists(allocator),
                                          ClusterBlockLists(allocator), ClusterBlockLists(allocator)},
      lights(allocator), registry_name(0), buffers(a), pair_count(0) {
    buffers.resize(CONTENT_COUNT);
    // A handle of NONE marks a record that load has not filled, which lets release run on a
    // modifier that was never loaded.
    for (Buffer &b : buffers) {
        memset(&b, 0, sizeof b);
        b.description.resource = {RenderResource::RAW_BUFFER, render_resource_handle::NONE};
        b.description.element_format = RAW_ELEMENT_UNSET;
    }
    render_debug::register_switch("debug_draw_light_cluster_rects", "");
    render_debug::register_switch("debug_draw_fullscreen_clusters", "");
    render_debug::register_switch("debug_draw_affected_clusters", "");
}

// The arrays on "ClusterAllocator" are members after it: they are freed before it goes.
ClusteredShading::~ClusteredShading() = default;

void ClusteredShading::load(ConstConfigItem item, RenderResourceContext *resource_context) {
    using namespace clustered_shading_detail;
    const ConstConfigItem depth = item["cluster_max_depth"];
    // Integer and float are both accepted; any other type, or a missing key, keeps the default of
    // 10000.
    if (depth.type == ConstConfigItem::INTEGER) cluster_max_depth = float(depth.to_integer());
    if (depth.type == ConstConfigItem::FLOAT) cluster_max_depth = depth.to_float();
    // The slices divide it: a depth of 0 would make every slice empty and its inverse infinite.
    if (!(cluster_max_depth > 0.0f))
        error_handler::error(CRASH_KIND_FATAL, GENERATOR_SOURCE, __LINE__, CLUSTERED_LOAD,
                             "cluster_max_depth is not above 0");
    const ConstConfigItem list = item["buffers"];
    // A missing list or one that is not an array runs no iterations and ends in the fatal grid
    // check below.
    for (u32 i = 0; list.type == ConstConfigItem::ARRAY && i < list.size(); ++i) {
        const ConstConfigItem e = list.element(i);
        const ConstConfigItem content = e["content"];
        if (content.type != ConstConfigItem::STRING) continue;
        u32 c = 0;
        while (c < CONTENT_COUNT && strcmp(content.c_str(), CONTENT_NAMES[c]) != 0)
            ++c;
        // Elements with an unknown content are ignored, but a known content without a name is
        // fatal, as nothing could be published for it.
        if (c == CONTENT_COUNT) continue;
        const ConstConfigItem name = e["name"];
        if (name.type != ConstConfigItem::STRING)
            error_handler::error(CRASH_KIND_FATAL, GENERATOR_SOURCE, __LINE__, CLUSTERED_LOAD,
                                 "buffers element %u (%s) has no \"name\" string", i, CONTENT_NAMES[c]);
        Buffer &b = buffers[c];
        b.width = integer_or(e["width"], 0);
        b.height = integer_or(e["height"], 0);
        // Layers default to 1 and the other two to 0. Only the cluster_data entry's dimensions are
        // used, as the grid size.
        b.layers = integer_or(e["layers"], 1);
        b.name = IdString32(name.c_str()).id();
        b.description.element_format = VIEW_CODES[c];
        b.description.update_mode = 1;
        b.description.size = 0;
        if (resource_context) resource_context->alloc(&b.description.resource);
    }
    // The grid divides the view by these: none may be 0.
    const Buffer &grid = buffers[CLUSTER_DATA];
    if (!grid.name || !grid.width || !grid.height || !grid.layers)
        error_handler::error(
            CRASH_KIND_FATAL, GENERATOR_SOURCE, __LINE__, CLUSTERED_LOAD,
            "buffers holds no \"cluster_data\" buffer with a width, height and layers above 0");
    shadow_modifier = name_id(item["atlased_shadow_mapping_modifier"]);
    // The pointer is kept, not copied, so the configuration's text has to outlive this modifier.
    shadow_modifier_name = shadow_modifier ? item["atlased_shadow_mapping_modifier"].c_str() : nullptr;
    registry_name = name_id(item["registry_name"]);
}

void ClusteredShading::release(RenderResourceContext *resource_context) {
    // Resetting the handle makes a second call do nothing.
    for (Buffer &b : buffers)
        if (resource_context && b.description.resource.handle != render_resource_handle::NONE) {
            resource_context->dealloc(&b.description.resource);
            b.description.resource.handle = render_resource_handle::NONE;
        }
}

void ClusteredShading::render(GeneratorContext &context) {
    using namespace clustered_shading_detail;
    // Registered before the early return below, so the name can be found even in a run that takes
    // no lights. The cast to Modifier comes first because the registry holds a plain integer, and
    // a reader has to turn it back into that same pointer type.
    if (registry_name && context.modifier_registry)
        context.modifier_registry->find_or_insert(registry_name)->value =
            reinterpret_cast<u64>(static_cast<Modifier *>(this));
    const ShadowAtlas *atlas = find_named_shadow_atlas(context, shadow_modifier, shadow_modifier_name,
                                                       "clustered_shading", shadow_modifier_reported);
    // Cleared ahead of the early return, so that clustered_lights() does not hand out the pointers
    // of an earlier frame.
    lights.clear();
    pair_count = 0;
    const RenderWorld *world = static_cast<const RenderWorld *>(context.render_world);
    const RenderCamera *camera = context.camera;
    if (!world || !camera || !context.render_contexts || context.render_contexts->empty()) return;
    const ViewLights &view = world->view_lights;
    const float time = float(world->frame_time);
    RenderContext &rc = *(*context.render_contexts)[0];
    const u32 w = buffers[CLUSTER_DATA].width, h = buffers[CLUSTER_DATA].height,
              l = buffers[CLUSTER_DATA].layers;

    // The lights taken and their shadow maps are counted first: the areas are sized by them.
    TempAllocator scratch;
    Array<FrameLight> taken(scratch);
    u32 maps = 0;
    for (u32 i = 0; i < view.visible.size(); ++i) {
        const RenderLight &light = *view.visible[i];
        if (!is_clustered(light)) continue;
        const bool shadowed = casts_shadow(atlas, view, i);
        taken.push_back({i, shadowed});
        // Six faces for an omni light, one for a spot, as in write_light_record.
        if (shadowed) maps += shadow_map_pairs(*atlas, i, light.state.type == LightState::OMNI ? 6 : 1);
    }
    // Uses all visible lights, not just the taken ones, as an upper bound for the records.
    const u32 n = view.visible.size();
    // Room for all three areas is made before the first is opened, because they are written side
    // by side in the loop below. Each light needs 80 bytes and each map 64 for its matrix plus 8
    // for lookup; the fixed part includes the 64 bytes of matrix 0.
    reserve(rc, 268 + u64(80) * n + u64(72) * maps);
    u8 *light_data = open_area(rc, buffers[LIGHT_DATA], LIGHT_RECORD_SIZE * n);
    // One matrix more than there are maps, because number 0 is reserved. Without maps the lookup
    // area is null, and the writer checks for that.
    ShadowWriter shadows = {atlas, open_area(rc, buffers[SHADOW_MATRICES], (maps + 1) * MATRIX_SIZE),
                            open_area(rc, buffers[SHADOW_LOOKUP], 8 * maps), 1, 0};

    // At least one pixel per cluster on a view smaller than the grid.
    const float px = fmaxf(floorf(camera->width) / float(w), 1.0f);
    const float py = fmaxf(floorf(camera->height) / float(h), 1.0f);
    const ClusterProjection projection = {camera->projection.near_range, camera->projection_matrix.m[0][0],
                                          camera->projection_matrix.m[2][1]};
    ClusterPlanes planes(scratch);
    planes.build(w, h, l, cluster_max_depth, projection);
    const u32 blocks = cluster_blocks_x(w) * cluster_blocks_y(h) * l;
    for (ClusterBlockLists &g : groups)
        g.reset(blocks);
    // Scratch shared by all assign calls, with one byte per block.
    Array<u8> block_table(scratch);
    block_table.resize(blocks);

    u64 pairs = 0;
    for (const FrameLight &f : taken) {
        RenderLight &light = *view.visible[f.index];
        // The record number, which is also what the cluster lists store. The shadow functions take
        // f.index instead; mixing the two would pair lights with other lights' shadows.
        const u32 r = lights.size();
        lights.push_back(&light);
        const float fade = f.shadowed ? shadow_fade(view, f.index) : 0.0f;
        if (light_data)
            write_light_record(light_data + r * LIGHT_RECORD_SIZE, light, f.index, f.shadowed, fade, time,
                               shadows);
        const LightDrawContext c = make_light_draw_context(light, f.index, nullptr, 0.0f, time);
        // Clusters are laid out in view space, so position and direction are moved there, while
        // the record keeps the values from the draw context.
        const Vector3 p = math::transform_point(camera->view, {c.position.x, c.position.y, c.position.z});
        const float range = light.state.falloff_end;
        LightClusterQuery q = {};
        q.light_index = r;
        q.width = w;
        q.height = h;
        q.layers = l;
        q.cluster_max_depth = cluster_max_depth;
        q.position = p;
        q.light = &light.state;
        q.planes = &planes;
        q.projection = projection;
        if (light.state.type == LightState::OMNI) {
            q.rect = sphere_screen_rect(p, range, projection);
            pairs += assign_omni_light(q, groups[f.shadowed ? SHADOWED_OMNI : OMNI], block_table.data());
        } else {
            const Vector3 d = math::transform_vector(camera->view, {c.forward.x, c.forward.y, c.forward.z});
            const float half = light.state.spot_angle_end * 0.5f;
            Vector3 centre;
            float radius;
            // Bounding sphere of the cone. Up to 45 degrees of half angle it passes through the
            // apex and the rim: range 10 at 30 degrees gives a radius of 5.77. Wider cones use a
            // sphere centred on the rim's circle: at 60 degrees the centre lies 5 along the axis
            // and the radius is 8.66. Both formulas give 7.07 at 45 degrees.
            if (half <= QUARTER_PI) {
                radius = range / (2.0f * cosf(half));
                centre = {p.x + d.x * radius, p.y + d.y * radius, p.z + d.z * radius};
            } else {
                const float along = range * cosf(half);
                centre = {p.x + d.x * along, p.y + d.y * along, p.z + d.z * along};
                radius = range * sinf(half);
            }
            q.rect = sphere_screen_rect(centre, radius, projection);
            pairs += assign_spot_light(q, d, groups[f.shadowed ? SHADOWED_SPOT : SPOT], block_table.data());
        }
    }
    // One warning per run is enough, however many groups overflowed.
    for (u32 g = 0; g < GROUP_COUNT; ++g)
        if (groups[g].overflowed) {
            logging::log(LOG_WARNING, "Renderer",
                         "clustered_shading: more than 255 lights of one kind touch one block of clusters; "
                         "the others are left out there this frame");
            break;
        }

    const u32 t = u32(pairs);
    const u64 clusters = u64(w) * h * l;
    // Bytes for 4 per pair and 8 per cluster, with 24 clusters' worth to spare. A 16 x 8 x 24 grid
    // with 1000 pairs gives (1000 + 3096 * 2) * 4 = 28768, and the next line adds a tenth and 8
    // more.
    const u64 u = (t + (clusters + 24) * 2) * 4;
    reserve(rc, u + u64(0.1 * double(u)) + 8);
    u8 *cluster_data = open_area(rc, buffers[CLUSTER_DATA], u32(clusters * CLUSTER_RECORD_SIZE));
    u8 *light_index = open_area(rc, buffers[LIGHT_INDEX], 4 * t);
    pair_count = emit_cluster_lists(groups, w, h, l, t, cluster_data, light_index);

    // The buffers are already filled by now; without shader data only the publishing is left out.
    if (!context.shader_data) return;
    float atlas_size[2] = {0.0f, 0.0f};
    // Without an atlas, or with one that has no description, the published size stays 0 by 0.
    if (const RenderTargetDescription *d = atlas ? atlas->atlas_description() : nullptr) {
        atlas_size[0] = float(d->width);
        atlas_size[1] = float(d->height);
    }
    // Row order follows CONSTANT_NAMES in publish: inverse cluster size in pixels and slices per
    // unit of depth, the depth limit and its inverse, the atlas size, then the clusters in a row
    // and in a layer. With 24 layers over a depth of 100 the slice factor is 0.24.
    const float constants[4][4] = {{1.0f / px, 1.0f / py, float(l) / cluster_max_depth, 0.0f},
                                   {cluster_max_depth, 1.0f / cluster_max_depth, 0.0f, 0.0f},
                                   {atlas_size[0], atlas_size[1], 0.0f, 0.0f},
                                   {float(w), float(w) * float(h), 0.0f, 0.0f}};
    publish(*context.shader_data, constants, *this);
}

} // namespace resource_generator

} // namespace tarrowen
