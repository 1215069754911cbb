/*
 * Chooses the lights that a view is lit by and which of them cast shadows, with a fade value for
 * each caster. gather rebuilds the visible and directional lists from the light queries and stores
 * a fresh world pose in each visible light; select then sorts the visible list, scores the shadow
 * lights by those poses and picks the casters. So gather has to run before select in a view. The
 * state that select carries from one view to the next is shadow_fades, which it reads to rank the
 * lights and then rewrites.
 */
#include "application/rendering/view_lights.h"

#include "application/rendering/small_sort.h"
#include "engine/renderer/settings.h"
#include "engine/scene/cullable_objects.h"
#include "engine/scene/culling.h"
#include "engine/scene/light.h"
#include "engine/scene/light_flicker.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_scene_graph.h"
#include "engine/scene/umbra_culler.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_helpers.h"
#include "occl/runtime.h"

#include <cmath>

namespace tarrowen {

namespace {

// An entry of another kind yields the fallback and is not converted, so only a FLOAT entry
// overrides the default.
float setting_float(const render_settings &table, const char *name, float fallback) {
    const render_settings::Entry *e = render_settings::get(table, name);
    return e->value.kind == render_settings::FLOAT ? e->value.f : fallback;
}

// Widens the bounds by a world-space point seen through the view-projection.
void widen(LightScreenBounds &b, const Vector3 &p, const Matrix4x4 &view_projection) {
    const Vector4 c = camera::transform({p.x, p.y, p.z, 1.0f}, view_projection);
    // The small addend keeps a point whose w is exactly 0 from dividing by zero; the w range below
    // takes the unaltered value.
    const float x = c.x / (c.w + 0.0001f), y = c.y / (c.w + 0.0001f);
    b.x_min = fminf(b.x_min, x);
    b.x_max = fmaxf(b.x_max, x);
    b.y_min = fminf(b.y_min, y);
    b.y_max = fmaxf(b.y_max, y);
    b.w_min = fminf(b.w_min, c.w);
    b.w_max = fmaxf(b.w_max, c.w);
}

Vector3 row(const Matrix4x4 &m, u32 r) {
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}

Vector3 add_scaled(Vector3 p, const Vector3 &axis, float s) {
    return {p.x + axis.x * s, p.y + axis.y * s, p.z + axis.z * s};
}

struct Box {
    float min[3] = {INFINITY, INFINITY, INFINITY};
    float max[3] = {-INFINITY, -INFINITY, -INFINITY};
    void add(const Vector3 &p) {
        const float v[3] = {p.x, p.y, p.z};
        for (u32 a = 0; a < 3; ++a) {
            min[a] = fminf(min[a], v[a]);
            max[a] = fmaxf(max[a], v[a]);
        }
    }
};

// The world-space box of 40 % of the light's reach that the occlusion data is asked about.
Box priority_box(const LightState &s, const Matrix4x4 &pose) {
    Box box;
    const Vector3 position = row(pose, 3);
    const float reach = 0.4f * s.falloff_end;
    if (s.type == LightState::BOX) {
        Vector4 lo, hi;
        Light::bounding_box(lo, hi, s);
        for (u32 c = 0; c < 8; ++c) {
            // The corners are scaled in the light's own space, before the pose is applied, so they
            // shrink towards its origin: a hi.x of 10 becomes 4. Corner 5 has bits 0 and 2 set and
            // takes hi.x, lo.y and hi.z.
            const Vector3 p = {(c & 1 ? hi.x : lo.x) * 0.4f, (c & 2 ? hi.y : lo.y) * 0.4f,
                               (c & 4 ? hi.z : lo.z) * 0.4f};
            box.add(math::transform_point(pose, p));
        }
        return box;
    }
    // Omni and spot lights both start from the cube around the position; the four rim points of a
    // spot can only enlarge it. With a falloff_end of 10 and a full angle of 90 degrees, reach is
    // 4 and rim is 4 * tan(45 degrees) = 4.
    box.add({position.x - reach, position.y - reach, position.z - reach});
    box.add({position.x + reach, position.y + reach, position.z + reach});
    if (s.type == LightState::SPOT) {
        // The cone points along the light's y axis; its rim spreads along x and z.
        const Vector3 centre = add_scaled(position, row(pose, 1), reach);
        const float rim = reach * tanf(s.spot_angle_end / 2);
        for (u32 side = 0; side < 2; ++side)
            for (float sign : {-1.0f, 1.0f})
                box.add(add_scaled(centre, row(pose, side * 2), sign * rim));
    }
    return box;
}

bool casts_shadows(const RenderLight *l) {
    return (l->state.flags & LightState::CASTS_SHADOWS) != 0;
}

} // namespace

// An entry that is not a BOOL leaves shadows off. The fallbacks of the others are no limit on the
// number of casters and a speed of 1, at which a full fade takes one second.
ShadowCastingSettings ShadowCastingSettings::read(const render_settings &table) {
    const render_settings::Entry *cast = render_settings::get(table, "deferred_local_lights_cast_shadows");
    ShadowCastingSettings s;
    s.enabled = cast->value.kind == render_settings::BOOL && cast->value.b != 0;
    s.max_lights = setting_float(table, "max_shadow_casting_lights", -1.0f);
    s.fade_in_speed = setting_float(table, "shadow_fade_in_speed", 1.0f);
    s.fade_out_speed = setting_float(table, "shadow_fade_out_speed", 1.0f);
    return s;
}

namespace view_lights {

// Directional lights are refused because gather lists them separately. Equal falloff distances are
// accepted; only a start beyond the end is not.
bool is_renderable(const LightState &s) {
    if (s.type == LightState::DIRECTIONAL || (s.flags & LightState::DISABLED)) return false;
    if (s.intensity == 0.0f || s.color[0] + s.color[1] + s.color[2] == 0.0f) return false;
    // Written as a negated comparison so that a NaN angle is refused along with zero and negative
    // ones.
    if (s.type == LightState::SPOT && !(s.spot_angle_end > 0.0f)) return false;
    return s.falloff_end != 0.0f && !(s.falloff_start > s.falloff_end);
}

Matrix4x4 node_pose(const RenderLight &light) {
    const RenderSceneGraph *graph = static_cast<const RenderSceneGraph *>(light.scene_graph);
    if (graph && light.node < graph->world.size()) return graph->world[light.node];
    return camera::identity();
}

LightScreenBounds screen_bounds(const LightState &s, const Matrix4x4 &pose, const RenderCamera &camera) {
    // The x and y ranges start inverted at the screen edges, not at infinity, so x_min never ends
    // above 1 nor x_max below -1. A light spanning x from 2 to 3 gives the range 1 to 3.
    LightScreenBounds b = {1.0f, -1.0f, 1.0f, -1.0f, INFINITY, -INFINITY};
    const Matrix4x4 &vp = camera.view_projection;
    switch (s.type) {
    case LightState::SPOT: {
        widen(b, row(pose, 3), vp);
        // The cone is bounded by its apex and 60 points on the rim of its base, which lies
        // falloff_end along the local y axis.
        const float radius = s.falloff_end * tanf(s.spot_angle_end / 2);
        float x = radius, z = 0.0f;
        for (u32 i = 0; i < 60; ++i) {
            widen(b, math::transform_point(pose, {x, s.falloff_end, z}), vp);
            // Turns (x, z) by 6 degrees, so 60 steps close the circle without a sine or cosine
            // call per point. nx holds the new x back because z still needs the old one.
            const float nx = x * 0.9945219f - z * 0.104528464f;
            z = x * 0.104528464f + z * 0.9945219f;
            x = nx;
        }
        break;
    }
    case LightState::OMNI: {
        // The cube's edges run along the camera's axes, so its outline faces the viewer.
        const Vector3 position = row(pose, 3);
        const float r = s.falloff_end;
        for (u32 c = 0; c < 8; ++c) {
            Vector3 p = add_scaled(position, row(camera.pose, 0), c & 1 ? r : -r);
            p = add_scaled(p, row(camera.pose, 1), c & 2 ? r : -r);
            widen(b, add_scaled(p, row(camera.pose, 2), c & 4 ? r : -r), vp);
        }
        break;
    }
    case LightState::BOX: {
        Vector4 lo, hi;
        Light::bounding_box(lo, hi, s);
        for (u32 c = 0; c < 8; ++c)
            widen(
                b,
                math::transform_point(pose, {c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z}),
                vp);
        break;
    }
    default:
        return {0, 0, 0, 0, 0, 0};
    }
    return b;
}

// The two branches score on different scales, but the choice depends on the culler alone, so
// lights compared within one select call are scored the same way.
float shadow_priority(const RenderCamera &camera, const RenderLight &light, UmbraCuller *culler) {
    if (culler && culler->tome && culler->merged_buffer) {
        const Box box = priority_box(light.state, light.world_pose);
        float coverage = 0.0f;
        const int result = culler->runtime->test_box(culler->merged_buffer, box.min, box.max, &coverage);
        // 0 means hidden and scores nothing, 1 means that the coverage was filled in, and any
        // other result counts as full priority.
        return result == 0 ? 0.0f : result == 1 ? coverage : 1.0f;
    }
    const LightScreenBounds b = screen_bounds(light.state, light.world_pose, camera);
    // Clamping to the screen leaves only the on-screen part of the rectangle. A light spanning x
    // from 2 to 3 has both ends clamped to 1, so its width and its score are 0.
    auto clamp = [](float v) { return fminf(fmaxf(v, -1.0f), 1.0f); };
    return (clamp(b.y_max) - clamp(b.y_min)) * (clamp(b.x_max) - clamp(b.x_min));
}

void gather(ViewLights &view, const LightSource *sources, u32 n, const Vector3 &camera_position, float time) {
    view.visible.clear();
    view.directional.clear();
    for (u32 q = 0; q < n; ++q) {
        const CullableObjects *set = sources[q].query->objects;
        // Neighbouring sources may share one set, which is then scanned only for the first of
        // them. The test looks just one source back, so sources that share a set have to be
        // adjacent for a directional light to be listed once.
        if (!set || (q > 0 && set == sources[q - 1].query->objects)) continue;
        for (u32 entry = 0; entry < set->count; ++entry) {
            if (set->words(CullableObjects::RENDER_CLASS)[entry] != sources[q].light_class) continue;
            RenderLight *light =
                static_cast<RenderLight *>(sources[q].objects[set->words(CullableObjects::HANDLE)[entry]]);
            if (light && light->state.type == LightState::DIRECTIONAL) view.directional.push_back(light);
        }
    }
    for (u32 q = 0; q < n; ++q) {
        const LightSource &src = sources[q];
        const CullingList &list = *src.query;
        if (!list.objects) continue;
        const CullableObjects &set = *list.objects;
        for (u32 i = 0; i < list.count; ++i) {
            const u32 entry = list.indices[i];
            // The slot indexes one of two arrays, and the entry's render class tells which. An
            // entry of another class in a source without particle lights leaves light null and is
            // skipped.
            const u32 slot = set.words(CullableObjects::HANDLE)[entry];
            RenderLight *light = nullptr;
            if (set.words(CullableObjects::RENDER_CLASS)[entry] == src.light_class)
                light = static_cast<RenderLight *>(src.objects[slot]);
            else if (src.particle_lights)
                light = src.particle_lights[slot];
            if (!light) continue;
            if (casts_shadows(light)) {
                // The distance is measured to the centre of the entry's bounding sphere and
                // compared squared, without a root. Offsets of 60 and 80 give 3600 + 6400 = 10000,
                // which is still kept.
                const float dx = set.column(CullableObjects::SPHERE_X)[entry] - camera_position.x;
                const float dy = set.column(CullableObjects::SPHERE_X + 1)[entry] - camera_position.y;
                const float dz = set.column(CullableObjects::SPHERE_X + 2)[entry] - camera_position.z;
                if (dx * dx + dy * dy + dz * dz > MAX_SHADOW_LIGHT_DISTANCE_SQUARED) continue;
            }
            if (!is_renderable(light->state)) continue;
            view.visible.push_back(light);
            // The pose is copied anew from the scene graph before the flicker offset is added, so
            // offsets do not pile up from view to view and the graph's own pose stays unmoved.
            light->world_pose = node_pose(*light);
            if (light->flicker != 0) {
                Vector3 offset = {0.0f, 0.0f, 0.0f};
                light_flicker::offset(offset, light->flicker, time);
                light->world_pose.m[3][0] += offset.x;
                light->world_pose.m[3][1] += offset.y;
                light->world_pose.m[3][2] += offset.z;
            }
        }
    }
}

// Reorders view.visible into lights without shadows, shadow lights that get no place this view,
// and casters from first_shadow_caster on. Entry i of shadow_fades belongs to
// visible[first_shadow_caster + i].
void select(ViewLights &view, const RenderCamera &camera, UmbraCuller *culler, float delta_time,
            const ShadowCastingSettings &settings) {
    const u32 n = view.visible.size();
    // Set before the early returns, so that each of them leaves an empty caster group. They also
    // clear the fades, which makes shadows start again from 0 later.
    view.first_shadow_caster = n;
    // A fractional limit is cut down, so 2.9 allows two casters.
    const u32 max = settings.max_lights < 0.0f ? n : u32(settings.max_lights);
    if (!settings.enabled || n == 0 || max == 0) {
        view.shadow_fades.clear();
        return;
    }

    // Lights without shadows first; omni before spot within each group.
    small_sort(view.visible.data(), n, [](const RenderLight *a, const RenderLight *b) {
        if (casts_shadows(a) != casts_shadows(b)) return !casts_shadows(a);
        return a->state.type == LightState::OMNI && b->state.type == LightState::SPOT;
    });
    u32 k0 = 0;
    while (k0 < n && !casts_shadows(view.visible[k0]))
        ++k0;
    if (k0 == n) {
        view.shadow_fades.clear();
        return;
    }

    Array<ViewLights::Candidate> &candidates = view.candidates;
    candidates.clear();
    for (u32 i = k0; i < n; ++i) {
        RenderLight *light = view.visible[i];
        // A light that cast no shadow in the last view has no entry and starts at 0. The stored
        // pointers are only compared here, not followed.
        float previous = 0.0f;
        for (const ShadowFade &f : view.shadow_fades)
            if (f.light == light) {
                previous = f.fade;
                break;
            }
        candidates.push_back({light, shadow_priority(camera, *light, culler), previous});
    }
    // The best last: lights already casting shadows rank above every waiting light.
    small_sort(candidates.data(), candidates.size(),
               [](const ViewLights::Candidate &a, const ViewLights::Candidate &b) {
                   // A caster whose fade has dropped to 0 or below counts as waiting again and
                   // competes by score alone.
                   const bool a_on = a.previous_fade > 0.0f, b_on = b.previous_fade > 0.0f;
                   if (a_on != b_on) return !a_on;
                   return a.score < b.score;
               });
    for (u32 i = 0; i < candidates.size(); ++i)
        view.visible[k0 + i] = candidates[i].light;

    // The casters are the last max lights, but never reach back into the group without shadows.
    // With n = 5, k0 = 2 and max = 2, k is 3 and dropped is 1: of three candidates the lowest
    // ranked gets no shadow. With max = 4, n - max is 1, so k stays at k0.
    const u32 k = n >= max ? (k0 > n - max ? k0 : n - max) : k0;
    view.first_shadow_caster = k;
    const u32 dropped = k - k0;
    const float fade_in = settings.fade_in_speed * delta_time;
    const float fade_out = settings.fade_out_speed * delta_time;
    // The old fades can go now because the candidates hold copies of them.
    view.shadow_fades.clear();
    for (u32 i = dropped; i < candidates.size(); ++i) {
        const ViewLights::Candidate &c = candidates[i];
        // Within one group the scores ascend, so a higher score just below the first kept light
        // means that a waiting light is being held off by an active one. At a step of 0.25 the
        // active light goes from 1 to 0 in four views; in the next one it ranks as waiting and the
        // better light takes the place, fading in from 0. Only this one place is handed over at a
        // time.
        float fade;
        // A light holding its place against a better waiting one gives way gradually.
        if (i == dropped && dropped > 0 && candidates[dropped - 1].score > c.score)
            fade = c.previous_fade - fade_out;
        else
            fade = fminf(c.previous_fade + fade_in, 1.0f);
        view.shadow_fades.push_back({c.light, fade});
    }
}

} // namespace view_lights

} // namespace tarrowen
