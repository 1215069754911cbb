#pragma once

#include "engine/physics/physx/physx_error_callback.h"
#include "foundation/types.h"

namespace tarrowen {

class Allocator;
class EngineCpuDispatcher;
class JobManager;
struct PhysicsSdkParams;

// Hands the physics layer's blocks to an engine allocator, 16-byte aligned.
class PhysxAllocatorCallback : public physx::PxAllocatorCallback {
public:
    explicit PhysxAllocatorCallback(Allocator &a) : allocator(&a) {}
    void *allocate(size_t size, const char *type_name, const char *file, int line) override;
    void deallocate(void *p) override;

private:
    Allocator *allocator;
};

// The physics layer's process-wide objects: foundation, physics, cooking and the CPU dispatcher the
// scenes run their steps on. Made by the physics set-up, closed by the physics shutdown.
class PhysxContext {
public:
    // With a job manager the steps run as engine jobs; without, on the layer's own dispatcher threads.
    PhysxContext(Allocator &allocator, JobManager *jobs, const PhysicsSdkParams &params);
    ~PhysxContext();
    PhysxContext(const PhysxContext &) = delete;
    PhysxContext &operator=(const PhysxContext &) = delete;

    Allocator *allocator;
    PhysxAllocatorCallback allocator_callback;
    PhysxErrorCallback error_callback;
    physx::PxFoundation *foundation;
    physx::PxPhysics *physics;
    physx::PxCooking *cooking;
    physx::PxDefaultCpuDispatcher *default_dispatcher;
    physx::PxCpuDispatcher *dispatcher; // the one in use
    EngineCpuDispatcher *engine_dispatcher;
    u32 dispatcher_threads;
    u8 gpu_acceleration;
    float cloth_lod_unit_cost;
};

} // namespace tarrowen
