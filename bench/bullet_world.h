#pragma once

// The reference library's rigid-body world as the physics benchmarks make it: the default collision
// configuration and its dispatcher, a dynamic-tree broadphase and the sequential impulse solver,
// destroyed in the reverse order. Gravity is the library's default until a benchmark sets it.
#include <btBulletDynamicsCommon.h>

namespace physics_bench {

struct BulletWorld {
    BulletWorld() : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config) {}
    BulletWorld(const BulletWorld &) = delete;
    BulletWorld &operator=(const BulletWorld &) = delete;

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
};

} // namespace physics_bench
