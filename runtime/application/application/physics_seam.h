#pragma once

#include "foundation/memory/child_allocator.h"
#include "foundation/resource/scene/physics_mesh_factory.h"

// Stand-ins for the physics code until it exists: the SDK object the application makes and the
// active physics properties it chooses.
namespace tarrowen {

class JobManager;
class PhysicsProperties;

struct PhysicsSdkParams {
    i32 cpu_dispatcher_threads = 2;
    bool gpu_acceleration = false;
    float cloth_lod_unit_cost = 0.0001f;
};

// Its meshes keep their cooked bytes opaque: a mesh holds a copy of them until its release. The
// physics library puts its own cooked-mesh format behind these calls.
class PhysicsSdk : public PhysicsMeshFactory {
public:
    PhysicsSdk(Allocator &a, JobManager *, const PhysicsSdkParams &) : allocator(&a) {}
    PhysicsMesh *createTriangleMesh(PhysicsInputStream &stream) override;
    PhysicsMesh *createConvexMesh(PhysicsInputStream &stream) override;

private:
    Allocator *allocator;
};

// The loaded "physics_properties" resource that new actors take their templates from.
inline PhysicsProperties *active_physics_properties = nullptr;

// The application's physics: the "physics_sdk" allocator and the SDK made through it.
struct PhysicsSystem {
    explicit PhysicsSystem(Allocator &backing) : allocator("physics_sdk", backing), sdk(nullptr) {}
    ~PhysicsSystem() { make_delete(allocator, sdk); }

    ChildAllocator allocator;
    PhysicsSdk *sdk;
};

} // namespace tarrowen
