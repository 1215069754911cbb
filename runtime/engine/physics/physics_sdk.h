#pragma once

#include "engine/physics/physics_mesh_factory.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class JobManager;
class PhysxContext;

// What the "physx" settings give the SDK set-up besides the step settings.
struct PhysicsSdkParams {
    i32 cpu_dispatcher_threads = 2;
    bool gpu_acceleration = false;
    float cloth_lod_unit_cost = 0.0001f;
};

// The process-wide physics system. It is the "physics_sdk" allocator that physics worlds and every
// block of the physics layer come from, carries the physics debug switches and holds the physics
// layer's objects. Scenes and units make their physics meshes through it.
class PhysicsSdk : public ChildAllocator, public PhysicsMeshFactory {
public:
    // Made from `backing`; `jobs` may be null (then the layer's own dispatcher threads run the steps).
    PhysicsSdk(Allocator &backing, JobManager *jobs, const PhysicsSdkParams &params);
    ~PhysicsSdk() override;
    PhysicsSdk(const PhysicsSdk &) = delete;
    PhysicsSdk &operator=(const PhysicsSdk &) = delete;

    PhysicsMesh *createTriangleMesh(PhysicsInputStream &stream) override;
    PhysicsMesh *createConvexMesh(PhysicsInputStream &stream) override;
    // Cooked and inserted into the physics layer; samples that do not fill the field give null.
    PhysicsMesh *createHeightField(const PhysicsHeightFieldDesc &desc) override;

    u8 draw_actors = 0;
    u8 draw_raycasts = 0;
    u8 draw_overlaps = 0;
    u8 draw_movers = 0;
    u8 draw_vehicles = 0;
    u32 proximity_debug = 0; // bit 0 groups and proximity shapes, bit 1 shapes of proximity-managed actors
    u8 reserved = 0;
    JobManager *job_manager;
    PhysxContext *context;
};

} // namespace tarrowen
