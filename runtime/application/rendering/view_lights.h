#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class RenderCamera;
class RenderLight;
class UmbraCuller;
struct CullingList;
struct LightState;
struct render_settings;

// A shadow-casting light of the last view and how far its shadow has faded in (1 = fully).
struct ShadowFade {
    RenderLight *light;
    float fade;
};

// Normalized device coordinates a light covers, and the range of clip w its points had.
struct LightScreenBounds {
    float x_min, x_max, y_min, y_max, w_min, w_max;
};

// How many local lights may cast shadows in a view and how fast their shadows fade.
struct ShadowCastingSettings {
    bool enabled;         // "deferred_local_lights_cast_shadows"
    float max_lights;     // "max_shadow_casting_lights"; negative: every visible light
    float fade_in_speed;  // "shadow_fade_in_speed", fade units per second
    float fade_out_speed; // "shadow_fade_out_speed"
    static ShadowCastingSettings read(const render_settings &settings);
};

// The lights that light the current view: those without shadows first, then from
// `first_shadow_caster` on those that cast shadows. The fades carry over from view to view so that a
// light entering or leaving the shadow-casting group fades rather than pops.
struct ViewLights {
    explicit ViewLights(Allocator &a)
        : visible(a), first_shadow_caster(0), shadow_fades(a), candidates(a), directional(a) {}

    struct Candidate {
        RenderLight *light;
        float score;
        float previous_fade;
    };

    Array<RenderLight *> visible;
    u32 first_shadow_caster;
    Array<ShadowFade> shadow_fades;
    Array<Candidate> candidates; // scratch of select, kept to avoid reallocating every view
    // Every directional light of the light sets, unculled (they light everything), in set order.
    Array<RenderLight *> directional;
};

namespace view_lights {

// Shadow-casting lights farther than this from the camera are not lit at all.
inline constexpr float MAX_SHADOW_LIGHT_DISTANCE_SQUARED = 10000.0f;

bool is_renderable(const LightState &light);
// The light's node pose in its render scene graph, the identity without one.
Matrix4x4 node_pose(const RenderLight &light);
LightScreenBounds screen_bounds(const LightState &light, const Matrix4x4 &pose, const RenderCamera &camera);
// How much a light's shadow matters to the view: the occlusion data's answer for a box of 40 % of its
// reach, or without a culler the screen area it covers (at most 4).
float shadow_priority(const RenderCamera &camera, const RenderLight &light, UmbraCuller *culler);

// Where the lights of one light query come from: the render world's twins by slot for entries of
// the light class, the particle world's light array for the others (null: it has none).
struct LightSource {
    const CullingList *query;
    void *const *objects;
    u32 light_class;
    RenderLight *const *particle_lights;
};

// Refills `visible` from the queries' visible entries, copying each light's pose (moved by its
// flicker at `time`) into it, and `directional` from every entry of the queries' sets.
void gather(ViewLights &view, const LightSource *sources, u32 n, const Vector3 &camera_position, float time);
// Orders the visible lights and chooses which of them cast shadows in this view.
void select(ViewLights &view, const RenderCamera &camera, UmbraCuller *culler, float delta_time,
            const ShadowCastingSettings &settings);

} // namespace view_lights

} // namespace tarrowen
