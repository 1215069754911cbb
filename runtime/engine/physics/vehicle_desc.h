#pragma once

#include "foundation/collection/array.h"
#include "foundation/types.h"

namespace tarrowen {

// A scene-graph node named by the vehicle, with the value the vehicle keeps for it.
struct VehicleNodeName {
    u32 name; // id32
    u32 value;
};

// One wheel of a vehicle description (the unit resource's wheel record, README of the unit data).
struct VehicleWheelDesc {
    explicit VehicleWheelDesc(Allocator &a) : nodes(a), friction_vs_slip(a) {}

    u32 node = 0; // the chassis shape's node this wheel hangs on
    Array<VehicleNodeName> nodes;
    float position[3] = {};
    float mass = 0;
    float radius_factor = 0;
    float centre_offset[3] = {}; // added to the wheel centre
    float max_brake_torque = 0;
    float max_hand_brake_torque = 0;
    float max_steer = 0;
    float damping_rate = 0;
    u32 tire_type = 0; // id32
    float lateral_stiffness_x = 0;
    float lateral_stiffness_y = 0;
    float longitudinal_stiffness = 0; // per unit gravity
    float tire_force_offset[3] = {};
    Array<float> friction_vs_slip; // up to six values over the default graph
    float max_compression = 0;
    float max_droop = 0;
    float spring_strength = 0;
    float spring_damper_rate = 0;
    float sprung_mass = 0; // 0: chassis mass / wheel count
    float travel_direction[3] = {};
    float suspension_force_offset[3] = {};
};

enum : u32 {
    VEHICLE_MAX_GEARS = 32,
    VEHICLE_MAX_STEER_PAIRS = 8,
    VEHICLE_MAX_SLIP_VALUES = 6,
    VEHICLE_RATES = 9,
};

// Rate slots, in the description's order.
enum VehicleRate : u32 {
    VEHICLE_RATE_ACCELERATOR,
    VEHICLE_RATE_BRAKE,
    VEHICLE_RATE_HAND_BRAKE,
    VEHICLE_RATE_STEER_LEFT,
    VEHICLE_RATE_STEER_RIGHT,
    VEHICLE_RATE_LEFT_THRUST,
    VEHICLE_RATE_RIGHT_THRUST,
    VEHICLE_RATE_LEFT_BRAKE,
    VEHICLE_RATE_RIGHT_BRAKE,
};

// The vehicle description of a unit resource.
struct VehicleDesc {
    explicit VehicleDesc(Allocator &a) : nodes(a), gear_ratios(a), steer_table(a), wheels(a) {}

    u8 created_at_spawn = 0;
    u32 name = 0;          // id32
    u32 physics_type = 0;  // id32: "wheeled" or "tank"
    u32 tank_model = 0;    // id32: "standard" or "special"
    u32 chassis_actor = 0; // id32 of the unit's actor
    u32 chassis_node = 0;  // id32
    Array<VehicleNodeName> nodes;
    float mass = 0;
    float centre_of_mass[3] = {};
    float inertia_factor = 0;
    float vertical_inertia_factor = 0;
    float chassis_centre[3] = {}; // wheel positions are taken relative to it
    float engine_peak_torque = 0;
    float engine_max_omega = 0;
    float engine_damping[3] = {}; // full throttle; zero throttle clutch engaged; disengaged
    u32 differential_type = 0;
    float front_rear_split = 0;
    float front_left_right_split = 0;
    float rear_left_right_split = 0;
    float centre_bias = 0;
    float front_bias = 0;
    float rear_bias = 0;
    u8 automatic_gears = 0;
    float final_ratio = 0;
    float gear_switch_time = 0;
    Array<float> gear_ratios; // reverse, neutral, first, ...
    float clutch_strength = 0;
    float ackermann_accuracy = 0;
    float rise_rates[VEHICLE_RATES] = {};
    float fall_rates[VEHICLE_RATES] = {};
    struct SteerPair {
        float speed, factor;
    };
    Array<SteerPair> steer_table;
    Array<VehicleWheelDesc> wheels;
};

} // namespace tarrowen
