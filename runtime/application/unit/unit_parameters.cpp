/*
 * Routes one float to the mesh materials, lights or cameras of a unit that carry the target's
 * name. The target is a row of ids read from left to right: object kind, object name, parameter,
 * then further ids for some parameters. Lights and cameras are reflected only when their helper
 * reports that the parameter applied.
 */
#include "application/unit/unit_parameters.h"

#include "application/unit/unit.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/scene/camera.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"

namespace tarrowen {
namespace unit_parameters {

namespace {

// 0-3 for x, y, z, w; -1 for anything else.
u32 component_index(u32 id) {
    switch (id) {
    case COMPONENT_X:
        return 0;
    case COMPONENT_Y:
        return 1;
    case COMPONENT_Z:
        return 2;
    case COMPONENT_W:
        return 3;
    default:
        return 0xFFFFFFFF;
    }
}

void set_mesh(MeshObject &mesh, const u32 *target, float value) {
    // Here target[3] names the material, target[4] the variable and target[5] the component, with
    // 0 for the whole scalar. Each slot using that material name is written, not just the first.
    if (target[2] != MESH_MATERIAL || !mesh.geometry) return;
    const u32 slots = mesh.geometry->materials.size();
    for (u32 slot = 0; slot < slots && slot < mesh.materials.size(); ++slot) {
        Material *m = mesh.materials[slot];
        if (mesh.geometry->materials[slot] != target[3] || !m) continue;
        if (target[5] == 0)
            m->set_scalar(target[4], value);
        else
            m->set_scalar_element(target[4], component_index(target[5]), value);
    }
}

// False when the light takes no such parameter.
bool set_light(LightState &state, const u32 *target, float value) {
    const bool ranged = state.type == LightState::OMNI || state.type == LightState::SPOT;
    switch (target[2]) {
    case LIGHT_COLOR: {
        const u32 c = component_index(target[3]);
        // Colour has three components, so w (3) and an unknown id (0xFFFFFFFF) are both refused by
        // this one test.
        if (c > 2) return false;
        state.color[c] = value;
        return true;
    }
    case LIGHT_ENABLED:
        // The float acts as a switch with its threshold at one half: 0.5 still disables, 0.6
        // enables.
        if (value <= 0.5f)
            state.flags |= LightState::DISABLED;
        else
            state.flags &= ~u32(LightState::DISABLED);
        return true;
    case LIGHT_INTENSITY:
        state.intensity = value;
        return true;
    case LIGHT_FALLOFF_START:
        // Falloff is stored for omni and spot lights only; for other types the state stays
        // untouched and false spares the reflect.
        if (ranged) state.falloff_start = value;
        return ranged;
    case LIGHT_FALLOFF_END:
        if (ranged) state.falloff_end = value;
        return ranged;
    case LIGHT_SPOT_ANGLE_START:
        if (state.type == LightState::SPOT) state.spot_angle_start = value;
        return state.type == LightState::SPOT;
    case LIGHT_SPOT_ANGLE_END:
        if (state.type == LightState::SPOT) state.spot_angle_end = value;
        return state.type == LightState::SPOT;
    default:
        return false;
    }
}

bool set_camera(CameraProjection &p, u32 parameter, float value) {
    // Zero is replaced by a tiny positive value for each parameter, so neither the field of view
    // nor a range is ever stored as exactly zero.
    if (value == 0.0f) value = 1e-6f;
    switch (parameter) {
    case CAMERA_VERTICAL_FOV:
        p.vertical_fov = value;
        // The mode changes along with the value, so a camera that used another frustum mode
        // switches to the field of view.
        p.frustum_mode = CameraProjection::FROM_FOV;
        return true;
    case CAMERA_NEAR_RANGE:
        p.near_range = value;
        return true;
    case CAMERA_FAR_RANGE:
        p.far_range = value;
        return true;
    default:
        return false;
    }
}

} // namespace

// Names needn't be unique: each object of the kind with a matching name is set. An unknown kind or
// name does nothing. The row must hold six ids for a mesh material, four for a light colour and
// three for the other parameters.
void set_render_object_parameter(Unit &unit, const u32 *target, float value) {
    const u32 name = target[1];
    switch (target[0]) {
    case MESH:
        for (MeshObject *mesh : unit.meshes)
            if (mesh->name == name) set_mesh(*mesh, target, value);
        break;
    case LIGHT:
        for (Light *light : unit.lights)
            if (light->name == name && set_light(light->state, target, value)) light->reflect_state();
        break;
    case CAMERA:
        for (Camera *camera : unit.cameras)
            if (camera->name == name && set_camera(camera->projection, target[2], value))
                camera->reflect_projection();
        break;
    default:
        break;
    }
}

} // namespace unit_parameters
} // namespace tarrowen
