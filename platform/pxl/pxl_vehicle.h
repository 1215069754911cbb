#pragma once

// Vehicles: four-wheel drives and tanks on raycast suspension, driven by the layer's own model
// (README, "Vehicles").
#include "pxl/pxl_query.h"

#include <new>

namespace physx {

// Called once after the physics object is made; the basis is fixed to up Z, forward Y.
bool PxInitVehicleSDK(PxPhysics &physics);
void PxCloseVehicleSDK();
void PxVehicleSetBasisVectors(const PxVec3 &up, const PxVec3 &forward);

struct PxVehicleWheelData {
    PxReal mRadius = 0, mWidth = 0, mMass = 20, mMOI = 0, mDampingRate = 0.25f;
    PxReal mMaxBrakeTorque = 1500, mMaxHandBrakeTorque = 0, mMaxSteer = 0, mToeAngle = 0;
};

struct PxVehicleSuspensionData {
    PxReal mSpringStrength = 0, mSpringDamperRate = 0, mMaxCompression = 0.3f, mMaxDroop = 0.1f;
    PxReal mSprungMass = 0, mCamberAtRest = 0, mCamberAtMaxCompression = 0, mCamberAtMaxDroop = 0;
};

struct PxVehicleTireData {
    PxReal mLatStiffX = 2, mLatStiffY = 0.3125f * 57.29578f, mLongitudinalStiffnessPerUnitGravity = 1000;
    PxReal mCamberStiffnessPerUnitGravity = 0.1f * 57.29578f;
    // (slip, friction multiplier) at zero slip, at the peak and beyond.
    PxReal mFrictionVsSlipGraph[3][2] = {{0, 1}, {0.1f, 1}, {1, 1}};
    PxU32 mType = 0;
};

// Per-wheel set-up of one vehicle, copied into it by setup.
class PxVehicleWheelsSimData {
public:
    static PxVehicleWheelsSimData *allocate(PxU32 nbWheels);
    void free();
    PxU32 getNbWheels() const { return nbWheels_; }
    void setWheelData(PxU32 id, const PxVehicleWheelData &data) { wheel(id).wheel = data; }
    void setSuspensionData(PxU32 id, const PxVehicleSuspensionData &data) { wheel(id).suspension = data; }
    void setTireData(PxU32 id, const PxVehicleTireData &data) { wheel(id).tire = data; }
    void setSuspTravelDirection(PxU32 id, const PxVec3 &dir) { wheel(id).travel = dir; }
    void setWheelCentreOffset(PxU32 id, const PxVec3 &offset) { wheel(id).centre = offset; }
    void setSuspForceAppPointOffset(PxU32 id, const PxVec3 &offset) { wheel(id).suspensionPoint = offset; }
    void setTireForceAppPointOffset(PxU32 id, const PxVec3 &offset) { wheel(id).tirePoint = offset; }
    void setWheelShapeMapping(PxU32 id, PxI32 shape) { wheel(id).shape = shape; }
    const PxVehicleWheelData &getWheelData(PxU32 id) const { return wheel(id).wheel; }
    const PxVehicleSuspensionData &getSuspensionData(PxU32 id) const { return wheel(id).suspension; }
    const PxVehicleTireData &getTireData(PxU32 id) const { return wheel(id).tire; }
    PxVec3 getSuspTravelDirection(PxU32 id) const { return wheel(id).travel; }
    PxVec3 getWheelCentreOffset(PxU32 id) const { return wheel(id).centre; }
    PxVec3 getSuspForceAppPointOffset(PxU32 id) const { return wheel(id).suspensionPoint; }
    PxVec3 getTireForceAppPointOffset(PxU32 id) const { return wheel(id).tirePoint; }
    PxI32 getWheelShapeMapping(PxU32 id) const { return wheel(id).shape; }

    struct Wheel {
        PxVehicleWheelData wheel;
        PxVehicleSuspensionData suspension;
        PxVehicleTireData tire;
        PxVec3 travel{0, 0, -1}, centre, suspensionPoint, tirePoint;
        PxI32 shape = -1;
    };

private:
    Wheel &wheel(PxU32 id) { return wheels_[id < nbWheels_ ? id : 0]; }
    const Wheel &wheel(PxU32 id) const { return wheels_[id < nbWheels_ ? id : 0]; }
    friend class PxVehicleWheels;
    Wheel *wheels_ = nullptr;
    PxU32 nbWheels_ = 0;
};

struct PxVehicleEngineData {
    enum { eMAX_NB_ENGINE_TORQUE_CURVE_ENTRIES = 8 };
    PxReal mMOI = 1, mPeakTorque = 500, mMaxOmega = 600;
    PxReal mDampingRateFullThrottle = 0.15f, mDampingRateZeroThrottleClutchEngaged = 2;
    PxReal mDampingRateZeroThrottleClutchDisengaged = 0.35f;
    // (normalised engine speed, torque multiplier) pairs, speed ascending.
    PxReal mTorqueCurve[3][2] = {{0, 0.8f}, {0.33f, 1}, {1, 0.8f}};
};

struct PxVehicleGearsData {
    enum Enum { eREVERSE = 0, eNEUTRAL, eFIRST, eMAX_NB_GEARS = 32 };
    PxReal mRatios[eMAX_NB_GEARS] = {-4, 0, 4, 2, 1.5f, 1.1f, 1};
    PxReal mFinalRatio = 4;
    PxU32 mNbRatios = 7;
    PxReal mSwitchTime = 0.5f;
};

struct PxVehicleClutchAccuracyMode {
    enum Enum { eESTIMATE = 0, eBEST_POSSIBLE };
};
struct PxVehicleClutchData {
    PxReal mStrength = 10;
    PxVehicleClutchAccuracyMode::Enum mAccuracyMode = PxVehicleClutchAccuracyMode::eBEST_POSSIBLE;
    PxU32 mEstimateIterations = 5;
};

struct PxVehicleDifferential4WData {
    enum Enum {
        eDIFF_TYPE_LS_4WD,
        eDIFF_TYPE_LS_FRONTWD,
        eDIFF_TYPE_LS_REARWD,
        eDIFF_TYPE_OPEN_4WD,
        eDIFF_TYPE_OPEN_FRONTWD,
        eDIFF_TYPE_OPEN_REARWD,
        eMAX_NB_DIFF_TYPES
    };
    PxReal mFrontRearSplit = 0.45f, mFrontLeftRightSplit = 0.5f, mRearLeftRightSplit = 0.5f;
    PxReal mCentreBias = 1.3f, mFrontBias = 1.3f, mRearBias = 1.3f;
    PxU32 mType = eDIFF_TYPE_LS_4WD;
};

struct PxVehicleAckermannGeometryData {
    PxReal mAccuracy = 1, mFrontWidth = 0, mRearWidth = 0, mAxleSeparation = 0;
};

class PxVehicleDriveSimData {
public:
    void setEngineData(const PxVehicleEngineData &d) { engine_ = d; }
    void setGearsData(const PxVehicleGearsData &d) { gears_ = d; }
    void setClutchData(const PxVehicleClutchData &d) { clutch_ = d; }
    const PxVehicleEngineData &getEngineData() const { return engine_; }
    const PxVehicleGearsData &getGearsData() const { return gears_; }
    const PxVehicleClutchData &getClutchData() const { return clutch_; }

private:
    PxVehicleEngineData engine_;
    PxVehicleGearsData gears_;
    PxVehicleClutchData clutch_;
};

class PxVehicleDriveSimData4W : public PxVehicleDriveSimData {
public:
    void setDiffData(const PxVehicleDifferential4WData &d) { diff_ = d; }
    void setAckermannGeometryData(const PxVehicleAckermannGeometryData &d) { ackermann_ = d; }
    const PxVehicleDifferential4WData &getDiffData() const { return diff_; }
    const PxVehicleAckermannGeometryData &getAckermannGeometryData() const { return ackermann_; }

private:
    PxVehicleDifferential4WData diff_;
    PxVehicleAckermannGeometryData ackermann_;
};

// What the last update found at one wheel.
struct PxWheelQueryResult {
    PxVec3 suspLineStart, suspLineDir;
    PxReal suspLineLength = 0;
    bool isInAir = true;
    PxActor *tireContactActor = nullptr;
    PxShape *tireContactShape = nullptr;
    const PxMaterial *tireSurfaceMaterial = nullptr;
    PxU32 tireSurfaceType = 0;
    PxVec3 tireContactPoint, tireContactNormal;
    PxReal tireFriction = 0, suspJounce = 0, suspSpringForce = 0;
    PxVec3 tireLongitudinalDir, tireLateralDir;
    PxReal longitudinalSlip = 0, lateralSlip = 0, steerAngle = 0;
    PxTransform localPose;
};
struct PxVehicleWheelQueryResult {
    PxWheelQueryResult *wheelQueryResults = nullptr;
    PxU32 nbWheelQueryResults = 0;
};

struct PxVehicleTypes {
    enum Enum { eDRIVE4W = 0, eDRIVENW, eDRIVETANK, eNODRIVE, eMAX_NB_VEHICLE_TYPES };
};

// The dynamic state of a drive: analog inputs (0..1, steer -1..1 with positive to the right),
// gears and engine speed.
class PxVehicleDriveDynData {
public:
    enum { eMAX_NB_ANALOG_INPUTS = 16 };
    void setAnalogInput(PxU32 type, PxReal value) {
        inputs_[type < eMAX_NB_ANALOG_INPUTS ? type : 0] = value;
    }
    PxReal getAnalogInput(PxU32 type) const { return inputs_[type < eMAX_NB_ANALOG_INPUTS ? type : 0]; }
    void setGearUp(bool v) { gearUp_ = v; }
    void setGearDown(bool v) { gearDown_ = v; }
    void setUseAutoGears(bool v) { autoGears_ = v; }
    bool getUseAutoGears() const { return autoGears_; }
    void setCurrentGear(PxU32 g) { currentGear_ = g; }
    PxU32 getCurrentGear() const { return currentGear_; }
    void setTargetGear(PxU32 g) { targetGear_ = g; }
    PxU32 getTargetGear() const { return targetGear_; }
    void startGearChange(PxU32 g) { targetGear_ = g; }
    void forceGearChange(PxU32 g) { currentGear_ = targetGear_ = g; }
    void setEngineRotationSpeed(PxReal w) { engineOmega_ = w; }
    PxReal getEngineRotationSpeed() const { return engineOmega_; }
    void setToRestState();

    PxReal gearSwitchTime = 0; // time spent in the running change
    PxReal autoBoxTime = 0;    // since the last automatic decision

private:
    PxReal inputs_[eMAX_NB_ANALOG_INPUTS] = {};
    bool gearUp_ = false, gearDown_ = false, autoGears_ = false;
    PxU32 currentGear_ = 0, targetGear_ = 0;
    PxReal engineOmega_ = 0;
};

// Wheels on a rigid dynamic actor.
class PxVehicleWheels {
public:
    PxU32 getVehicleType() const { return type_; }
    PxRigidDynamic *getRigidDynamicActor() { return actor_; }
    const PxRigidDynamic *getRigidDynamicActor() const { return actor_; }
    PxU32 getNbWheels() const { return mWheelsSimData.nbWheels_; }
    PxReal computeForwardSpeed() const;
    PxReal computeSidewaysSpeed() const;
    PxReal getWheelRotationSpeed(PxU32 id) const { return state(id).omega; }
    PxReal getWheelRotationAngle(PxU32 id) const { return state(id).angle; }
    void setWheelRotationSpeed(PxU32 id, PxReal w) { state(id).omega = w; }
    void setWheelRotationAngle(PxU32 id, PxReal a) { state(id).angle = a; }
    void release();

    PxVehicleWheelsSimData mWheelsSimData;

    // Layer internals.
    struct WheelState {
        PxReal omega = 0, angle = 0, jounce = 0, steer = 0, longSlip = 0;
        bool jounceValid = false;
        const PxRaycastQueryResult *ray = nullptr; // this step's suspension raycast
    };
    WheelState &state(PxU32 id) { return states_[id < mWheelsSimData.nbWheels_ ? id : 0]; }
    const WheelState &state(PxU32 id) const { return states_[id < mWheelsSimData.nbWheels_ ? id : 0]; }
    // Takes the wheel storage of `sim` (which is freed) and makes the wheel states.
    bool adopt(PxVehicleWheelsSimData &sim);

protected:
    PxVehicleWheels(PxU32 type) : type_(type) {}
    virtual ~PxVehicleWheels();
    bool setupWheels(PxRigidDynamic *actor, const PxVehicleWheelsSimData &wheels);
    void restWheels();
    PxU32 type_;
    PxRigidDynamic *actor_ = nullptr;
    WheelState *states_ = nullptr;
};

class PxVehicleDrive : public PxVehicleWheels {
public:
    PxVehicleDriveDynData mDriveDynData;

protected:
    explicit PxVehicleDrive(PxU32 type) : PxVehicleWheels(type) {}
};

struct PxVehicleDrive4WControl {
    enum Enum {
        eANALOG_INPUT_ACCEL = 0,
        eANALOG_INPUT_BRAKE,
        eANALOG_INPUT_HANDBRAKE,
        eANALOG_INPUT_STEER_LEFT,
        eANALOG_INPUT_STEER_RIGHT,
        eMAX_NB_DRIVE4W_ANALOG_INPUTS
    };
};

class PxVehicleDrive4W : public PxVehicleDrive {
public:
    static PxVehicleDrive4W *allocate(PxU32 nbWheels);
    // The first four wheels are driven (front left, front right, rear left, rear right).
    void setup(PxPhysics *physics, PxRigidDynamic *actor, const PxVehicleWheelsSimData &wheels,
               const PxVehicleDriveSimData4W &drive, PxU32 nbNonDrivenWheels);
    void setToRestState();

    PxVehicleDriveSimData4W mDriveSimData;

    static PxVehicleDrive4W *construct(void *p) { return new (p) PxVehicleDrive4W(); }

private:
    PxVehicleDrive4W() : PxVehicleDrive(PxVehicleTypes::eDRIVE4W) {}
};

struct PxVehicleDriveTankControl {
    enum Enum {
        eANALOG_INPUT_ACCEL = 0,
        eANALOG_INPUT_BRAKE_LEFT,
        eANALOG_INPUT_BRAKE_RIGHT,
        eANALOG_INPUT_THRUST_LEFT,
        eANALOG_INPUT_THRUST_RIGHT,
        eMAX_NB_DRIVETANK_ANALOG_INPUTS
    };
};
struct PxVehicleDriveTankControlModel {
    // Standard: thrusts 0..1 with brakes; special: thrusts -1..1 drive each side both ways.
    enum Enum { eSTANDARD = 0, eSPECIAL };
};

// Even wheels are on the left, odd wheels on the right; all are driven.
class PxVehicleDriveTank : public PxVehicleDrive {
public:
    static PxVehicleDriveTank *allocate(PxU32 nbWheels);
    void setup(PxPhysics *physics, PxRigidDynamic *actor, const PxVehicleWheelsSimData &wheels,
               const PxVehicleDriveSimData &drive, PxU32 nbDrivenWheels);
    void setDriveModel(PxVehicleDriveTankControlModel::Enum model) { model_ = model; }
    PxVehicleDriveTankControlModel::Enum getDriveModel() const { return model_; }
    void setToRestState();

    PxVehicleDriveSimData mDriveSimData;

    static PxVehicleDriveTank *construct(void *p) { return new (p) PxVehicleDriveTank(); }

private:
    PxVehicleDriveTank() : PxVehicleDrive(PxVehicleTypes::eDRIVETANK) {}
    PxVehicleDriveTankControlModel::Enum model_ = PxVehicleDriveTankControlModel::eSTANDARD;
};

// Friction per drivable surface and tire type; surfaces are found by their material.
struct PxVehicleDrivableSurfaceType {
    PxU32 mType = 0;
};
class PxVehicleDrivableSurfaceToTireFrictionPairs {
public:
    static PxVehicleDrivableSurfaceToTireFrictionPairs *allocate(PxU32 maxNbTireTypes,
                                                                 PxU32 maxNbSurfaceTypes);
    // Surface k has material k and type k; every friction starts at 1.
    void setup(PxU32 nbTireTypes, PxU32 nbSurfaceTypes, const PxMaterial **materials,
               const PxVehicleDrivableSurfaceType *types);
    // Indexed by the surface's type; unknown types and tire types are ignored (set) or give 1 (get).
    void setTypePairFriction(PxU32 surfaceType, PxU32 tireType, PxReal value);
    PxReal getTypePairFriction(PxU32 surfaceType, PxU32 tireType) const;
    PxU32 getNbSurfaceTypes() const { return nbSurfaces_; }
    PxU32 getNbTireTypes() const { return nbTires_; }
    // The type of the first surface with the material; 0 when none has it.
    PxU32 surfaceTypeOf(const PxMaterial *material) const;
    void release();
    PxVehicleDrivableSurfaceToTireFrictionPairs() = default; // made by allocate

private:
    PxU32 surfaceIndex(PxU32 type) const;
    PxU32 maxTires_ = 0, maxSurfaces_ = 0, nbTires_ = 0, nbSurfaces_ = 0;
    const PxMaterial **materials_ = nullptr;
    PxU32 *types_ = nullptr;
    PxReal *friction_ = nullptr; // [surface index][tire type]
};

// One raycast per wheel of every vehicle, in order, through the batch query; each vehicle keeps
// pointers to its results for the next update.
void PxVehicleSuspensionRaycasts(PxBatchQuery *batchQuery, PxU32 nbVehicles, PxVehicleWheels **vehicles,
                                 PxU32 nbSceneQueryResults, PxRaycastQueryResult *sceneQueryResults,
                                 const bool *vehiclesToRaycast = nullptr);
// Steps every vehicle's drive, wheels and tires by the time step and adds the forces to its actor.
void PxVehicleUpdates(PxReal timestep, const PxVec3 &gravity,
                      const PxVehicleDrivableSurfaceToTireFrictionPairs &frictionPairs, PxU32 nbVehicles,
                      PxVehicleWheels **vehicles, PxVehicleWheelQueryResult *vehicleWheelQueryResults);

// Input smoothing.
template <PxU32 N> struct PxFixedSizeLookupTable {
    PxReal mDataPairs[2 * N] = {};
    PxU32 mNbDataPairs = 0;
    void addPair(PxReal x, PxReal y) {
        if (mNbDataPairs < N) mDataPairs[2 * mNbDataPairs] = x, mDataPairs[2 * mNbDataPairs++ + 1] = y;
    }
    // Linear between the pairs, clamped at the ends; 0 when empty.
    PxReal getYVal(PxReal x) const;
};
template <> PxReal PxFixedSizeLookupTable<8>::getYVal(PxReal x) const;
struct PxVehiclePadSmoothingData {
    PxReal mRiseRates[PxVehicleDriveDynData::eMAX_NB_ANALOG_INPUTS] = {};
    PxReal mFallRates[PxVehicleDriveDynData::eMAX_NB_ANALOG_INPUTS] = {};
};
class PxVehicleDrive4WRawInputData {
public:
    void setAnalogAccel(PxReal v) { values_[0] = v; }
    void setAnalogBrake(PxReal v) { values_[1] = v; }
    void setAnalogHandbrake(PxReal v) { values_[2] = v; }
    void setAnalogSteer(PxReal v) { values_[3] = v; }
    PxReal getAnalogAccel() const { return values_[0]; }
    PxReal getAnalogBrake() const { return values_[1]; }
    PxReal getAnalogHandbrake() const { return values_[2]; }
    PxReal getAnalogSteer() const { return values_[3]; }

private:
    PxReal values_[4] = {};
};
class PxVehicleDriveTankRawInputData {
public:
    explicit PxVehicleDriveTankRawInputData(PxVehicleDriveTankControlModel::Enum model) : model_(model) {}
    PxVehicleDriveTankControlModel::Enum getDriveModel() const { return model_; }
    void setAnalogAccel(PxReal v) { values_[0] = v; }
    void setAnalogLeftThrust(PxReal v) { values_[1] = v; }
    void setAnalogRightThrust(PxReal v) { values_[2] = v; }
    void setAnalogLeftBrake(PxReal v) { values_[3] = v; }
    void setAnalogRightBrake(PxReal v) { values_[4] = v; }
    PxReal getAnalogAccel() const { return values_[0]; }
    PxReal getAnalogLeftThrust() const { return values_[1]; }
    PxReal getAnalogRightThrust() const { return values_[2]; }
    PxReal getAnalogLeftBrake() const { return values_[3]; }
    PxReal getAnalogRightBrake() const { return values_[4]; }

private:
    PxVehicleDriveTankControlModel::Enum model_;
    PxReal values_[5] = {};
};
// Moves each analog input of the drive towards its raw value at the rise or fall rate (per second);
// steering is limited by the table's factor at the vehicle's forward speed.
void PxVehicleDrive4WSmoothAnalogRawInputsAndSetAnalogInputs(
    const PxVehiclePadSmoothingData &padSmoothing, const PxFixedSizeLookupTable<8> &steerVsForwardSpeedTable,
    const PxVehicleDrive4WRawInputData &rawInputData, PxReal timestep, bool isVehicleInAir,
    PxVehicleDrive4W &focusVehicle);
void PxVehicleDriveTankSmoothAnalogRawInputsAndSetAnalogInputs(
    const PxVehiclePadSmoothingData &padSmoothing, const PxVehicleDriveTankRawInputData &rawInputData,
    PxReal timestep, PxVehicleDriveTank &focusVehicle);

} // namespace physx
