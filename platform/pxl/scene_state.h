#pragma once

// What a scene keeps beside its Bullet world: the pair table, the step task and the queued reports.
#include "pxl/pxl_internal.h"

#include <condition_variable>
#include <mutex>

namespace physx {

// A pair of shapes, each named by its actor and its index in the actor, the lower actor id first.
struct PxlPairKey {
    PxU64 a, b;
    unsigned int getHash() const {
        PxU64 h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
        return unsigned(h ^ (h >> 32));
    }
    bool equals(const PxlPairKey &o) const { return a == o.a && b == o.b; }
};

struct PxlPairEntry {
    PxRigidActor *actors[2];
    PxU32 shapeIndex[2];
    PxU32 epoch = 0;    // filter epoch the flags were made in
    PxU32 lastSeen = 0; // step in which the broad phase last had the pair
    PxU32 pairID = 0;
    PxU16 pairFlags = 0;
    bool killed = false, trigger = false, callback = false;
    bool touching = false, touchNow = false, carried = false;
    int firstPoint = -1; // this step's points, linked through PxlPoint::next
    PxU32 pointCount = 0;
};

struct PxlPoint {
    PxContactPairPoint point;
    int next;
};

struct PxlContactReport {
    PxContactPairHeader header;
    PxContactPair pair;
    PxU32 firstPoint; // into the report point array
};

struct PxlSceneState {
    PxScene *scene = nullptr;
    PxSimulationFilterShader shader = nullptr;
    const void *shaderData = nullptr;
    PxU32 shaderDataSize = 0;
    PxSimulationFilterCallback *filterCallback = nullptr;
    PxBroadPhaseCallback *broadPhaseCallback = nullptr;
    PxCpuDispatcher *cpuDispatcher = nullptr;

    btDefaultCollisionConfiguration *configuration = nullptr;
    class PxlDispatcher *dispatcher = nullptr;
    btBroadphaseInterface *broadphase = nullptr;
    btSequentialImpulseConstraintSolver *solver = nullptr;
    btDiscreteDynamicsWorld *world = nullptr;
    btCollisionShape *fixedShape = nullptr;
    btRigidBody *fixedBody = nullptr; // the world end of joints

    btAlignedObjectArray<PxRigidActor *> actors;
    btAlignedObjectArray<PxJoint *> joints;
    btHashMap<PxlPairKey, PxlPairEntry> pairs;
    btHashMap<PxlPairKey, PxU32> actorPairTouches; // touching shape pairs per actor pair
    btAlignedObjectArray<PxlPoint> points;
    btAlignedObjectArray<btPersistentManifold *> manifoldScratch;
    // Manifolds the narrow phase left for the solver this step, with their pair entry when the
    // pair has one shape on each side (-1: look the entry up per point).
    struct Solved {
        int entry;
        btPersistentManifold *manifold;
    };
    btAlignedObjectArray<Solved> solved;
    PxU32 step = 0;
    PxU32 filterEpoch = 1;
    PxU32 nextPairID = 1;
    PxReal lastStep = 1.0f / 60.0f;

    struct Region {
        PxBroadPhaseRegion region;
        bool used;
    };
    btAlignedObjectArray<Region> regions;
    PxU32 liveRegions = 0;

    // Reports of the last step, delivered by fetchResults.
    btAlignedObjectArray<PxlContactReport> contacts;
    btAlignedObjectArray<PxContactPairPoint> reportPoints;
    btAlignedObjectArray<PxTriggerPair> triggers;
    btAlignedObjectArray<PxActor *> woken, slept;
    btAlignedObjectArray<PxConstraintInfo> breaks;
    struct OutOfBounds {
        PxShape *shape;
        PxActor *actor;
    };
    btAlignedObjectArray<OutOfBounds> outOfBounds;

    // The step task and its completion.
    struct StepTask : PxBaseTask {
        PxlSceneState *state = nullptr;
        void run() override;
        const char *getName() const override { return "pxl.step"; }
        void release() override;
    } task;
    PxReal pendingDt = 0;
    bool simulating = false;
    // Set by the task's release on the thread that ran it, read under the mutex: whoever sees the
    // step done knows that the task no longer touches this state, which may then be torn down.
    bool done = false;
    std::mutex doneMutex;
    std::condition_variable doneSignal;

    void runStep(PxReal dt);
    int entryFor(PxRigidActor *a0, PxU32 i0, PxRigidActor *a1, PxU32 i1);
    int touchEntry(int index);
    void refilter(PxlPairEntry &e);
    void afterStep();
    void collectSolvedPoints();
    void reportTouchChanges();
    void reportActorChanges();
    void purgeActor(PxRigidActor *actor);
    void deliver();
};

class PxlDispatcher : public btCollisionDispatcher {
public:
    PxlDispatcher(btCollisionConfiguration *c, PxlSceneState *s) : btCollisionDispatcher(c), state(s) {}
    PxlSceneState *state;
};

} // namespace physx
