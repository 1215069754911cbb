/*
 * Places shadow faces in an atlas and records their drawing in a fixed command order. begin_atlas
 * takes sort order 1, and an AtlasDrawing counts upwards from 2 for its markers and faces. Face
 * casters are recorded by jobs, so draw_atlas_face only launches them and relies on the sort keys
 * to put their commands between the face's markers. finish_atlas_faces has to run after the last
 * face to complete the jobs still pending.
 */
#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_planner.h"

#include "application/rendering/culled_draw.h"
#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/generator_pass.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/shader_manager.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

namespace resource_generator {

namespace {

enum : u32 { MAX_PENDING_FACES = 256 };

} // namespace

// A null world gives an empty range. first is clamped to n so that the unsigned count cannot wrap:
// with 5 lights and a first caster of 7, first is 5 and count 0.
ShadowLights shadow_lights(const RenderWorld *world) {
    ShadowLights s = {};
    s.view = world ? &world->view_lights : nullptr;
    s.n = s.view ? s.view->visible.size() : 0;
    s.first = s.view ? (s.view->first_shadow_caster < s.n ? s.view->first_shadow_caster : s.n) : 0;
    s.count = s.n - s.first;
    return s;
}

// Sizes are fractions of each axis, so 512 in a 4096 x 2048 atlas asks for 0.125 x 0.25.
PackingNode *place_atlas_face(PackingTree &tree, bool &placing, u32 resolution, u32 W, u32 H) {
    PackingNode *leaf = placing ? insert_packing_node(tree.root, float(resolution) / float(W),
                                                      float(resolution) / float(H), tree)
                                : nullptr;
    if (!leaf) placing = false;
    return leaf;
}

AtlasDrawing::AtlasDrawing(RenderContext &rc, u64 key, GeneratorContext &context, Allocator &temp, u32 faces)
    : rc(rc), key(key), context(context), temp(temp), order(2), launched(temp), finished(0) {
    launched.reserve(faces);
}

// The order is ORed in, so the modifier's key must leave the bits it occupies clear.
u64 drawing_key(const AtlasDrawing &d, u32 step) {
    return (u64(d.order + step) << ATLAS_SUB_ORDER_SHIFT) | d.key;
}

void drawing_marker(AtlasDrawing &d, const char *name, u32 type) {
    d.rc.begin_commands(drawing_key(d, 0));
    d.rc.marker(name, type);
    d.rc.end_commands();
    ++d.order;
}

// The marker opened here is not closed here; the caller has to record its end at a later order.
void begin_atlas(RenderContext &rc, GeneratorContext &context, u64 key, u32 atlas, bool clear) {
    rc.begin_commands((u64(1) << ATLAS_SUB_ORDER_SHIFT) | key);
    rc.marker("atlas shadow mapping", MARKER_BEGIN);
    const u32 none[1] = {0};
    bind_render_targets(rc, context, none, 1, 0);
    bind_depth_stencil(rc, context, atlas, 0);
    if (clear) write_record(rc.stream, RENDER_COMMAND_CLEAR, ClearRecord{CLEAR_DEPTH | CLEAR_STENCIL});
    rc.end_commands();
}

AtlasFaceSettings atlas_face_settings(const GeneratorContext &context, u32 W, u32 H, float min_size,
                                      ShadowCasterKernel kernel) {
    const i32 pass =
        context.shader_manager ? context.shader_manager->context_index(IdString32("shadow_caster").id()) : -1;
    const float lod_multiplier = culled_draw::lod_multiplier(render_globals::settings());
    return {pass, lod_multiplier, float(W), float(H), min_size, kernel};
}

// Uses three sort orders: from order 2, the begin marker gets 2, the casters 3, the end marker 4,
// and the next face starts at 5. The drawing keeps a pointer to launch, which must therefore stay
// in place until it is finished.
void draw_atlas_face(AtlasDrawing &d, AtlasFaceLaunch &launch, const char *marker, const CullingList &list,
                     const Array<CullableRecord> &additional, const RenderCamera *camera,
                     const float region[4], const AtlasFaceSettings &settings) {
    d.rc.begin_commands(drawing_key(d, 0));
    d.rc.marker(marker, MARKER_BEGIN);
    d.rc.end_commands();
    if (d.launched.size() - d.finished >= MAX_PENDING_FACES) finish_atlas_faces(d);
    launch_atlas_face(launch, d.temp, d.context, list, additional, camera, region, drawing_key(d, 1),
                      settings);
    d.launched.push_back(&launch);
    d.rc.begin_commands(drawing_key(d, 2));
    d.rc.marker(marker, MARKER_END);
    d.rc.end_commands();
    d.order += 3;
}

// finished persists between calls, so a later call resumes after the faces already done and none
// is finished twice.
void finish_atlas_faces(AtlasDrawing &d) {
    for (; d.finished < d.launched.size(); ++d.finished)
        finish_atlas_face(*d.launched[d.finished], d.context);
}

} // namespace resource_generator

} // namespace tarrowen
