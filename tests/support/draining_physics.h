#pragma once

#include "engine/physics/physics_mesh_factory.h"

namespace tarrowen::test {

// For fuzz targets: reads every cooked byte and every height sample, as a physics library would,
// and hands out one object that needs no release.
struct DrainingPhysics : PhysicsMeshFactory {
    struct Object : PhysicsMesh {
        void release() override {}
    } object;
    u32 sum = 0;

    PhysicsMesh *drain(PhysicsInputStream &s) {
        u8 chunk[64];
        while (s.read(chunk, sizeof chunk) == sizeof chunk) {
        }
        return &object;
    }
    PhysicsMesh *createTriangleMesh(PhysicsInputStream &s) override { return drain(s); }
    PhysicsMesh *createConvexMesh(PhysicsInputStream &s) override { return drain(s); }
    PhysicsMesh *createHeightField(const PhysicsHeightFieldDesc &d) override {
        const u8 *samples = static_cast<const u8 *>(d.samples);
        for (u32 i = 0; i < d.sample_bytes; ++i)
            sum += samples[i];
        return &object;
    }
};

} // namespace tarrowen::test
