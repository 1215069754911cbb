/*
 * Builds a world's physics world from the SDK, which is passed twice: first as the allocator, then
 * as a constructor argument.
 */
#include "engine/physics/physics_world_factory.h"

#include "engine/physics/physics_sdk.h"
#include "engine/physics/physx/physx_physics_world.h"

namespace tarrowen::physics {

PhysxPhysicsWorld *make_physics_world(PhysicsSdk &sdk, LineObjectOwner &line_owner, JobManager *jobs,
                                      const PhysicsStepSettings &settings) {
    return make_new<PhysxPhysicsWorld>(sdk, sdk, line_owner, jobs, *sdk.context, settings);
}

} // namespace tarrowen::physics
