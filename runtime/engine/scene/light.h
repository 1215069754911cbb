#pragma once

#include "engine/renderer/render_object.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class Material;
class RenderMaterial;
class RenderWorldServices;
class SceneGraph;
class StateReflectionStream;

// Everything record kind 0 carries. A box light keeps its extent in the range and angle fields:
// min = (falloff_start, box_min_y, spot_angle_start), max = (falloff_end, spot_angle_end, box_max_z).
struct LightState {
    enum Type : u32 { OMNI = 0, SPOT = 1, BOX = 2, DIRECTIONAL = 3 };
    enum Flags : u32 { CASTS_SHADOWS = 1, DISABLED = 2, BAKED = 4 };
    float color[3];
    float intensity;
    float volumetric_intensity;
    float falloff_start;
    float falloff_end;
    float box_min_y;
    float spot_angle_start;
    float spot_angle_end; // the full cone angle
    float box_max_z;
    u32 flags;
    u32 type;
    u32 further[3]; // carried unchanged
};
static_assert(sizeof(LightState) == 64);

// A light of a unit or level. Registered lights send every change to their render-side twin.
class Light {
public:
    enum : u32 { TYPE_TAG = 0x9914A0CE, NO_MATERIAL = 0xFFFFFFFF };
    enum Record : u32 { SET_STATE = 0, SET_MATERIAL = 1, SET_FLICKER = 2 };
    // The class's render object class id; the render interface hands it out at start-up.
    static u32 class_id;

    Light(SceneGraph *scene_graph, u32 node, const LightState &state, u32 name);

    // Unregistered lights keep the change and send nothing.
    void reflect_state();
    void set_material(Material *material);
    // Sends a fresh flicker value for the named configuration.
    void set_flicker_type(u32 configuration);

    // Adds a named configuration to the process-wide table, or replaces the one of that name in
    // place; words are 1-9 of the entry. False (and an error) when the table is full.
    static bool add_flicker_configuration(const char *name, const u32 words[9]);
    // The light's local box, the light pointing along +y; w = 1.
    static void bounding_box(Vector4 &min, Vector4 &max, const LightState &state);
    // Whether the new state's shape differs; NaNs never count as a change.
    static bool bounds_changed(const LightState &current, const LightState &next);

    u32 tag;
    RenderObjectReference reference;
    SceneGraph *scene_graph;
    u32 node;
    LightState state;
    u32 name;
    Material *material;

private:
    void *write(u32 kind, u32 payload_size, u32 alignment);
};

// The render thread's light: its state, flicker value and resolved material.
class RenderLight : public RenderObject {
public:
    RenderLight(const Light &light, u32 occlusion_id);

    // Takes in a created light's material: its id becomes the render-side material.
    void resolve_material(RenderWorldServices &world);
    static void apply_record(RenderLight &light, RenderWorldServices &world, u32 light_index, u32 kind,
                             const void *payload);
    // Chooses the material's shader variant with the light's "light_type" and "light_cast_shadows".
    static void setup_material(RenderLight &light, RenderWorldServices &world);

    u32 occlusion_id;
    u32 node;
    u32 scene_graph_id;
    void *scene_graph; // set by the render world
    LightState state;
    u32 flicker;
    u32 material_id;
    RenderMaterial *material;
    // Where the light stood in the last view that lit with it (flicker included); the lighting and
    // shadow passes read it.
    Matrix4x4 world_pose;
};

// Builds a registered light's twin on the render world's memory.
void *make_render_light(void *light, StateReflectionStream &buffer);

} // namespace tarrowen
