/*
 * Creates and destroys the main-thread particle world and ties it to its render-side twin.
 * Registration hands the proxy make_twin as the factory and the world as its source. The twin and
 * the world share one exchange, which lives in an allocator of its own.
 */
#include "application/particle/particle_world_exchange.h"
#include "application/particle/particle_world_implementation.h"
#include "application/particle/render_particle_world.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world_proxy.h"
#include "engine/renderer/render_world_services.h"
#include "foundation/memory/memory_globals.h"

namespace tarrowen {

namespace {

void *make_twin(void *source, StateReflectionBuffer &buffer) {
    auto &world = *static_cast<particle_world_internal::ParticleWorldImplementation *>(source);
    RenderWorldServices &services = *static_cast<RenderWorldServices *>(buffer.owner);
    // Marks the exchange as handed over: from here on the twin's destructor destroys it.
    world.exchange_taken = 1;
    return make_new<RenderParticleWorld>(services.render_allocator(), services.render_allocator(),
                                         world.exchange, world.job_manager);
}

} // namespace

ParticleWorldExchange *make_particle_world_exchange() {
    Allocator &backing = memory_globals::default_allocator();
    ChildAllocator *a = make_new<ChildAllocator>(backing, "particle_world_render_owned", backing);
    return make_new<ParticleWorldExchange>(*a, *a);
}

void destroy_particle_world_exchange(ParticleWorldExchange *exchange) {
    if (!exchange) return;
    // The pointer is read first because it is stored in the exchange. The allocator goes last
    // because the exchange's own memory came from it.
    Allocator *a = exchange->allocator;
    make_delete(*a, exchange);
    make_delete(memory_globals::default_allocator(), static_cast<ChildAllocator *>(a));
}

void particle_world_internal::ParticleWorldImplementation::register_with(RenderWorldProxy &proxy) {
    // The world is passed as a plain pointer, so it must still exist when make_twin runs.
    proxy.register_object(reference, render_object_classes::ids[RENDER_CLASS_PARTICLE_WORLD], make_twin,
                          this);
}

ParticleWorld *make_particle_world(Allocator &a, ResourceManager *resources, JobManager *jobs,
                                   RenderWorldProxy *proxy) {
    // The world's allocator holds the object; what it allocates is charged to the render heap.
    auto *world = make_new<particle_world_internal::ParticleWorldImplementation>(
        a, memory_globals::render_allocator(), resources, jobs, proxy);
    if (proxy) world->register_with(*proxy);
    return world;
}

void destroy_particle_world(Allocator &a, ParticleWorld *world) {
    if (!world) return;
    auto &w = *static_cast<particle_world_internal::ParticleWorldImplementation *>(world);
    // The reference is a member of the world, so the twin is released before the world is deleted.
    if (w.render_world) w.render_world->destroy_object(w.reference);
    make_delete(a, world);
}

} // namespace tarrowen
