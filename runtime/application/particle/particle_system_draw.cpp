#include "application/particle/particle_system.h"
#include "application/particle/render_particle_world.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_caster_kernel.h"
#include "engine/scene/render_camera.h"
#include "foundation/memory/temp_allocator.h"

namespace tarrowen {

ParticleCameraView particle_camera_view(const RenderCamera &camera) {
    const CameraPlane &near = camera.planes[0];
    return {camera.pose, {near.a, near.b, near.c, near.d}, camera.projection.far_range};
}

void draw_particle_system(ParticleSystem &system, void *render_context, const RenderCamera &camera,
                          RenderDevice *device, bool shadow_pass) {
    TempAllocator scratch_memory;
    Array<u8> scratch(scratch_memory);
    const ParticlePassValues pass = {&camera, device};
    system.render(render_context, particle_camera_view(camera), &pass, shadow_pass, &scratch);
}

namespace {

void render_shadow_caster(void *system, RenderContext &context,
                          const resource_generator::ShadowCasterRenderParams &p, u64, const ShaderData *,
                          Array<u32> &) {
    if (system)
        draw_particle_system(*static_cast<ParticleSystem *>(system), &context, *p.shadow_camera, p.device,
                             true);
}

CullableObjects *shadow_casters(RenderWorld &world) {
    return world.particle_world ? &world.particle_world->shadow_culling() : nullptr;
}

void *system_of(RenderWorld &world, u32 handle) {
    RenderParticleWorld *particles = world.particle_world;
    return particles && handle < particles->active.size() ? particles->active[handle] : nullptr;
}

} // namespace

void install_particle_shadow_casters() {
    resource_generator::ShadowCasterPartners &partners = resource_generator::shadow_caster_partners();
    partners.particle_class = render_object_classes::ids[RENDER_CLASS_PARTICLE_SYSTEM];
    partners.render_particles = render_shadow_caster;
    partners.particle_casters = shadow_casters;
    partners.particle_system = system_of;
}

} // namespace tarrowen
