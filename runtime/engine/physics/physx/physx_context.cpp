/*
 * Brings up the PhysX libraries in order of dependence and shuts them down again. The foundation
 * comes first and carries the allocator and error callbacks; physics and cooking are built on it,
 * then extensions and vehicles. One dispatcher is made, on the job manager if there is one, and
 * dispatcher points to it for the scenes.
 */
#include "engine/physics/physx/physx_context.h"

#include "engine/physics/physics_sdk.h"
#include "engine/physics/physx/engine_cpu_dispatcher.h"
#include "foundation/memory/allocator.h"
#include "foundation/utility/assert.h"

namespace tarrowen {

void *PhysxAllocatorCallback::allocate(size_t size, const char *, const char *, int) {
    // PhysX requires 16-byte alignment from its allocator callback.
    return allocator->allocate(size, 16).pointer;
}

void PhysxAllocatorCallback::deallocate(void *p) {
    if (p) allocator->deallocate(p);
}

PhysxContext::PhysxContext(Allocator &a, JobManager *jobs, const PhysicsSdkParams &params)
    : allocator(&a), allocator_callback(a), foundation(nullptr), physics(nullptr), cooking(nullptr),
      default_dispatcher(nullptr), dispatcher(nullptr), engine_dispatcher(nullptr),
      dispatcher_threads(params.cpu_dispatcher_threads < 0 ? 0 : u32(params.cpu_dispatcher_threads)),
      gpu_acceleration(params.gpu_acceleration), cloth_lod_unit_cost(params.cloth_lod_unit_cost) {
    foundation = physx::PxCreateFoundation(physx::PX_FOUNDATION_VERSION, allocator_callback, error_callback);
    TW_ASSERT(foundation, "The physics foundation could not be created");
    physx::PxTolerancesScale scale;
    scale.length = 1.0f;
    scale.mass = 1000.0f;
    scale.speed = 10.0f;
    physics = physx::PxCreateBasePhysics(physx::PX_PHYSICS_VERSION, *foundation, scale, false, nullptr);
    TW_ASSERT(physics, "The physics object could not be created");
    // Cooking gets the same tolerances as the physics object, so cooked meshes suit the scale they
    // are simulated at.
    cooking = physx::PxCreateCooking(physx::PX_PHYSICS_VERSION, *foundation, physx::PxCookingParams(scale));
    TW_ASSERT(cooking, "The physics cooking could not be created");
    // The base physics object comes without these optional features, so they are registered one by
    // one.
    physx::PxRegisterHeightFields(*physics);
    physx::PxRegisterParticles(*physics);
    physx::PxInitExtensions(*physics, nullptr);
    physx::PxInitVehicleSDK(*physics);
    // The first vector is up (Z), the second forward (Y).
    physx::PxVehicleSetBasisVectors(physx::PxVec3(0, 0, 1), physx::PxVec3(0, 1, 0));
    if (jobs) {
        engine_dispatcher = make_new<EngineCpuDispatcher>(a, *jobs);
        dispatcher = engine_dispatcher;
    } else {
        default_dispatcher = physx::PxDefaultCpuDispatcherCreate(dispatcher_threads);
        dispatcher = default_dispatcher;
    }
}

PhysxContext::~PhysxContext() {
    // Only the dispatcher that was made is non-null. Scenes run their steps on it, so they must be
    // gone by now.
    if (default_dispatcher) default_dispatcher->release();
    if (engine_dispatcher) make_delete(*allocator, engine_dispatcher);
    physx::PxCloseVehicleSDK();
    physx::PxCloseExtensions();
    cooking->release();
    physics->release();
    // Last, because the other objects were created on the foundation and their memory goes through
    // its allocator callback.
    foundation->release();
}

} // namespace tarrowen
