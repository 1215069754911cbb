/*
 * Implements both sides of a level-of-detail switch. LODObject's setters write small records into
 * the state reflection streams, and RenderLODObject, built by make_render_lod_object, takes them
 * in and picks the meshes to draw. The twin starts with render object ids, which resolve turns
 * into slots before collect_step_objects can hand them out. A step is chosen by a forced index, by
 * a given height or by the height measured on screen, in that order.
 */
#include "application/rendering/lod_object.h"
#include "application/rendering/lod_object_records.h"

#include "application/unit/unit_resource.h"
#include "engine/renderer/render_world_services.h"
#include "engine/renderer/state_reflection_stream.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_scene_graph.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/memory/allocator.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/unaligned.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

u32 LODObject::class_id = 0xFFFFFFFF;

// Keeps a pointer to the description, which therefore has to outlive the object. The twin's
// constructor reads its steps through it.
LODObject::LODObject(const UnitLodObjectDesc &d, SceneGraph *scene_graph, u32 node)
    : tag(TYPE_TAG), description(&d), scene_graph(scene_graph), node(node), culling_flags(d.flags) {
    // A raw copy, so the resource's bounds must keep the layout of Bounds: minimum, maximum, then
    // radius.
    memcpy(&bounds, d.bounds, sizeof bounds);
}

template <typename Payload> u8 *LODObject::write(bool visibility_stream, u32 kind, Payload record) {
    StateReflectionStream *s = reference.registered();
    if (!s) return nullptr;
    // Visibility travels with the creations so that it takes effect in the frame the object appears.
    CommandStream &stream = visibility_stream ? s->create_stream : s->update_stream(0);
    // The setters leave the head zeroed; it is filled in only here, once the object is known to be
    // registered.
    record.head = {class_id, reference.id};
    return write_record(stream, kind, record);
}

void LODObject::set_visibility(bool visible) {
    LodSwitchRecord r = {};
    r.value = visible ? 0xFF : 0;
    r.culling_flags = culling_flags;
    write(true, SET_VISIBILITY, r);
}

// Uses the same payload as set_visibility, so a reader can tell the two apart only by the record's
// kind.
void LODObject::set_culling(bool enabled) {
    LodSwitchRecord r = {};
    r.value = enabled ? 0xFF : 0;
    r.culling_flags = culling_flags;
    write(true, SET_CULLING, r);
}

// NO_STEP returns to choosing by height. An index past the last step makes the twin draw none of
// them.
void LODObject::set_forced_step(u32 step) {
    LodForcedStepRecord r = {};
    r.step = step;
    write(false, SET_FORCED_STEP, r);
}

void LODObject::set_bounds(const Bounds &b) {
    LodBoundsRecord r = {};
    r.bounds = b;
    write(false, SET_BOUNDS, r);
}

// Sends the graph's id rather than a pointer; the twin looks up its own graph from it.
// `scene_graph` and `node` of this object keep their old values.
void LODObject::set_orientation_node(u32 scene_graph_render_id, u32 node_index) {
    LodOrientationNodeRecord r = {};
    r.scene_graph_render_id = scene_graph_render_id;
    r.node_index = node_index;
    write(false, SET_ORIENTATION_NODE, r);
}

void LODObject::set_height_override(float height) {
    LodHeightOverrideRecord r = {};
    r.height = height;
    write(false, SET_HEIGHT_OVERRIDE, r);
}

// Copies what it needs from `lod` and `mesh_ids`, so neither is referred to afterwards. `world`
// and `scene_graph` stay null until resolve.
RenderLODObject::RenderLODObject(Allocator &a, const LODObject &lod, const u32 *mesh_ids, u32 mesh_count,
                                 u32 occlusion_id)
    : CullableTwin(LODObject::class_id), occlusion_id(occlusion_id), sort_value(MEASURE_HEIGHT),
      node_index(lod.node), graph_id(lod.scene_graph ? lod.scene_graph->render_id : 0xFFFFFFFF),
      scene_graph(nullptr),
      world(nullptr), bounds_min{lod.bounds.min[0], lod.bounds.min[1], lod.bounds.min[2], 1.0f},
      bounds_max{lod.bounds.max[0], lod.bounds.max[1], lod.bounds.max[2], 1.0f}, radius(lod.bounds.radius),
      cull_flags(lod.culling_flags), forced_step(NO_STEP), height_override(MEASURE_HEIGHT), steps(a) {
    const UnitLodObjectDesc &d = *lod.description;
    steps.reserve(d.steps.size());
    for (const UnitLodObjectDesc::Step &src : d.steps) {
        steps.push_back(Step(a));
        Step &step = steps.back();
        // The resource stores the upper limit first, then the lower one.
        memcpy(&step.upper, &src.values[0], 4);
        memcpy(&step.lower, &src.values[1], 4);
        for (u32 index : src.indices) {
            // A step naming a mesh the unit does not have keeps no member for it.
            if (index >= mesh_count) continue;
            // Holds the render object id for now. With three meshes, a step with indices 0 and 3
            // keeps only mesh 0.
            step.members.push_back({MeshObject::class_id, mesh_ids[index]});
        }
    }
}

// Must run just once: the slots replace the ids in place, and a second pass would look up slots as
// if they were ids.
void RenderLODObject::resolve(RenderWorldServices &services) {
    world = &services;
    scene_graph = services.scene_graph(graph_id);
    for (Step &step : steps)
        for (Member &m : step.members)
            m.object = services.slot_of(m.object);
}

// apply() gets here only after resolve, since it drops records while `world` is null. Kinds
// without a case are ignored.
void RenderLODObject::apply_record(RenderLODObject &lod, RenderWorldServices &world, u32 kind,
                                   const void *payload) {
    switch (kind) {
    case LODObject::SET_FORCED_STEP:
        lod.forced_step = load_record<LodForcedStepRecord>(payload).step;
        break;
    case LODObject::SET_BOUNDS: {
        const LODObject::Bounds b = load_record<LodBoundsRecord>(payload).bounds;
        lod.bounds_min = {b.min[0], b.min[1], b.min[2], 1.0f};
        lod.bounds_max = {b.max[0], b.max[1], b.max[2], 1.0f};
        lod.radius = b.radius;
        break;
    }
    case LODObject::SET_ORIENTATION_NODE: {
        const LodOrientationNodeRecord r = load_record<LodOrientationNodeRecord>(payload);
        lod.graph_id = r.scene_graph_render_id;
        lod.node_index = r.node_index;
        // The cached pointer has to follow the new id, or node_pose would go on reading the old
        // graph.
        lod.scene_graph = world.scene_graph(lod.graph_id);
        break;
    }
    case LODObject::SET_HEIGHT_OVERRIDE:
        lod.height_override = load_record<LodHeightOverrideRecord>(payload).height;
        break;
    default:
        break;
    }
}

// Without a graph, or with a node index outside it, the object is measured as if it stood at the
// world origin.
Matrix4x4 RenderLODObject::node_pose() const {
    if (scene_graph && node_index < scene_graph->world.size()) return scene_graph->world[node_index];
    return camera::identity();
}

Matrix4x4 RenderLODObject::own_pose() const {
    return camera::identity();
}

// Projects the eight corners of the cube and takes the spread of their y. Clip space is 2 high, so
// half the spread is the fraction of the view: corners from -0.25 to 0.25 give 0.25.
float RenderLODObject::screen_height(const Matrix4x4 &view_projection, const Matrix4x4 &node_world, float r) {
    const Matrix4x4 m = math::multiply(node_world, view_projection);
    float lo = INFINITY, hi = -INFINITY;
    for (u32 c = 0; c < 8; ++c) {
        // The bits of `c` choose the signs: c = 5 is the corner (r, -r, r).
        const Vector4 clip = camera::transform({c & 1 ? r : -r, c & 2 ? r : -r, c & 4 ? r : -r, 1.0f}, m);
        // The small addition avoids a division by zero for a corner whose w is 0.
        const float y = clip.y / (clip.w + 0.0001f);
        lo = fminf(lo, y);
        hi = fmaxf(hi, y);
    }
    return fminf((hi - lo) * 0.5f, 1.0f);
}

// Goes by the `forced_step` and `height_override` passed in; the twin's fields of the same names
// are not read here, so a caller that wants them has to pass them.
void RenderLODObject::collect_step_objects(const RenderLODObject &lod, const Matrix4x4 &view_projection,
                                           Array<u32> &out, float multiplier, u32 forced_step,
                                           float height_override) {
    auto append = [&out](const Step &step) {
        for (const Member &m : step.members)
            if (m.object != NO_SLOT) out.push_back(m.object);
    };
    // A forced step bypasses the height altogether, and one out of range adds nothing.
    if (forced_step != NO_STEP) {
        if (forced_step < lod.steps.size()) append(lod.steps[forced_step]);
        return;
    }
    // `multiplier` scales only a measured height, never an override.
    const float h = height_override >= 0.0f
                        ? height_override
                        : screen_height(view_projection, lod.node_pose(), lod.radius) * multiplier;
    // The lower limit is excluded and the upper included, so steps that share a limit never both
    // match: with ranges 0.5 to 1 and 0.1 to 0.5, a height of 0.5 picks only the second. Steps
    // whose ranges overlap are all added.
    for (const Step &step : lod.steps)
        if (step.lower < h && h <= step.upper) append(step);
}

void *make_render_lod_object(void *source, StateReflectionStream &buffer) {
    const RenderLODSource &s = *static_cast<const RenderLODSource *>(source);
    RenderWorldServices &world = *static_cast<RenderWorldServices *>(buffer.owner);
    // Temporary memory is enough for the ids, as the constructor copies those it keeps.
    TempAllocator scratch;
    Array<u32> ids(scratch);
    ids.resize(s.mesh_count);
    // A missing mesh still takes up its place in the array, because the steps name meshes by
    // index.
    for (u32 i = 0; i < s.mesh_count; ++i)
        ids[i] = s.meshes[i] ? s.meshes[i]->reference.id : u32(RenderObjectReference::NOT_REGISTERED);
    return make_new<RenderLODObject>(world.render_allocator(), world.render_allocator(), *s.lod, ids.data(),
                                     s.mesh_count, s.occlusion_id);
}

} // namespace tarrowen
