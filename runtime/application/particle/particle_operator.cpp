/*
 * Keeps the spawn, simulate and output operator tables and runs an effect's operator lists through
 * them. A code is used directly as a table index without a range test, so lists must be validated
 * before they are run. Spawn and output lists are streams in which each code word is followed by
 * its record, and the operators advance a shared cursor over them. Simulate lists have entries of
 * equal size that give the offset of a record held elsewhere. The replace functions change the
 * same tables that the runners read.
 */
#include "application/particle/particle_operator.h"

#include "application/particle/particle_effect.h"
#include "application/particle/particle_output_operators.h"
#include "application/particle/particle_simulate_operators.h"
#include "application/particle/particle_spawn_operators.h"

namespace tarrowen::particle_operators {

namespace {

constexpr u32 NONE = OperatorRecordSize::NO_FIELD;
constexpr OperatorRecordSize fixed(u32 bytes) {
    // A record with no count field, so size_of never looks into it.
    return {bytes, NONE, 0};
}

// Code 16 is nothing at all: null in both variants.
template <u32 CODE> constexpr SimulateOperator pending_simulate() {
    // The check is null as well, so code that walks the table has to test it before calling it.
    return {CODE, {nullptr, nullptr}, nullptr};
}

// Operators that are the same function in both variants.
constexpr SimulateOperator both(u32 code, SimulateOperatorFunction f, OperatorRecordCheck check) {
    return {code, {f, f}, check};
}

// Constant-initialised, so that they are complete before any code runs.
SpawnOperator SPAWN[SPAWN_COUNT] = {
    {0, init_zero, fixed(8), check_init_zero},
    {1, init_random_float, fixed(12), check_float_channel},
    {2, init_cone_velocity, fixed(32), check_vector_channel},
    {3, init_sphere_position, fixed(12), check_vector_channel},
    {4, init_box_position, fixed(28), check_vector_channel},
    {5, init_random_integer, fixed(12), check_float_channel},
    {6, init_inherited_velocity, fixed(4), check_vector_channel},
    {7, init_copy_channel, fixed(12), check_init_copy_channel},
    {8, init_box_velocity, fixed(28), check_vector_channel},
    {9, init_random_frame, fixed(32), check_two_vector_channels},
    {10, init_random_direction, fixed(28), check_vector_channel},
    {11, init_cylinder_position, fixed(40), check_init_cylinder_position},
    {12, init_cylindrical_velocity, fixed(32), check_two_vector_channels},
    {13,
     init_point_list_position,
     {24, 20, 24},
     check_init_point_list_position}, // 24-byte points, counted at +20
    {14, init_baked_point_position, {0, 44, 1}, check_init_baked_point_position}, // its size stated at +44
    {15, init_constant_word, fixed(8), check_float_channel},
    {16, init_constant_vector, fixed(16), check_vector_channel},
    {17, init_program, {72, 68, 1}, check_program}, // the program's length at +68
    {18, init_serial_number, fixed(4), check_float_channel},
    {19, init_spline_position, fixed(64), check_init_spline_position},
    {20, init_scale_by_variable, fixed(12), check_init_scale_by_variable},
    {21, init_emitter_axes, fixed(8), check_two_vector_channels},
    {22, init_mesh_surface_position, fixed(20), check_vector_channel},
};

// Variant 1 is null for collision_spawn (9), heightfield_collision (14), code 16 (nothing at
// all), raycast_sampling (22), plane_collision (23), vector_field_sampling (25) and
// simulate_program (27).
SimulateOperator SIMULATE[SIMULATE_COUNT] = {
    both(0, age_and_kill, check_age_and_kill),
    both(1, integrate_velocity, check_integrate_velocity),
    both(2, curve_acceleration, check_curve_acceleration),
    both(3, constant_acceleration, check_constant_acceleration),
    both(4, frame_animation, check_frame_animation),
    both(5, curve_rate, check_curve_rate),
    both(6, ground_plane_collision, check_ground_plane_collision),
    both(7, child_emission, check_child_emission),
    both(8, trail_spawn, check_trail_spawn),
    {9, {collision_spawn, nullptr}, check_collision_spawn},
    {10, {wind, wind_reduced}, check_wind},
    both(11, wrap_box, check_wrap_box),
    both(12, rate_emitter, check_rate_emitter),
    both(13, burst_emitter, check_burst_emitter),
    {14, {heightfield_collision, nullptr}, check_heightfield_collision},
    both(15, rest_aging, check_rest_aging),
    pending_simulate<16>(), // none
    both(17, follow_emitter, check_follow_emitter),
    both(18, variable_box, check_variable_box),
    both(19, set_from_variable, check_set_from_variable),
    both(20, multiply_channels, check_two_float_channels),
    both(21, vortex, check_vortex),
    {22, {raycast_sampling, nullptr}, check_raycast_sampling},
    {23, {plane_collision, nullptr}, check_plane_collision},
    both(24, add_scaled_rate, check_two_float_channels),
    {25, {vector_field_sampling, nullptr}, check_vector_field_sampling},
    {26, {pull_to_target, pull_to_target_reduced}, check_pull_to_target},
    {27, {simulate_program, nullptr}, check_program},
    both(28, spline_follow, check_spline_follow),
};

// Lookup goes by position alone, so each entry must stand at the index equal to its code. All
// output records have a fixed size, unlike those of spawn codes 13, 14 and 17, whose length
// depends on a count in the record.
OutputOperator OUTPUT[OUTPUT_COUNT] = {
    {0, out_vector3, fixed(8), check_out_vector3},
    {1, out_constant_component, fixed(12), check_out_constant_component},
    {2, out_constant, fixed(8), check_out_constant},
    {3, out_curve_scaled, fixed(108), check_out_curve_scaled},
    {4, out_packed_color, fixed(268), check_out_packed_color},
    {5, out_component, fixed(12), check_out_component},
    {6, out_screen_angle, fixed(8), check_out_screen_angle},
    {7, out_floor, fixed(8), check_out_floor},
    {8, out_distance_fade, fixed(28), check_out_distance_fade},
    {9, out_cull_transparent, fixed(8), check_out_cull_transparent},
    {10, out_speed_stretch, fixed(24), check_out_speed_stretch},
    {11, out_tangent_frame, fixed(24), check_out_tangent_frame},
    {12, out_normalized, fixed(8), check_out_normalized},
    {13, out_aspect, fixed(12), check_out_aspect},
    {14, out_float_color, fixed(268), check_out_float_color},
    {15, out_rotation_axes, fixed(12), check_out_rotation_axes},
    {16, out_ribbon_segments, fixed(20), check_out_ribbon_segments},
    {17, out_ribbon_head, fixed(12), check_out_ribbon_head},
    {18, out_ratio, fixed(16), check_out_ratio},
    {19, out_euler_quaternion, fixed(16), check_out_euler_quaternion},
    {20, out_size_curves, fixed(276), check_out_size_curves},
};

u64 size_of(const OperatorRecordSize &size, const u8 *record) {
    if (size.count_field == NONE) return size.fixed;
    // Spawn code 13 with 3 points takes 24 + 3 * 24 = 96 bytes. The product is formed in 64 bits,
    // so a huge count gives a huge size instead of wrapping to a small one. The count word itself
    // must be readable before this is called.
    return size.fixed + u64(particle_effect::read_u32(record + size.count_field)) * size.per_item;
}

} // namespace

const SpawnOperator &spawn(u32 code) {
    // The code must be below SPAWN_COUNT. The reference points at the live table entry, so a later
    // replace_spawn shows through it.
    return SPAWN[code];
}
const SimulateOperator &simulate(u32 code) {
    // The same rule holds with SIMULATE_COUNT; an entry can have a null variant, which
    // run_simulate_list skips.
    return SIMULATE[code];
}
const OutputOperator &output(u32 code) {
    return OUTPUT[code];
}

u64 record_size(const OperatorRecordSize &size, const u8 *record) {
    return size_of(size, record);
}

void run_spawn_list(const u8 *list, u32 count, SpawnOperatorContext &context) {
    const u8 *cursor = list;
    // Operators move this local cursor through the context. The loop steps over the code word
    // alone, so each operator must leave the cursor just past its own record. With a 12-byte
    // record, the code is at 0, the record at 4 and the next code at 16; a wrong step makes the
    // next read take record bytes for a code.
    context.cursor = &cursor;
    for (u32 i = 0; i < count; ++i) {
        const u32 code = particle_effect::read_u32(cursor);
        cursor += 4;
        SPAWN[code].function(&context);
    }
    context.cursor = nullptr; // it pointed into this frame
}

void run_simulate_list(const u8 *list, u32 count, u32 variant, SimulateOperatorContext &context) {
    for (u32 i = 0; i < count; ++i) {
        const u8 *entry = list + u64(i) * particle_effect::SIMULATE_ENTRY_SIZE;
        // The first byte of an entry is the code and the next four are the record offset, so the
        // offset need not be aligned. The variant must be 0 or 1: for code 10 these select wind
        // and wind_reduced.
        const SimulateOperatorFunction f = SIMULATE[entry[0]].variant[variant];
        // Skipping is possible here because the next entry is found by its index and not by a
        // cursor the operator would have had to move.
        if (!f) continue;
        context.record_offset = particle_effect::read_u32(entry + 1);
        f(&context);
    }
}

void run_output_list(const u8 *list, u32 count, OutputOperatorContext &context) {
    const u8 *cursor = list;
    // This replaces whatever cursor the caller put in the context, and the caller's own cursor
    // variable does not move. Operators follow the same stepping rule as in run_spawn_list.
    context.cursor = &cursor;
    for (u32 i = 0; i < count; ++i) {
        const u32 code = particle_effect::read_u32(cursor);
        cursor += 4;
        OUTPUT[code].function(&context);
    }
    context.cursor = nullptr; // it pointed into this frame
}

SpawnOperator replace_spawn(const SpawnOperator &entry) {
    // The old entry is copied out before the write, so passing the result back to this function
    // restores the table. The write is unguarded and must not overlap a running list.
    const SpawnOperator old = SPAWN[entry.code];
    SPAWN[entry.code] = entry;
    return old;
}
SimulateOperator replace_simulate(const SimulateOperator &entry) {
    const SimulateOperator old = SIMULATE[entry.code];
    // Both variants and the check are exchanged together, so an entry meant to change one variant
    // must carry the other along.
    SIMULATE[entry.code] = entry;
    return old;
}
OutputOperator replace_output(const OutputOperator &entry) {
    const OutputOperator old = OUTPUT[entry.code];
    // The record size is replaced too, and it has to match how far the new function moves the
    // cursor.
    OUTPUT[entry.code] = entry;
    return old;
}

} // namespace tarrowen::particle_operators
