#pragma once

// The Bullet world the physics benchmarks measure against: the default collision configuration,
// a DBVT broadphase and the sequential impulse solver, as Bullet's examples set it up. Members
// are destroyed world first, then what it was made of.
#include <btBulletDynamicsCommon.h>

struct BulletWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
};
