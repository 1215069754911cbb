/*
 * Lets scripts drive and inspect vehicles simulated by PhysX. A call first resolves its handle
 * with `get_vehicle`, then asks for what it needs: some drive (`drive_of`), a wheeled one
 * (`wheeled`) or a tank (`tank`), each raising a Lua error when it is absent. Inputs go either to
 * the smoothed raw input or straight into the drive, depending on the vehicle's smoothing flag.
 * Per-wheel getters read the stored wheel query results, while rotation speeds and angles come
 * from the drive itself. Gear numbers are shifted by one between script and drive.
 */
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/physics_world_script.h"
#include "application/script/interface/pooled_handle.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "engine/physics/physx/physics_world_internal.h"
#include "engine/physics/physx/vehicle.h"

#include <lua.hpp>

// The `Vehicle` module: drivers' inputs, gears and wheel state of the units' vehicles.
namespace tarrowen {

namespace {

using namespace physx;

const char WHEELED_ONLY[] = "Can only be called for wheeled vehicles";
const char TANKS_ONLY[] = "Can only be called for tanks";
// Lua gears are -1 (reverse) to 30; the drive counts the same gears from 0.
const i32 TOP_GEAR = 30;

// A handle that outlived its vehicle or its physics world gets the type error and is never followed.
Vehicle *get_vehicle(lua_State *L) {
    return get_pooled<Vehicle, VehiclePool::live_vehicle>(L, 1, "Vehicle");
}

// The drive of a binding that cannot do without one.
PxVehicleDrive &drive_of(lua_State *L, const Vehicle &v, const char *binding) {
    PxVehicleDrive *drive = v.physics.drive();
    // `luaL_error` does not return, so the dereference below is reached with a drive present.
    // `binding` is there to name the script function in the message.
    if (!drive) luaL_error(L, "Vehicle.%s needs a vehicle with a drive", binding);
    return *drive;
}

PxVehicleDrive4W &wheeled(lua_State *L, const Vehicle &v) {
    // For bindings that use four-wheel drive controls: a tank, or a vehicle without a drive, gets
    // the error.
    if (!v.physics.drive_4w) luaL_error(L, "%s", WHEELED_ONLY);
    return *v.physics.drive_4w;
}

PxVehicleDriveTank &tank(lua_State *L, const Vehicle &v) {
    // The counterpart for tank controls, which a wheeled vehicle does not have.
    if (!v.physics.drive_tank) luaL_error(L, "%s", TANKS_ONLY);
    return *v.physics.drive_tank;
}

int boolean(lua_State *L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

int number(lua_State *L, float value) {
    lua_pushnumber(L, value);
    return 1;
}

int vector(lua_State *L, const PxVec3 &v) {
    stack_of(L).push_vector3({v.x, v.y, v.z});
    return 1;
}

// The pose that `position`, `rotation` and `forward` share, so the three agree with one another.
// The chassis shape's world pose is preferred, as a shape may sit at an offset from its actor;
// without such a shape the actor's pose is used.
PxTransform reference_pose(const Vehicle &v) {
    const VehiclePhysics &p = v.physics;
    // A vehicle without an actor reports the origin and no rotation instead of an error.
    if (!p.actor) return PxTransform(PxIdentity);
    return p.chassis_shape ? shape_global_pose(*p.chassis_shape, *p.actor) : p.actor->getGlobalPose();
}

int has_tank_physics(lua_State *L) {
    // The pointer converts to a bool: true when a tank drive exists. Neither this nor the wheeled
    // test raises an error for a vehicle without a drive, so scripts can ask before they call a
    // function meant for one kind.
    return boolean(L, get_vehicle(L)->physics.drive_tank);
}

int has_wheeled_physics(lua_State *L) {
    return boolean(L, get_vehicle(L)->physics.drive_4w);
}

int forward_speed(lua_State *L) {
    return number(L, drive_of(L, *get_vehicle(L), "forward_speed").computeForwardSpeed());
}

int sideways_speed(lua_State *L) {
    return number(L, drive_of(L, *get_vehicle(L), "sideways_speed").computeSidewaysSpeed());
}

int is_in_air(lua_State *L) {
    // Asked of the vehicle's physics and not of the drive, so this binding does not insist on a
    // drive.
    return boolean(L, get_vehicle(L)->physics.in_air());
}

int position(lua_State *L) {
    return vector(L, reference_pose(*get_vehicle(L)).p);
}

int rotation(lua_State *L) {
    const PxQuat q = reference_pose(*get_vehicle(L)).q;
    // The quaternion reaches the script as four lanes in the order x, y, z, w.
    stack_of(L).push_vector4({q.x, q.y, q.z, q.w});
    return 1;
}

// Rotates the local +Y axis by the pose, which is the second column of the rotation matrix. A
// quarter turn about Z, q = (0, 0, 0.7071, 0.7071), has n = 1 and s = 2 and gives (-1, 0, 0).
int forward(lua_State *L) {
    const PxQuat q = reference_pose(*get_vehicle(L)).q;
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Dividing by the squared length gives the right rotation for a quaternion that is not of unit
    // length. An all-zero one would divide by zero; with s = 1 its products vanish and the result
    // is (0, 1, 0).
    const float s = n == 0.0f ? 1.0f : 2.0f / n;
    stack_of(L).push_vector3(
        {s * (q.x * q.y - q.w * q.z), 1.0f - s * (q.x * q.x + q.z * q.z), s * (q.y * q.z + q.w * q.x)});
    return 1;
}

int unit(lua_State *L) {
    // A vehicle that belongs to no unit gives nil.
    if (const Unit *owner = get_vehicle(L)->unit)
        push_unit(L, owner->reference);
    else
        lua_pushnil(L);
    return 1;
}

int vehicle_actor(lua_State *L) {
    const Vehicle *v = get_vehicle(L);
    // The actor is looked up by name on each call, so the answer follows the unit's present
    // actors.
    const u32 index = v->unit ? v->unit->find_actor(v->actor_name) : UNIT_NO_ACTOR;
    // The order of the tests matters: without a unit the index is `UNIT_NO_ACTOR`, and the first
    // test ends the condition before the unit is followed. An empty slot counts as a missing
    // actor.
    if (index == UNIT_NO_ACTOR || index >= v->unit->actors.size() || !v->unit->actors[index])
        luaL_error(L, "Actor '#ID[%08x]' for vehicle '#ID[%08x]' does not exist", v->actor_name, v->name);
    physics_world_script::push_live_actor(L, v->unit->actors[index]);
    return 1;
}

// With smoothing on the value goes to the raw input, which the vehicle update eases into the drive.
void set_wheeled_input(lua_State *L, u32 control, void (PxVehicleDrive4WRawInputData::*raw)(PxReal)) {
    // `control` and `raw` must stand for the same input, one for each route; callers pass them as
    // a pair.
    Vehicle *v = get_vehicle(L);
    PxVehicleDrive4W &drive = wheeled(L, *v);
    const float value = stack_of(L).get_float(2);
    // One route is written per call. While smoothing is on the drive's own value is left alone
    // here, and while it is off the raw input is.
    if (v->physics.smoothing_enabled)
        (v->physics.raw_4w.*raw)(value);
    else
        drive.mDriveDynData.setAnalogInput(control, value);
}

void set_tank_input(lua_State *L, u32 control, void (PxVehicleDriveTankRawInputData::*raw)(PxReal)) {
    Vehicle *v = get_vehicle(L);
    PxVehicleDriveTank &drive = tank(L, *v);
    const float value = stack_of(L).get_float(2);
    // The tank's raw input is a pointer, unlike the wheeled one, and may be null. Then the value
    // goes directly to the drive even with smoothing on.
    if (v->physics.smoothing_enabled && v->physics.raw_tank)
        (v->physics.raw_tank->*raw)(value);
    else
        drive.mDriveDynData.setAnalogInput(control, value);
}

int set_wheeled_brake(lua_State *L) {
    set_wheeled_input(L, PxVehicleDrive4WControl::eANALOG_INPUT_BRAKE,
                      &PxVehicleDrive4WRawInputData::setAnalogBrake);
    return 0;
}

int set_wheeled_handbrake(lua_State *L) {
    set_wheeled_input(L, PxVehicleDrive4WControl::eANALOG_INPUT_HANDBRAKE,
                      &PxVehicleDrive4WRawInputData::setAnalogHandbrake);
    return 0;
}

int set_wheeled_steer(lua_State *L) {
    // Steering is a single value on the right-hand channel; this setter does not touch the
    // left-hand one.
    set_wheeled_input(L, PxVehicleDrive4WControl::eANALOG_INPUT_STEER_RIGHT,
                      &PxVehicleDrive4WRawInputData::setAnalogSteer);
    return 0;
}

// The two tracks have separate thrusts and brakes, so a tank turns by differing values on its
// sides. The engine's accelerator is shared and set with `set_accelerator`.
int set_tank_left_thrust(lua_State *L) {
    set_tank_input(L, PxVehicleDriveTankControl::eANALOG_INPUT_THRUST_LEFT,
                   &PxVehicleDriveTankRawInputData::setAnalogLeftThrust);
    return 0;
}

int set_tank_right_thrust(lua_State *L) {
    set_tank_input(L, PxVehicleDriveTankControl::eANALOG_INPUT_THRUST_RIGHT,
                   &PxVehicleDriveTankRawInputData::setAnalogRightThrust);
    return 0;
}

int set_tank_left_brake(lua_State *L) {
    set_tank_input(L, PxVehicleDriveTankControl::eANALOG_INPUT_BRAKE_LEFT,
                   &PxVehicleDriveTankRawInputData::setAnalogLeftBrake);
    return 0;
}

int set_tank_right_brake(lua_State *L) {
    set_tank_input(L, PxVehicleDriveTankControl::eANALOG_INPUT_BRAKE_RIGHT,
                   &PxVehicleDriveTankRawInputData::setAnalogRightBrake);
    return 0;
}

// Serves both kinds of vehicle with one script function, by the same routes as the two input
// helpers. A vehicle with neither drive ignores the value, where the brake and steering setters
// raise an error.
int set_accelerator(lua_State *L) {
    Vehicle *v = get_vehicle(L);
    const float value = stack_of(L).get_float(2);
    VehiclePhysics &p = v->physics;
    if (p.drive_4w) {
        if (p.smoothing_enabled)
            p.raw_4w.setAnalogAccel(value);
        else
            p.drive_4w->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_ACCEL, value);
    } else if (p.drive_tank) {
        // Without a raw tank input the value goes directly to the drive, as in `set_tank_input`.
        if (p.smoothing_enabled && p.raw_tank)
            p.raw_tank->setAnalogAccel(value);
        else
            p.drive_tank->mDriveDynData.setAnalogInput(PxVehicleDriveTankControl::eANALOG_INPUT_ACCEL, value);
    }
    return 0;
}

int num_forward_gears(lua_State *L) {
    const VehiclePhysics &p = get_vehicle(L)->physics;
    // Stays 0 for a vehicle with neither drive, which then reports no forward gears.
    u32 ratios = 0;
    if (p.drive_tank)
        ratios = p.drive_tank->mDriveSimData.getGearsData().mNbRatios;
    else if (p.drive_4w)
        ratios = p.drive_4w->mDriveSimData.getGearsData().mNbRatios;
    // The ratios include reverse and neutral: 7 ratios are 5 forward gears. The count is unsigned,
    // so with fewer than 2 the subtraction would wrap; such counts give 0.
    lua_pushinteger(L, ratios > 2 ? lua_Integer(ratios - 2) : 0);
    return 1;
}

int current_gear(lua_State *L) {
    const PxVehicleDrive &drive = drive_of(L, *get_vehicle(L), "current_gear");
    // Drive gear 0 becomes -1 (reverse), 1 becomes 0 (neutral) and 2 becomes 1. The conversion to
    // a signed type comes before the subtraction, so reverse does not wrap.
    lua_pushinteger(L, lua_Integer(drive.mDriveDynData.getCurrentGear()) - 1);
    return 1;
}

// Gears outside reverse..30 are ignored, so the drive never holds one.
void shift_to(PxVehicleDrive &drive, lua_Integer gear) {
    // The range is tested while the gear is still signed: -2 + 1 converted to unsigned would be
    // 4294967295.
    if (gear < -1 || gear > TOP_GEAR) return;
    // Forcing sets the gear at once, without the switch time of an ordinary gear change. Gear -1
    // is sent as 0 and gear 30 as 31.
    drive.mDriveDynData.forceGearChange(PxU32(gear + 1));
}

int set_gear(lua_State *L) {
    PxVehicleDrive &drive = drive_of(L, *get_vehicle(L), "set_gear");
    // A gear out of range raises no error and leaves the present gear in place.
    shift_to(drive, luaL_checkinteger(L, 2));
    return 0;
}

// The flag is checked but its value does not matter.
int shift_by(lua_State *L, int step) {
    Vehicle *v = get_vehicle(L);
    // Checked before the drive is looked for, so a wrong argument raises an error on any vehicle.
    luaL_checktype(L, 2, LUA_TBOOLEAN);
    // Without a drive the shift does nothing, while `set_gear` raises an error. The ends hold
    // through `shift_to`: up from gear 30 asks for 31 and down from reverse asks for -2, and both
    // are ignored.
    if (PxVehicleDrive *drive = v->physics.drive())
        shift_to(*drive, lua_Integer(drive->mDriveDynData.getCurrentGear()) - 1 + step);
    return 0;
}

int set_gear_up(lua_State *L) {
    return shift_by(L, 1);
}

int set_gear_down(lua_State *L) {
    return shift_by(L, -1);
}

int is_auto_gears_enabled(lua_State *L) {
    return boolean(L, drive_of(L, *get_vehicle(L), "is_auto_gears_enabled").mDriveDynData.getUseAutoGears());
}

int set_auto_gears_enabled(lua_State *L) {
    PxVehicleDrive &drive = drive_of(L, *get_vehicle(L), "set_auto_gears_enabled");
    drive.mDriveDynData.setUseAutoGears(stack_of(L).get_bool(2));
    return 0;
}

int set_input_smoothing_enabled(lua_State *L) {
    Vehicle *v = get_vehicle(L);
    // Flips the route that later inputs take. Values already in the raw input or in the drive are
    // not carried over here.
    v->physics.smoothing_enabled = stack_of(L).get_bool(2) ? 1 : 0;
    return 0;
}

int engine_rotation_speed(lua_State *L) {
    // PhysX keeps this speed in radians per second, not in revolutions per minute; the setter
    // below takes the same unit.
    return number(
        L, drive_of(L, *get_vehicle(L), "engine_rotation_speed").mDriveDynData.getEngineRotationSpeed());
}

int set_engine_rotation_speed(lua_State *L) {
    PxVehicleDrive &drive = drive_of(L, *get_vehicle(L), "set_engine_rotation_speed");
    drive.mDriveDynData.setEngineRotationSpeed(stack_of(L).get_float(2));
    return 0;
}

int add_force(lua_State *L) {
    PxVehicleDrive &drive = drive_of(L, *get_vehicle(L), "add_force");
    const Vector3 f = *stack_of(L).get_vector3(2);
    // `eFORCE` is integrated over the simulation step and divided by the mass, and the last
    // argument wakes a sleeping body. The vector is in world space and acts at the centre of mass.
    // A drive without an actor is left alone.
    if (PxRigidDynamic *body = drive.getRigidDynamicActor())
        body->addForce(PxVec3(f.x, f.y, f.z), PxForceMode::eFORCE, true);
    return 0;
}

int num_wheels(lua_State *L) {
    lua_pushinteger(L, lua_Integer(get_vehicle(L)->physics.total_wheels()));
    return 1;
}

// The 0-based wheel of argument 2.
u32 wheel_index(lua_State *L, const Vehicle &v) {
    const u32 k = stack_of(L).get_index(2);
    const u32 n = v.physics.total_wheels();
    // With 4 wheels, indices 0 to 3 pass and 4 is refused; with no wheels every index is. Callers
    // use the index unchecked after this.
    if (k >= n) luaL_error(L, "Wheel index %d out of range for vehicle with %d wheels", int(k), int(n));
    return k;
}

// The common path of the suspension and tire getters: they return what is stored for the wheel and
// compute nothing. No drive is asked for, so a vehicle without one can answer too. The reference
// points into the vehicle and is meant for reading within the same call.
const PxWheelQueryResult &result_of(lua_State *L) {
    const Vehicle *v = get_vehicle(L);
    return v->physics.wheel_results[wheel_index(L, *v)];
}

int wheel_rotation_speed(lua_State *L) {
    const Vehicle *v = get_vehicle(L);
    // The wheel is checked before the drive, so a bad index is the error reported when both are
    // wrong.
    const u32 wheel = wheel_index(L, *v);
    return number(L, drive_of(L, *v, "wheel_rotation_speed").getWheelRotationSpeed(wheel));
}

int wheel_rotation_angle(lua_State *L) {
    const Vehicle *v = get_vehicle(L);
    const u32 wheel = wheel_index(L, *v);
    return number(L, drive_of(L, *v, "wheel_rotation_angle").getWheelRotationAngle(wheel));
}

int set_wheel_rotation_speed(lua_State *L) {
    const Vehicle *v = get_vehicle(L);
    const u32 wheel = wheel_index(L, *v);
    // Read before the drive is asked for: every argument is checked before anything changes.
    const float speed = stack_of(L).get_float(3);
    drive_of(L, *v, "set_wheel_rotation_speed").setWheelRotationSpeed(wheel, speed);
    return 0;
}

int set_wheel_rotation_angle(lua_State *L) {
    const Vehicle *v = get_vehicle(L);
    const u32 wheel = wheel_index(L, *v);
    const float angle = stack_of(L).get_float(3);
    drive_of(L, *v, "set_wheel_rotation_angle").setWheelRotationAngle(wheel, angle);
    return 0;
}

int steer_angle(lua_State *L) {
    // The angle is in radians, as PhysX stores it.
    return number(L, result_of(L).steerAngle);
}

int suspension_jounce(lua_State *L) {
    // How far the spring is compressed from its rest position; it is negative when the wheel hangs
    // below that.
    return number(L, result_of(L).suspJounce);
}

int tire_longitudinal_slip(lua_State *L) {
    return number(L, result_of(L).longitudinalSlip);
}

int tire_lateral_slip(lua_State *L) {
    return number(L, result_of(L).lateralSlip);
}

int tire_friction(lua_State *L) {
    return number(L, result_of(L).tireFriction);
}

int tire_drivable_surface_index(lua_State *L) {
    // PhysX marks a wheel that touches nothing with the unknown type 0xffffffff, so scripts should
    // expect a value that is no index into their surfaces.
    lua_pushinteger(L, lua_Integer(result_of(L).tireSurfaceType));
    return 1;
}

int tire_drivable_surface_contact_point(lua_State *L) {
    // For a wheel in the air PhysX leaves the point at (0, 0, 0), which cannot be told from a
    // contact at the origin; the contact normal is zero as well.
    return vector(L, result_of(L).tireContactPoint);
}

int tire_drivable_surface_contact_normal(lua_State *L) {
    return vector(L, result_of(L).tireContactNormal);
}

int tire_longitudinal_dir(lua_State *L) {
    return vector(L, result_of(L).tireLongitudinalDir);
}

int tire_lateral_dir(lua_State *L) {
    return vector(L, result_of(L).tireLateralDir);
}

int suspension_force(lua_State *L) {
    return number(L, result_of(L).suspSpringForce);
}

int suspension_line_start(lua_State *L) {
    // With the direction below, this describes the line along which the suspension looked for the
    // ground.
    return vector(L, result_of(L).suspLineStart);
}

int suspension_line_dir(lua_State *L) {
    return vector(L, result_of(L).suspLineDir);
}

// The strings are the names scripts call, so renaming a C++ function leaves scripts working while
// renaming a string does not. `actor` is the one entry whose function has another name.
const ScriptFunction FUNCTIONS[] = {
    {"has_tank_physics", has_tank_physics},
    {"has_wheeled_physics", has_wheeled_physics},
    {"forward_speed", forward_speed},
    {"sideways_speed", sideways_speed},
    {"is_in_air", is_in_air},
    {"position", position},
    {"rotation", rotation},
    {"forward", forward},
    {"unit", unit},
    {"actor", vehicle_actor},
    {"set_wheeled_brake", set_wheeled_brake},
    {"set_wheeled_handbrake", set_wheeled_handbrake},
    {"set_wheeled_steer", set_wheeled_steer},
    {"set_tank_left_thrust", set_tank_left_thrust},
    {"set_tank_right_thrust", set_tank_right_thrust},
    {"set_tank_left_brake", set_tank_left_brake},
    {"set_tank_right_brake", set_tank_right_brake},
    {"set_accelerator", set_accelerator},
    {"num_forward_gears", num_forward_gears},
    {"current_gear", current_gear},
    {"set_gear", set_gear},
    {"set_gear_up", set_gear_up},
    {"set_gear_down", set_gear_down},
    {"is_auto_gears_enabled", is_auto_gears_enabled},
    {"set_auto_gears_enabled", set_auto_gears_enabled},
    {"set_input_smoothing_enabled", set_input_smoothing_enabled},
    {"engine_rotation_speed", engine_rotation_speed},
    {"set_engine_rotation_speed", set_engine_rotation_speed},
    {"add_force", add_force},
    {"num_wheels", num_wheels},
    {"wheel_rotation_speed", wheel_rotation_speed},
    {"steer_angle", steer_angle},
    {"wheel_rotation_angle", wheel_rotation_angle},
    {"suspension_jounce", suspension_jounce},
    {"tire_longitudinal_slip", tire_longitudinal_slip},
    {"tire_lateral_slip", tire_lateral_slip},
    {"tire_friction", tire_friction},
    {"tire_drivable_surface_index", tire_drivable_surface_index},
    {"tire_drivable_surface_contact_point", tire_drivable_surface_contact_point},
    {"tire_drivable_surface_contact_normal", tire_drivable_surface_contact_normal},
    {"tire_longitudinal_dir", tire_longitudinal_dir},
    {"tire_lateral_dir", tire_lateral_dir},
    {"suspension_force", suspension_force},
    {"suspension_line_start", suspension_line_start},
    {"suspension_line_dir", suspension_line_dir},
    {"set_wheel_rotation_speed", set_wheel_rotation_speed},
    {"set_wheel_rotation_angle", set_wheel_rotation_angle},
};

} // namespace

void load_vehicle_api(LuaEnvironment &env, Application *, Allocator &) {
    register_functions(env, "Vehicle", FUNCTIONS);
}

} // namespace tarrowen
