/*
 * Supplies the fixture and callbacks that the tests are built on. SetUp creates the long-lived
 * objects; a test then calls make_scene, adds actors through static_with or dynamic_with, calls
 * step, and reads the outcome from the events and errors members. Shapes carry filter words that
 * word_shader turns into pair flags, which decide what EventLog gets to see. TearDown releases the
 * kept actors, the scene and the rest, then requires that no allocation is left, so a test must
 * release anything else it creates.
 */
#pragma once

// A foundation, physics and cooking per test, a scene stepped on the calling thread, and recorders
// for errors and simulation reports.
#include "pxl/pxl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace pxl_test {

using namespace physx;

// Thread-safe, as the layer asks of its allocator: steps allocate and free on dispatcher threads.
class CountingAllocator : public PxAllocatorCallback {
public:
    void *allocate(size_t size, const char *, const char *, int) override {
        ++live;
        // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends as
        // soon as this thread has stored its size or another has stored one at least as large.
        size_t seen = largest.load();
        while (size > seen && !largest.compare_exchange_weak(seen, size)) {
        }
        // The SDK needs 16-byte alignment, and aligned_alloc wants a size that is a multiple of
        // it: 20 becomes (20 + 15) & ~15 = 32.
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void *ptr) override {
        // Null is skipped so that it doesn't lower the count; the comma puts both actions under
        // the if.
        if (ptr) --live, std::free(ptr);
    }
    std::atomic<long> live{0};
    // Largest size requested, before rounding; it is not lowered when blocks are freed.
    std::atomic<size_t> largest{0};
};

class ErrorLog : public PxErrorCallback {
public:
    void reportError(PxErrorCode::Enum code, const char *message, const char *, int) override {
        // The message is copied into a string, so the entry doesn't depend on the caller's buffer.
        entries.push_back({code, message});
    }
    // Needs the exact code and a part of the message, and looks at all entries since the last
    // clear. To expect the same error twice, clear entries in between.
    bool contains(PxErrorCode::Enum code, const std::string &part) const {
        for (const auto &e : entries)
            if (e.code == code && e.message.find(part) != std::string::npos) return true;
        return false;
    }
    struct Entry {
        PxErrorCode::Enum code;
        std::string message;
    };
    std::vector<Entry> entries;
};

// Holds the submitted step until the test runs it.
class HeldDispatcher : public PxCpuDispatcher {
public:
    // There is one slot, so a task submitted before runHeld() replaces the one waiting.
    void submitTask(PxBaseTask &task) override { held = &task; }
    PxU32 getWorkerCount() const override { return 1; }
    // Needs a held task. The slot is emptied before run() so that a task submitted from inside it
    // is kept for the next call, and release() follows run() to signal that the task is complete.
    void runHeld() {
        PxBaseTask *t = held;
        held = nullptr;
        t->run();
        t->release();
    }
    PxBaseTask *held = nullptr;
};

// Filter words chosen per test: word0 holds the filter flags, word1 the pair flags; a pair gets the union.
inline PxFilterFlags word_shader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1,
                                 PxFilterData d1, PxPairFlags &flags, const void *, PxU32) {
    // One shape is enough to set a bit: detect-only words against kSolveAndReport give a solved
    // pair.
    flags = PxPairFlags(PxU16(d0.word1 | d1.word1));
    // Comes after the union in order to replace it: a trigger pair reports only enter and leave,
    // whatever the words say.
    if (PxFilterObjectIsTrigger(a0) || PxFilterObjectIsTrigger(a1))
        flags = PxPairFlags(PxU16(PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST));
    // In the same way, eKILL on one shape drops the pair.
    return PxFilterFlags(PxU16(d0.word0 | d1.word0));
}

constexpr PxU32 kSolveAndReport = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT |
                                  PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS |
                                  PxPairFlag::eNOTIFY_TOUCH_LOST | PxPairFlag::eNOTIFY_CONTACT_POINTS;

// Copies what each callback delivers, since the SDK's report arrays are valid only during the
// call. Entries add up over steps until the log is reset.
class EventLog : public PxSimulationEventCallback {
public:
    // One report for one shape pair in one step.
    struct Contact {
        PxRigidActor *actors[2];
        PxU16 events, flags;
        std::vector<PxContactPairPoint> points;
    };
    void onConstraintBreak(PxConstraintInfo *c, PxU32 n) override {
        for (PxU32 i = 0; i < n; ++i)
            breaks.push_back(c[i].externalReference);
    }
    void onWake(PxActor **a, PxU32 n) override { woken.insert(woken.end(), a, a + n); }
    void onSleep(PxActor **a, PxU32 n) override { slept.insert(slept.end(), a, a + n); }
    void onContact(const PxContactPairHeader &h, const PxContactPair *pairs, PxU32 n) override {
        for (PxU32 i = 0; i < n; ++i) {
            Contact c{{h.actors[0], h.actors[1]}, PxU16(pairs[i].events), PxU16(pairs[i].flags), {}};
            // Sized for the announced count first, then cut to the number of points
            // extractContacts really wrote. Points come only for pairs with
            // eNOTIFY_CONTACT_POINTS.
            c.points.resize(pairs[i].contactCount);
            c.points.resize(pairs[i].extractContacts(c.points.data(), PxU32(c.points.size())));
            contacts.push_back(c);
        }
    }
    void onTrigger(PxTriggerPair *p, PxU32 n) override { triggers.insert(triggers.end(), p, p + n); }
    void onAdvance(const PxRigidBody *const *, const PxTransform *, const PxU32) override {}
    // Counts reports that have the event's bit, so a touch lasting ten steps adds up to ten for
    // eNOTIFY_TOUCH_PERSISTS.
    size_t count(PxPairFlag::Enum event) const {
        size_t n = 0;
        for (const Contact &c : contacts)
            n += (c.events & event) ? 1 : 0;
        return n;
    }
    std::vector<void *> breaks;
    std::vector<PxActor *> woken, slept;
    std::vector<Contact> contacts;
    std::vector<PxTriggerPair> triggers;
};

class PxlTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation = PxCreateFoundation(PX_FOUNDATION_VERSION, allocator, errors);
        ASSERT_NE(foundation, nullptr);
        physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
        // With zero worker threads, tasks run on the thread that submits them.
        inline_dispatcher = PxDefaultCpuDispatcherCreate(0);
        // Zero restitution keeps dropped boxes from bouncing, so tests can check their resting
        // height closely.
        material = physics->createMaterial(0.5f, 0.5f, 0.0f);
    }
    void TearDown() override {
        // Runs from dependents to what they depend on: actors, scene, then the material and
        // dispatcher the scene used, with the foundation last. Only then can the live count be
        // expected to reach zero.
        for (PxActor *a : actors)
            a->release();
        if (scene) scene->release();
        material->release();
        inline_dispatcher->release();
        cooking->release();
        physics->release();
        foundation->release();
        EXPECT_EQ(allocator.live, 0) << "blocks left allocated";
    }

    // Overwrites the scene member, so a test that wants a second scene must release the first one
    // itself.
    PxScene *make_scene(PxCpuDispatcher *dispatcher = nullptr, PxSimulationFilterCallback *filter = nullptr,
                        PxBroadPhaseCallback *broad = nullptr) {
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = PxVec3(0, 0, -9.82f);
        desc.filterShader = word_shader;
        desc.filterCallback = filter;
        desc.simulationEventCallback = &events;
        desc.cpuDispatcher = dispatcher ? dispatcher : inline_dispatcher;
        desc.broadPhaseCallback = broad;
        // Multi-box pruning is chosen only along with a broad-phase callback, which is told about
        // objects that leave its regions.
        desc.broadPhaseType = broad ? PxBroadPhaseType::eMBP : PxBroadPhaseType::eSAP;
        scene = physics->createScene(desc);
        return scene;
    }

    void step(int n = 1, PxReal dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) {
            // A failed assertion here leaves step() but not the calling test. fetchResults(true)
            // waits for the step to end and delivers the reports to events.
            ASSERT_TRUE(scene->simulate(dt));
            ASSERT_TRUE(scene->fetchResults(true));
        }
    }

    // Hands the actor to TearDown for release; a test that releases it earlier must also take it
    // off the list.
    template <typename A> A *keep(A *actor) {
        actors.push_back(actor);
        return actor;
    }

    PxShape *shape(const PxGeometry &g, PxFilterData filter = PxFilterData(0, kSolveAndReport, 0, 0),
                   bool trigger = false) {
        // A shape is either a trigger or a simulation shape, as the SDK doesn't allow both flags
        // at once.
        PxShapeFlags flags(PxU8(PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                (trigger ? PxShapeFlag::eTRIGGER_SHAPE : PxShapeFlag::eSIMULATION_SHAPE)));
        // The true makes the shape exclusive to one actor. The caller owns the reference until
        // static_with or dynamic_with takes it over.
        PxShape *s = physics->createShape(g, *material, true, flags);
        // Sets the simulation words only; query words are separate and are set with
        // setQueryFilterData.
        s->setSimulationFilterData(filter);
        return s;
    }

    // Needs a scene from make_scene and takes over the caller's reference to the shape, which
    // stays valid as long as the actor holds it.
    PxRigidDynamic *dynamic_with(PxShape *s, const PxTransform &pose, PxReal density = 1000) {
        PxRigidDynamic *body = keep(physics->createRigidDynamic(pose));
        body->attachShape(*s);
        s->release();
        // Has to follow attachShape, since the mass comes from the attached volume times the
        // density.
        PxRigidBodyExt::updateMassAndInertia(*body, density);
        // Without this flag the actor doesn't reach onWake and onSleep.
        body->setActorFlag(PxActorFlag::eSEND_SLEEP_NOTIFIES, true);
        scene->addActor(*body);
        return body;
    }

    PxRigidStatic *static_with(PxShape *s, const PxTransform &pose) {
        PxRigidStatic *body = keep(physics->createRigidStatic(pose));
        body->attachShape(*s);
        s->release();
        scene->addActor(*body);
        return body;
    }

    // A ground plane at z = 0 facing up (the plane's normal is its local x axis).
    PxRigidStatic *ground(PxFilterData filter = PxFilterData(0, kSolveAndReport, 0, 0)) {
        // Turning by -90 degrees about y takes the local x axis to +z.
        PxTransform pose(PxVec3(0, 0, 0), PxQuat(-3.14159265f / 2, PxVec3(0, 1, 0)));
        return static_with(shape(PxPlaneGeometry(), filter), pose);
    }

    CountingAllocator allocator;
    ErrorLog errors;
    EventLog events;
    PxFoundation *foundation = nullptr;
    PxPhysics *physics = nullptr;
    PxCooking *cooking = nullptr;
    PxDefaultCpuDispatcher *inline_dispatcher = nullptr;
    PxMaterial *material = nullptr;
    PxScene *scene = nullptr;
    std::vector<PxActor *> actors;
};

} // namespace pxl_test
