// 1000 boxes falling and settling on a ground for 300 steps: PXL (filter shader and contact,
// trigger and sleep reports on) against raw Bullet doing the same work with a manifold scan per step.
#include "bench_ratio.h"
#include "bullet_world.h"
#include "pxl_bench_support.h"

#include "pxl/pxl.h"

#include <cstdlib>
#include <vector>

using namespace physx;

namespace {

// Each benchmark iteration builds a fresh world with the clock paused, times only the stepping
// loop, then inspects and tears the world down with the clock paused again. ours() and bullet()
// take their start poses from box_position() and judge the end with settled(), so both sides begin
// and finish under one rule. ours() gathers its events through Reports while the scene steps, and
// bullet() counts them itself after each step. Both go through sdk(), whose static object is built
// on first use and shared by later iterations.
constexpr int kBoxes = 1000, kSteps = 300;
// The 300 steps of this length come to 5 simulated seconds.
constexpr float kDt = 1.0f / 60.0f;

using pxl_bench::Malloc;
using pxl_bench::Quiet;

// Ten layers of 10 by 10 boxes, 1.5 apart, so unit boxes start with gaps of 0.5. Box 234 is at x =
// 4 * 1.5 = 6, y = 3 * 1.5 = 4.5, z = 1 + 2 * 1.5 = 4. The integer divisions pick row and layer,
// and must stay in integers.
PxVec3 box_position(int i) {
    return PxVec3((i % 10) * 1.5f, (i / 10 % 10) * 1.5f, 1 + (i / 100) * 1.5f);
}

// After the steps every box has come down onto the ground or onto the boxes under it: neither sunk
// in nor above the ten it can be stacked on (the top ones start higher). A toppling stack may still
// move.
bool settled(float z) {
    // A unit box flat on the ground has its centre at 0.5 and the tenth of a straight stack at
    // 9.5. Layers 6 to 9 start at z = 10 or more, so they fail unless they have fallen. A NaN
    // height fails too, as both comparisons are false.
    return z > 0.45f && z < 10.0f;
}

// The engine's shape of shader: solve and report every contact pair.
PxFilterFlags shader(PxFilterObjectAttributes a0, PxFilterData, PxFilterObjectAttributes a1, PxFilterData,
                     PxPairFlags &flags, const void *, PxU32) {
    flags = PxPairFlags(PxU16(PxPairFlag::eDETECT_DISCRETE_CONTACT));
    // Trigger pairs leave here without eSOLVE_CONTACT, so they are reported but push nothing
    // apart.
    if (PxFilterObjectIsTrigger(a0) || PxFilterObjectIsTrigger(a1)) {
        flags |= PxPairFlags(PxU16(PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST));
        return PxFilterFlags();
    }
    flags |= PxPairFlags(PxU16(540 | PxPairFlag::eSOLVE_CONTACT));
    return PxFilterFlags();
}

// Adds each kind of report to one total, which the benchmark reads after the last step. The scene
// holds a plain pointer to this object, so it must outlive the scene.
class Reports : public PxSimulationEventCallback {
public:
    void onConstraintBreak(PxConstraintInfo *, PxU32) override {}
    void onWake(PxActor **, PxU32 n) override { events += n; }
    void onSleep(PxActor **, PxU32 n) override { events += n; }
    void onContact(const PxContactPairHeader &, const PxContactPair *pairs, PxU32 n) override {
        // Extraction is capped by this buffer, so one pair adds at most 16 to the total.
        PxContactPairPoint points[16];
        for (PxU32 i = 0; i < n; ++i)
            events += pairs[i].extractContacts(points, 16);
    }
    void onTrigger(PxTriggerPair *, PxU32 n) override { events += n; }
    void onAdvance(const PxRigidBody *const *, const PxTransform *, const PxU32) override {}
    size_t events = 0;
    std::vector<PxContactPairPoint> points = std::vector<PxContactPairPoint>(16);
};

struct Sdk {
    Sdk() {
        foundation = PxCreateFoundation(PX_FOUNDATION_VERSION, allocator, errors);
        physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        dispatcher = PxDefaultCpuDispatcherCreate(0);
        material = physics->createMaterial(0.5f, 0.5f, 0.0f);
    }
    // The foundation is created with references to these two, so they are members that live as
    // long as it is used.
    Malloc allocator;
    Quiet errors;
    PxFoundation *foundation;
    PxPhysics *physics;
    PxDefaultCpuDispatcher *dispatcher;
    PxMaterial *material;
};
// Built on the first call, whichever benchmark makes it; both callers do so before their timed
// loops.
Sdk &sdk() {
    static Sdk s;
    return s;
}

void ours(benchmark::State &state) {
    Sdk &s = sdk();
    bool all_resting = true;
    for (auto _ : state) {
        state.PauseTiming();
        Reports reports;
        PxSceneDesc desc(s.physics->getTolerancesScale());
        desc.gravity = PxVec3(0, 0, -9.82f);
        desc.filterShader = shader;
        desc.simulationEventCallback = &reports;
        desc.cpuDispatcher = s.dispatcher;
        PxScene *scene = s.physics->createScene(desc);
        std::vector<PxRigidActor *> actors;
        // A plane's normal is its local +x. Turning it by -90 degrees about y takes (1, 0, 0) to
        // (0, 0, 1), so the ground faces up.
        PxRigidStatic *ground = s.physics->createRigidStatic(
            PxTransform(PxVec3(0, 0, 0), PxQuat(-3.14159265f / 2, PxVec3(0, 1, 0))));
        PxShape *plane = s.physics->createShape(PxPlaneGeometry(), *s.material, true);
        ground->attachShape(*plane);
        // Gives up the creator's reference; the actor keeps its own, and the shape goes when the
        // actor does.
        plane->release();
        scene->addActor(*ground);
        actors.push_back(ground);
        for (int i = 0; i < kBoxes; ++i) {
            PxRigidDynamic *body = s.physics->createRigidDynamic(PxTransform(box_position(i)));
            PxShape *box = s.physics->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *s.material, true);
            body->attachShape(*box);
            box->release();
            // The argument is a density: a box of 1 x 1 x 1 at 1000 weighs 1000, the mass bullet()
            // gives its bodies.
            PxRigidBodyExt::updateMassAndInertia(*body, 1000);
            // Sleep and wake reports are opt-in for each actor; without this flag onSleep() and
            // onWake() would not count the boxes.
            body->setActorFlag(PxActorFlag::eSEND_SLEEP_NOTIFIES, true);
            scene->addActor(*body);
            actors.push_back(body);
        }
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) {
            scene->simulate(kDt);
            scene->fetchResults(true);
        }
        state.PauseTiming();
        int sleeping = 0;
        bool resting = true;
        // The cast yields null for the static ground, which is thereby left out of both figures.
        for (PxRigidActor *a : actors)
            if (PxRigidDynamic *d = a->is<PxRigidDynamic>()) {
                sleeping += d->isSleeping();
                resting = resting && settled(d->getGlobalPose().p.z);
            }
        // Gathered over the iterations, so one bad run fails the benchmark even if later ones
        // settle.
        all_resting = all_resting && resting;
        state.counters["sleeping"] = sleeping;
        benchmark::DoNotOptimize(reports.events);
        for (PxRigidActor *a : actors)
            a->release();
        scene->release();
        state.ResumeTiming();
    }
    if (!all_resting) state.SkipWithError("a box is not resting on the ground or the boxes under it");
}

void bullet(benchmark::State &state) {
    sdk(); // the same allocator for Bullet's own blocks
    bool all_resting = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto *reference = new physics_bench::BulletWorld();
        // Lets the plane-against-convex test produce several contact points at once, so a flat box
        // is not held up by one corner at a time.
        reference->config.setPlaneConvexMultipointIterations();
        btDiscreteDynamicsWorld *world = &reference->world;
        world->setGravity(btVector3(0, 0, -9.82f));
        world->getSolverInfo().m_splitImpulse = 1;
        // The plane as the layer makes it: normal along local x, turned up.
        auto *planeShape = new btStaticPlaneShape(btVector3(1, 0, 0), 0);
        auto *boxShape = new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
        std::vector<btRigidBody *> bodies;
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0, nullptr, planeShape);
        groundInfo.m_startWorldTransform.setRotation(btQuaternion(btVector3(0, 1, 0), -3.14159265f / 2));
        bodies.push_back(new btRigidBody(groundInfo));
        world->addRigidBody(bodies.back());
        btVector3 inertia;
        // The boxes are alike, so one inertia serves them all: 1000 / 12 * (1 + 1), about 167 on
        // each axis.
        boxShape->calculateLocalInertia(1000, inertia);
        for (int i = 0; i < kBoxes; ++i) {
            btRigidBody::btRigidBodyConstructionInfo info(1000, nullptr, boxShape, inertia);
            PxVec3 p = box_position(i);
            info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
            info.m_angularDamping = 0.05f; // as a new dynamic actor of the layer
            bodies.push_back(new btRigidBody(info));
            world->addRigidBody(bodies.back());
        }
        state.ResumeTiming();
        size_t events = 0;
        for (int i = 0; i < kSteps; ++i) {
            // With zero substeps allowed, Bullet takes exactly one step of the length given
            // instead of accumulating time.
            world->stepSimulation(kDt, 0, kDt);
            // Does the work of the contact reports in ours(). A manifold may hold points that are
            // near but not pressing, so only those with a positive impulse count.
            for (int m = 0; m < reference->dispatcher.getNumManifolds(); ++m) {
                btPersistentManifold *manifold = reference->dispatcher.getManifoldByIndexInternal(m);
                for (int p = 0; p < manifold->getNumContacts(); ++p)
                    events += manifold->getContactPoint(p).getAppliedImpulse() > 0 ? 1 : 0;
            }
        }
        state.PauseTiming();
        int sleeping = 0;
        bool resting = true;
        for (btRigidBody *b : bodies)
            if (b->getInvMass() > 0) {
                sleeping += b->getActivationState() == ISLAND_SLEEPING;
                resting = resting && settled(b->getWorldTransform().getOrigin().z());
            }
        all_resting = all_resting && resting;
        state.counters["sleeping"] = sleeping;
        benchmark::DoNotOptimize(events);
        // Bodies leave the world before they are deleted, the shapes they point to go next, and
        // the world last.
        for (btRigidBody *b : bodies) {
            world->removeRigidBody(b);
            delete b;
        }
        delete boxShape;
        delete planeShape;
        delete reference;
        state.ResumeTiming();
    }
    if (!all_resting) state.SkipWithError("a box is not resting on the ground or the boxes under it");
}

} // namespace

BENCHMARK(ours)->Name("boxes_settling/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(bullet)->Name("boxes_settling/bullet")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
