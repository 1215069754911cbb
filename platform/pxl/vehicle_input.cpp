/*
 * Turns raw pad values into the smoothed analog inputs of a drive, one time step per call. Each
 * value is clamped to its range and then moved towards that target from what the drive already
 * holds, by no more than a rate times dt. The four-wheel version also shrinks the steering target
 * with speed through a lookup table; the tank version has a thrust channel for each side instead.
 */
#include "pxl/pxl_internal.h"
#include "pxl/pxl_vehicle.h"

#include <math.h>

namespace physx {

// The array holds x and y alternately with x ascending. Outside the range the end values hold, and
// an empty table gives 0. With the points (0, 1) and (10, 0.5), x = 5 gives 0.75.
template <> PxReal PxFixedSizeLookupTable<8>::getYVal(PxReal x) const {
    if (mNbDataPairs == 0) return 0;
    if (x <= mDataPairs[0]) return mDataPairs[1];
    for (PxU32 i = 1; i < mNbDataPairs; ++i) {
        const PxReal x0 = mDataPairs[2 * i - 2], x1 = mDataPairs[2 * i];
        if (x <= x1) {
            const PxReal t = x1 > x0 ? (x - x0) / (x1 - x0) : 1.0f;
            return mDataPairs[2 * i - 1] + (mDataPairs[2 * i + 1] - mDataPairs[2 * i - 1]) * t;
        }
    }
    return mDataPairs[2 * mNbDataPairs - 1];
}

namespace {

// One step of `current` towards `target`: at the rise rate when moving away from zero, at the fall
// rate when moving back towards it (both per second).
PxReal approach(PxReal current, PxReal target, PxReal rise, PxReal fall, PxReal dt) {
    const bool rising = fabsf(target) > fabsf(current) && (target >= 0) == (current >= 0);
    const PxReal step = (rising ? rise : fall) * dt;
    // The step stops at the target and does not overshoot. From 0.2 towards 0.8 at a rise rate of
    // 2 and dt 0.1, the result is 0.4.
    if (target > current) return current + step < target ? current + step : target;
    return current - step > target ? current - step : target;
}

PxReal clamp01(PxReal v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

} // namespace

void PxVehicleDrive4WSmoothAnalogRawInputsAndSetAnalogInputs(const PxVehiclePadSmoothingData &pad,
                                                             const PxFixedSizeLookupTable<8> &steerTable,
                                                             const PxVehicleDrive4WRawInputData &raw,
                                                             PxReal dt, bool isVehicleInAir,
                                                             PxVehicleDrive4W &vehicle) {
    using C = PxVehicleDrive4WControl;
    PxVehicleDriveDynData &dyn = vehicle.mDriveDynData;
    // The order must match the drive's first three input channels and the pad's rate arrays, which
    // share the index c.
    const PxReal targets[3] = {raw.getAnalogAccel(), raw.getAnalogBrake(), raw.getAnalogHandbrake()};
    for (PxU32 c = 0; c < 3; ++c)
        dyn.setAnalogInput(c, approach(dyn.getAnalogInput(c), clamp01(targets[c]), pad.mRiseRates[c],
                                       pad.mFallRates[c], dt));
    // Steering is one signed value over the left and right channels; in the air it is not limited.
    const PxReal factor = isVehicleInAir ? 1.0f : steerTable.getYVal(fabsf(vehicle.computeForwardSpeed()));
    PxReal steer = raw.getAnalogSteer();
    steer = (steer < -1 ? -1 : steer > 1 ? 1 : steer) * factor;
    const PxReal current =
        dyn.getAnalogInput(C::eANALOG_INPUT_STEER_RIGHT) - dyn.getAnalogInput(C::eANALOG_INPUT_STEER_LEFT);
    // The side the wheel is on now picks the rates; at zero the direction of travel decides. From
    // 0.3 towards -1 the right channel's fall rate applies.
    const bool right = steer > current ? current >= 0 : current > 0;
    const PxU32 c = right ? C::eANALOG_INPUT_STEER_RIGHT : C::eANALOG_INPUT_STEER_LEFT;
    const PxReal next = approach(current, steer, pad.mRiseRates[c], pad.mFallRates[c], dt);
    // The signed value is split again, so at most one side is above zero: -0.4 becomes right 0 and
    // left 0.4.
    dyn.setAnalogInput(C::eANALOG_INPUT_STEER_RIGHT, next > 0 ? next : 0);
    dyn.setAnalogInput(C::eANALOG_INPUT_STEER_LEFT, next < 0 ? -next : 0);
}

void PxVehicleDriveTankSmoothAnalogRawInputsAndSetAnalogInputs(const PxVehiclePadSmoothingData &pad,
                                                               const PxVehicleDriveTankRawInputData &raw,
                                                               PxReal dt, PxVehicleDriveTank &vehicle) {
    using C = PxVehicleDriveTankControl;
    PxVehicleDriveDynData &dyn = vehicle.mDriveDynData;
    const bool special = raw.getDriveModel() == PxVehicleDriveTankControlModel::eSPECIAL;
    // Only the special model lets a track run backwards, with thrust from -1 to 1; otherwise it is
    // held to 0 to 1.
    const auto thrust = [special](PxReal v) { return special ? (v < -1 ? -1 : v > 1 ? 1 : v) : clamp01(v); };
    // The entries must stay in channel order, as the loop uses one index for targets, inputs and
    // rates.
    const PxReal targets[C::eMAX_NB_DRIVETANK_ANALOG_INPUTS] = {
        clamp01(raw.getAnalogAccel()), clamp01(raw.getAnalogLeftBrake()), clamp01(raw.getAnalogRightBrake()),
        thrust(raw.getAnalogLeftThrust()), thrust(raw.getAnalogRightThrust())};
    for (PxU32 c = 0; c < C::eMAX_NB_DRIVETANK_ANALOG_INPUTS; ++c)
        dyn.setAnalogInput(
            c, approach(dyn.getAnalogInput(c), targets[c], pad.mRiseRates[c], pad.mFallRates[c], dt));
}

} // namespace physx
