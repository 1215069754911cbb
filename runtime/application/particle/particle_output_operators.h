/*
 * Declares the operators that turn a cloud's particles into packed output records, each paired
 * with a check of the bytes that configure it. An operator takes just the context, which carries
 * the record cursor, channel view, output memory and stride, time, camera pose and scratch memory.
 * RibbonVisualizer::draw fills such a context and hands it to run_output_list with the list's
 * operator count. A check gets the record, its available size and a scope instead, so it needs
 * neither particles nor a camera.
 */
#pragma once

#include "application/particle/particle_operator.h"

// The output operators, with the checks of their records. The table in particle_operator.cpp
// holds them by code. Particle i writes output record i, at out + i x stride + the record's offset.
namespace tarrowen::particle_operators {

// Channel writers: values that do not depend on the camera.
void out_vector3(OutputOperatorContext *c);            // 0
void out_constant_component(OutputOperatorContext *c); // 1
void out_constant(OutputOperatorContext *c);           // 2
void out_curve_scaled(OutputOperatorContext *c);       // 3
void out_packed_color(OutputOperatorContext *c);       // 4
void out_component(OutputOperatorContext *c);          // 5
void out_floor(OutputOperatorContext *c);              // 7
void out_normalized(OutputOperatorContext *c);         // 12
void out_float_color(OutputOperatorContext *c);        // 14
void out_ratio(OutputOperatorContext *c);              // 18
void out_euler_quaternion(OutputOperatorContext *c);   // 19
void out_size_curves(OutputOperatorContext *c);        // 20

// The operators have no size parameter, so a record's bounds must be settled by its check before
// the operator reads it. A new operator needs both functions.
bool check_out_vector3(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_constant_component(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_constant(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_curve_scaled(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_packed_color(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_float_color(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_component(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_floor(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_normalized(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_ratio(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_euler_quaternion(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_size_curves(const u8 *record, u64 size, const OperatorCheckScope &scope);

// Camera, culling and ribbons. The camera pose rows are right, forward, up and position.
void out_screen_angle(OutputOperatorContext *c);     // 6
// RibbonVisualizer::draw reads the view's count again after the list has run, so an operator that
// lowers it shortens the draw.
void out_distance_fade(OutputOperatorContext *c);    // 8
void out_cull_transparent(OutputOperatorContext *c); // 9
void out_speed_stretch(OutputOperatorContext *c);    // 10
void out_tangent_frame(OutputOperatorContext *c);    // 11
void out_aspect(OutputOperatorContext *c);           // 13
void out_rotation_axes(OutputOperatorContext *c);    // 15
// A ribbon's scratch memory ends in an extra block behind capacity x scratch stride bytes: 12
// bytes of origin, then one u32 index per visible particle. With capacity 100 and 16 scratch bytes
// it starts at byte 1600.
void out_ribbon_segments(OutputOperatorContext *c);  // 16
void out_ribbon_head(OutputOperatorContext *c);      // 17

bool check_out_screen_angle(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_distance_fade(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_cull_transparent(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_speed_stretch(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_tangent_frame(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_aspect(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_rotation_axes(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_ribbon_segments(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_out_ribbon_head(const u8 *record, u64 size, const OperatorCheckScope &scope);

} // namespace tarrowen::particle_operators
