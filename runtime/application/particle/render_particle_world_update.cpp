/*
 * Advances a world's particle systems and rebuilds its three culling sets. The instance set is
 * sized to `active`, so entry i describes `active[i]`, and a kernel then runs over the systems,
 * through the job manager when there is one. Each kernel pass may simulate its system, writes that
 * system's own entry and leaves shadow and light marks in the entry's handle word. Once the jobs
 * are done, a serial pass turns the marks into the shadow set and the light list, and the light
 * set is built from that list last.
 */
#include "application/particle/particle_system.h"
#include "application/particle/render_particle_world.h"
#include "application/rendering/render_interface.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/settings.h"
#include "engine/scene/light.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_scene_graph.h"
#include "foundation/thread/job_manager.h"

#include <cmath>

namespace tarrowen {

namespace {

// What one kernel job needs besides its instances and entries.
struct FrameArgs {
    float dt;
    u32 slot;
    const RenderCamera *camera;
};

// A zero box with zero flags stands for an entry that is not drawn. The six box columns follow one
// another from LOCAL_MIN_X, the minimum first.
void hide(CullableObjects &set, u32 i) {
    for (u32 a = 0; a < 6; ++a)
        set.column(CullableObjects::LOCAL_MIN_X + a)[i] = 0.0f;
    set.words(CullableObjects::FLAGS)[i] = 0;
}

// One instance with a camera: advance it when it is seen and near enough (or must always run), then
// write its entry.
void update_seen(ParticleSystem &s, CullableObjects &set, u32 i, const FrameArgs &f) {
    const RenderCamera &camera = *f.camera;
    const float *forward = camera.pose.m[1], *eye = camera.pose.m[3];
    // An effect without particles has an empty box (min above max), which would give a NaN distance
    // and stop the effect for good: it is tested where it emits, as a point.
    const bool empty = !(s.bounds_min.x <= s.bounds_max.x && s.bounds_min.y <= s.bounds_max.y &&
                         s.bounds_min.z <= s.bounds_max.z);
    const Vector4 at = {s.pose.m[3][0], s.pose.m[3][1], s.pose.m[3][2], 1.0f};
    const Vector4 &lo = empty ? at : s.bounds_min, &hi = empty ? at : s.bounds_max;
    const float c[3] = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    const float h[3] = {(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f};
    const float r = sqrtf(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    const float box_lo[3] = {lo.x, lo.y, lo.z}, box_hi[3] = {hi.x, hi.y, hi.z};
    float to_box[3], extent[3];
    for (u32 a = 0; a < 3; ++a) {
        const float q = eye[a] < box_lo[a] ? box_lo[a] : (eye[a] > box_hi[a] ? box_hi[a] : eye[a]);
        to_box[a] = q - eye[a];
        extent[a] = box_hi[a] - box_lo[a];
    }
    // Distance along the view direction to the box point nearest the eye, less the box's depth in
    // that direction. With the eye at 0 looking along +y and a box from y = 10 to 14, that is 10 -
    // 4 = 6. An eye inside the box gets zero or less.
    const float distance = (to_box[0] * forward[0] + to_box[1] * forward[1] + to_box[2] * forward[2]) -
                           fabsf(extent[0] * forward[0] + extent[1] * forward[1] + extent[2] * forward[2]);
    bool visible = true;
    // The box's bounding sphere is tested, not the box: one plane that has the whole sphere below
    // its d is enough to reject it.
    for (const CameraPlane &p : camera.planes)
        if (p.a * c[0] + p.b * c[1] + p.c * c[2] + r < p.d) visible = false;
    if (f.dt > 0.0f && (s.always_simulate || (visible && distance <= s.update_cull_distance)))
        s.update(f.dt, f.slot, 0.0f);

    // The bounds after the update are what gets drawn.
    const Vector4 &mn = s.bounds_min, &mx = s.bounds_max;
    const bool valid = mn.x <= mx.x && mn.y <= mx.y && mn.z <= mx.z && mn.w <= mx.w;
    // The distance dates from before the update but the bounds are new, so a system left without
    // particles by this update is hidden at once.
    if (distance > s.render_cull_distance || !valid) {
        hide(set, i);
    } else {
        const float box[6] = {mn.x, mn.y, mn.z, mx.x, mx.y, mx.z};
        for (u32 a = 0; a < 6; ++a)
            set.column(CullableObjects::LOCAL_MIN_X + a)[i] = box[a];
        set.words(CullableObjects::FLAGS)[i] = s.effect->extra_views ? 7 : 1;
    }
    set.compute_bounding_sphere(i);
    set.compute_world_bounds(i);
}

void particle_world_kernel(JobKernel *job) {
    ParticleSystem *const *systems = static_cast<ParticleSystem *const *>(job->streams[0].pointer);
    const FrameArgs &f = *static_cast<const FrameArgs *>(job->streams[1].pointer);
    CullableObjects &set = *static_cast<CullableObjects *>(job->streams[2].pointer);
    for (u32 k = 0; k < job->item_count; ++k) {
        ParticleSystem &s = *systems[k];
        // Stream 0 has a stride, so its pointer already stands at the job's first instance, while
        // the set is passed whole: with first_item 20, k = 3 means systems[3] and entry 23.
        const u32 i = job->first_item + k;
        if (!f.camera) {
            // Without a camera there is nothing to cull against: just the systems that must always
            // run advance, and the entries stay as they were.
            if (f.dt > 0.0f && s.always_simulate) s.update(f.dt, f.slot, 0.0f);
            continue;
        }
        update_seen(s, set, i, f);
        set.words(CullableObjects::RENDER_CLASS)[i] =
            render_object_classes::ids[RENDER_CLASS_PARTICLE_SYSTEM];
        // The top two bits carry the marks to the serial pass, which leaves 30 bits for the index.
        // Entry 5 with both shadows and lights becomes 0xC0000005.
        u32 word = i;
        if (s.effect->shadow_caster) word |= RenderParticleWorld::SHADOW_BIT;
        if (!s.lights.empty()) word |= RenderParticleWorld::LIGHTS_BIT;
        set.words(CullableObjects::HANDLE)[i] = word;
    }
}

Matrix4x4 identity() {
    Matrix4x4 m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

} // namespace

u32 particle_simulation_slot() {
    if (!render_globals::initialized()) return 0;
    const render_settings::Entry *e =
        render_settings::find(render_globals::settings(), IdString32("particles_simulation_lod").id());
    const float v = e && e->value.kind == render_settings::FLOAT ? e->value.f : 0.0f;
    // The cast drops the fraction: 0.9 and -0.5 give slot 0, while 1.5 and -1.0 give slot 1.
    return i32(v) == 0 ? 0 : 1;
}

void RenderParticleWorld::update(float dt, const RenderCamera *camera) {
    update_pending = 0;
    const u32 n = active.size();
    const u32 old = instance_set.count;
    instance_set.resize(n);
    instance_set.count = n;
    const Matrix4x4 pose = identity();
    for (u32 i = old; i < n; ++i) {
        hide(instance_set, i);
        instance_set.words(CullableObjects::OCCLUSION_ID)[i] = 0xFFFFFFFF;
        instance_set.words(CullableObjects::HANDLE)[i] = i;
        instance_set.words(CullableObjects::RENDER_CLASS)[i] =
            render_object_classes::ids[RENDER_CLASS_PARTICLE_SYSTEM];
        // The bounds are already in world space, as update_seen compares them with the eye
        // directly, so the identity pose must stay on the entry.
        instance_set.set_pose(i, pose);
    }

    // The jobs read this local through a pointer, so they must be waited for before the function
    // returns.
    const FrameArgs frame = {dt, particle_simulation_slot(), camera};
    JobKernel k = kernel;
    k.function = particle_world_kernel;
    k.item_count = n;
    k.stream_count = 3;
    k.streams[0] = {active.data(), sizeof(ParticleSystem *), 0, JOB_STREAM_PER_ITEM, 0};
    k.streams[1] = {const_cast<FrameArgs *>(&frame), 0, 0, JOB_STREAM_PER_ITEM, 0};
    k.streams[2] = {&instance_set, 0, 0, JOB_STREAM_PER_ITEM, 0};
    if (n) {
        if (job_manager)
            job_manager->wait(job_manager->run_kernel(k, {20, 10, 1}));
        else
            particle_world_kernel(&k);
    }

    shadow_set.resize(0);
    shadow_set.count = 0;
    lights.clear();
    u32 *words = instance_set.words(CullableObjects::HANDLE);
    // This runs after the wait and on one thread because the systems append to shared lists. The
    // marks do not depend on visibility: a hidden caster is copied too, with its flags at 0.
    for (u32 i = 0; i < n; ++i) {
        if (words[i] & LIGHTS_BIT) {
            words[i] &= ~LIGHTS_BIT;
            active[i]->gather_lights(&lights, light_intensity);
        }
        if (words[i] & SHADOW_BIT) {
            // Cleared before the copy, so the handle in the shadow set is the plain index into
            // `active`.
            words[i] &= ~SHADOW_BIT;
            shadow_set.push_copy(instance_set, i);
        }
    }

    light_set.resize(0);
    light_set.count = 0;
    const u32 key = (render_object_classes::ids[RENDER_CLASS_PARTICLE_WORLD] & 0xFFFFFF) | (1u << 24);
    for (u32 i = 0; i < lights.size(); ++i) {
        const RenderLight &light = *lights[i];
        const RenderSceneGraph *graph = static_cast<const RenderSceneGraph *>(light.scene_graph);
        CullableRecord r = {};
        // A light follows its scene-graph node when it has a valid one; without a graph, or with a
        // node past its poses, its own pose is used.
        r.world = light.node == 0xFFFFFFFF || !graph || light.node >= graph->world.size()
                      ? light.world_pose
                      : graph->world[light.node];
        Light::bounding_box(r.local_min, r.local_max, light.state);
        // The handle indexes `lights`, not `active`, so that list must keep its order until the
        // next update rebuilds both.
        r.handle = i;
        r.class_word = key;
        light_set.push_record(r);
    }
}

} // namespace tarrowen
