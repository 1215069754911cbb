/*
 * Turns a render camera into the small view that the particle system draws from, then passes it on
 * with the pass values. Those values and the scratch array live on this stack frame, so pointers
 * to them end when the draw returns.
 */
#include "application/particle/particle_system.h"
#include "application/particle/render_particle_world.h"
#include "engine/scene/render_camera.h"
#include "foundation/memory/temp_allocator.h"

namespace tarrowen {

ParticleCameraView particle_camera_view(const RenderCamera &camera) {
    const CameraPlane &near = camera.planes[0];
    return {camera.pose, {near.a, near.b, near.c, near.d}, camera.projection.far_range};
}

void draw_particle_system(ParticleSystem &system, void *render_context, const RenderCamera &camera,
                          RenderDevice *device, bool shadow_pass, u64 sort_key, const ShaderData *store) {
    // Declared before the array so that it is destroyed after it.
    TempAllocator scratch_memory;
    Array<u8> scratch(scratch_memory);
    const ParticlePassValues pass = {&camera, device, sort_key, store};
    system.render(render_context, particle_camera_view(camera), &pass, shadow_pass, &scratch);
}

} // namespace tarrowen
