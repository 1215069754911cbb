/*
 * Builds PhysX wheeled and tank drives from a vehicle description, smooths their inputs, and
 * stores the vehicles in a pool. Each VehiclePhysics enters itself in a list held by
 * VehicleShared; the first one creates that list and the last one to go releases the shared data.
 * setup sizes the wheels, gathers filter masks, creates the drive and finally rebuilds the one
 * suspension raycast query that the listed vehicles share. That list holds plain pointers, which
 * works because VehiclePool hands out slots in blocks that do not move. The shared data must
 * outlive the pool's vehicles, since their destructors use it.
 */
#include "engine/physics/physx/vehicle.h"

#include "engine/physics/physics_properties.h"
#include "engine/physics/physx/physics_world_internal.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/physics/pool_registry.h"
#include "foundation/memory/allocator.h"
#include "foundation/memory/memory_globals.h"

#include <cfloat>
#include <cmath>

namespace tarrowen {

using memory_globals::NewDeleteTrapOff;

namespace {

using namespace physx;

// Extents of a shape's geometry in its own frame: the convex mesh's vertices, or the bounds of a
// primitive; zero for anything else.
PxVec3 shape_extents(const PxShape *shape) {
    if (!shape) return PxVec3();
    const PxGeometryHolder g = shape->getGeometry();
    switch (g.getType()) {
    case PxGeometryType::eCONVEXMESH: {
        const PxConvexMesh *mesh = g.convexMesh().convexMesh;
        if (!mesh || !mesh->getNbVertices()) return PxVec3();
        // Starting from the opposite extremes lets the first vertex set both corners.
        PxVec3 lo(FLT_MAX), hi(-FLT_MAX);
        for (u32 i = 0; i < mesh->getNbVertices(); ++i) {
            const PxVec3 &v = mesh->getVertices()[i];
            lo = PxVec3(fminf(lo.x, v.x), fminf(lo.y, v.y), fminf(lo.z, v.z));
            hi = PxVec3(fmaxf(hi.x, v.x), fmaxf(hi.y, v.y), fmaxf(hi.z, v.z));
        }
        return hi - lo;
    }
    case PxGeometryType::eBOX:
        return g.box().halfExtents * 2.0f;
    case PxGeometryType::eSPHERE:
        return PxVec3(2.0f * g.sphere().radius);
    case PxGeometryType::eCAPSULE: {
        const PxCapsuleGeometry &c = g.capsule();
        // A PhysX capsule lies along x, so its half height counts there alone: radius 0.5 and half
        // height 1 give 3 x 1 x 1.
        return PxVec3(2.0f * (c.radius + c.halfHeight), 2.0f * c.radius, 2.0f * c.radius);
    }
    default:
        return PxVec3();
    }
}

PxVec3 vector_of(const float v[3]) {
    return PxVec3(v[0], v[1], v[2]);
}

// Scale and rotation of a pose: a row shorter than 0.0001 gives zero.
void split_pose(const Matrix4x4 &m, PxVec3 &scale, PxQuat &rotation) {
    float axes[3][3];
    float s[3];
    // Rows of the matrix are the axes, so their lengths are the scale.
    for (u32 r = 0; r < 3; ++r)
        s[r] = sqrtf(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
    scale = PxVec3(s[0], s[1], s[2]);
    const auto unit = [](PxVec3 v) {
        const float l = v.magnitude();
        return l < 0.0001f ? PxVec3() : v * (1.0f / l);
    };
    const PxVec3 x = unit(PxVec3(m.m[0][0], m.m[0][1], m.m[0][2]));
    PxVec3 y(m.m[1][0], m.m[1][1], m.m[1][2]);
    // Removing the part of y along x squares the two axes even if the pose is skewed. The third
    // row is not read for the rotation: z comes from the cross product, which keeps the axes
    // right-handed for a mirrored pose too.
    y = unit(y - x * x.dot(y));
    const PxVec3 z = x.cross(y);
    const PxVec3 rows[3] = {x, y, z};
    for (u32 r = 0; r < 3; ++r)
        axes[r][0] = rows[r].x, axes[r][1] = rows[r].y, axes[r][2] = rows[r].z;
    rotation = axes_to_quaternion(axes);
}

// The index of the tire type in the physics properties' list; 0 when it is not listed.
u32 tire_type_index(u32 id) {
    // 0 is also the index of the first listed type, so an unknown tire or absent properties behave
    // like that first type.
    const PhysicsProperties *p = physics_properties::current();
    if (!p) return 0;
    for (u32 i = 0; i < p->tire_types.size(); ++i)
        if (p->tire_types[i] == id) return i;
    return 0;
}

// The suspension raycast batch query for every wheel of the world's vehicles, on `scene`.
void rebuild_raycasts(VehicleShared &shared, PxScene &scene) {
    // Must run again whenever the number of wheels grows, because the query and its buffers are
    // sized for the total. The masks in `shared` have to be complete by then, as setup sees to.
    VehicleRaycasts &r = *shared.raycasts;
    u32 wheels = 0;
    for (const VehiclePhysics *v : *shared.vehicles)
        wheels += v->total_wheels();
    // The old query goes with its buffers.
    if (r.query) r.query->release();
    if (r.results) shared.allocator->deallocate(r.results);
    if (r.hits) shared.allocator->deallocate(r.hits);
    r.capacity = wheels;
    // Keeps the buffers at one element or more when there are no wheels; the capacity and the
    // query still use the true count.
    const u32 n = wheels ? wheels : 1;
    r.results = static_cast<PxRaycastQueryResult *>(
        shared.allocator->allocate(u64(n) * sizeof(PxRaycastQueryResult), alignof(PxRaycastQueryResult))
            .pointer);
    r.hits =
        static_cast<PxRaycastHit *>(shared.allocator->allocate(u64(n) * sizeof(PxRaycastHit), 4).pointer);
    for (u32 i = 0; i < n; ++i) {
        // The allocator returns raw memory, so each element is constructed in place.
        new (&r.results[i]) PxRaycastQueryResult();
        new (&r.hits[i]) PxRaycastHit();
    }
    PxBatchQueryDesc desc(wheels, 0, 0);
    desc.queryMemory.userRaycastResultBuffer = r.results;
    desc.queryMemory.userRaycastTouchBuffer = r.hits;
    desc.queryMemory.raycastTouchBufferSize = wheels;
    desc.preFilterShader = Vehicle::raycast_pre_filter;
    // Passed as two consecutive words, which raycast_pre_filter reads as m[0] and m[1]; mask_b
    // must stay right behind mask_a.
    desc.filterShaderData = &shared.mask_a; // mask_a, mask_b
    desc.filterShaderDataSize = 2 * sizeof(u32);
    r.query = scene.createBatchQuery(desc);
}

} // namespace

// The list and the raycast record are created together, so testing one of them is enough.
VehiclePhysics::VehiclePhysics(PhysxPhysicsWorld &w, VehicleShared &s)
    : world(&w), shared(&s), wheels(*s.allocator), wheel_results(*s.allocator) {
    if (!shared->vehicles) {
        shared->vehicles = make_new<Array<VehiclePhysics *>>(*shared->allocator, *shared->allocator);
        shared->raycasts = make_new<VehicleRaycasts>(*shared->allocator);
    }
    shared->vehicles->push_back(this);
}

VehiclePhysics::~VehiclePhysics() {
    NewDeleteTrapOff trap;
    // The drives are released before the shared data, which may go at the end of this destructor.
    if (drive_4w) drive_4w->release();
    if (drive_tank) drive_tank->release();
    Array<VehiclePhysics *> &list = *shared->vehicles;
    for (u32 i = 0; i < list.size(); ++i)
        if (list[i] == this) {
            list.erase(&list[i]); // the others keep their order
            break;
        }
    if (raw_tank) make_delete(*shared->allocator, raw_tank);
    // Deletes the list itself, so the `list` reference must not be used after this.
    if (list.empty()) vehicle_shared::release(*shared);
}

// Null until setup has made a drive, and still null if the physics type was neither wheeled nor
// tank.
PxVehicleDrive *VehiclePhysics::drive() const {
    return drive_4w ? static_cast<PxVehicleDrive *>(drive_4w) : drive_tank;
}

// The order matters: wheel shapes and positions come first because mass, wheel and drive data
// derive from them, and the raycast query comes last because it needs the final wheel count and
// masks. `entries` and d.wheels must both hold `count` items.
void VehiclePhysics::setup(const VehicleDesc &d, const Matrix4x4 &pose, PxRigidDynamic *body, u32 chassis,
                           const VehicleWheelEntry *entries, u32 count, PxPhysics &physics, PxScene &scene,
                           u32 tank_model) {
    NewDeleteTrapOff trap;
    actor = body;
    PxVec3 scale;
    PxQuat rotation;
    split_pose(pose, scale, rotation);

    chassis_shape = actor ? actor->shapeAt(chassis) : nullptr;
    wheels.resize(count);
    wheel_results.resize(count);
    for (u32 i = 0; i < count; ++i) {
        VehicleWheel &w = wheels[i];
        w.shape_index = entries[i].shape_index;
        // An index past the chassis shapes names no shape.
        w.shape = actor && w.shape_index != VEHICLE_NO_SHAPE ? actor->shapeAt(w.shape_index) : nullptr;
        const Vector3 &p = entries[i].position;
        // PhysX poses carry no scale, so it is worked into the positions here: x = 0.8 under a
        // scale of 2 becomes 1.6.
        w.position = {p.x * scale.x, p.y * scale.y, p.z * scale.z};
        wheel_results[i] = PxWheelQueryResult();
    }

    // Bits are added to masks shared by all the vehicles, so suspension rays pass through shapes
    // of other vehicles too, and through whatever else carries one of these bits.
    const auto add_masks = [this](const PxShape *s) {
        if (!s) return;
        const PxFilterData q = s->getQueryFilterData();
        shared->mask_a |= q.word0;
        shared->mask_b |= q.word1;
    };
    add_masks(chassis_shape);
    for (const VehicleWheel &w : wheels)
        add_masks(w.shape);

    PxVehicleEngineData engine;
    engine.mPeakTorque = d.engine_peak_torque;
    engine.mMaxOmega = d.engine_max_omega;
    engine.mDampingRateFullThrottle = d.engine_damping[0];
    engine.mDampingRateZeroThrottleClutchEngaged = d.engine_damping[1];
    engine.mDampingRateZeroThrottleClutchDisengaged = d.engine_damping[2];
    PxVehicleGearsData gears;
    // Ratios past the fixed size of the PhysX array are dropped.
    const u32 ratios = d.gear_ratios.size() < VEHICLE_MAX_GEARS ? d.gear_ratios.size() : VEHICLE_MAX_GEARS;
    for (u32 i = 0; i < ratios; ++i)
        gears.mRatios[i] = d.gear_ratios[i];
    gears.mFinalRatio = d.final_ratio;
    gears.mNbRatios = ratios;
    gears.mSwitchTime = d.gear_switch_time;
    PxVehicleClutchData clutch;
    clutch.mStrength = d.clutch_strength;
    PxVehicleDifferential4WData diff;
    diff.mType = d.differential_type;
    diff.mFrontRearSplit = d.front_rear_split;
    diff.mFrontLeftRightSplit = d.front_left_right_split;
    diff.mRearLeftRightSplit = d.rear_left_right_split;
    diff.mCentreBias = d.centre_bias;
    diff.mFrontBias = d.front_bias;
    diff.mRearBias = d.rear_bias;
    PxVehicleAckermannGeometryData ackermann;
    ackermann.mAccuracy = d.ackermann_accuracy;
    // Expects wheels 0 and 1 on the front axle and 2 and 3 on the rear one, with x across and y
    // along the vehicle. Front wheels at x = -0.8 and 0.8 give a width of 1.6. With fewer than
    // four wheels the PhysX defaults stay.
    if (count >= 4) {
        ackermann.mFrontWidth = fabsf(wheels[1].position.x - wheels[0].position.x);
        ackermann.mRearWidth = fabsf(wheels[3].position.x - wheels[2].position.x);
        ackermann.mAxleSeparation = fabsf(wheels[0].position.y - wheels[2].position.y);
    }

    const PxVec3 extents = shape_extents(chassis_shape);
    const float m = d.mass, f = d.inertia_factor, fz = d.vertical_inertia_factor;
    const PxVec3 com = vector_of(d.centre_of_mass);
    if (actor) {
        actor->setMass(m);
        // Box inertia with the divisor left to the factor; 1/12 would be a solid box. Mass 1200,
        // factor 1/12 and extents 2 x 4 x 1 give 1700 about x, 500 about y, and 2000 times the
        // vertical factor about z.
        actor->setMassSpaceInertiaTensor(
            PxVec3(m * f * (extents.y * extents.y + extents.z * extents.z),
                   m * f * (extents.x * extents.x + extents.z * extents.z),
                   m * f * fz * (extents.x * extents.x + extents.y * extents.y)));
        // No rotation is given, so the inertia above stays aligned with the actor's axes.
        actor->setCMassLocalPose(PxTransform(com));
    }

    // A temporary: the drive's setup copies it and it is freed below. If the allocation fails, no
    // drive is made.
    PxVehicleWheelsSimData *sim = PxVehicleWheelsSimData::allocate(count);
    for (u32 i = 0; i < count && sim; ++i) {
        const VehicleWheelDesc &w = d.wheels[i];
        const PxVec3 e = shape_extents(wheels[i].shape);
        PxVehicleWheelData wheel;
        // The wheel turns about x, so the larger of the other two extents is the diameter: 0.3 x
        // 0.8 x 0.8 with factor 1 gives radius 0.4 and width 0.3.
        wheel.mRadius = 0.5f * fmaxf(e.y, e.z) * w.radius_factor;
        wheel.mWidth = e.x;
        wheel.mMass = w.mass;
        // Inertia of a solid cylinder about its axle: mass 20 and radius 0.4 give 1.6.
        wheel.mMOI = 0.5f * w.mass * wheel.mRadius * wheel.mRadius;
        wheel.mDampingRate = w.damping_rate;
        wheel.mMaxBrakeTorque = w.max_brake_torque;
        wheel.mMaxHandBrakeTorque = w.max_hand_brake_torque;
        wheel.mMaxSteer = w.max_steer;
        wheel.mToeAngle = 0;
        sim->setWheelData(i, wheel);
        PxVehicleSuspensionData suspension;
        suspension.mSpringStrength = w.spring_strength;
        suspension.mSpringDamperRate = w.spring_damper_rate;
        suspension.mMaxCompression = w.max_compression;
        suspension.mMaxDroop = w.max_droop;
        // Zero means not specified, and the wheel then carries an even share: 1200 over 4 wheels
        // is 300.
        suspension.mSprungMass = w.sprung_mass != 0.0f ? w.sprung_mass : m / float(count);
        sim->setSuspensionData(i, suspension);
        PxVehicleTireData tire;
        tire.mLatStiffX = w.lateral_stiffness_x;
        tire.mLatStiffY = w.lateral_stiffness_y;
        tire.mLongitudinalStiffnessPerUnitGravity = w.longitudinal_stiffness;
        tire.mCamberStiffnessPerUnitGravity = 5.729578f;
        const u32 slip = w.friction_vs_slip.size() < VEHICLE_MAX_SLIP_VALUES ? w.friction_vs_slip.size()
                                                                             : VEHICLE_MAX_SLIP_VALUES;
        // The flat list holds pairs, so value 3 lands in [1][1]. Values not supplied keep the
        // PhysX defaults.
        for (u32 k = 0; k < slip; ++k)
            tire.mFrictionVsSlipGraph[k / 2][k % 2] = w.friction_vs_slip[k];
        tire.mType = tire_type_index(w.tire_type);
        sim->setTireData(i, tire);
        // PhysX wants wheel offsets relative to the centre of mass, not the actor's origin: y =
        // 1.5 with the centre of mass at 0.2 gives 1.3. The two force points below build on the
        // same value.
        const PxVec3 centre = PxVec3(wheels[i].position.x, wheels[i].position.y, wheels[i].position.z) - com +
                              vector_of(w.centre_offset);
        sim->setWheelCentreOffset(i, centre);
        sim->setSuspForceAppPointOffset(i, centre + vector_of(w.suspension_force_offset));
        sim->setTireForceAppPointOffset(i, centre + vector_of(w.tire_force_offset));
        sim->setSuspTravelDirection(i, vector_of(w.travel_direction));
        // An index past the chassis shapes maps to no shape, like none at all.
        sim->setWheelShapeMapping(i, wheels[i].shape ? PxI32(wheels[i].shape_index & 0xFF)
                                                     : PxI32(VEHICLE_NO_SHAPE_MAPPING));
    }

    static const u32 WHEELED = IdString32("wheeled").id(), TANK = IdString32("tank").id();
    static const u32 STANDARD = IdString32("standard").id(), SPECIAL = IdString32("special").id();
    if (sim && d.physics_type == WHEELED) {
        PxVehicleDriveSimData4W drive;
        drive.setEngineData(engine);
        drive.setGearsData(gears);
        drive.setClutchData(clutch);
        drive.setDiffData(diff);
        drive.setAckermannGeometryData(ackermann);
        drive_4w = PxVehicleDrive4W::allocate(count);
        // The first four wheels belong to the drive and the rest roll freely, so six wheels pass 2
        // here.
        if (drive_4w) drive_4w->setup(&physics, actor, *sim, drive, count > 4 ? count - 4 : 0);
    } else if (sim && d.physics_type == TANK) {
        PxVehicleDriveSimData drive;
        drive.setEngineData(engine);
        drive.setGearsData(gears);
        drive.setClutchData(clutch);
        // A description that names neither model falls back to the caller's choice.
        const u32 model = d.tank_model == STANDARD ? 0u : d.tank_model == SPECIAL ? 1u : tank_model;
        drive_tank = PxVehicleDriveTank::allocate(count);
        if (drive_tank) {
            drive_tank->setup(&physics, actor, *sim, drive, count);
            drive_tank->setDriveModel(PxVehicleDriveTankControlModel::Enum(model));
        }
        // Raw inputs are created with the same control model as the drive, since the two are used
        // together in apply_inputs.
        raw_tank = make_new<PxVehicleDriveTankRawInputData>(*shared->allocator,
                                                            PxVehicleDriveTankControlModel::Enum(model));
    }
    if (sim) sim->free();

    // Rates by input channel of the drive.
    if (drive_4w) {
        for (u32 c = 0; c < 5; ++c) {
            smoothing.mRiseRates[c] = d.rise_rates[c];
            smoothing.mFallRates[c] = d.fall_rates[c];
        }
        const u32 pairs = d.steer_table.size();
        // Fills every slot by repeating the last pair: with three pairs, slots 3 and up get pair
        // 2. Steering thus stays constant above the last speed, and pairs beyond the maximum are
        // ignored.
        for (u32 i = 0; i < VEHICLE_MAX_STEER_PAIRS && pairs; ++i) {
            const VehicleDesc::SteerPair &p = d.steer_table[i < pairs ? i : pairs - 1];
            steer_table.addPair(p.speed, p.factor);
        }
    } else if (drive_tank) {
        using C = PxVehicleDriveTankControl;
        // The description and the tank drive number their channels differently; entry c of one
        // array goes with entry c of the other.
        const u32 channels[5] = {C::eANALOG_INPUT_ACCEL, C::eANALOG_INPUT_THRUST_LEFT,
                                 C::eANALOG_INPUT_THRUST_RIGHT, C::eANALOG_INPUT_BRAKE_LEFT,
                                 C::eANALOG_INPUT_BRAKE_RIGHT};
        const u32 rates[5] = {VEHICLE_RATE_ACCELERATOR, VEHICLE_RATE_LEFT_THRUST, VEHICLE_RATE_RIGHT_THRUST,
                              VEHICLE_RATE_LEFT_BRAKE, VEHICLE_RATE_RIGHT_BRAKE};
        for (u32 c = 0; c < 5; ++c) {
            smoothing.mRiseRates[channels[c]] = d.rise_rates[rates[c]];
            smoothing.mFallRates[channels[c]] = d.fall_rates[rates[c]];
        }
    }

    // The rest state clears the drive's dynamic data, so gears and automatic shifting have to be
    // set after it.
    if (PxVehicleDrive *dr = drive()) {
        if (drive_4w)
            drive_4w->setToRestState();
        else
            drive_tank->setToRestState();
        dr->mDriveDynData.setCurrentGear(VEHICLE_FIRST_GEAR);
        // Equal current and target gears mean no shift is pending at the start.
        dr->mDriveDynData.setTargetGear(VEHICLE_FIRST_GEAR);
        dr->mDriveDynData.setUseAutoGears(d.automatic_gears != 0);
    }
    // Row 3 holds the translation. The last argument wakes the body, so it settles on its
    // suspension at once.
    if (actor)
        actor->setGlobalPose(PxTransform(PxVec3(pose.m[3][0], pose.m[3][1], pose.m[3][2]), rotation), true);
    rebuild_raycasts(*shared, scene);
}

// A single grounded wheel makes this false; a vehicle without wheels counts as being in the air.
bool VehiclePhysics::in_air() const {
    for (const PxWheelQueryResult &r : wheel_results)
        if (!r.isInAir) return false;
    return true;
}

// With smoothing off the drive's analog inputs are left as they are. The tank variant takes
// neither a steer table nor the in-air state.
void VehiclePhysics::apply_inputs(float step) {
    if (!smoothing_enabled) return;
    if (drive_4w)
        PxVehicleDrive4WSmoothAnalogRawInputsAndSetAnalogInputs(smoothing, steer_table, raw_4w, step,
                                                                in_air(), *drive_4w);
    else if (drive_tank && raw_tank)
        PxVehicleDriveTankSmoothAnalogRawInputsAndSetAnalogInputs(smoothing, *raw_tank, step, *drive_tank);
}

// Constructing `physics` puts its address in the shared list, so a Vehicle must not be moved or
// copied bytewise afterwards.
Vehicle::Vehicle(PhysxPhysicsWorld &w, VehicleShared &shared, u32 vehicle_name, IdString64 resource_name,
                 Allocator &a)
    : tag(VEHICLE_TAG), world(&w), name(vehicle_name), resource(resource_name), nodes(a), wheel_nodes(a),
      id(VEHICLE_NO_ID), unit(nullptr), actor_name(0), physics(w, shared) {}

// The chassis shape's y axis in world space, including the shape's own rotation in the body; plain
// +y while there is no body or chassis shape.
Vector3 Vehicle::forward() const {
    const VehiclePhysics &p = physics;
    if (!p.actor || !p.chassis_shape) return {0, 1, 0};
    const PxVec3 f = shape_global_pose(*p.chassis_shape, *p.actor).q.rotate(PxVec3(0, 1, 0));
    return {f.x, f.y, f.z};
}

PxQueryHitType::Enum Vehicle::raycast_pre_filter(PxFilterData, PxFilterData shape, const void *masks, PxU32,
                                                 PxHitFlags &) {
    const u32 *m = static_cast<const u32 *>(masks);
    // One common bit in either word lets the ray pass: a mask of 4 skips a shape whose word is 6.
    // Other shapes block, so a wheel's ray stops at the nearest of them.
    return (shape.word0 & m[0]) || (shape.word1 & m[1]) ? PxQueryHitType::eNONE : PxQueryHitType::eBLOCK;
}

namespace {
PoolRegistry<VehiclePool> live_vehicle_pools;
} // namespace

// The last block starts out as full, so the first allocate makes a block without a special case
// for an empty list.
VehiclePool::VehiclePool(Allocator &a) : allocator(&a), blocks(a), used_in_last_block(BLOCK_SIZE) {
    live_vehicle_pools.add(this);
}

VehiclePool::~VehiclePool() {
    // Leaves the registry first, so live_vehicle no longer finds a pool whose vehicles are being
    // destroyed.
    live_vehicle_pools.remove(this);
    destroy();
}

bool VehiclePool::holds(const void *address) const {
    // The free list is not consulted, so a released slot can still count as held; live_vehicle
    // tests the tag for that reason.
    return pool_registry::in_blocks(blocks.data(), blocks.size(), BLOCK_SIZE, used_in_last_block,
                                    sizeof(Vehicle), address);
}

Vehicle *VehiclePool::live_vehicle(const void *address) {
    // The registry lookup comes before the tag is read, because an arbitrary address may not be
    // readable as a Vehicle.
    if (!live_vehicle_pools.holder(address)) return nullptr;
    Vehicle *vehicle = static_cast<Vehicle *>(const_cast<void *>(address));
    return vehicle->tag == VEHICLE_TAG ? vehicle : nullptr;
}

// Returns raw storage in which the caller constructs the Vehicle. Released slots are reused first,
// the latest one before the others.
void *VehiclePool::allocate() {
    if (free_list) {
        Vehicle *v = free_list;
        free_list = reinterpret_cast<Vehicle *>(v->world);
        return v;
    }
    if (used_in_last_block == BLOCK_SIZE) {
        // Growing `blocks` moves just the block pointers, so vehicles keep their addresses.
        blocks.push_back(allocator->allocate(u64(BLOCK_SIZE) * sizeof(Vehicle), alignof(Vehicle)).pointer);
        used_in_last_block = 0;
    }
    return static_cast<Vehicle *>(blocks.back()) + used_in_last_block++;
}

// The tag and the link are written after the destructor, since the slot is plain storage from then
// on. `world` doubles as the pointer to the next free slot: releasing A and then B makes allocate
// return B, then A.
void VehiclePool::release(Vehicle *vehicle) {
    vehicle->id = VEHICLE_NO_ID;
    vehicle->~Vehicle();
    vehicle->tag = 0;
    vehicle->world = reinterpret_cast<PhysxPhysicsWorld *>(free_list);
    free_list = vehicle;
}

void VehiclePool::destroy() {
    for (u32 b = 0; b < blocks.size(); ++b) {
        Vehicle *slots = static_cast<Vehicle *>(blocks[b]);
        // Slots past this count in the last block were never handed out and hold no meaningful
        // tag.
        const u32 used = b + 1 == blocks.size() ? used_in_last_block : u32(BLOCK_SIZE);
        for (u32 i = 0; i < used; ++i)
            if (slots[i].tag == VEHICLE_TAG) slots[i].~Vehicle();
    }
    // Memory goes back after all the destructors have run, because each one still reads the shared
    // vehicle list.
    for (void *b : blocks)
        allocator->deallocate(b);
    blocks.clear();
    // Back to the state after construction, so the pool can allocate again.
    used_in_last_block = BLOCK_SIZE;
    free_list = nullptr;
}

namespace vehicle_shared {

// Pointers are cleared after release, so a repeated call does nothing and a later VehiclePhysics
// creates the list and raycast record anew.
void release(VehicleShared &shared) {
    NewDeleteTrapOff trap;
    Allocator &a = *shared.allocator;
    if (shared.raycasts) {
        // The query refers to the result and hit buffers, so it is released before them.
        if (shared.raycasts->query) shared.raycasts->query->release();
        if (shared.raycasts->results) a.deallocate(shared.raycasts->results);
        if (shared.raycasts->hits) a.deallocate(shared.raycasts->hits);
        make_delete(a, shared.raycasts);
        shared.raycasts = nullptr;
    }
    if (shared.vehicles) make_delete(a, shared.vehicles);
    shared.vehicles = nullptr;
    if (shared.friction) shared.friction->release();
    shared.friction = nullptr;
}

} // namespace vehicle_shared

} // namespace tarrowen
