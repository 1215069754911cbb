#pragma once

// What queries take and give back: hit flags, filter data, hits and hit callbacks.
#include "pxl/pxl_actor.h"

namespace physx {

struct PxHitFlag {
    enum Enum {
        ePOSITION = 1 << 0,
        eNORMAL = 1 << 1,
        eDISTANCE = 1 << 2,
        eFACE_INDEX = 1 << 3,
        eASSUME_NO_INITIAL_OVERLAP = 1 << 4,
        eMESH_MULTIPLE = 1 << 5,
        eMESH_BOTH_SIDES = 1 << 6,
        eMTD = 1 << 7,
        eDEFAULT = ePOSITION | eNORMAL | eDISTANCE | eFACE_INDEX,
    };
};
using PxHitFlags = PxFlags<PxHitFlag::Enum, PxU16>;

struct PxQueryFlag {
    enum Enum {
        eSTATIC = 1 << 0,
        eDYNAMIC = 1 << 1, // kinematic actors count as dynamic
        ePREFILTER = 1 << 2,
        ePOSTFILTER = 1 << 3,
        eANY_HIT = 1 << 4,
        eNO_BLOCK = 1 << 5,
    };
};
using PxQueryFlags = PxFlags<PxQueryFlag::Enum, PxU16>;

struct PxQueryHitType {
    enum Enum { eNONE = 0, eTOUCH = 1, eBLOCK = 2 };
};

// A shape passes when the four words are all zero, or when any word ANDed with the shape's query
// filter word of the same number is not zero.
struct PxQueryFilterData {
    PxQueryFilterData() : flags(PxQueryFlags(PxU16(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC))) {}
    PxQueryFilterData(const PxFilterData &d, PxQueryFlags f) : data(d), flags(f) {}
    explicit PxQueryFilterData(PxQueryFlags f) : flags(f) {}
    PxFilterData data;
    PxQueryFlags flags;
};

struct PxActorShape {
    PxRigidActor *actor = nullptr;
    PxShape *shape = nullptr;
};
struct PxQueryHit : PxActorShape {
    PxU32 faceIndex = 0xFFFFFFFF;
};
struct PxLocationHit : PxQueryHit {
    PxHitFlags flags;
    PxVec3 position;
    PxVec3 normal;
    PxReal distance = 0;
};
struct PxRaycastHit : PxLocationHit {
    PxReal u = 0, v = 0;
};
struct PxSweepHit : PxLocationHit {};
struct PxOverlapHit : PxQueryHit {};

class PxQueryFilterCallback {
public:
    virtual ~PxQueryFilterCallback() = default;
    virtual PxQueryHitType::Enum preFilter(const PxFilterData &filterData, const PxShape *shape,
                                           const PxRigidActor *actor, PxHitFlags &queryFlags) = 0;
    virtual PxQueryHitType::Enum postFilter(const PxFilterData &filterData, const PxQueryHit &hit) = 0;
};

// Where a query's hits go: a blocking hit and a buffer of touching hits.
template <typename Hit> struct PxHitCallback {
    PxHitCallback(Hit *touches, PxU32 maxTouches) : touches(touches), maxNbTouches(maxTouches) {}
    virtual ~PxHitCallback() = default;
    // Called with a full buffer while more touches come; returning false ends the query.
    virtual bool processTouches(const Hit *buffer, PxU32 count) = 0;
    virtual void finalizeQuery() {}
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }

    Hit block;
    bool hasBlock = false;
    Hit *touches;
    PxU32 maxNbTouches;
    PxU32 nbTouches = 0;
};

template <typename Hit> struct PxHitBuffer : PxHitCallback<Hit> {
    explicit PxHitBuffer(Hit *touches = nullptr, PxU32 maxTouches = 0)
        : PxHitCallback<Hit>(touches, maxTouches) {}
    bool processTouches(const Hit *, PxU32) override { return false; }
    PxU32 getNbTouches() const { return this->nbTouches; }
    const Hit *getTouches() const { return this->touches; }
    const Hit &getTouch(PxU32 i) const { return this->touches[i]; }
    PxU32 getNbAnyHits() const { return this->nbTouches + (this->hasBlock ? 1 : 0); }
};

using PxRaycastCallback = PxHitCallback<PxRaycastHit>;
using PxSweepCallback = PxHitCallback<PxSweepHit>;
using PxOverlapCallback = PxHitCallback<PxOverlapHit>;
using PxRaycastBuffer = PxHitBuffer<PxRaycastHit>;
using PxSweepBuffer = PxHitBuffer<PxSweepHit>;
using PxOverlapBuffer = PxHitBuffer<PxOverlapHit>;

} // namespace physx
