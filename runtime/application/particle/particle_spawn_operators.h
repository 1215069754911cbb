#pragma once

#include "application/particle/particle_operator.h"

// The spawn operators that give new particles their starting values and places, with the checks
// of their records. The table in particle_operator.cpp holds them by code.
namespace tarrowen::particle_operators {

// Values and copies.
void init_zero(SpawnOperatorContext *c);               // 0
void init_random_float(SpawnOperatorContext *c);       // 1
void init_random_integer(SpawnOperatorContext *c);     // 5
void init_inherited_velocity(SpawnOperatorContext *c); // 6
void init_copy_channel(SpawnOperatorContext *c);       // 7
void init_constant_word(SpawnOperatorContext *c);      // 15
void init_constant_vector(SpawnOperatorContext *c);    // 16
void init_serial_number(SpawnOperatorContext *c);      // 18
void init_scale_by_variable(SpawnOperatorContext *c);  // 20
void init_emitter_axes(SpawnOperatorContext *c);       // 21

bool check_init_zero(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_float_channel(const u8 *record, u64 size, const OperatorCheckScope &scope);  // 1, 5, 15, 18
bool check_vector_channel(const u8 *record, u64 size, const OperatorCheckScope &scope); // 6, 16, shapes
bool check_init_copy_channel(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_init_scale_by_variable(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_two_vector_channels(const u8 *record, u64 size, const OperatorCheckScope &scope); // 9, 21

// Emitter shapes.

// Two axes perpendicular to d, which need not be unit length: t from the y-z or the x-y plane
// (0 for a d too short), b = d x t.
struct PerpendicularFrame {
    Vector3 t, b;
};
PerpendicularFrame perpendicular_frame(const Vector3 &d);

void init_cone_velocity(SpawnOperatorContext *c);        // 2
void init_sphere_position(SpawnOperatorContext *c);      // 3
void init_box_position(SpawnOperatorContext *c);         // 4
void init_box_velocity(SpawnOperatorContext *c);         // 8
void init_random_frame(SpawnOperatorContext *c);         // 9
void init_random_direction(SpawnOperatorContext *c);     // 10
void init_cylinder_position(SpawnOperatorContext *c);    // 11
void init_cylindrical_velocity(SpawnOperatorContext *c); // 12
void init_point_list_position(SpawnOperatorContext *c);  // 13
void init_baked_point_position(SpawnOperatorContext *c); // 14

bool check_init_cylinder_position(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_init_point_list_position(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_init_baked_point_position(const u8 *record, u64 size, const OperatorCheckScope &scope);

// Splines, programs and mesh surfaces.
void init_program(SpawnOperatorContext *c);               // 17
void init_spline_position(SpawnOperatorContext *c);       // 19
void init_mesh_surface_position(SpawnOperatorContext *c); // 22

bool check_program(const u8 *record, u64 size, const OperatorCheckScope &scope); // 17, 27
bool check_init_spline_position(const u8 *record, u64 size, const OperatorCheckScope &scope);

} // namespace tarrowen::particle_operators
