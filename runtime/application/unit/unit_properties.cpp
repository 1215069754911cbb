/*
 * Reads and writes single float properties of a unit's lights, cameras and mesh materials,
 * addressed by a path of name ids. The first key picks the kind of object and the second the
 * object's name; the keys after that go to a helper for the kind. A write reaches every object of
 * that kind bearing the name, while a read answers from the first one. Light and camera setters
 * change the stored state first and then call the object's reflect method, so a refused write
 * returns before that call.
 */
#include "application/unit/unit_properties.h"

#include "application/unit/unit.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/scene/camera.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "foundation/utility/id_string.h"

#include <math.h>

namespace tarrowen::unit_properties {

namespace {

struct PropertyNames {
    u32 lights, meshes, cameras, materials;
    u32 color, enabled, intensity, falloff_start, falloff_end, spot_angle_start, spot_angle_end;
    u32 vertical_fov, near_range, far_range;
    u32 axes[4];
};

// The ids are computed once, on the first call, and shared by all the helpers. The initialiser is
// positional: its order must match the members of PropertyNames, or keys would silently select the
// wrong property.
const PropertyNames &property_names() {
    static const PropertyNames n = {
        IdString32("lights").id(),
        IdString32("meshes").id(),
        IdString32("cameras").id(),
        IdString32("materials").id(),
        IdString32("color").id(),
        IdString32("enabled").id(),
        IdString32("intensity").id(),
        IdString32("falloff_start").id(),
        IdString32("falloff_end").id(),
        IdString32("spot_angle_start").id(),
        IdString32("spot_angle_end").id(),
        IdString32("vertical_fov").id(),
        IdString32("near_range").id(),
        IdString32("far_range").id(),
        {IdString32("x").id(), IdString32("y").id(), IdString32("z").id(), IdString32("w").id()},
    };
    return n;
}

// 0 to 3 for "x" to "w", -1 for any other key.
int axis_of(u32 key) {
    const PropertyNames &n = property_names();
    for (int i = 0; i < 4; ++i)
        if (n.axes[i] == key) return i;
    return -1;
}

// The light field a key names; null for others (and for "color", handled by its axis).
float *light_field(LightState &s, u32 key) {
    const PropertyNames &n = property_names();
    if (key == n.intensity) return &s.intensity;
    if (key == n.falloff_start) return &s.falloff_start;
    if (key == n.falloff_end) return &s.falloff_end;
    if (key == n.spot_angle_start) return &s.spot_angle_start;
    if (key == n.spot_angle_end) return &s.spot_angle_end;
    return nullptr;
}

void set_light_property(Light &light, u32 property, u32 component, float value) {
    const PropertyNames &n = property_names();
    LightState &s = light.state;
    if (property == n.color) {
        const int axis = axis_of(component);
        // Only "x", "y" and "z" are taken: "w" gives 3 and an unknown key gives -1, and both leave
        // the colour alone.
        if (axis >= 0 && axis < 3) s.color[axis] = value;
    } else if (property == n.enabled) {
        // The stored bit is the inverse of the property: 1.0 clears DISABLED, while 0.5, 0 and NaN
        // set it because the comparison fails.
        s.flags = value > 0.5f ? (s.flags & ~u32(LightState::DISABLED)) : (s.flags | LightState::DISABLED);
    } else if (property == n.intensity) {
        s.intensity = value;
    } else if (property == n.falloff_start || property == n.falloff_end) {
        // Falloff is writable on omni and spot lights alone. The dereference below needs no null
        // test, since light_field knows both names accepted by this branch; the same holds for the
        // spot angles.
        if (s.type != LightState::OMNI && s.type != LightState::SPOT) return;
        *light_field(s, property) = value;
    } else if (property == n.spot_angle_start || property == n.spot_angle_end) {
        if (s.type != LightState::SPOT) return;
        *light_field(s, property) = value;
    } else {
        return;
    }
    light.reflect_state();
}

float get_light_property(const Light &light, u32 property, u32 component) {
    const PropertyNames &n = property_names();
    // A copy, because light_field wants a mutable state and the light is const; the pointer it
    // returns is read before the copy goes. Unlike the setter, reading does not look at the
    // light's type.
    LightState s = light.state;
    if (property == n.color) {
        const int axis = axis_of(component);
        return axis >= 0 && axis < 3 ? s.color[axis] : NO_PROPERTY;
    }
    if (property == n.enabled) return (s.flags & LightState::DISABLED) ? 0.0f : 1.0f;
    const float *field = light_field(s, property);
    return field ? *field : NO_PROPERTY;
}

float *camera_field(CameraProjection &p, u32 key) {
    const PropertyNames &n = property_names();
    if (key == n.vertical_fov) return &p.vertical_fov;
    if (key == n.near_range) return &p.near_range;
    if (key == n.far_range) return &p.far_range;
    return nullptr;
}

void set_camera_property(Camera &camera, u32 property, float value) {
    float *field = camera_field(camera.projection, property);
    if (!field) return;
    // Zero and NaN are replaced by a tiny positive value for all three fields; negative values are
    // stored as given.
    if (value == 0 || isnan(value)) value = 0.000001f;
    *field = value;
    // Writing the field of view also switches the projection to being derived from it; the two
    // ranges leave the mode as it was.
    if (property == property_names().vertical_fov)
        camera.projection.frustum_mode = CameraProjection::FROM_FOV;
    camera.reflect_projection();
}

// Takes the whole path: keys[3] is the material slot, keys[4] the material variable and keys[5] an
// optional component.
void set_mesh_material_property(MeshObject &mesh, const u32 *keys, float value) {
    const u32 n = mesh.geometry ? mesh.geometry->materials.size() : 0;
    // The geometry's slot names and the mesh's materials are parallel arrays, so the index must
    // stay inside both. There is no early exit: if a slot name occurs twice, both materials are
    // written.
    for (u32 slot = 0; slot < n && slot < mesh.materials.size(); ++slot) {
        Material *m = mesh.materials[slot];
        if (mesh.geometry->materials[slot] != keys[3] || !m) continue;
        // No component key means the variable is a plain scalar; otherwise "y", for example,
        // writes element 1.
        if (keys[5] == 0) {
            m->set_scalar(keys[4], value);
            continue;
        }
        // A component key other than x, y, z or w names no component: nothing reaches the material.
        const int axis = axis_of(keys[5]);
        if (axis >= 0) m->set_scalar_element(keys[4], u32(axis), value);
    }
}

} // namespace

void set_property(Unit &unit, const PropertyKeyPath &path, float value) {
    const PropertyNames &n = property_names();
    const u32 *k = path.keys;
    if (k[0] == n.lights) {
        for (Light *light : unit.lights)
            if (light->name == k[1]) set_light_property(*light, k[2], k[3], value);
    } else if (k[0] == n.meshes) {
        if (k[2] != n.materials) return;
        for (MeshObject *mesh : unit.meshes)
            if (mesh->name == k[1]) set_mesh_material_property(*mesh, k, value);
    } else if (k[0] == n.cameras) {
        for (Camera *camera : unit.cameras)
            if (camera->name == k[1]) set_camera_property(*camera, k[2], value);
    }
}

float get_property(const Unit &unit, const PropertyKeyPath &path) {
    const PropertyNames &n = property_names();
    const u32 *k = path.keys;
    if (k[0] == n.lights) {
        for (const Light *light : unit.lights)
            if (light->name == k[1]) return get_light_property(*light, k[2], k[3]);
    } else if (k[0] == n.cameras) {
        for (Camera *camera : unit.cameras) {
            if (camera->name != k[1]) continue;
            // A const unit still yields mutable cameras, as its array holds plain pointers; the
            // field is just read here.
            const float *field = camera_field(camera->projection, k[2]);
            return field ? *field : NO_PROPERTY;
        }
    }
    return NO_PROPERTY;
}

} // namespace tarrowen::unit_properties
