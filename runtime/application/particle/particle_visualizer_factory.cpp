/*
 * Maps a visualizer type to its class and keeps one shared pointer to the factory in use. The
 * pointer starts at the built-in factory and never becomes null, so the getter can return a
 * reference without a check.
 */
#include "application/particle/particle_billboard.h"
#include "application/particle/particle_effect.h"
#include "application/particle/particle_light.h"
#include "application/particle/particle_mesh.h"
#include "application/particle/particle_ribbon.h"
#include "application/particle/render_particle_world.h"

namespace tarrowen {

namespace {

// The engine's visualizers, one class per type.
struct EngineVisualizers final : ParticleVisualizerFactory {
    ParticleVisualizer *create(u32 type, const ParticleVisualizerSetup &setup) override {
        if (type == particle_effect::VISUALIZER_BILLBOARD)
            return make_new<BillboardVisualizer>(*setup.allocator, setup);
        if (type == particle_effect::VISUALIZER_MESH)
            return make_new<MeshVisualizer>(*setup.allocator, setup);
        if (type == particle_effect::VISUALIZER_LIGHT)
            return make_new<LightVisualizer>(*setup.allocator, setup);
        if (type == particle_effect::VISUALIZER_RIBBON)
            return make_new<RibbonVisualizer>(*setup.allocator, setup);
        return nullptr; // the load check refuses other types
    }
};
EngineVisualizers engine_visualizers;
ParticleVisualizerFactory *installed_visualizers = &engine_visualizers;

} // namespace

// Null restores the built-in factory. Only the pointer is stored, so an installed factory must
// stay alive until another replaces it. The swap takes no lock, and it affects only callers that
// fetch the factory afterwards.
void install_particle_visualizer_factory(ParticleVisualizerFactory *factory) {
    installed_visualizers = factory ? factory : &engine_visualizers;
}

ParticleVisualizerFactory &particle_visualizer_factory() {
    return *installed_visualizers;
}

} // namespace tarrowen
