#pragma once

#include "engine/physics/physics_mesh_factory.h"

namespace tarrowen {

class JobManager;
class LineObjectOwner;
class PhysicsSdk;
class PhysxPhysicsWorld;
struct PhysicsStepSettings;

// Cooked physics data inside a resource, read in place. Bounded by the data's size.
using MemoryInputStream = MemoryPhysicsInputStream;

namespace physics {

// A world's physics world on the SDK's allocator and in its context; `jobs` runs its steps (null:
// the layer's own threads do).
PhysxPhysicsWorld *make_physics_world(PhysicsSdk &sdk, LineObjectOwner &line_owner, JobManager *jobs,
                                      const PhysicsStepSettings &settings);

} // namespace physics
} // namespace tarrowen
