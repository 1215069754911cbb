/*
 * Builds vehicles with their wheel and drive data, keeps a friction table of surface against tire
 * types, and casts the suspension rays. An allocate call fixes the number of wheels and creates
 * the settings and states for them; setup then copies settings in and binds the actor, which needs
 * PxInitVehicleSDK to have run. The raycast pass takes the actor's pose and the wheel settings and
 * leaves in each wheel state a pointer into the caller's result buffer, or null.
 */
#include "pxl/pxl_internal.h"
#include "pxl/pxl_vehicle.h"

#include <string.h>

namespace physx {

namespace {
// Read by setupWheels alone: while it is false no actor can be bound. Clearing it does not touch
// vehicles that are already set up.
bool vehicle_sdk_ready = false;
} // namespace

bool PxInitVehicleSDK(PxPhysics &) {
    vehicle_sdk_ready = true;
    return true;
}

void PxCloseVehicleSDK() {
    vehicle_sdk_ready = false;
}

// Nothing is stored; the call only reports a basis other than the fixed one.
void PxVehicleSetBasisVectors(const PxVec3 &up, const PxVec3 &forward) {
    // The model is written for Z up and Y forward, the engine's frame.
    if (!(up == PxVec3(0, 0, 1)) || !(forward == PxVec3(0, 1, 0)))
        pxl_error(PxErrorCode::eINVALID_PARAMETER,
                  "PxVehicleSetBasisVectors: only up Z, forward Y is supported.");
}

PxVehicleWheelsSimData *PxVehicleWheelsSimData::allocate(PxU32 nbWheels) {
    PxVehicleWheelsSimData *d = pxl_new<PxVehicleWheelsSimData>();
    if (!d) return nullptr;
    d->wheels_ = pxl_alloc_array<Wheel>(nbWheels);
    // If the wheel array cannot be had, the half-built object is deleted, so the caller gets a
    // complete object or null.
    if (!d->wheels_) {
        pxl_delete(d);
        return nullptr;
    }
    for (PxU32 i = 0; i < nbWheels; ++i)
        new (&d->wheels_[i]) Wheel();
    d->nbWheels_ = nbWheels;
    return d;
}

// Also deletes the object itself, so the pointer is dead afterwards. adopt() sets wheels_ to null
// beforehand to keep the array it has taken over.
void PxVehicleWheelsSimData::free() {
    pxl_free(wheels_);
    wheels_ = nullptr;
    nbWheels_ = 0;
    pxl_delete(this);
}

void PxVehicleDriveDynData::setToRestState() {
    for (PxReal &v : inputs_)
        v = 0;
    gearUp_ = gearDown_ = false;
    // Current and target gear are reset together; a target left behind would look like a gear
    // change still under way.
    currentGear_ = targetGear_ = PxVehicleGearsData::eNEUTRAL;
    engineOmega_ = 0;
    gearSwitchTime = 0;
    autoBoxTime = 0;
}

PxVehicleWheels::~PxVehicleWheels() {
    // The array is freed directly and not through free(), which would also try to delete
    // mWheelsSimData, a member of this object.
    pxl_free(mWheelsSimData.wheels_);
    pxl_free(states_);
}

void PxVehicleWheels::release() {
    this->~PxVehicleWheels();
    pxl_free(this);
}

bool PxVehicleWheels::setupWheels(PxRigidDynamic *actor, const PxVehicleWheelsSimData &wheels) {
    if (!actor || !vehicle_sdk_ready) {
        pxl_error(PxErrorCode::eINVALID_OPERATION,
                  "PxVehicle setup: no actor, or PxInitVehicleSDK was not called.");
        return false;
    }
    // The smaller count wins, because the arrays were sized at allocation. Data for 6 wheels fills
    // only the 4 of a four-wheel vehicle; data for 2 leaves wheels 2 and 3 with their earlier
    // settings.
    const PxU32 n = wheels.nbWheels_ < mWheelsSimData.nbWheels_ ? wheels.nbWheels_ : mWheelsSimData.nbWheels_;
    for (PxU32 i = 0; i < n; ++i)
        mWheelsSimData.wheels_[i] = wheels.wheels_[i];
    actor_ = actor;
    restWheels();
    return true;
}

void PxVehicleWheels::restWheels() {
    for (PxU32 i = 0; i < mWheelsSimData.nbWheels_; ++i)
        states_[i] = WheelState();
}

// Takes over the wheel array of sim and destroys sim, whether or not it succeeds. If the states
// cannot be allocated, the array is still owned here so that the destructor frees it, and the
// count stays 0 so that no loop reaches the null states.
bool PxVehicleWheels::adopt(PxVehicleWheelsSimData &sim) {
    states_ = pxl_alloc_array<WheelState>(sim.nbWheels_);
    if (states_)
        for (PxU32 i = 0; i < sim.nbWheels_; ++i)
            new (&states_[i]) WheelState();
    mWheelsSimData.wheels_ = sim.wheels_;
    mWheelsSimData.nbWheels_ = states_ ? sim.nbWheels_ : 0;
    sim.wheels_ = nullptr;
    sim.free();
    return states_ != nullptr;
}

// A drive of type T with storage for its wheels, or null.
template <typename T> static T *allocate_drive(PxU32 nbWheels) {
    void *p = pxl_alloc(sizeof(T));
    // The wheel data is allocated before the drive is constructed, so a failure up to this point
    // has only raw memory to give back.
    PxVehicleWheelsSimData *sim = p ? PxVehicleWheelsSimData::allocate(nbWheels) : nullptr;
    if (!sim) {
        pxl_free(p);
        return nullptr;
    }
    T *v = T::construct(p);
    if (v->adopt(*sim)) return v;
    // adopt has already consumed sim, so releasing the drive frees everything that was allocated.
    v->release();
    return nullptr;
}

PxVehicleDrive4W *PxVehicleDrive4W::allocate(PxU32 nbWheels) {
    return allocate_drive<PxVehicleDrive4W>(nbWheels);
}

PxVehicleDriveTank *PxVehicleDriveTank::allocate(PxU32 nbWheels) {
    return allocate_drive<PxVehicleDriveTank>(nbWheels);
}

void PxVehicleDrive4W::setup(PxPhysics *, PxRigidDynamic *actor, const PxVehicleWheelsSimData &wheels,
                             const PxVehicleDriveSimData4W &drive, PxU32) {
    mDriveSimData = drive;
    // The dynamic state is reset only when the actor was bound.
    if (setupWheels(actor, wheels)) mDriveDynData.setToRestState();
}

void PxVehicleDriveTank::setup(PxPhysics *, PxRigidDynamic *actor, const PxVehicleWheelsSimData &wheels,
                               const PxVehicleDriveSimData &drive, PxU32) {
    mDriveSimData = drive;
    if (setupWheels(actor, wheels)) mDriveDynData.setToRestState();
}

void PxVehicleDrive4W::setToRestState() {
    restWheels();
    mDriveDynData.setToRestState();
    if (actor_) {
        // Passing false for autowake stops the velocity change from waking a sleeping actor.
        actor_->setLinearVelocity(PxVec3(), false);
        actor_->setAngularVelocity(PxVec3(), false);
    }
}

void PxVehicleDriveTank::setToRestState() {
    restWheels();
    mDriveDynData.setToRestState();
    if (actor_) {
        actor_->setLinearVelocity(PxVec3(), false);
        actor_->setAngularVelocity(PxVec3(), false);
    }
}

PxReal PxVehicleWheels::computeForwardSpeed() const {
    if (!actor_) return 0;
    // The local y axis turned into the world is the forward direction, so the result is signed: an
    // unrotated vehicle moving at (0, -5, 0) gives -5.
    return actor_->getLinearVelocity().dot(actor_->getGlobalPose().q.rotate(PxVec3(0, 1, 0)));
}

PxReal PxVehicleWheels::computeSidewaysSpeed() const {
    if (!actor_) return 0;
    // Measured along the local x axis, which points right when z is up and y is forward; sliding
    // left is negative.
    return actor_->getLinearVelocity().dot(actor_->getGlobalPose().q.rotate(PxVec3(1, 0, 0)));
}

// --- Friction table ------------------------------------------------------------------------------

PxVehicleDrivableSurfaceToTireFrictionPairs *
PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(PxU32 maxNbTireTypes, PxU32 maxNbSurfaceTypes) {
    PxVehicleDrivableSurfaceToTireFrictionPairs *t = pxl_new<PxVehicleDrivableSurfaceToTireFrictionPairs>();
    if (!t) return nullptr;
    t->materials_ = pxl_alloc_array<const PxMaterial *>(maxNbSurfaceTypes);
    t->types_ = pxl_alloc_array<PxU32>(maxNbSurfaceTypes);
    // Widening before the multiplication keeps the product of the two counts from wrapping in 32
    // bits.
    t->friction_ = pxl_alloc_array<PxReal>(size_t(maxNbSurfaceTypes) * maxNbTireTypes);
    // All three allocations have been tried by now, so one release() covers every mix of success
    // and failure.
    if (!t->materials_ || !t->types_ || !t->friction_) {
        t->release();
        return nullptr;
    }
    t->maxTires_ = maxNbTireTypes;
    t->maxSurfaces_ = maxNbSurfaceTypes;
    return t;
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::setup(PxU32 nbTireTypes, PxU32 nbSurfaceTypes,
                                                        const PxMaterial **materials,
                                                        const PxVehicleDrivableSurfaceType *types) {
    // Counts beyond the allocated sizes are cut off silently.
    nbTires_ = nbTireTypes < maxTires_ ? nbTireTypes : maxTires_;
    nbSurfaces_ = nbSurfaceTypes < maxSurfaces_ ? nbSurfaceTypes : maxSurfaces_;
    // The table has one row per surface, nbTires_ wide: with 3 tire types, surface 2 and tire 1
    // sit at 2 * 3 + 1 = 7. Every setup puts the pairs in use back to 1, so friction values have
    // to be set after it.
    for (PxU32 k = 0; k < nbSurfaces_; ++k) {
        materials_[k] = materials[k];
        types_[k] = types[k].mType;
        for (PxU32 t = 0; t < nbTires_; ++t)
            friction_[k * nbTires_ + t] = 1.0f;
    }
}

// Returns nbSurfaces_ when the type is not in the table, and callers test for that. If two
// surfaces share a type the first one wins, for setting and getting alike.
PxU32 PxVehicleDrivableSurfaceToTireFrictionPairs::surfaceIndex(PxU32 type) const {
    for (PxU32 k = 0; k < nbSurfaces_; ++k)
        if (types_[k] == type) return k;
    return nbSurfaces_;
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::setTypePairFriction(PxU32 surfaceType, PxU32 tireType,
                                                                      PxReal value) {
    const PxU32 k = surfaceIndex(surfaceType);
    if (k < nbSurfaces_ && tireType < nbTires_) friction_[k * nbTires_ + tireType] = value;
}

PxReal PxVehicleDrivableSurfaceToTireFrictionPairs::getTypePairFriction(PxU32 surfaceType,
                                                                        PxU32 tireType) const {
    const PxU32 k = surfaceIndex(surfaceType);
    // An unknown surface or tire type reads as friction 1, the same value setup fills in.
    return k < nbSurfaces_ && tireType < nbTires_ ? friction_[k * nbTires_ + tireType] : 1.0f;
}

PxU32 PxVehicleDrivableSurfaceToTireFrictionPairs::surfaceTypeOf(const PxMaterial *material) const {
    for (PxU32 k = 0; k < nbSurfaces_; ++k)
        if (materials_[k] == material) return types_[k];
    // A material that is not in the table counts as surface type 0, which cannot be told apart
    // from a listed surface of type 0.
    return 0;
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::release() {
    pxl_free(materials_);
    pxl_free(types_);
    pxl_free(friction_);
    pxl_delete(this);
}

// --- Suspension raycasts --------------------------------------------------------------------------

void PxVehicleSuspensionRaycasts(PxBatchQuery *batchQuery, PxU32 nbVehicles, PxVehicleWheels **vehicles,
                                 PxU32 nbSceneQueryResults, PxRaycastQueryResult *sceneQueryResults,
                                 const bool *vehiclesToRaycast) {
    if (!batchQuery) return;
    // The memory description is read, changed in two fields and written back, so the buffers for
    // other query kinds stay as the user set them.
    PxBatchQueryMemory memory = batchQuery->getUserMemory();
    memory.userRaycastResultBuffer = sceneQueryResults;
    memory.raycastResultBufferSize = nbSceneQueryResults;
    batchQuery->setUserMemory(memory);
    PxU32 used = 0;
    for (PxU32 v = 0; v < nbVehicles; ++v) {
        PxVehicleWheels &vehicle = *vehicles[v];
        const bool cast = !vehiclesToRaycast || vehiclesToRaycast[v];
        // Read even for vehicles that are not cast, so each vehicle in the list needs an actor.
        const PxTransform pose = vehicle.getRigidDynamicActor()->getGlobalPose();
        for (PxU32 i = 0; i < vehicle.getNbWheels(); ++i) {
            PxVehicleWheels::WheelState &state = vehicle.state(i);
            // Cleared before the test, so a skipped wheel does not keep a pointer into an earlier
            // result buffer. For the same reason a full buffer leads to continue and not to a
            // break.
            state.ray = nullptr;
            if (!cast || used == nbSceneQueryResults) continue;
            const PxVehicleWheelsSimData &sim = vehicle.mWheelsSimData;
            const PxVehicleSuspensionData &s = sim.getSuspensionData(i);
            const PxVec3 dir = pose.q.rotate(sim.getSuspTravelDirection(i));
            // From the wheel centre at full compression down to the tire at full droop.
            const PxVec3 start = pose.transform(sim.getWheelCentreOffset(i)) - dir * s.mMaxCompression;
            // With compression 0.1, droop 0.2 and radius 0.5 the ray starts 0.1 above the wheel
            // centre and is 0.8 long, ending 0.7 below it.
            const PxReal length = s.mMaxCompression + s.mMaxDroop + sim.getWheelData(i).mRadius;
            // The batch fills its result buffer in the order of the raycast calls, so each slot
            // taken must be matched by exactly one call.
            state.ray = &sceneQueryResults[used++];
            batchQuery->raycast(
                start, dir, length > 0 ? length : 0, 0,
                PxHitFlags(PxU16(PxHitFlag::ePOSITION | PxHitFlag::eNORMAL)),
                PxQueryFilterData(PxFilterData(),
                                  PxQueryFlags(PxU16(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC))));
        }
    }
    // The rays have results only after this call, and the caller's buffer has to live as long as
    // the wheel states point into it.
    batchQuery->execute();
}

} // namespace physx
