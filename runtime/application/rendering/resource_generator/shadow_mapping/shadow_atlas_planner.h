#pragma once

#include "application/rendering/resource_generator/shadow_mapping/atlased_shadow_mapping.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_faces.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_packing.h"
#include "application/rendering/view_lights.h"
#include "foundation/collection/array.h"

namespace tarrowen {

class RenderCamera;
class RenderWorld;
struct RenderContext;

namespace resource_generator {

// The atlased shadow maps plan a frame the same way: a request per face of each shadow-casting light,
// sorted by packing key and shrunk to the atlas's budget, then drawn in that order into regions the
// packing tree hands out.

// The shadow-casting end of the view's visible light list: lights first .. n - 1.
struct ShadowLights {
    const ViewLights *view;
    u32 n;
    u32 first;
    u32 count;
};
ShadowLights shadow_lights(const RenderWorld *world);

// What the planner fills in for every face; each map's face request starts with it.
struct AtlasFace {
    ShadowFace face;
    const RenderLight *light;
    u32 face_index;
    u32 resolution;
    u32 record;
};

// Appends a request per face in list order, with its packing key, and sets each light's first record
// (first_record is sized for the lights). Every face is at level 0 without a view camera to measure
// it by. Returns the squared sum of the resolutions.
template <typename Face>
u64 request_atlas_faces(const ShadowLights &lights, const RenderCamera *view_camera, u32 min_resolution,
                        u32 max_resolution, Array<Face> &faces, Array<PackingKey> &keys,
                        Array<u32> &first_record) {
    u32 record = 0;
    u64 area = 0;
    for (u32 i = lights.first; i < lights.n; ++i) {
        const RenderLight &light = *lights.view->visible[i];
        first_record[i - lights.first] = record;
        const u32 count = shadow_face_count(light.state);
        for (u32 f = 0; f < count; ++f) {
            Face q = {};
            q.face = shadow_face(light.state, light.world_pose, f);
            q.light = &light;
            q.face_index = f;
            const u32 level = view_camera ? face_level(q.face, *view_camera) : 0;
            q.resolution = level_resolution(level, min_resolution, max_resolution);
            q.record = record + f;
            area += u64(q.resolution) * q.resolution;
            keys.push_back({packing_key(level, i), faces.size()});
            faces.push_back(q);
        }
        record += count;
    }
    return area;
}

// The region of a resolution-sized face in a W x H atlas, or null. Once one face finds no room
// `placing` is cleared and no later face is placed: the faces come largest first.
PackingNode *place_atlas_face(PackingTree &tree, bool &placing, u32 resolution, u32 W, u32 H);

// The atlas modifiers' commands go by sort order within their key from this bit up.
enum : u32 { ATLAS_SUB_ORDER_SHIFT = 30 };

// The faces drawn into the atlases of one frame, their commands at sort orders from `order` up within
// the modifier's key.
struct AtlasDrawing {
    AtlasDrawing(RenderContext &rc, u64 key, GeneratorContext &context, Allocator &temp, u32 faces);

    RenderContext &rc;
    u64 key;
    GeneratorContext &context;
    Allocator &temp;
    u32 order;
    // Faces whose caster jobs may still run, in launch order; the job manager holds a bounded number
    // of batches, so the oldest are finished before it fills.
    Array<AtlasFaceLaunch *> launched;
    u32 finished;
};

// The sort key of the drawing's next command at `order` + `step`.
u64 drawing_key(const AtlasDrawing &d, u32 step);
// A marker alone at the drawing's order, which then moves on by one.
void drawing_marker(AtlasDrawing &d, const char *name, u32 type);
// Opens the atlas: its depth bound as the target (cleared when asked) at sort order 1 of `key`.
void begin_atlas(RenderContext &rc, GeneratorContext &context, u64 key, u32 atlas, bool clear);
// The settings every face of an atlas draws with.
AtlasFaceSettings atlas_face_settings(const GeneratorContext &context, u32 W, u32 H, float min_size,
                                      ShadowCasterKernel kernel);
// Launches the face's caster jobs into `region` between two `marker` markers.
void draw_atlas_face(AtlasDrawing &d, AtlasFaceLaunch &launch, const char *marker, const CullingList &list,
                     const Array<CullableRecord> &additional, const RenderCamera *camera,
                     const float region[4], const AtlasFaceSettings &settings);
// Finishes every launched face's jobs.
void finish_atlas_faces(AtlasDrawing &d);

} // namespace resource_generator

} // namespace tarrowen
