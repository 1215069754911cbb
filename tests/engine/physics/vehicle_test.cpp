/*
 * Builds cars and tanks in a physics world and checks their set-up data, the state the vehicles
 * share, the suspension rays and how they drive. desc() makes a description, chassis_actor() a
 * matching actor, car() joins them and records the vehicle for the destructor, and run() steps the
 * world at 60 Hz. Tests set raw inputs, which the vehicle update smooths into the drive's own.
 * Wheels and shapes are matched by node number, so the description and the chassis resource have
 * to agree.
 */
#include "engine/physics/physx/debug_drawing.h"
#include "engine/physics/physx/physics_world_internal.h"
#include "engine/physics/physx/vehicle.h"
#include "physics_test_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace tarrowen::test {
namespace {

using namespace physx;

const u32 CHASSIS_NODE = 1;
// Front left, front right, rear left, rear right: x right, y forward.
const float WHEEL_POSITIONS[4][3] = {
    {-0.9f, 1.4f, -0.3f}, {0.9f, 1.4f, -0.3f}, {-0.9f, -1.4f, -0.3f}, {0.9f, -1.4f, -0.3f}};

class VehicleTest : public ActorTest {
protected:
    VehicleTest() : chassis(backing) {
        u32 bits;
        const float frictions[2] = {1.0f, 1.0f};
        // Used by no shape: only the vehicles' surface table makes it.
        properties.materials.push_back({1, {0.9f, 0.9f, 0, 1234, 0, 0}});
        properties.material_list.push_back(1);
        properties.tire_types.push_back(IdString32("tire").id());
        TireFriction row(backing);
        row.id = IdString32("tire").id();
        // The friction row holds floats as raw 32-bit patterns, so the bits are copied and not
        // converted.
        memcpy(&bits, &frictions[0], 4);
        row.values.push_back(bits);
        properties.tire_friction.push_back(row);
    }
    ~VehicleTest() override {
        // The base class and its world are still alive here; once the destructors have moved on to
        // the base it is too late to hand vehicles back.
        for (Vehicle *v : vehicles)
            world->destroy_vehicle(v);
        vehicles.clear();
    }

    // A wide static slab whose top is z = 0; its filter words stay clear of the vehicles' masks.
    void ground() {
        ShapeDesc slab = box(200, 200, 1);
        slab.shape = {0, 2, 2};
        create(desc_of({slab}), translated(0, 0, -1));
    }

    VehicleDesc desc(u32 wheels = 4, const char *type = "wheeled") {
        VehicleDesc d(backing);
        d.physics_type = IdString32(type).id();
        d.tank_model = IdString32("standard").id();
        d.chassis_node = CHASSIS_NODE;
        d.mass = 1200;
        d.inertia_factor = 1.0f / 12;
        d.vertical_inertia_factor = 1;
        d.engine_peak_torque = 500;
        d.engine_max_omega = 600;
        d.engine_damping[0] = 0.15f, d.engine_damping[1] = 2, d.engine_damping[2] = 0.35f;
        d.differential_type = 3;
        d.front_rear_split = 0.45f, d.front_left_right_split = 0.5f, d.rear_left_right_split = 0.5f;
        d.automatic_gears = 1;
        d.final_ratio = 4;
        d.gear_switch_time = 0.5f;
        // Reverse, neutral, then the forward gears, so index 2 with ratio 4 is first gear.
        for (float r : {-4.0f, 0.0f, 4.0f, 2.0f, 1.5f, 1.1f, 1.0f})
            d.gear_ratios.push_back(r);
        d.clutch_strength = 10;
        d.ackermann_accuracy = 1;
        // At 100 per second an input can change by 1.67 in a step of 1/60 s, so a raw input of 1
        // is reached within one step.
        for (u32 i = 0; i < VEHICLE_RATES; ++i)
            d.rise_rates[i] = d.fall_rates[i] = 100;
        d.steer_table.push_back({0, 1});
        for (u32 i = 0; i < wheels; ++i) {
            VehicleWheelDesc w(backing);
            w.node = 10 + i;
            memcpy(w.position, WHEEL_POSITIONS[i % 4], sizeof w.position);
            // Integer division: wheels 4 to 7 sit 2.8 behind the first four, wheels 8 to 11 sit
            // 5.6 behind, and so on.
            w.position[1] -= 2.8f * float(i / 4);
            w.mass = 20;
            w.radius_factor = 1;
            w.max_brake_torque = 3000;
            w.max_steer = i < 2 ? 0.6f : 0.0f;
            w.damping_rate = 0.25f;
            w.tire_type = IdString32("tire").id();
            w.lateral_stiffness_x = 2;
            w.lateral_stiffness_y = 17.9f;
            w.longitudinal_stiffness = 1000;
            w.max_compression = 0.3f;
            w.max_droop = 0.1f;
            w.spring_strength = 35000;
            w.spring_damper_rate = 4500;
            w.travel_direction[2] = -1;
            d.wheels.push_back(w);
        }
        return d;
    }

    // A dynamic chassis: a box (shape 0) and one sphere per wheel that only queries see.
    Actor *chassis_actor(const VehicleDesc &d, const Matrix4x4 &pose) {
        // Three lists run in parallel: the actor's shapes, the resource's node numbers and the
        // shape flags. The chassis is entry 0 and wheel i is entry i + 1, so all three have to be
        // extended together.
        ActorDesc a = desc_of({box(1, 2, 0.25f)}, 1);
        // The resource is shared by the cars of a test and describes the one made last.
        chassis.shapes.clear();
        ActorResource::Shape s(backing);
        s.value = CHASSIS_NODE;
        chassis.shapes.push_back(s);
        std::vector<u32> flags = {0};
        for (const VehicleWheelDesc &w : d.wheels) {
            ShapeDesc wheel = sphere(0.4f, SHAPE_FLAG_NO_SIMULATION);
            wheel.local_pose = translated(w.position[0], w.position[1], w.position[2]);
            a.shapes.push_back(wheel);
            s.value = w.node;
            chassis.shapes.push_back(s);
            flags.push_back(SHAPE_FLAG_NO_SIMULATION);
        }
        const u32 name = 0x99;
        const IdString64 unit("units/car");
        Actor *made_actor = world->create_actor(a, make_new<FixedShapeFlags>(world->allocator(), flags), pose,
                                                nullptr, nullptr, &name, &unit);
        made.push_back(made_actor);
        return made_actor;
    }

    // At height 0.7 the wheels just touch z = 0: their centres are 0.3 below the origin and their
    // radius is 0.4. A null from create_vehicle() is returned to the test but not recorded.
    Vehicle *car(const VehicleDesc &d, const Matrix4x4 &pose = translated(0, 0, 0.7f)) {
        Actor *a = chassis_actor(d, pose);
        Vehicle *v = world->create_vehicle(a, chassis, d, pose, nullptr, 5, IdString64("units/car"));
        if (v) vehicles.push_back(v);
        return v;
    }
    void destroy(Vehicle *v) {
        world->destroy_vehicle(v);
        // Without this the fixture's destructor would destroy the vehicle a second time.
        vehicles.erase(std::find(vehicles.begin(), vehicles.end(), v));
    }

    void run(float seconds) {
        // Rounds to whole steps: 0.1 s gives int(6.5) = 6.
        for (int i = 0; i < int(seconds * 60.0f + 0.5f); ++i)
            world->update(1.0f / 60.0f, nullptr);
    }
    static PxTransform pose_of(const Vehicle &v) { return v.physics.actor->getGlobalPose(); }
    // The heading of the chassis' forward axis about Z, positive to the left (counter-clockwise).
    static float heading(const Vehicle &v) {
        // A quarter turn to the left swings forward from (0, 1) to (-1, 0), and atan2(1, 0) is a
        // quarter turn. Values wrap at half a turn, so differences only hold for smaller turns.
        const Vector3 f = v.forward();
        return atan2f(-f.x, f.y);
    }
    VehicleShared &shared() { return world->vehicle_shared; }

    ActorResource chassis;
    std::vector<Vehicle *> vehicles;
};

TEST_F(VehicleTest, TheFirstVehicleMakesTheSharedDataAndTheLastFreesIt) {
    EXPECT_EQ(shared().vehicles, nullptr);
    Vehicle *a = car(desc());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(shared().vehicles, nullptr);
    ASSERT_NE(shared().raycasts, nullptr);
    EXPECT_NE(shared().raycasts->query, nullptr);
    EXPECT_EQ(shared().raycasts->capacity, 4u);
    EXPECT_NE(shared().friction, nullptr);
    EXPECT_EQ(a->tag, u32(VEHICLE_TAG));
    EXPECT_EQ(a->id, u32(VEHICLE_NO_ID));

    // The batch query grows to hold every wheel of the world (the old one is released: the test
    // allocator reports leaks).
    Vehicle *b = car(desc(6), translated(10, 0, 0.7f));
    // Four wheels of the first car and six of the second.
    EXPECT_EQ(shared().raycasts->capacity, 10u);
    destroy(a);
    EXPECT_EQ(shared().vehicles->size(), 1u);
    destroy(b);
    EXPECT_EQ(shared().vehicles, nullptr);
    EXPECT_EQ(shared().raycasts, nullptr);
    EXPECT_EQ(shared().friction, nullptr);

    // What the vehicles share is made anew after the last one took it away, and b, freed last,
    // gives its slot to the new vehicle.
    Vehicle *c = car(desc());
    ASSERT_NE(c, nullptr);
    EXPECT_NE(shared().vehicles, nullptr);
    EXPECT_NE(shared().raycasts->query, nullptr);
    EXPECT_NE(shared().friction, nullptr);
    // The freed slot is handed out again.
    EXPECT_EQ(c, b);
}

TEST_F(VehicleTest, SetUpTranslatesTheDescription) {
    VehicleDesc d = desc();
    // This wheel brings a sprung mass of its own; those left at 0 get the even share of 1200 / 4 =
    // 300.
    d.wheels[1].sprung_mass = 250;
    d.wheels[2].tire_type = IdString32("unlisted").id();
    d.steer_table.push_back({10, 0.5f});
    d.steer_table.push_back({20, 0.25f});
    // Wheel centres are measured from the centre of mass, so lowering it by 0.1 turns the wheel
    // offset of -0.3 into -0.2.
    d.centre_of_mass[2] = -0.1f;
    Vehicle *v = car(d);
    ASSERT_NE(v, nullptr);
    const VehiclePhysics &p = v->physics;
    ASSERT_NE(p.drive_4w, nullptr);
    EXPECT_EQ(p.drive_tank, nullptr);
    const PxVehicleWheelsSimData &sim = p.drive_4w->mWheelsSimData;
    ASSERT_EQ(sim.getNbWheels(), 4u);
    // Sprung mass 0 shares the chassis mass.
    EXPECT_FLOAT_EQ(sim.getSuspensionData(0).mSprungMass, 300.0f);
    EXPECT_FLOAT_EQ(sim.getSuspensionData(1).mSprungMass, 250.0f);
    // Listed and unlisted tire types.
    EXPECT_EQ(sim.getTireData(0).mType, 0u);
    // A tire type that is not in the list falls back to type 0, which here is also the listed one.
    EXPECT_EQ(sim.getTireData(2).mType, 0u);
    EXPECT_FLOAT_EQ(sim.getTireData(0).mCamberStiffnessPerUnitGravity, 5.729578f);
    // Wheels from their spheres: radius r, width 2r, inertia 0.5 m r^2.
    EXPECT_FLOAT_EQ(sim.getWheelData(0).mRadius, 0.4f);
    EXPECT_FLOAT_EQ(sim.getWheelData(0).mWidth, 0.8f);
    EXPECT_FLOAT_EQ(sim.getWheelData(0).mMOI, 0.5f * 20 * 0.4f * 0.4f);
    EXPECT_EQ(sim.getWheelShapeMapping(3), 4);
    // The centre of mass moves the wheel centres.
    EXPECT_FLOAT_EQ(sim.getWheelCentreOffset(0).z, -0.3f + 0.1f);
    // Ackermann geometry from wheels 0-3.
    const PxVehicleAckermannGeometryData &ack = p.drive_4w->mDriveSimData.getAckermannGeometryData();
    // Differences of the wheel positions: 0.9 - (-0.9) across and 1.4 - (-1.4) between the axles.
    EXPECT_FLOAT_EQ(ack.mFrontWidth, 1.8f);
    EXPECT_FLOAT_EQ(ack.mRearWidth, 1.8f);
    EXPECT_FLOAT_EQ(ack.mAxleSeparation, 2.8f);
    // Three steer pairs padded to eight with the third.
    ASSERT_EQ(p.steer_table.mNbDataPairs, 8u);
    // Pairs lie flat in the array, pair i at 2 * i and 2 * i + 1. Pair 2 is the last one from the
    // description, and 3 to 7 repeat it.
    for (u32 i = 2; i < 8; ++i) {
        EXPECT_EQ(p.steer_table.mDataPairs[2 * i], 20.0f);
        EXPECT_EQ(p.steer_table.mDataPairs[2 * i + 1], 0.25f);
    }
    // Chassis inertia from the box extents (2, 4, 0.5) and the centre-of-mass pose.
    const float m = 1200, f = 1.0f / 12;
    // m * f is 100, which gives 1625, 425 and 2000.
    const PxVec3 inertia = p.actor->getMassSpaceInertiaTensor();
    EXPECT_FLOAT_EQ(inertia.x, m * f * (16 + 0.25f));
    EXPECT_FLOAT_EQ(inertia.y, m * f * (4 + 0.25f));
    EXPECT_FLOAT_EQ(inertia.z, m * f * 1 * (4 + 16));
    EXPECT_FLOAT_EQ(p.actor->getMass(), 1200.0f);
    EXPECT_FLOAT_EQ(p.actor->getCMassLocalPose().p.z, -0.1f);
    // At rest in first gear, with automatic gears from the description.
    EXPECT_EQ(p.drive_4w->mDriveDynData.getCurrentGear(), 2u);
    EXPECT_EQ(p.drive_4w->mDriveDynData.getTargetGear(), 2u);
    EXPECT_TRUE(p.drive_4w->mDriveDynData.getUseAutoGears());
    EXPECT_EQ(p.drive_4w->mDriveDynData.getEngineRotationSpeed(), 0.0f);
    // No update has run yet, so each wheel starts out reported as off the ground.
    for (const PxWheelQueryResult &r : p.wheel_results)
        EXPECT_TRUE(r.isInAir);
}

TEST_F(VehicleTest, TanksTakeTheirControlModelAndWheelsWithoutShapesMapToNone) {
    const struct {
        const char *model;
        PxVehicleDriveTankControlModel::Enum expected;
    } cases[] = {{"standard", PxVehicleDriveTankControlModel::eSTANDARD},
                 {"special", PxVehicleDriveTankControlModel::eSPECIAL},
                 {"other", PxVehicleDriveTankControlModel::eSTANDARD}};
    // A model name that is neither of the two known ones gives the standard model.
    for (const auto &c : cases) {
        VehicleDesc d = desc(4, "tank");
        d.tank_model = IdString32(c.model).id();
        // Ten apart, so the tanks of earlier rows do not overlap the new one.
        const Matrix4x4 pose = translated(float(vehicles.size()) * 10, 0, 0.7f);
        Actor *a = chassis_actor(d, pose);
        // Has to come after chassis_actor(), which refills the list, and before create_vehicle(),
        // which looks the wheels up in it; car() leaves no room between the two.
        chassis.shapes[4].value = 77; // no shape has wheel 3's node
        Vehicle *v = world->create_vehicle(a, chassis, d, pose, nullptr, 5, IdString64("units/tank"));
        vehicles.push_back(v);
        ASSERT_NE(v, nullptr) << c.model;
        ASSERT_NE(v->physics.drive_tank, nullptr) << c.model;
        EXPECT_EQ(v->physics.drive_4w, nullptr);
        EXPECT_EQ(v->physics.drive_tank->getDriveModel(), c.expected) << c.model;
        ASSERT_NE(v->physics.raw_tank, nullptr);
        EXPECT_EQ(v->physics.raw_tank->getDriveModel(), c.expected) << c.model;
        EXPECT_EQ(v->physics.wheels[3].shape, nullptr);
        EXPECT_EQ(v->physics.drive_tank->mWheelsSimData.getWheelShapeMapping(3), 255);
    }
}

TEST_F(VehicleTest, RaycastsIgnoreEveryVehicleShapeAndTheMasksOnlyGrow) {
    EXPECT_EQ(shared().mask_a, 0u);
    Vehicle *a = car(desc());
    EXPECT_EQ(shared().mask_a, 1u);
    EXPECT_EQ(shared().mask_b, 0u);
    const u32 masks[2] = {shared().mask_a, shared().mask_b};
    PxHitFlags flags;
    // The masks are 1 and 0 here. A word0 of 1 shares a bit with mask_a, so the shape is passed
    // over. A word1 of 4 meets the empty mask_b and blocks. In the last call word0 is 2, and the 1
    // in word2 does not count.
    EXPECT_EQ(Vehicle::raycast_pre_filter({}, PxFilterData(1, 0, 0, 0), masks, 8, flags),
              PxQueryHitType::eNONE);
    EXPECT_EQ(Vehicle::raycast_pre_filter({}, PxFilterData(0, 4, 0, 0), masks, 8, flags),
              PxQueryHitType::eBLOCK);
    EXPECT_EQ(Vehicle::raycast_pre_filter({}, PxFilterData(2, 0, 1, 0), masks, 8, flags),
              PxQueryHitType::eBLOCK);
    destroy(a);
    // The bits stay after the last vehicle is gone, although the other shared data is freed then.
    EXPECT_EQ(shared().mask_a, 1u);

    // A car on the ground: the rays pass its own chassis and wheels and land on the slab.
    ground();
    Vehicle *b = car(desc());
    run(1.0f);
    for (const PxWheelQueryResult &r : b->physics.wheel_results) {
        EXPECT_FALSE(r.isInAir);
        EXPECT_NEAR(r.tireContactPoint.z, 0.0f, 0.02f);
        EXPECT_NE(r.tireContactActor, b->physics.actor);
    }
    // Resting on its springs near the rest height.
    EXPECT_NEAR(pose_of(*b).p.z, 0.7f, 0.1f);
}

TEST_F(VehicleTest, SmoothingOffAppliesNoRawInputAndSleepingOrForeignVehiclesAreSkipped) {
    ground();
    Vehicle *v = car(desc());
    VehiclePhysics &p = v->physics;
    // Full throttle is held for half a second with smoothing off, and nothing of it reaches the
    // drive.
    p.smoothing_enabled = 0;
    p.raw_4w.setAnalogAccel(1);
    run(0.5f);
    EXPECT_EQ(p.drive_4w->mDriveDynData.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_ACCEL), 0.0f);
    p.smoothing_enabled = 1;
    run(0.1f);
    EXPECT_EQ(p.drive_4w->mDriveDynData.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_ACCEL), 1.0f);

    // Another scene's update leaves the vehicle alone.
    PhysxPhysicsWorld other(sdk, lines, sdk.job_manager, *sdk.context, PhysicsStepSettings{});
    // The drive still holds 1 from before, so this raw 0 would show as a change if the vehicle
    // were updated. The same waiting 0 serves the sleeping case below.
    p.raw_4w.setAnalogAccel(0);
    const float omega = p.drive_4w->getWheelRotationSpeed(0);
    Vehicle::update_all(shared(), 1.0f / 60, *other.scene);
    EXPECT_EQ(p.drive_4w->mDriveDynData.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_ACCEL), 1.0f);
    EXPECT_EQ(p.drive_4w->getWheelRotationSpeed(0), omega);

    // An asleep vehicle keeps its last wheel results.
    const PxWheelQueryResult before = p.wheel_results[0];
    p.actor->putToSleep();
    // Only the vehicle update runs, without a scene step that could change the actor between the
    // two readings.
    Vehicle::update_all(shared(), 1.0f / 60, *world->scene);
    EXPECT_EQ(p.wheel_results[0].suspJounce, before.suspJounce);
    EXPECT_EQ(p.drive_4w->mDriveDynData.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_ACCEL), 1.0f);
}

TEST_F(VehicleTest, AcceleratorDrivesForwardBrakeStopsAndSteeringTurns) {
    ground();
    Vehicle *v = car(desc());
    VehiclePhysics &p = v->physics;
    run(0.5f);
    p.raw_4w.setAnalogAccel(1);
    run(3.0f);
    const PxTransform moved = pose_of(*v);
    EXPECT_GT(moved.p.y, 3.0f);
    EXPECT_NEAR(moved.p.x, 0.0f, 0.2f);
    EXPECT_GT(p.actor->getLinearVelocity().y, 3.0f);

    p.raw_4w.setAnalogAccel(0);
    p.raw_4w.setAnalogBrake(1);
    run(4.0f);
    EXPECT_LT(fabsf(p.actor->getLinearVelocity().y), 0.1f);

    // Steering right turns the heading clockwise and moves the car to +x.
    p.raw_4w.setAnalogBrake(0);
    p.raw_4w.setAnalogAccel(0.6f);
    p.raw_4w.setAnalogSteer(1);
    const float start = heading(*v);
    const float x = pose_of(*v).p.x;
    // Kept short because heading() wraps at half a turn: a longer turn could come back as a
    // positive change.
    run(1.5f);
    EXPECT_LT(heading(*v) - start, -0.3f);
    EXPECT_GT(pose_of(*v).p.x, x + 0.5f);
}

// Four-wheel drive turns the first four wheels only, and the engine follows those four: in the air,
// in first gear at full throttle, wheels 4 and 5 of a six-wheeled car never turn, and its engine and
// driven wheels turn as a four-wheeled car's do.
TEST_F(VehicleTest, SixWheelDriveLeavesWheelsFourAndFiveUndriven) {
    Vehicle *six = car(desc(6), translated(0, 0, 50)), *four = car(desc(4), translated(20, 0, 50));
    for (Vehicle *v : {six, four}) {
        // Automatic gears would be free to leave first gear; fixed at index 2, both cars keep the
        // same ratio for the whole run.
        v->physics.drive_4w->mDriveDynData.setUseAutoGears(false);
        v->physics.drive_4w->mDriveDynData.forceGearChange(2);
        v->physics.raw_4w.setAnalogAccel(1);
    }
    // No ground is made in this test, so no contact can turn the undriven wheels and their speed
    // can be compared with exactly 0.
    run(0.5f);
    const PxVehicleDrive4W &a = *six->physics.drive_4w, &b = *four->physics.drive_4w;
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_GT(fabsf(a.getWheelRotationSpeed(i)), 1.0f) << "wheel " << i;
        EXPECT_FLOAT_EQ(a.getWheelRotationSpeed(i), b.getWheelRotationSpeed(i)) << "wheel " << i;
    }
    EXPECT_EQ(a.getWheelRotationSpeed(4), 0.0f);
    EXPECT_EQ(a.getWheelRotationSpeed(5), 0.0f);
    EXPECT_FLOAT_EQ(a.mDriveDynData.getEngineRotationSpeed(), b.mDriveDynData.getEngineRotationSpeed());
}

TEST_F(VehicleTest, ATankWithLeftThrustOnlyTurnsRight) {
    ground();
    Vehicle *v = car(desc(4, "tank"));
    VehiclePhysics &p = v->physics;
    run(0.5f);
    p.raw_tank->setAnalogAccel(1);
    // The right thrust is left at 0, so only the left track pushes and the tank swings clockwise,
    // which lowers heading().
    p.raw_tank->setAnalogLeftThrust(1);
    const float start = heading(*v);
    run(3.0f);
    EXPECT_LT(heading(*v) - start, -0.05f);
}

TEST_F(VehicleTest, FrictionReadsTheMaterialsOwnEntry) {
    // The first material gets no material of the physics layer, so surface 0 is material 1.
    const PhysicsMaterialTemplate slippery = {0.1f, 0.1f, 0, 1000, 0, 0};
    properties.materials.push_back({2, slippery});
    properties.material_list.push_back(2);
    u32 bits;
    const float grip = 0.7f;
    memcpy(&bits, &grip, 4);
    // Friction values follow the order of material_list: the first material has 1.0 and this
    // second one 0.7.
    properties.tire_friction[0].values.push_back(bits);
    world->material(slippery);
    // Keeps the first template from being made into a physics material, so the friction table ends
    // up with a single surface.
    world->template_materials_made = 1;
    Vehicle *v = car(desc());
    ASSERT_NE(v, nullptr);
    const PxVehicleDrivableSurfaceToTireFrictionPairs &table = *shared().friction;
    ASSERT_EQ(table.getNbSurfaceTypes(), 1u);
    // The surface type is the material's place in the list, 1, and not its place in the table, 0.
    // Mixing them up would read the first material's 1.0 instead of 0.7.
    EXPECT_FLOAT_EQ(table.getTypePairFriction(1, 0), 0.7f);
    EXPECT_EQ(table.surfaceTypeOf(world->material(slippery)), 1u);
}

TEST_F(VehicleTest, DebugDrawingDrawsEveryChassisShape) {
    VehicleDesc d = desc(26);
    Vehicle *v = car(d);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->physics.actor->getNbShapes(), 27u);
    LineObject drawn(backing, 0);
    Vehicle::debug_draw_all(shared(), drawn, IDENTITY);
    // One box of 12 edges and the wheels' spheres.
    LineObject one_box(backing, 1), one_sphere(backing, 2);
    debug_draw_shape(*v->physics.actor->shapeAt(0), 0xFF00FF00, one_box, IDENTITY);
    debug_draw_shape(*v->physics.actor->shapeAt(1), 0xFF00FF00, one_sphere, IDENTITY);
    // Shape 0 is the box and shapes 1 to 26 are equal spheres, so one drawing of each gives the
    // expected total. Line counts are compared here, not positions.
    EXPECT_EQ(drawn.lines.size(), one_box.lines.size() + 26 * one_sphere.lines.size());
    EXPECT_EQ(drawn.lines[0].colour, 0xFF00FF00u);
}

TEST_F(VehicleTest, ForwardIsTheChassisLocalY) {
    // A quarter turn to the left about Z.
    const Matrix4x4 turned = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0.7f, 1}}};
    Vehicle *v = car(desc(), turned);
    ASSERT_NE(v, nullptr);
    // The rows of the matrix are the turned axes; the second row, local y, is (-1, 0, 0).
    const Vector3 f = v->forward();
    EXPECT_NEAR(f.x, -1.0f, 1e-5f);
    EXPECT_NEAR(f.y, 0.0f, 1e-5f);
}

} // namespace
} // namespace tarrowen::test
