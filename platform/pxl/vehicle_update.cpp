/*
 * Advances vehicles by one time step, turning wheel raycast hits and driver inputs into forces on
 * their rigid bodies. PxVehicleUpdates casts each vehicle to its drive type and passes it to
 * update_vehicle. There step_drive settles gear and engine torque, steering is set for cars, a
 * wheel loop applies suspension and tire forces, and step_engine finally moves the engine speed
 * towards the new wheel speeds. Wheel speed, slip and compression live in the wheel states, gear
 * and timers in the drive data, so a step builds on the one before. A wheel whose state has no
 * blocking ray hit counts as airborne.
 */
#include "pxl/pxl_internal.h"
#include "pxl/pxl_vehicle.h"

#include <math.h>

// The drive model (README, "Vehicles"): spring and damper from the raycast compression, tire forces
// from slip, load and the friction-vs-slip graph, engine torque through gear, final ratio and
// differential; a grounded wheel rolls with the ground unless its force exceeds the grip.
namespace physx {

namespace {

constexpr PxReal kAutoBoxLatency = 2.0f; // seconds between automatic gear decisions

PxReal clampf(PxReal v, PxReal lo, PxReal hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

PxReal signf(PxReal v) {
    return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f;
}

// Piecewise linear through three (x, y) points, flat outside them.
PxReal graph3(const PxReal g[3][2], PxReal x) {
    // The x values must ascend. With points (0, 1), (0.1, 1), (1, 0.5), an x of 0.55 lies halfway
    // along the second segment and gives 0.75.
    if (x <= g[0][0]) return g[0][1];
    for (int i = 1; i < 3; ++i)
        if (x <= g[i][0]) {
            const PxReal span = g[i][0] - g[i - 1][0];
            const PxReal t = span > 0 ? (x - g[i - 1][0]) / span : 1.0f;
            return g[i - 1][1] + (g[i][1] - g[i - 1][1]) * t;
        }
    return g[2][1];
}

PxVec3 normalised(const PxVec3 &v) {
    const PxReal l = v.magnitude();
    return l > 1e-6f ? v * (1.0f / l) : PxVec3();
}

// Share of the engine torque that reaches wheel i (0 front left, 1 front right, 2 rear left, 3 rear right).
PxReal diff_share(const PxVehicleDifferential4WData &d, PxU32 i) {
    // The four shares add up to 1, so no torque is lost or gained. With a front share of 0.45 and
    // even left-right splits, each front wheel gets 0.225 and each rear wheel 0.275. Limited-slip
    // and open types are treated alike here; only the driven axle differs.
    PxReal front = clampf(d.mFrontRearSplit, 0, 1);
    switch (d.mType) {
    case PxVehicleDifferential4WData::eDIFF_TYPE_LS_FRONTWD:
    case PxVehicleDifferential4WData::eDIFF_TYPE_OPEN_FRONTWD:
        front = 1;
        break;
    case PxVehicleDifferential4WData::eDIFF_TYPE_LS_REARWD:
    case PxVehicleDifferential4WData::eDIFF_TYPE_OPEN_REARWD:
        front = 0;
        break;
    default:
        break;
    }
    const PxReal fl = clampf(d.mFrontLeftRightSplit, 0, 1), rl = clampf(d.mRearLeftRightSplit, 0, 1);
    switch (i) {
    case 0:
        return front * fl;
    case 1:
        return front * (1 - fl);
    case 2:
        return (1 - front) * rl;
    case 3:
        return (1 - front) * (1 - rl);
    default:
        return 0;
    }
}

// Steer angles of the wheels: the input times each wheel's maximum, the front pair corrected
// towards the Ackermann angles. Positive steers right.
void steer_angles(PxVehicleDrive4W &v, PxReal steer) {
    const PxU32 n = v.getNbWheels();
    // Every wheel gets its plain angle first, so the early returns below leave a usable result
    // when the Ackermann data or the angle rules a correction out.
    for (PxU32 i = 0; i < n; ++i)
        v.state(i).steer = steer * v.mWheelsSimData.getWheelData(i).mMaxSteer;
    const PxVehicleAckermannGeometryData &a = v.mDriveSimData.getAckermannGeometryData();
    if (n < 2 || a.mAxleSeparation <= 0 || a.mFrontWidth <= 0) return;
    const PxReal turn = v.state(0).steer, inner = fabsf(turn);
    // Near zero the tangent below would be a vanishing divisor, and near a quarter turn (about
    // 1.57) it grows without bound.
    if (inner < 1e-4f || inner >= 1.5f) return;
    // The outer wheel runs on a circle wider by the front width, so it turns less. With separation
    // 2, width 1.5 and tan(inner) 0.5 (0.464 rad), the ideal is atan(2 / 5.5), about 0.349 rad; an
    // accuracy of 0.5 gives an outer angle of about 0.406.
    const PxReal ideal = atanf(a.mAxleSeparation / (a.mAxleSeparation / tanf(inner) + a.mFrontWidth));
    const PxReal outer = inner + clampf(a.mAccuracy, 0, 1) * (ideal - inner);
    // Turning right, the right wheel (1) is inside.
    v.state(turn > 0 ? 1 : 0).steer = turn > 0 ? inner : -inner;
    // The correction works on magnitudes, so the sign of the turn is put back here.
    v.state(turn > 0 ? 0 : 1).steer = turn > 0 ? outer : -outer;
}

PxReal engine_torque(const PxVehicleEngineData &e, PxReal omega, PxReal throttle) {
    // No torque at or beyond the top speed, which acts as a rev limiter; the check also keeps the
    // division below away from zero.
    if (e.mMaxOmega <= 0 || omega >= e.mMaxOmega) return 0;
    return throttle * e.mPeakTorque * graph3(e.mTorqueCurve, omega / e.mMaxOmega);
}

struct DriveInputs {
    PxReal gearRatio; // current gear times final ratio; 0 in neutral and while shifting
    PxReal torque;    // engine torque
    PxReal throttle;
    bool tank;
};

// Gear changes, automatic gears and the engine torque of this step.
DriveInputs step_drive(PxVehicleDrive &v, const PxVehicleDriveSimData &sim, PxReal dt) {
    PxVehicleDriveDynData &dyn = v.mDriveDynData;
    const PxVehicleGearsData &gears = sim.getGearsData();
    const PxVehicleEngineData &engine = sim.getEngineData();
    const PxU32 count = gears.mNbRatios < PxU32(PxVehicleGearsData::eMAX_NB_GEARS)
                            ? gears.mNbRatios
                            : PxU32(PxVehicleGearsData::eMAX_NB_GEARS);
    // Runs on during a shift too, so the latency counts from the last automatic decision, not from
    // the end of the shift.
    dyn.autoBoxTime += dt;
    // While target and current gear differ a shift is under way, and no automatic decision is made
    // until it completes. On the step that completes it the new ratio already applies, because the
    // ratio is worked out further down.
    if (dyn.getTargetGear() != dyn.getCurrentGear()) {
        dyn.gearSwitchTime += dt;
        if (dyn.gearSwitchTime >= gears.mSwitchTime) {
            dyn.setCurrentGear(dyn.getTargetGear());
            dyn.gearSwitchTime = 0;
        }
    } else if (dyn.getUseAutoGears() && dyn.getCurrentGear() >= PxVehicleGearsData::eFIRST &&
               engine.mMaxOmega > 0 && dyn.autoBoxTime >= kAutoBoxLatency) {
        // Up above 65% of the engine's range, down below 30%; a decision waits for the latency so a
        // spinning first gear does not make the box hunt.
        const PxReal rev = dyn.getEngineRotationSpeed() / engine.mMaxOmega;
        const PxU32 g = dyn.getCurrentGear();
        if (rev > 0.65f && g + 1 < count)
            dyn.setTargetGear(g + 1);
        else if (rev < 0.3f && g > PxVehicleGearsData::eFIRST)
            dyn.setTargetGear(g - 1);
        if (dyn.getTargetGear() != g) dyn.autoBoxTime = 0;
    }
    DriveInputs in;
    in.tank = v.getVehicleType() == PxVehicleTypes::eDRIVETANK;
    in.throttle = clampf(dyn.getAnalogInput(0), 0, 1);
    const PxU32 g = dyn.getCurrentGear();
    const bool shifting = dyn.getTargetGear() != g;
    // A target set above counts as shifting at once, so the drive is cut in the same step. The
    // range check keeps a gear beyond the table from reading past it.
    in.gearRatio = !shifting && g < count ? gears.mRatios[g] * gears.mFinalRatio : 0;
    in.torque = engine_torque(engine, dyn.getEngineRotationSpeed(), in.throttle);
    return in;
}

// Engine speed: follows the driven wheels through the clutch when in gear, revs freely otherwise.
void step_engine(PxVehicleDrive &v, const PxVehicleDriveSimData &sim, const DriveInputs &in,
                 PxReal wheelOmega, PxReal dt) {
    const PxVehicleEngineData &e = sim.getEngineData();
    PxReal omega = v.mDriveDynData.getEngineRotationSpeed();
    if (in.gearRatio != 0) {
        // The fraction of the speed gap closed in this step. Strength 10 at dt 0.02 closes 20% of
        // it; at 1 the engine snaps to the wheels, and the upper clamp prevents overshoot. The
        // absolute value of the target keeps the engine turning forwards in reverse gear.
        const PxReal coupling = clampf(sim.getClutchData().mStrength * dt, 0, 1);
        omega += (fabsf(wheelOmega * in.gearRatio) - omega) * coupling;
    } else {
        const PxReal damping =
            in.throttle > 0 ? e.mDampingRateFullThrottle : e.mDampingRateZeroThrottleClutchDisengaged;
        const PxReal moi = e.mMOI > 0 ? e.mMOI : 1;
        // Without a load, the torque left after damping spins up the engine's own inertia. A
        // missing inertia counts as 1 to avoid dividing by zero.
        omega += (in.torque - damping * omega) / moi * dt;
    }
    v.mDriveDynData.setEngineRotationSpeed(clampf(omega, 0, e.mMaxOmega > 0 ? e.mMaxOmega : 0));
}

void update_vehicle(PxVehicleDrive &v, const PxVehicleDriveSimData &sim, PxReal dt, PxReal gravity,
                    const PxVehicleDrivableSurfaceToTireFrictionPairs &pairs, PxWheelQueryResult *results) {
    PxRigidDynamic &body = *v.getRigidDynamicActor();
    const PxTransform pose = body.getGlobalPose();
    const PxVec3 com = pose.transform(body.getCMassLocalPose().p);
    // Read once before any wheel adds its force, so all the wheels work from the same body motion
    // and their order does not matter for it.
    const PxVec3 linear = body.getLinearVelocity(), angular = body.getAngularVelocity();
    const PxVehicleDriveDynData &dyn = v.mDriveDynData;
    // Must run before the wheel loop, which needs the ratio and torque. It uses the engine speed
    // left by the last step.
    const DriveInputs in = step_drive(v, sim, dt);
    const PxU32 n = v.getNbWheels();
    // The cast holds because PxVehicleUpdates passes in only tanks and four-wheel cars.
    PxVehicleDrive4W *car = in.tank ? nullptr : static_cast<PxVehicleDrive4W *>(&v);
    if (car)
        steer_angles(*car, dyn.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_STEER_RIGHT) -
                               dyn.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_STEER_LEFT));
    bool special = false;
    if (in.tank)
        special =
            static_cast<PxVehicleDriveTank &>(v).getDriveModel() == PxVehicleDriveTankControlModel::eSPECIAL;

    PxReal drivenOmega = 0;
    PxU32 driven = 0;
    for (PxU32 i = 0; i < n; ++i) {
        const PxVehicleWheelsSimData &ws = v.mWheelsSimData;
        const PxVehicleWheelData &wd = ws.getWheelData(i);
        const PxVehicleSuspensionData &sd = ws.getSuspensionData(i);
        const PxVehicleTireData &td = ws.getTireData(i);
        PxVehicleWheels::WheelState &st = v.state(i);
        // Radius and inertia are divisors below, so tiny or zero data is raised to a small
        // minimum.
        const PxReal radius = wd.mRadius > 1e-3f ? wd.mRadius : 1e-3f;
        const PxReal moi = wd.mMOI > 1e-4f ? wd.mMOI : 1e-4f;
        const PxVec3 travel = pose.q.rotate(ws.getSuspTravelDirection(i));
        const PxRaycastQueryResult *ray = st.ray;
        const bool hit = ray && ray->hasBlock;

        // Drive and brake torques at this wheel.
        PxReal torque = 0, brake = 0;
        if (in.tank) {
            const bool left = (i & 1) == 0;
            PxReal thrust = dyn.getAnalogInput(left ? PxVehicleDriveTankControl::eANALOG_INPUT_THRUST_LEFT
                                                    : PxVehicleDriveTankControl::eANALOG_INPUT_THRUST_RIGHT);
            // Only the special model lets a track push backwards by its own input, which allows
            // turning with the tracks opposed. In the other model a negative thrust counts as
            // none.
            thrust = special ? clampf(thrust, -1, 1) : clampf(thrust, 0, 1);
            // Even wheels are left, odd ones right. Five wheels give three on the left and two on
            // the right; each side gets half the torque, shared among its wheels.
            const PxU32 side = (n + (left ? 1 : 0)) / 2;
            torque = in.torque * in.gearRatio * thrust * 0.5f / PxReal(side ? side : 1);
            brake = wd.mMaxBrakeTorque *
                    clampf(dyn.getAnalogInput(left ? PxVehicleDriveTankControl::eANALOG_INPUT_BRAKE_LEFT
                                                   : PxVehicleDriveTankControl::eANALOG_INPUT_BRAKE_RIGHT),
                           0, 1);
        } else {
            // The differential knows four wheels; further ones roll and brake but are not driven.
            if (i < 4) torque = in.torque * in.gearRatio * diff_share(car->mDriveSimData.getDiffData(), i);
            brake = wd.mMaxBrakeTorque *
                        clampf(dyn.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_BRAKE), 0, 1) +
                    wd.mMaxHandBrakeTorque *
                        clampf(dyn.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_HANDBRAKE), 0, 1);
        }

        PxWheelQueryResult q;
        // The line starts at full compression and reaches to the bottom of the tire at full droop,
        // so it covers the whole range of the suspension.
        q.suspLineStart = pose.transform(ws.getWheelCentreOffset(i)) - travel * sd.mMaxCompression;
        q.suspLineDir = travel;
        q.suspLineLength = sd.mMaxCompression + sd.mMaxDroop + radius;
        q.steerAngle = st.steer;
        const PxVec3 forward = pose.q.rotate(PxVec3(sinf(st.steer), cosf(st.steer), 0));

        PxReal jounce = -sd.mMaxDroop;
        if (hit) {
            const PxRaycastHit &h = ray->block;
            // Zero at the rest position, positive when compressed. With a maximum compression of
            // 0.3 and radius 0.5, a hit at 0.7 gives 0.1.
            jounce = clampf(sd.mMaxCompression + radius - h.distance, -sd.mMaxDroop, sd.mMaxCompression);
            // The first step on the ground has no earlier compression to compare with, so damping
            // starts one step later instead of with a jolt on landing.
            const PxReal jounceSpeed = st.jounceValid ? (jounce - st.jounce) / dt : 0;
            const PxReal restLoad = sd.mSprungMass * gravity;
            // The load is never negative, since the ground can push the wheel but not pull it. A
            // sprung mass of 400 at 9.81 rests on 3924; a strength of 30000 at 0.05 compression
            // adds 1500 for 5424 before damping.
            const PxReal load =
                fmaxf(0, restLoad + sd.mSpringStrength * jounce + sd.mSpringDamperRate * jounceSpeed);
            PxMaterial *material = nullptr;
            if (h.shape) h.shape->getMaterials(&material, 1);
            const PxU32 surface = pairs.surfaceTypeOf(material);
            // The slip is the one left by the last step, as this step's slip depends on the
            // friction worked out here.
            const PxReal mu = pairs.getTypePairFriction(surface, td.mType) *
                              graph3(td.mFrictionVsSlipGraph, fabsf(st.longSlip));

            const PxVec3 normal = h.normal;
            // Forward is laid into the ground plane, so the tire forces follow a slope and do not
            // add to the load along the normal.
            const PxVec3 lon = normalised(forward - normal * normal.dot(forward));
            const PxVec3 lat = lon.cross(normal);
            const PxVec3 tirePoint = pose.transform(ws.getTireForceAppPointOffset(i));
            // Speed of the body at the contact point: its linear motion plus the turn about the
            // centre of mass.
            const PxVec3 v = linear + angular.cross(h.position - com);
            const PxReal vl = v.dot(lon), vs = v.dot(lat);

            // Longitudinal: drive plus a brake that cannot reverse the wheel, within the grip.
            const PxReal grip = mu * load;
            // The cap is the force that stops the wheel's share of the mass within this step. With
            // 400 kg at 0.1 m/s and dt 0.02 that is 2000; more would push the car backwards.
            const PxReal brakeForce = -signf(vl) * fminf(brake / radius, sd.mSprungMass * fabsf(vl) / dt);
            const PxReal wanted = torque / radius + brakeForce - wd.mDampingRate * st.omega / radius;
            PxReal fl = clampf(wanted, -grip, grip);
            // Within the grip the wheel takes on the ground speed and slip is zero. Beyond it the
            // tire passes on only the grip, and the torque left over speeds the wheel up or locks
            // it.
            if (fabsf(wanted) <= grip) {
                st.omega = vl / radius;
                st.longSlip = 0;
            } else {
                st.omega +=
                    (torque - signf(st.omega) * fminf(brake, fabsf(st.omega) * moi / dt) - fl * radius) /
                    moi * dt;
                // The lower bound of 1 on the speed keeps the slip finite when starting from rest.
                st.longSlip = (st.omega * radius - vl) / fmaxf(fabsf(vl), 1.0f);
            }
            // Lateral: the slip angle against the load-dependent stiffness, never more than half the
            // sideways motion per step, within what the longitudinal force leaves of the grip.
            const PxReal alpha = atan2f(vs, fmaxf(fabsf(vl), 0.5f));
            // Stiffness rises with load until the load reaches mLatStiffX times the rest load.
            // With mLatStiffX 2, a wheel at its rest load has half the full stiffness.
            const PxReal loadRatio =
                td.mLatStiffX > 0 && restLoad > 0 ? fminf(1, load / (td.mLatStiffX * restLoad)) : 1;
            PxReal fs = -signf(vs) * fminf(td.mLatStiffY * restLoad * loadRatio * fabsf(alpha),
                                           0.5f * sd.mSprungMass * fabsf(vs) / dt);
            // Both forces share one friction circle: with a grip of 5000 and 3000 used lengthwise,
            // 4000 remain for cornering.
            const PxReal left = sqrtf(fmaxf(0, grip * grip - fl * fl));
            fs = clampf(fs, -left, left);

            PxRigidBodyExt::addForceAtPos(body, lon * fl + lat * fs, tirePoint);
            PxRigidBodyExt::addForceAtPos(body, -travel * load,
                                          pose.transform(ws.getSuspForceAppPointOffset(i)));

            q.isInAir = false;
            q.tireContactActor = h.actor;
            q.tireContactShape = h.shape;
            q.tireSurfaceMaterial = material;
            q.tireSurfaceType = surface;
            q.tireContactPoint = h.position;
            q.tireContactNormal = normal;
            q.tireFriction = mu;
            q.suspSpringForce = load;
            q.tireLongitudinalDir = lon;
            q.tireLateralDir = lat;
            q.longitudinalSlip = st.longSlip;
            q.lateralSlip = alpha;
        } else {
            // The brake torque is limited to what stops the wheel in this step, so it cannot make
            // it spin the other way.
            const PxReal stop = fminf(brake, fabsf(st.omega) * moi / dt);
            st.omega += (torque - signf(st.omega) * stop - wd.mDampingRate * st.omega) / moi * dt;
            st.longSlip = 0;
        }
        // Stored after its last use above, since the damper needs the old value. An airborne wheel
        // hangs at full droop and marks its compression as not valid.
        st.jounce = jounce;
        st.jounceValid = hit;
        st.angle += st.omega * dt;
        q.suspJounce = jounce;
        q.localPose = PxTransform(ws.getWheelCentreOffset(i) - ws.getSuspTravelDirection(i) * jounce,
                                  PxQuat(-st.steer, PxVec3(0, 0, 1)) * PxQuat(st.angle, PxVec3(1, 0, 0)));
        if (results) results[i] = q;
        if (in.tank || i < 4) {
            drivenOmega += fabsf(st.omega);
            ++driven;
        }
    }
    // Must follow the loop, as it needs the mean speed of the driven wheels after this step's
    // forces.
    step_engine(v, sim, in, driven ? drivenOmega / PxReal(driven) : 0, dt);
}

} // namespace

void PxVehicleUpdates(PxReal timestep, const PxVec3 &gravity,
                      const PxVehicleDrivableSurfaceToTireFrictionPairs &frictionPairs, PxU32 nbVehicles,
                      PxVehicleWheels **vehicles, PxVehicleWheelQueryResult *vehicleWheelQueryResults) {
    // Written as a negation so that a NaN step is rejected as well; the step is a divisor in the
    // wheel loop.
    if (!(timestep > 0)) return;
    // Only the strength of gravity is used, to set the rest load of the springs.
    const PxReal g = gravity.magnitude();
    for (PxU32 i = 0; i < nbVehicles; ++i) {
        PxVehicleWheels *w = vehicles[i];
        if (!w || !w->getRigidDynamicActor()) continue;
        PxWheelQueryResult *results = nullptr;
        // A result array too short for the wheels is left untouched, but the vehicle is still
        // simulated.
        if (vehicleWheelQueryResults && vehicleWheelQueryResults[i].nbWheelQueryResults >= w->getNbWheels())
            results = vehicleWheelQueryResults[i].wheelQueryResults;
        if (w->getVehicleType() == PxVehicleTypes::eDRIVETANK) {
            PxVehicleDriveTank &t = *static_cast<PxVehicleDriveTank *>(w);
            update_vehicle(t, t.mDriveSimData, timestep, g, frictionPairs, results);
        } else if (w->getVehicleType() == PxVehicleTypes::eDRIVE4W) {
            PxVehicleDrive4W &c = *static_cast<PxVehicleDrive4W *>(w);
            update_vehicle(c, c.mDriveSimData, timestep, g, frictionPairs, results);
        }
    }
}

} // namespace physx
