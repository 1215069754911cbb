/*
 * Runs short Lua snippets against the Vehicle script table and checks them by the text they return
 * or fail with, and by reading the PhysX drive data behind the vehicle. The fixture builds both
 * vehicles in C++ and publishes them as Lua globals, so snippets and C++ checks look at the same
 * objects. Rows of a case table share that state and run in order.
 */
#include "engine/physics/physx/vehicle.h"
#include "engine/physics/vehicle_desc.h"
#include "support/script_world.h"

#include <cstdio>

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using physx::PxVehicleDrive4WControl;
using physx::PxVehicleDriveTankControl;
using testing::HasSubstr;

// A wheeled vehicle `car` and a tank `tank`, each on the box actor of its own unit (`car_unit`,
// `tank_unit`), high above anything; input smoothing is off unless a test turns it on.
class VehicleModuleTest : public ScriptPhysicsTest {
protected:
    // Order matters: the unit resource has to exist before the spawns, the units before their
    // vehicles, and the globals before the script that turns smoothing off through them.
    VehicleModuleTest() {
        add_box_unit("units/car");
        car_unit = spawn("units/car", at(0, 0, 10));
        tank_unit = spawn("units/car", at(10, 0, 10));
        car = make_vehicle(unit(car_unit), "wheeled");
        tank = make_vehicle(unit(tank_unit), "tank");
        set("car", car);
        set("tank", tank);
        set("box", unit(car_unit).actors[0], "Actor");
        set_unit("car_unit", car_unit);
        EXPECT_EQ(run("Vehicle = tarrowen.Vehicle Vehicle.set_input_smoothing_enabled(car, false) "
                      "Vehicle.set_input_smoothing_enabled(tank, false)"),
                  "");
    }

    // Reverse, neutral and five forward ratios; four wheels.
    Vehicle *make_vehicle(Unit &u, const char *type) {
        VehicleDesc d(allocator);
        d.physics_type = IdString32(type).id();
        d.tank_model = IdString32("standard").id();
        d.name = IdString32("vehicle").id();
        d.chassis_actor = IdString32("box").id();
        d.chassis_node = IdString32("root").id();
        d.mass = 1200;
        d.inertia_factor = 1.0f / 12;
        d.vertical_inertia_factor = 1;
        d.engine_peak_torque = 500;
        d.engine_max_omega = 600;
        d.final_ratio = 4;
        // Index 0 is reverse (negative ratio) and index 1 neutral (zero), which leaves 7 - 2 = 5
        // forward gears, the number the scripts read back.
        for (float r : {-4.0f, 0.0f, 4.0f, 2.0f, 1.5f, 1.1f, 1.0f})
            d.gear_ratios.push_back(r);
        d.clutch_strength = 10;
        for (u32 i = 0; i < VEHICLE_RATES; ++i)
            d.rise_rates[i] = d.fall_rates[i] = 100;
        d.steer_table.push_back({0, 1});
        // Wheels 0 and 1 sit at y = 0.5, the front since forward is +y, and steer up to 0.6;
        // wheels 2 and 3 are at the rear and do not steer. Even indices are at x = -0.5, odd ones
        // at x = 0.5.
        for (u32 i = 0; i < 4; ++i) {
            VehicleWheelDesc w(allocator);
            w.position[0] = i % 2 ? 0.5f : -0.5f;
            w.position[1] = i < 2 ? 0.5f : -0.5f;
            w.position[2] = -0.5f;
            w.mass = 20;
            w.radius_factor = 1;
            w.max_brake_torque = 3000;
            w.max_steer = i < 2 ? 0.6f : 0.0f;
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
        // The unit keeps the vehicle, so destroying the unit releases it too. The check is an
        // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
        u.vehicle = u.create_vehicle(d);
        EXPECT_NE(u.vehicle, nullptr);
        return u.vehicle;
    }
    // The type name goes with the pointer and the bindings check it: the box is pushed as "Actor",
    // so a Vehicle function refuses it with "Vehicle expected".
    void set(const char *name, void *p, const char *type = "Vehicle") {
        push_script_object(env->L, p, type);
        lua_setglobal(env->L, name);
    }
    // Reads the input held by the drive itself, not the raw input that smoothing starts from. The
    // index c means different things to the two drive kinds, so pass the enum of the vehicle's own
    // kind.
    static float control(const Vehicle *v, u32 c) {
        return v->physics.drive()->mDriveDynData.getAnalogInput(c);
    }

    UnitReference car_unit, tank_unit;
    Vehicle *car = nullptr, *tank = nullptr;
};

// Rows mix plain answers with error texts, since eval hands back either as a string. Script wheel
// indices start at 1 while the range message counts from 0, so wheel 5 is reported as index 4;
// index 0 fails a separate minimum check.
TEST_F(VehicleModuleTest, KindPoseOwnerAndCounts) {
    struct Case {
        const char *code, *result;
    } cases[] = {
        {"return tostring(Vehicle.has_wheeled_physics(car)) .. tostring(Vehicle.has_tank_physics(car)) .. "
         "tostring(Vehicle.has_wheeled_physics(tank)) .. tostring(Vehicle.has_tank_physics(tank))",
         "truefalsefalsetrue"},
        {"return Vehicle.num_wheels(car) .. ' ' .. Vehicle.num_forward_gears(car) .. ' ' .. "
         "Vehicle.num_forward_gears(tank)",
         "4 5 5"},
        {"return tostring(Vehicle.unit(car) == car_unit) .. tostring(Vehicle.actor(car) == box)", "truetrue"},
        {"return Vector3.z(Vehicle.position(car)) .. ' ' .. Vector3.x(Vehicle.position(tank))", "10 10"},
        {"local f = Vehicle.forward(car) return Vector3.x(f) .. Vector3.y(f) .. Vector3.z(f)", "010"},
        {"return tostring(Vehicle.is_in_air(car))", "true"},
        {"return Vehicle.set_wheeled_brake(tank, 1)", "Can only be called for wheeled vehicles"},
        {"return Vehicle.set_wheeled_steer(tank, 1)", "Can only be called for wheeled vehicles"},
        {"return Vehicle.set_tank_left_thrust(car, 1)", "Can only be called for tanks"},
        {"return Vehicle.set_tank_right_brake(car, 1)", "Can only be called for tanks"},
        {"return Vehicle.steer_angle(car, 0)", " => index 0 is less than minimal index value 1"},
        {"return Vehicle.wheel_rotation_speed(car, 5)",
         "Wheel index 4 out of range for vehicle with 4 wheels"},
        {"return Vehicle.set_wheel_rotation_angle(car, 5, 1)",
         "Wheel index 4 out of range for vehicle with 4 wheels"},
        {"return Vehicle.num_wheels(car_unit)", "Vehicle expected"},
        {"return Vehicle.num_wheels(box)", "Vehicle expected"},
        {"return Vehicle.set_gear_up(car, 1)", "boolean expected"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(eval(c.code), HasSubstr(c.result)) << c.code;
}

// Each row starts from the gear the row before left. Going up from 0 gives 1; 31 and -2 are out of
// range and leave that 1 alone; 30 is accepted, a step up from it stays at 30, and a step down
// gives 29.
TEST_F(VehicleModuleTest, GearsStayBetweenReverseAndTheThirtieth) {
    struct Case {
        const char *code, *gear;
    } cases[] = {
        {"Vehicle.set_gear(car, -1)", "-1"},
        {"Vehicle.set_gear_down(car, true)", "-1"}, // nothing below reverse
        {"Vehicle.set_gear(car, 0)", "0"},
        {"Vehicle.set_gear_up(car, false)", "1"}, // the flag's value does not matter
        {"Vehicle.set_gear(car, 31)", "1"},
        {"Vehicle.set_gear(car, -2)", "1"},
        {"Vehicle.set_gear(car, 30)", "30"}, // more than the gearbox has
        {"Vehicle.set_gear_up(car, true)", "30"},
        {"Vehicle.set_gear_down(car, true)", "29"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval(std::string(c.code) + " return Vehicle.current_gear(car)"), c.gear) << c.code;
    // Scripts count reverse as -1 and neutral as 0, PhysX as 0 and 1, so script gear 29 is stored
    // as 30.
    EXPECT_EQ(car->physics.drive_4w->mDriveDynData.getTargetGear(), 30u);
    EXPECT_EQ(eval("Vehicle.set_auto_gears_enabled(tank, true) local a = Vehicle.is_auto_gears_enabled(tank) "
                   "Vehicle.set_auto_gears_enabled(tank, false) "
                   "return tostring(a) .. tostring(Vehicle.is_auto_gears_enabled(tank))"),
              "truefalse");
    EXPECT_EQ(eval("Vehicle.set_engine_rotation_speed(car, 42) return Vehicle.engine_rotation_speed(car)"),
              "42");
}

TEST_F(VehicleModuleTest, InputsReachTheDriveAtOnceOnlyWithSmoothingOff) {
    EXPECT_EQ(run("Vehicle.set_wheeled_brake(car, 0.5) Vehicle.set_wheeled_steer(car, 0.25) "
                  "Vehicle.set_accelerator(tank, 0.75) Vehicle.set_tank_left_brake(tank, 0.5)"),
              "");
    // No frame has run since the script, so the bindings themselves must have written these
    // values. A positive steer lands on the right-hand input. The fractions are exact in binary,
    // which is why plain equality works.
    EXPECT_EQ(control(car, PxVehicleDrive4WControl::eANALOG_INPUT_BRAKE), 0.5f);
    EXPECT_EQ(control(car, PxVehicleDrive4WControl::eANALOG_INPUT_STEER_RIGHT), 0.25f);
    EXPECT_EQ(control(tank, PxVehicleDriveTankControl::eANALOG_INPUT_ACCEL), 0.75f);
    EXPECT_EQ(control(tank, PxVehicleDriveTankControl::eANALOG_INPUT_BRAKE_LEFT), 0.5f);

    // With smoothing on, the calls store into the raw inputs, and the drive keeps its old value
    // until an update moves it.
    EXPECT_EQ(run("Vehicle.set_input_smoothing_enabled(car, true) Vehicle.set_wheeled_handbrake(car, 1) "
                  "Vehicle.set_accelerator(car, 1)"),
              "");
    EXPECT_EQ(control(car, PxVehicleDrive4WControl::eANALOG_INPUT_HANDBRAKE), 0.0f);
    EXPECT_EQ(car->physics.raw_4w.getAnalogHandbrake(), 1.0f);
    EXPECT_EQ(car->physics.raw_4w.getAnalogAccel(), 1.0f);
    next_frame();
    EXPECT_GT(control(car, PxVehicleDrive4WControl::eANALOG_INPUT_HANDBRAKE), 0.0f);
    EXPECT_THAT(run("Vehicle.set_wheeled_brake(car, 'x')"), HasSubstr("number expected"));
}

TEST_F(VehicleModuleTest, WheelsReadTheLastUpdate) {
    next_frame();
    // The values are read back with no update in between. Wheel 2 was not written and still reads
    // 0, so the write to wheel 1 did not spill over.
    EXPECT_EQ(
        eval("Vehicle.set_wheel_rotation_speed(car, 1, 3) Vehicle.set_wheel_rotation_angle(car, 4, 2) "
             "return Vehicle.wheel_rotation_speed(car, 1) .. ' ' .. Vehicle.wheel_rotation_angle(car, 4) .. "
             "' ' .. Vehicle.wheel_rotation_speed(car, 2)"),
        "3 2 0");
    // High in the air every suspension line points down its travel direction.
    EXPECT_EQ(eval("local d = Vehicle.suspension_line_dir(car, 2) "
                   "return Vector3.z(d) .. ' ' .. tostring(Vehicle.is_in_air(car)) .. ' ' .. "
                   "Vehicle.suspension_force(car, 2) .. ' ' .. Vehicle.tire_drivable_surface_index(car, 1)"),
              "-1 true 0 0");
}

TEST_F(VehicleModuleTest, WithoutADriveOnlyTheDriveBindingsRefuse) {
    // Kept so that the vehicle gets its own drive back at the end; no frame is run while the
    // pointer is null.
    physx::PxVehicleDrive4W *drive = car->physics.drive_4w;
    car->physics.drive_4w = nullptr;
    // The first row shows what tolerates a missing drive: the three setters do nothing, and the
    // queries answer false, 0 and 0 although the vehicle was built with five forward gears. The
    // other rows need the drive and raise an error.
    struct Case {
        const char *code, *result;
    } cases[] = {
        {"Vehicle.set_accelerator(car, 1) Vehicle.set_gear_up(car, true) Vehicle.set_gear_down(car, true) "
         "return tostring(Vehicle.has_wheeled_physics(car)) .. Vehicle.num_forward_gears(car) .. "
         "Vehicle.steer_angle(car, 1)",
         "false00"},
        {"return Vehicle.set_wheeled_brake(car, 1)", "Can only be called for wheeled vehicles"},
        {"return Vehicle.current_gear(car)", "Vehicle.current_gear needs a vehicle with a drive"},
        {"return Vehicle.wheel_rotation_speed(car, 1)",
         "Vehicle.wheel_rotation_speed needs a vehicle with a drive"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(eval(c.code), HasSubstr(c.result)) << c.code;
    car->physics.drive_4w = drive;
}

TEST_F(VehicleModuleTest, AMissingChassisActorAndGoneVehiclesAreReported) {
    // The actor is searched for by this name when the binding is called, so changing it after
    // creation is enough to make the search fail.
    car->actor_name = IdString32("gone").id();
    char message[96];
    snprintf(message, sizeof message, "Actor '#ID[%08x]' for vehicle '#ID[%08x]' does not exist",
             car->actor_name, car->name);
    EXPECT_THAT(run("Vehicle.actor(car)"), HasSubstr(message));
    // The Lua global still holds the old handle, which is what the next call tests. From here on
    // the C++ pointer car must not be followed either.
    world->destroy_unit(&unit(car_unit));
    EXPECT_THAT(run("Vehicle.num_wheels(car)"), HasSubstr("Accessing a released Vehicle."));
    // The vehicle of a released world is refused without being read.
    World *other = application.new_world(env, WorldConfig{}, "other");
    Unit *elsewhere =
        other->spawn_unit(0, IdString64("units/car"), IdString64(), identity(), 0, nullptr, true, 0);
    set("elsewhere", make_vehicle(*elsewhere, "wheeled"));
    EXPECT_EQ(eval("return Vehicle.num_wheels(elsewhere)"), "4");
    application.release_world(other);
    EXPECT_THAT(run("Vehicle.num_wheels(elsewhere)"), HasSubstr("Accessing a released Vehicle."));
}

} // namespace
} // namespace tarrowen::test
