/*
 * Declares how a caller sets up a scene, steps it and reads it back. A PxSceneDesc gathers the
 * filter shader, dispatcher and callbacks, and PxScene is built from it by PxPhysics. simulate
 * hands a step to the dispatcher as tasks; pairs are judged by the filter shader and the optional
 * filter callback, and the reports wait until fetchResults delivers them to the event callback on
 * the calling thread. Scene queries share the same scene, so they wait while a step is running.
 */
#pragma once

// The scene: stepping through a CPU dispatcher, pair filtering, simulation reports and broad-phase regions.
#include "pxl/pxl_actor.h"
#include "pxl/pxl_query_types.h"

namespace physx {

// The dispatcher calls run() and then release(), and does not touch the task between submission
// and run() in any other documented way. A task that frees itself must therefore do so in
// release(), not in run(), because release() is still called on it afterwards.
class PxBaseTask {
public:
    virtual ~PxBaseTask() = default;
    virtual void run() = 0;
    virtual const char *getName() const = 0;
    // Called by the dispatcher once run() has returned.
    virtual void release() = 0;
};

class PxCpuDispatcher {
public:
    virtual ~PxCpuDispatcher() = default;
    // Takes the task by reference, so the submitter must keep it alive until its release() is
    // called.
    virtual void submitTask(PxBaseTask &task) = 0;
    virtual PxU32 getWorkerCount() const = 0;
};

// Runs tasks on its own worker threads; with 0 threads, on the submitting thread.
class PxDefaultCpuDispatcher : public PxCpuDispatcher {
public:
    virtual void release() = 0;
};
// With numThreads 0 a submitted task runs inside submitTask, so the submitter must not hold a lock
// that the task's run() also takes. The dispatcher is given back through release().
PxDefaultCpuDispatcher *PxDefaultCpuDispatcherCreate(PxU32 numThreads, PxU32 *affinityMasks = nullptr);

// These bits are kept in a PxU16, so a new flag must stay at bit 15 or below. Bits 6 to 8 have no
// name here. Example: eSOLVE_CONTACT with eDETECT_DISCRETE_CONTACT is 1 + 1024 = 1025.
struct PxPairFlag {
    enum Enum {
        eSOLVE_CONTACT = 1 << 0,
        eMODIFY_CONTACTS = 1 << 1,
        eNOTIFY_TOUCH_FOUND = 1 << 2,
        eNOTIFY_TOUCH_PERSISTS = 1 << 3,
        eNOTIFY_TOUCH_LOST = 1 << 4,
        eNOTIFY_TOUCH_CCD = 1 << 5,
        eNOTIFY_CONTACT_POINTS = 1 << 9,
        eDETECT_DISCRETE_CONTACT = 1 << 10,
        eDETECT_CCD_CONTACT = 1 << 11,
    };
};
using PxPairFlags = PxFlags<PxPairFlag::Enum, PxU16>;

struct PxFilterFlag {
    // eNOTIFY and eCALLBACK are the same bit (4), so a test for one also matches the other.
    // eDEFAULT is 0 and cannot be found with a bitwise AND; compare the whole value instead.
    enum Enum { eKILL = 1 << 0, eSUPPRESS = 1 << 1, eCALLBACK = 1 << 2, eNOTIFY = eCALLBACK, eDEFAULT = 0 };
};
using PxFilterFlags = PxFlags<PxFilterFlag::Enum, PxU16>;

// Low bits: the actor type (0 static, 1 dynamic); then the kinematic and trigger bits.
using PxFilterObjectAttributes = PxU32;
// Both bits lie above the low four, so they combine with the actor type without disturbing it. A
// kinematic dynamic actor gives 1 + 16 = 17, a trigger on a static actor 0 + 32 = 32.
struct PxFilterObjectFlag {
    enum Enum { eKINEMATIC = 1 << 4, eTRIGGER = 1 << 5 };
};
inline bool PxFilterObjectIsTrigger(PxFilterObjectAttributes a) {
    return (a & PxFilterObjectFlag::eTRIGGER) != 0;
}
inline bool PxFilterObjectIsKinematic(PxFilterObjectAttributes a) {
    return (a & PxFilterObjectFlag::eKINEMATIC) != 0;
}

using PxSimulationFilterShader = PxFilterFlags (*)(PxFilterObjectAttributes attributes0,
                                                   PxFilterData filterData0,
                                                   PxFilterObjectAttributes attributes1,
                                                   PxFilterData filterData1, PxPairFlags &pairFlags,
                                                   const void *constantBlock, PxU32 constantBlockSize);

class PxSimulationFilterCallback {
public:
    virtual ~PxSimulationFilterCallback() = default;
    virtual PxFilterFlags pairFound(PxU32 pairID, PxFilterObjectAttributes attributes0,
                                    PxFilterData filterData0, const PxActor *a0, const PxShape *s0,
                                    PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                    const PxActor *a1, const PxShape *s1, PxPairFlags &pairFlags) = 0;
    // Unlike pairFound, this passes no actor or shape pointers. Whatever the callback needs to
    // know about the pair must be stored under pairID when the pair is found.
    virtual void pairLost(PxU32 pairID, PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                          PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                          bool objectRemoved) = 0;
    // Every parameter is a non-const reference, so the callback itself fills in which pair changes
    // and its new flags.
    virtual bool statusChange(PxU32 &pairID, PxPairFlags &pairFlags, PxFilterFlags &filterFlags) = 0;
};

struct PxContactPairPoint {
    PxVec3 position;
    PxReal separation;
    PxVec3 normal; // from shape 1 towards shape 0
    PxU32 internalFaceIndex0;
    PxVec3 impulse;
    PxU32 internalFaceIndex1;
};

struct PxContactPairHeaderFlag {
    enum Enum { eREMOVED_ACTOR_0 = 1 << 0, eREMOVED_ACTOR_1 = 1 << 1 };
};
using PxContactPairHeaderFlags = PxFlags<PxContactPairHeaderFlag::Enum, PxU16>;

struct PxContactPairHeader {
    // Removal bit n in flags belongs to actors[n]; test it before using that pointer.
    PxRigidActor *actors[2];
    PxContactPairHeaderFlags flags;
};

struct PxContactPairFlag {
    enum Enum {
        eREMOVED_SHAPE_0 = 1 << 0,
        eREMOVED_SHAPE_1 = 1 << 1,
        eACTOR_PAIR_HAS_FIRST_TOUCH = 1 << 2,
        eACTOR_PAIR_LOST_TOUCH = 1 << 3,
    };
};
using PxContactPairFlags = PxFlags<PxContactPairFlag::Enum, PxU16>;

// flags and events are different sets: flags holds PxContactPairFlag bits about the shapes and
// actors, events holds PxPairFlag bits telling what happened.
struct PxContactPair {
    PxShape *shapes[2];
    PxU32 contactCount;
    PxContactPairFlags flags;
    PxPairFlags events;
    // Copies up to `bufferSize` points; returns how many were copied.
    PxU32 extractContacts(PxContactPairPoint *buffer, PxU32 bufferSize) const;
    // The struct has no destructor and does not free this array, so copying a pair shares its
    // points. Use extractContacts for a copy of one's own; a buffer of 4 receives at most 4 points
    // even when contactCount is 6.
    const PxContactPairPoint *points; // layer internal
};

struct PxTriggerPairFlag {
    enum Enum { eREMOVED_SHAPE_TRIGGER = 1 << 0, eREMOVED_SHAPE_OTHER = 1 << 1 };
};
using PxTriggerPairFlags = PxFlags<PxTriggerPairFlag::Enum, PxU8>;

struct PxTriggerPair {
    PxShape *triggerShape;
    PxRigidActor *triggerActor;
    PxShape *otherShape;
    PxRigidActor *otherActor;
    // A single value rather than a flag set, so compare it with ==.
    PxPairFlag::Enum status; // eNOTIFY_TOUCH_FOUND or eNOTIFY_TOUCH_LOST
    PxTriggerPairFlags flags;
};

struct PxConstraintInfo {
    PxConstraint *constraint;
    void *externalReference;
    PxU32 type;
};

// All six methods are pure, so an implementation must define each one, with an empty body where a
// report is of no interest.
class PxSimulationEventCallback {
public:
    virtual ~PxSimulationEventCallback() = default;
    virtual void onConstraintBreak(PxConstraintInfo *constraints, PxU32 count) = 0;
    virtual void onWake(PxActor **actors, PxU32 count) = 0;
    virtual void onSleep(PxActor **actors, PxU32 count) = 0;
    virtual void onContact(const PxContactPairHeader &header, const PxContactPair *pairs, PxU32 nbPairs) = 0;
    virtual void onTrigger(PxTriggerPair *pairs, PxU32 count) = 0;
    virtual void onAdvance(const PxRigidBody *const *bodies, const PxTransform *poses, const PxU32 count) = 0;
};

class PxAggregate;

struct PxBroadPhaseType {
    enum Enum { eSAP = 0, eMBP = 1 };
};

struct PxBroadPhaseRegion {
    PxBounds3 bounds;
    void *userData = nullptr;
};

struct PxBroadPhaseCaps {
    PxU32 maxNbRegions = 0;
    PxU32 maxNbObjects = 0;
    bool needsPredefinedBounds = false;
};

// Both overloads are pure, so a subclass must override the two together.
class PxBroadPhaseCallback {
public:
    virtual ~PxBroadPhaseCallback() = default;
    virtual void onObjectOutOfBounds(PxShape &shape, PxActor &actor) = 0;
    virtual void onObjectOutOfBounds(PxAggregate &aggregate) = 0;
};

struct PxSceneFlag {
    enum Enum { eENABLE_ACTIVE_ACTORS = 1 << 0, eENABLE_CCD = 1 << 1 };
};
using PxSceneFlags = PxFlags<PxSceneFlag::Enum, PxU32>;

class PxSceneDesc {
public:
    explicit PxSceneDesc(const PxTolerancesScale &scale) : tolerancesScale(scale) {}
    // A fresh description is invalid, since the filter shader and dispatcher start null. The
    // event, filter and broad-phase callbacks are not checked here and may stay null.
    bool isValid() const {
        return filterShader != nullptr && cpuDispatcher != nullptr && tolerancesScale.isValid();
    }
    PxVec3 gravity;
    PxSimulationEventCallback *simulationEventCallback = nullptr;
    PxSimulationFilterShader filterShader = nullptr;
    // Goes with filterShaderDataSize: the pair matches the constantBlock and constantBlockSize
    // parameters of the filter shader.
    const void *filterShaderData = nullptr;
    PxU32 filterShaderDataSize = 0;
    PxSimulationFilterCallback *filterCallback = nullptr;
    PxBroadPhaseType::Enum broadPhaseType = PxBroadPhaseType::eSAP;
    PxBroadPhaseCallback *broadPhaseCallback = nullptr;
    PxSceneFlags flags;
    PxCpuDispatcher *cpuDispatcher = nullptr;
    PxTolerancesScale tolerancesScale;
    void *userData = nullptr;
};

// Debug geometry of a step; the layer draws none, so the buffer stays empty.
struct PxDebugLine {
    PxVec3 pos0;
    PxU32 color0;
    PxVec3 pos1;
    PxU32 color1;
};
struct PxDebugPoint {
    PxVec3 pos;
    PxU32 color;
};
struct PxDebugTriangle {
    PxVec3 pos0;
    PxU32 color0;
    PxVec3 pos1;
    PxU32 color1;
    PxVec3 pos2;
    PxU32 color2;
};
// Counts are always 0 and the arrays null, so loops bounded by the counts do nothing; do not
// dereference the pointers.
class PxRenderBuffer {
public:
    PxU32 getNbPoints() const { return 0; }
    const PxDebugPoint *getPoints() const { return nullptr; }
    PxU32 getNbLines() const { return 0; }
    const PxDebugLine *getLines() const { return nullptr; }
    PxU32 getNbTriangles() const { return 0; }
    const PxDebugTriangle *getTriangles() const { return nullptr; }
};

class PxPhysics;
class PxBatchQuery;
struct PxBatchQueryDesc;

// The constructor and destructor are private, so outside code cannot place a scene on the stack or
// delete it: it comes from PxPhysics::createScene and ends with release().
class PxScene {
public:
    void release();
    PxPhysics &getPhysics() { return *physics_; }
    void setGravity(const PxVec3 &gravity);
    PxVec3 getGravity() const { return gravity_; }
    PxSceneFlags getFlags() const { return flags_; }
    void addActor(PxActor &actor);
    void addActors(PxActor *const *actors, PxU32 count);
    void removeActor(PxActor &actor, bool wakeOnLostTouch = true);
    void removeActors(PxActor *const *actors, PxU32 count, bool wakeOnLostTouch = true);
    PxU32 getNbActors(PxActorTypeFlags types) const;
    // Reads the list in pages through size and start. With 10 matching actors and size 4, starts
    // of 0, 4 and 8 give 4, 4 and 2.
    PxU32 getActors(PxActorTypeFlags types, PxActor **buffer, PxU32 size, PxU32 start = 0) const;
    // Makes the pair filter run again for every pair of the actor's shapes.
    void resetFiltering(PxActor &actor);

    // Hands one step to the CPU dispatcher; reports wait for fetchResults.
    bool simulate(PxReal elapsedTime, PxBaseTask *completionTask = nullptr, void *scratchMemBlock = nullptr,
                  PxU32 scratchMemBlockSize = 0, bool controlSimulation = true);
    // Tells whether the step has finished but delivers no reports, so fetchResults must still
    // follow.
    bool checkResults(bool block = false);
    // Waits for the step when `block`, then delivers its reports on this thread.
    bool fetchResults(bool block = false, PxU32 *errorState = nullptr);

    PxBroadPhaseType::Enum getBroadPhaseType() const { return broadPhaseType_; }
    bool getBroadPhaseCaps(PxBroadPhaseCaps &caps) const;
    PxU32 getNbBroadPhaseRegions() const;
    // Keep the returned handle: removeBroadPhaseRegion takes the handle, not the region.
    PxU32 addBroadPhaseRegion(const PxBroadPhaseRegion &region, bool populateRegion = false);
    bool removeBroadPhaseRegion(PxU32 handle);

    const PxRenderBuffer &getRenderBuffer() const { return renderBuffer_; }

    // Scene queries (README: filtering, blocking and touching hits). They wait for a running step.
    bool raycast(const PxVec3 &origin, const PxVec3 &unitDir, PxReal distance, PxRaycastCallback &hitCall,
                 PxHitFlags hitFlags = PxHitFlags(PxU16(PxHitFlag::eDEFAULT)),
                 const PxQueryFilterData &filterData = PxQueryFilterData(),
                 PxQueryFilterCallback *filterCall = nullptr) const;
    // unitDir must have length 1, because distance is measured along it.
    bool sweep(const PxGeometry &geometry, const PxTransform &pose, const PxVec3 &unitDir, PxReal distance,
               PxSweepCallback &hitCall, PxHitFlags hitFlags = PxHitFlags(PxU16(PxHitFlag::eDEFAULT)),
               const PxQueryFilterData &filterData = PxQueryFilterData(),
               PxQueryFilterCallback *filterCall = nullptr) const;
    // Has no hit flags, as PxOverlapHit carries just the actor, shape and face index, without
    // position, normal or distance.
    bool overlap(const PxGeometry &geometry, const PxTransform &pose, PxOverlapCallback &hitCall,
                 const PxQueryFilterData &filterData = PxQueryFilterData(),
                 PxQueryFilterCallback *filterCall = nullptr) const;
    // Raycasts queued and run together, filtered by a shader.
    PxBatchQuery *createBatchQuery(const PxBatchQueryDesc &desc);
    PxSimulationEventCallback *getSimulationEventCallback() const { return eventCallback_; }
    void *userData = nullptr;

    // Dereferences state_, which starts null, so it may be called only once state_ has been set.
    PxlSceneState &state() { return *state_; }

private:
    friend class PxPhysics;
    PxScene(PxPhysics &physics, const PxSceneDesc &desc);
    ~PxScene();
    PxPhysics *physics_;
    // getGravity returns this member and does not ask state_, so a gravity change has to be stored
    // here too.
    PxVec3 gravity_;
    PxSceneFlags flags_;
    PxBroadPhaseType::Enum broadPhaseType_;
    PxSimulationEventCallback *eventCallback_;
    PxRenderBuffer renderBuffer_;
    PxlSceneState *state_ = nullptr;
};

} // namespace physx
