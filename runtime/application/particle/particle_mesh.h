#pragma once

#include "application/particle/particle_visualizer.h"

namespace tarrowen {

// Where a mesh visualizer finds each field in one particle's instance data; NO_OFFSET when absent.
struct ParticleMeshLayout {
    enum : u32 { NO_OFFSET = 0xFFFFFFFF };
    u32 position, size, scale, tangent, binormal, colour, rotation;
    // From a channel list: the last matching channel wins; one narrower than its read is absent.
    static ParticleMeshLayout of(const u8 *channel_list);
};

// One drawn mesh: the world matrix I x F and the colour 0xAARRGGBB.
struct ParticleMeshInstance {
    Matrix4x4 world;
    u32 colour;
};

// The particle's frame inside F (G its inverse) from its data, then I x F.
ParticleMeshInstance particle_mesh_instance(const u8 *data, const ParticleMeshLayout &layout,
                                            const Matrix4x4 &F, const Matrix4x4 &G);
// "particle_color" of a 0xAARRGGBB colour: (r, g, b, a) / 255.
Vector4 particle_mesh_colour(u32 colour);
// The sort value of batch b of an instance at `position`: its depth past the near plane over the far
// distance, less the batch count over 65536, both clamped to [0, 1], plus b / 65536.
float particle_mesh_sort_value(const ParticleCameraView &camera, const Vector3 &position, u32 batches, u32 b);

// A mesh at every particle of one cloud, one draw per material batch of the prepared mesh the
// record's key names in the world's mesh table; a key the table lacks draws nothing.
class MeshVisualizer : public ParticleVisualizer {
public:
    explicit MeshVisualizer(const ParticleVisualizerSetup &setup);
    void draw(const ParticleDrawArgs &args) override;

    const u8 *record;
    ParticleCloud *cloud;
    void *mesh_table;
    ParticleMeshLayout layout;
};

} // namespace tarrowen
