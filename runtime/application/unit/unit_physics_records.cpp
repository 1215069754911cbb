/*
 * Fills the actor, joint, mover and vehicle records of a unit resource from an archive. The data
 * carries no field names, so the order and width of the reads are the format: one read too many or
 * too few shifts everything after it. Lists store a count that is checked against a smallest
 * element size, and type words are asserted before they decide how much to read.
 */
#include "application/unit/unit_physics_records.h"

#include "engine/scene_resource/geometry_records.h"
#include "foundation/io/input_archive.h"
#include "foundation/utility/assert.h"

namespace tarrowen {

namespace {

// The smallest stored size of each record, against which element counts are checked.
enum : u64 {
    // This adds up to 84 bytes and leaves out the geometry, since mesh shapes store none; a
    // sphere's radius comes on top. A larger figure could reject valid data.
    SHAPE_BYTES = 4 + 4 + 4 + 64 + 4 + 4,
    // The sum is 132 bytes for each wheel. It has to be kept in step with read_wheel when a field
    // is added there.
    WHEEL_BYTES = 4 + 4 + 48 + 28 + 4 + 44,
};

} // namespace

// Reads the part common to all shapes, then the geometry that the type calls for. The members of
// geometry are alternatives, and only the one that matches the type is filled.
void ActorResource::Shape::serialize(InputArchive &archive) {
    archive.read(type);
    // The type decides what follows: anything else would misread the rest of the resource.
    TW_ASSERT(type <= SHAPE_HEIGHT_FIELD, "%s", "");
    archive.read(shape_template);
    archive.read(material_template);
    archive.read(&local_pose, sizeof(local_pose));
    archive.read(cooked);
    archive.read(value);
    switch (type) {
    case SHAPE_SPHERE:
        archive.read(geometry.radius);
        break;
    case SHAPE_BOX:
        archive.read(&geometry.half_extents, sizeof(geometry.half_extents));
        break;
    case SHAPE_CAPSULE:
        archive.read(geometry.capsule.radius);
        archive.read(geometry.capsule.half_height);
        break;
    case SHAPE_HEIGHT_FIELD: {
        HeightField &h = geometry.height_field;
        // Rows are stored before columns.
        archive.read(h.rows);
        archive.read(h.columns);
        archive.read(h.height_scale);
        archive.read(h.row_scale);
        archive.read(h.column_scale);
        archive.read(h.flags);
        break;
    }
    default: // meshes come whole from the cooked data
        break;
    }
}

// Reads the fixed words, the shapes and then the trailing values. The shape list varies in length,
// so what follows it can only be found by reading every shape in full.
void ActorResource::serialize(InputArchive &archive) {
    archive.read(name);
    archive.read(actor_template);
    archive.read(node);
    archive.read(template_override);
    // Ten shapes need at least 840 bytes, so a count can be checked before the array is sized by
    // it.
    shapes.resize(read_count(archive, SHAPE_BYTES));
    for (Shape &s : shapes)
        s.serialize(archive);
    archive.read(&values, sizeof(values));
    // enable_physics makes the actor at spawn when this is not zero.
    archive.read(flag);
}

// Gives the number of 32-bit words stored after the type: type 1 has 7, which serialize reads as
// 28 bytes. Types without a case of their own store none.
u32 JointDesc::type_words(u32 type) {
    switch (type) {
    case 0:
        return 15;
    case 1:
        return 7;
    case 5:
        return 5;
    default:
        return 0;
    }
}

// The frames of the two sides are stored alternately, first and second for each axis, and not one
// whole side after the other.
void JointDesc::serialize(InputArchive &archive) {
    archive.read(name);
    archive.read(flag);
    archive.read(first_actor);
    archive.read(second_actor);
    archive.read(&first_x_axis, sizeof(first_x_axis));
    archive.read(&second_x_axis, sizeof(second_x_axis));
    archive.read(&first_y_axis, sizeof(first_y_axis));
    archive.read(&second_y_axis, sizeof(second_y_axis));
    archive.read(&vector, sizeof(vector));
    archive.read(&first_position, sizeof(first_position));
    archive.read(&second_position, sizeof(second_position));
    archive.read(&values, sizeof(values));
    archive.read(type);
    TW_ASSERT(type <= MAX_TYPE, "%s", "");
    // Types store different numbers of words, so the array is cleared first: after type 5 fills 5
    // words the rest are 0 and not left over. The array must have room for the longest case, 15
    // words.
    for (u32 &w : type_data)
        w = 0;
    archive.read(type_data, 4 * type_words(type));
}

// The record has a fixed length, with no counts or types to check.
void MoverDesc::serialize(InputArchive &archive) {
    archive.read(name);
    archive.read(height);
    archive.read(radius);
    archive.read(collision_filter);
    archive.read(slope_limit);
    archive.read(actor_collision_event);
    archive.read(mover_collision_event);
}

// Order and widths are the record's; which field each word is follows the README of the unit data.
static void read_wheel(InputArchive &archive, VehicleWheelDesc &w) {
    archive.read(w.node);
    archive.read(w.nodes);
    archive.read(w.position);
    archive.read(w.mass);
    archive.read(w.radius_factor);
    archive.read(w.centre_offset);
    archive.read(w.max_brake_torque);
    archive.read(w.max_hand_brake_torque);
    archive.read(w.max_steer);
    archive.read(w.damping_rate);
    archive.read(w.tire_type);
    archive.read(w.lateral_stiffness_x);
    archive.read(w.lateral_stiffness_y);
    archive.read(w.longitudinal_stiffness);
    archive.read(w.tire_force_offset);
    archive.read(w.friction_vs_slip);
    archive.read(w.max_compression);
    archive.read(w.max_droop);
    archive.read(w.spring_strength);
    archive.read(w.spring_damper_rate);
    archive.read(w.sprung_mass);
    archive.read(w.travel_direction);
    archive.read(w.suspension_force_offset);
}

// Everything up to the wheels is read first, as the wheel list with its own count closes the
// record.
void VehicleResource::serialize(InputArchive &archive) {
    // enable_physics builds the vehicle at spawn only when this is set and the unit has exactly
    // one vehicle.
    archive.read(created_at_spawn);
    archive.read(name);
    archive.read(physics_type);
    archive.read(tank_model);
    archive.read(chassis_actor);
    archive.read(chassis_node);
    archive.read(nodes);
    archive.read(mass);
    archive.read(centre_of_mass);
    archive.read(inertia_factor);
    archive.read(vertical_inertia_factor);
    archive.read(chassis_centre);
    archive.read(engine_peak_torque);
    archive.read(engine_max_omega);
    archive.read(engine_damping);
    archive.read(differential_type);
    archive.read(front_rear_split);
    archive.read(front_left_right_split);
    archive.read(rear_left_right_split);
    archive.read(centre_bias);
    archive.read(front_bias);
    archive.read(rear_bias);
    archive.read(automatic_gears);
    archive.read(final_ratio);
    archive.read(gear_switch_time);
    archive.read(gear_ratios);
    archive.read(clutch_strength);
    archive.read(ackermann_accuracy);
    archive.read(rise_rates);
    archive.read(fall_rates);
    archive.read(steer_table);
    // The array gets its final size before any wheel is read, so the loop fills the elements in
    // place and in stored order.
    wheels.resize(read_count(archive, WHEEL_BYTES));
    for (VehicleWheelDesc &w : wheels)
        read_wheel(archive, w);
}

} // namespace tarrowen
