/*
 * Each function resolves a unit reference and forwards to the unit, or to one of its meshes picked
 * by index. Mesh indices go through one bounds check that reports on behalf of the calling
 * function. The bounding box is handed out as a pose with half extents rather than as a minimum
 * and maximum. Flow calls are wrapped in `unit_world_call`, with the unit resolved beforehand.
 */
#include "application/plugin/c_api/c_api_unit.h"
#include "application/plugin/c_api/c_api_unit_checks.h"

#include "application/unit/unit_resource.h"
#include "application/world/world_call.h"
#include "engine/scene/mesh_object.h"
#include "foundation/utility/math_helpers.h"

// The unit C functions of a unit's visibility, culling, bounding box and Flow.
namespace tarrowen::plugin_api::unit {

namespace {

// Takes the line and function from its caller so that a report points there and not at this
// helper. With 3 meshes, indices 0 to 2 pass and 3 fails; a negative index converted to `u32`
// becomes huge and fails too.
MeshObject &mesh_at(const Unit &unit, u32 mesh, int line, const char *function) {
    if (mesh >= unit.meshes.size())
        error_handler::assertion_failed("mesh < unit->num_meshes()", SOURCE, line, function,
                                        "Mesh index %u out of bounds in Unit `%s`", mesh,
                                        unit.resource->name.to_string());
    return *unit.meshes[mesh];
}
#define MESH_AT(unit, mesh, function) mesh_at(unit, mesh, __LINE__, UNIT_API function)

} // namespace

bool has_visibility_group(UnitReference reference, IdString32 group) {
    // An unknown group is an ordinary false here, while `set_visibility` asserts on it, so ask
    // here first when the group may be absent.
    return RESOLVE(reference, "has_visibility_group").has_visibility_group(group.id());
}

void set_visibility(UnitReference reference, IdString32 group, bool visible) {
    Unit &unit = RESOLVE(reference, "set_visibility");
    UNIT_API_CHECK(unit.has_visibility_group(group.id()), "unit->has_visibility_group(group)",
                   "set_visibility", "Could not find visibility group: `%s` in unit: `%s`", group.to_string(),
                   unit.resource->name.to_string());
    unit.set_visibility(group.id(), visible);
}

void set_mesh_visibility(UnitReference reference, u32 mesh, bool visible, const u8 *context) {
    const Unit &unit = RESOLVE(reference, "set_mesh_visibility");
    // `context` must not be null, as it is dereferenced here.
    MESH_AT(unit, mesh, "set_mesh_visibility").set_visibility(visible, *context);
}

// Checked as set_mesh_visibility is: an index past the meshes would read past the mesh list.
void set_mesh_ssm_visibility(UnitReference reference, u32 mesh, bool visible) {
    const Unit &unit = RESOLVE(reference, "set_mesh_ssm_visibility");
    MESH_AT(unit, mesh, "set_mesh_ssm_visibility").set_ssm_visibility(visible);
}

void set_unit_visibility(UnitReference reference, bool visible, const u8 *context, bool recurse) {
    RESOLVE(reference, "set_unit_visibility").set_unit_visibility(visible, *context, recurse);
}

void set_unit_culling(UnitReference reference, bool enabled) {
    RESOLVE(reference, "set_unit_culling").set_culling(enabled);
}

void box(UnitReference reference, Matrix4x4 &pose, Vector3 &half_extents) {
    const UnitBox b = RESOLVE(reference, "box").box();
    // A minimum above the maximum on one axis is enough to mark the box as empty, for example
    // min.x 1 and max.x -1. The test is strict, so a flat box with equal bounds takes the normal
    // path.
    if (b.min.x > b.max.x || b.min.y > b.max.y || b.min.z > b.max.z) {
        pose = b.pose; // nothing to bound
        half_extents = {0, 0, 0};
        return;
    }
    const OrientedBox oriented = obb_from_box({b.pose, b.min, b.max});
    pose = oriented.pose;
    // The maximum serves as half extents because the oriented box is centred on its own pose:
    // bounds of 0 and 4 on an axis give 2.
    half_extents = oriented.max;
}

// The unit's Flow may run scripts.
void flow_event(UnitReference reference, IdString32 event) {
    Unit &unit = RESOLVE(reference, "flow_event");
    // The lambda captures `unit` by reference, so it has to run before this function returns.
    unit_world_call(unit, [&] { unit.trigger_flow_event(event.id()); });
}

void trigger_flow_unit_spawned(UnitReference reference) {
    Unit &unit = RESOLVE(reference, "trigger_flow_unit_spawned");
    unit_world_call(unit, [&] { unit.trigger_spawned_event(); });
}

void reload_flow(UnitReference reference) {
    Unit &unit = RESOLVE(reference, "reload_flow");
    unit_world_call(unit, [&] { unit.reload_flow(); });
}

} // namespace tarrowen::plugin_api::unit
#undef MESH_AT
