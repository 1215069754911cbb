/*
 * Gives plug-ins physics raycasts, occlusion tests and line drawing on a world they hold as an
 * opaque pointer. Raycasts go to the physics world, and visibility questions go to the occlusion
 * culler if the world uses one. For lines, a plug-in gets a world's line renderer, creates a line
 * object on it, adds lines and dispatches the object. Create, destroy and dispatch first search
 * the application's worlds for the renderer's owner, because the plug-in passes only the renderer.
 */
#include "application/application/application.h"
#include "application/plugin/plugin_manager.h"
#include "application/plugin/plugin_unit_api.h"
#include "application/plugin/unit_api.h"
#include "application/script/interface/physics_world_script.h"
#include "application/world/world.h"
#include "engine/physics/physics_queries.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/scene/umbra_culler.h"
#include "foundation/memory/memory_globals.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace {

World *world_of(void *world) {
    return static_cast<World *>(world);
}

// The occlusion culler when the world culls by occlusion; null otherwise.
UmbraCuller *occlusion_culler(World *world) {
    return world && world->occlusion_queries_enabled ? world->umbra() : nullptr;
}

namespace world_visibility_table {

// Finds the closest hit between two points. The six outputs are written only when the result is
// true, so after false they hold whatever the caller had in them.
bool raycast(void *world_pointer, float start_x, float start_y, float start_z, float end_x, float end_y,
             float end_z, uint32_t query_type, const void *filter_record, float *position_x,
             float *position_y, float *position_z, float *normal_x, float *normal_y, float *normal_z) {
    World *world = world_of(world_pointer);
    if (!world || !world->physics_world) return false;
    const Vector3 start = {start_x, start_y, start_z};
    const Vector3 delta = {end_x - start_x, end_y - start_y, end_z - start_z};
    const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    // A ray without a direction hits nothing.
    if (!(length > 0.0f)) return false;
    // The ray takes a unit direction and a separate length: from (0, 0, 0) to (3, 0, 4) the length
    // is 5 and the direction (0.6, 0, 0.8).
    const PhysicsRay ray = {start, {delta.x / length, delta.y / length, delta.z / length}, length};
    PhysicsQueryFilter filter = physics_world_script::default_filter();
    // A filter record is 16 bytes, the first 8 for `a` and the rest for `b`. Copying bytes puts no
    // alignment demand on the plug-in's pointer, and without a record the default filter's values
    // stay.
    if (filter_record) {
        memcpy(&filter.a, filter_record, 8);
        memcpy(&filter.b, static_cast<const u8 *>(filter_record) + 8, 8);
    }
    // Set after the optional copy, so the caller's query type applies with or without a filter
    // record.
    filter.type = query_type;
    RaycastResult result(memory_globals::default_allocator());
    if (!world->physics_world->raycast(ray, filter, nullptr, result) || !result.hit) return false;
    *position_x = result.closest.position.x;
    *position_y = result.closest.position.y;
    *position_z = result.closest.position.z;
    *normal_x = result.closest.normal.x;
    *normal_y = result.closest.normal.y;
    *normal_z = result.closest.normal.z;
    return true;
}

bool always_true() {
    return true;
}

void no_op() {}

// Points are packed as three floats each and read in place as vectors. Without an occlusion culler
// `out` is not written, so the caller should fill it beforehand.
void occlusion_query(void *world, const float *from, const float *targets, uint32_t n, uint32_t *out) {
    if (UmbraCuller *culler = occlusion_culler(world_of(world)))
        culler->occlusion_query(*reinterpret_cast<const Vector3 *>(from),
                                reinterpret_cast<const Vector3 *>(targets), n, out);
}

// The culler writes nothing without occlusion data and nothing past its pair limit: those results
// read as visible rather than as whatever the caller's array held.
void has_line_of_sight_many(void *world, const float *starts, const float *ends, uint32_t n,
                            uint32_t *results) {
    // With a null world the results are left as they were; the default of visible applies only
    // once there is a world.
    if (!world) return;
    for (u32 i = 0; i < n; ++i)
        results[i] = 1;
    if (UmbraCuller *culler = occlusion_culler(world_of(world)))
        culler->has_line_of_sight_many(starts, ends, n, results);
}

// Matched to the slots by position. The second slot always answers true and the next two do
// nothing, whatever the state of the world.
WorldVisibilityApi table = {raycast, always_true, no_op, no_op, occlusion_query, has_line_of_sight_many};

} // namespace world_visibility_table

// Hands out the world's first line drawer. Its address is what the line object calls take, and
// what `owner_of` later looks for.
void *line_renderer(void *world) {
    return world ? world_of(world)->line_drawers[0] : nullptr;
}

LineRendererApi line_renderer_table = {line_renderer};

namespace line_object_table {

// The world whose line renderer it is; null for an address no world of the application owns.
World *owner_of(const void *line_renderer) {
    const Application *application = PluginManager::state.application;
    if (!application || !line_renderer) return nullptr;
    // Compares addresses only and never reads through the given pointer, so a renderer whose world
    // is gone is simply not found. The cost is a walk over the worlds and their drawers on each
    // call.
    for (World *world : application->worlds)
        for (const LineObjectDrawer *drawer : world->line_drawers)
            if (drawer == line_renderer) return world;
    return nullptr;
}

// Null when no listed world owns the renderer; the world, not the plug-in, makes the object.
void *create(void *line_renderer) {
    World *world = owner_of(line_renderer);
    return world ? world->create_line_object(*static_cast<LineObjectDrawer *>(line_renderer)) : nullptr;
}

void destroy(void *line_renderer, void *line_object) {
    if (World *world = owner_of(line_renderer))
        world->destroy_line_object(*static_cast<LineObjectDrawer *>(line_renderer),
                                   static_cast<LineObject *>(line_object));
}

// The renderer serves only to find the world, and the last argument is ignored. With an unknown
// renderer nothing is drawn.
void dispatch(void *line_renderer, void *line_object, const void *) {
    if (World *world = owner_of(line_renderer))
        world->dispatch_line_object(static_cast<LineObject *>(line_object));
}

// Works on the object alone, with no search for its world, so the pointer must be a live line
// object.
void reset(void *line_object) {
    static_cast<LineObject *>(line_object)->reset();
}

void *add_lines(void *line_object, const uint32_t *colors, const float *starts, const float *ends,
                uint32_t n) {
    LineObject &o = *static_cast<LineObject *>(line_object);
    for (u32 k = 0; k < n; ++k)
        o.add_line(colors[k], {starts[3 * k], starts[3 * k + 1], starts[3 * k + 2]},
                   {ends[3 * k], ends[3 * k + 1], ends[3 * k + 2]});
    return o.lines.data();
}

// Filled by position, so the order must follow the slots of `LineObjectApi`.
LineObjectApi table = {create, destroy, dispatch, reset, add_lines};

} // namespace line_object_table

} // namespace

WorldVisibilityApi *world_visibility_api_table() {
    return &world_visibility_table::table;
}

LineRendererApi *line_renderer_api_table() {
    return &line_renderer_table;
}

LineObjectApi *line_object_api_table() {
    return &line_object_table::table;
}

} // namespace tarrowen
