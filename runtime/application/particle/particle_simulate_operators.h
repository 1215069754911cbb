#pragma once

#include "application/particle/particle_operator.h"

// The simulate operators for life, integration, channel arithmetic and motion relative to the
// emitter, with the checks of their records. The table in particle_operator.cpp holds them by code.
namespace tarrowen::particle_operators {

// Life, integration and channel arithmetic; the same in both variants.
void age_and_kill(SimulateOperatorContext *c);          // 0
void integrate_velocity(SimulateOperatorContext *c);    // 1
void curve_acceleration(SimulateOperatorContext *c);    // 2
void constant_acceleration(SimulateOperatorContext *c); // 3
void frame_animation(SimulateOperatorContext *c);       // 4
void curve_rate(SimulateOperatorContext *c);            // 5
void rest_aging(SimulateOperatorContext *c);            // 15
void variable_box(SimulateOperatorContext *c);          // 18
void set_from_variable(SimulateOperatorContext *c);     // 19
void multiply_channels(SimulateOperatorContext *c);     // 20
void add_scaled_rate(SimulateOperatorContext *c);       // 24

bool check_age_and_kill(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_integrate_velocity(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_curve_acceleration(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_constant_acceleration(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_frame_animation(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_curve_rate(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_rest_aging(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_variable_box(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_set_from_variable(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_two_float_channels(const u8 *record, u64 size, const OperatorCheckScope &scope); // 20, 24

// Wind, attraction and emitter-relative motion. Variant 1 of wind and pull_to_target leaves out
// the noise and the jitter.
void wind(SimulateOperatorContext *c);                   // 10
void wind_reduced(SimulateOperatorContext *c);           // 10, variant 1
void wrap_box(SimulateOperatorContext *c);               // 11
void follow_emitter(SimulateOperatorContext *c);         // 17
void vortex(SimulateOperatorContext *c);                 // 21
void pull_to_target(SimulateOperatorContext *c);         // 26
void pull_to_target_reduced(SimulateOperatorContext *c); // 26, variant 1

bool check_wind(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_wrap_box(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_follow_emitter(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_vortex(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_pull_to_target(const u8 *record, u64 size, const OperatorCheckScope &scope);

// Emission: events the particle system handles after every cloud is simulated.
struct SpawnRequest {
    u32 target; // cloud record index
    Vector3 position, velocity;
    u32 count;
};
static_assert(sizeof(SpawnRequest) == 32);
// Writes a spawn request unless its target has no room left; false when it had none.
bool append_spawn(SimulateOperatorContext *c, u32 target, const Vector3 &position, const Vector3 &velocity,
                  u32 n);

void child_emission(SimulateOperatorContext *c);        // 7
void trail_spawn(SimulateOperatorContext *c);           // 8
void rate_emitter(SimulateOperatorContext *c);          // 12
void burst_emitter(SimulateOperatorContext *c);         // 13
void vector_field_sampling(SimulateOperatorContext *c); // 25, variant 0 only

bool check_child_emission(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_trail_spawn(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_rate_emitter(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_burst_emitter(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_vector_field_sampling(const u8 *record, u64 size, const OperatorCheckScope &scope);

// Collision. The heightfield, raycast and spawning operators have no reduced variant.
// heightfield_collision's state: the u64 address of its grid record (0 until set up), then the
// 24-byte record and the R x R heights.
enum : u32 { HEIGHTFIELD_STATE_HEADER = 8 + 24 };
// A heightfield fill request: the grid that heightfield_collision keeps at `state_offset` of the
// cloud's state, by value, so that the answer can be matched against the grid when it comes back.
struct HeightfieldRequest {
    u32 cloud; // record index
    u32 state_offset;
    float origin_x, origin_y, cell;
    u32 resolution;
    float z; // where the rays start
};
// The ground under (x, y) of a heightfield record (header and heights, at any byte offset):
// -10000 and (0, 0, 1) outside the grid.
struct HeightSample {
    float height;
    Vector3 normal;
};
HeightSample heightfield_sample(const u8 *field, float x, float y);

void ground_plane_collision(SimulateOperatorContext *c); // 6
void collision_spawn(SimulateOperatorContext *c);        // 9
void heightfield_collision(SimulateOperatorContext *c);  // 14
void raycast_sampling(SimulateOperatorContext *c);       // 22
void plane_collision(SimulateOperatorContext *c);        // 23

bool check_ground_plane_collision(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_collision_spawn(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_heightfield_collision(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_raycast_sampling(const u8 *record, u64 size, const OperatorCheckScope &scope);
bool check_plane_collision(const u8 *record, u64 size, const OperatorCheckScope &scope);

// Vector programs and splines; neither has a reduced variant other than itself.
void simulate_program(SimulateOperatorContext *c); // 27, variant 0 only
void spline_follow(SimulateOperatorContext *c);    // 28

bool check_spline_follow(const u8 *record, u64 size, const OperatorCheckScope &scope);

} // namespace tarrowen::particle_operators
