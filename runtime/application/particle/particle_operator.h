#pragma once

#include "application/particle/particle_channels.h"
#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class RenderMeshObject;

// Operators are stateless functions of one argument, their context. Spawn and output operators
// read their record through the cursor and leave it just past the record; simulate operators find
// theirs at `record_offset` in the cloud's operator data area.
struct SpawnOperatorContext {
    const u8 **cursor;
    ParticleChannels *channels;   // count already includes the new particles
    u32 new_count;                // the new particles are count - new_count .. count - 1
    const Matrix4x4 *spawn_frame; // rows 0-2 the cloud's world axes, row 3 the spawn position
    const Vector3 *inherited_velocity;
    u32 *random;
    u64 link_id;                         // operators compare its low 32 bits
    const RenderMeshObject *linked_mesh; // the render thread's twin of the linked emitter mesh
    const void *linked_scene_graph;      // u32 node count, then a 64-byte world pose per node
    const Vector3 *variables;
};

struct SimulateOperatorContext {
    u32 cloud_id; // record index of the cloud, copied into world requests
    u32 record_offset;
    const u8 *data_area;
    u8 *state_area; // zeroed at construction, kept for the cloud's life
    ParticleChannels *channels;
    float dt;
    float normalized_time;
    float time;
    const Matrix4x4 *cloud_pose;
    const Vector3 *system_velocity;
    float emission_fraction; // scales emission counts
    Array<u8> *events;       // see particle_event.h
    const Vector3 *variables;
    u32 *random;
    void *raycast_cache;
    // Particles each target cloud (by record index) can still take this update; null: no limit. A
    // spawn request beyond it could only meet a full cloud, so it is not written.
    u32 *spawn_room;
    u32 spawn_room_count;
};

struct OutputOperatorContext {
    const u8 **cursor;
    ParticleChannels *channels; // a copy of the cloud's view; an operator may lower its count
    u8 *out;                    // record i at out + i * stride
    u32 stride;
    float normalized_time;
    const Matrix4x4 *camera_pose; // rows right, forward, up, position
    u8 *extra_base;
    u32 extra_offset; // the extra block lies at extra_base + extra_offset * capacity
};

using SpawnOperatorFunction = void (*)(SpawnOperatorContext *);
using SimulateOperatorFunction = void (*)(SimulateOperatorContext *);
using OutputOperatorFunction = void (*)(OutputOperatorContext *);

// What a record may name: the cloud's channel layout and state area, the effect's variables and
// cloud records, and for an output record the size of the visualizer's output record (0 elsewhere).
struct OperatorCheckScope {
    const u32 *layout;
    u32 state_size;
    u32 variable_count;
    u32 cloud_count;
    u32 stride;
};

// Checks an operator's record before the effect is used: true when the operator can run on it
// without leaving the record, the cloud's channels and state or the system's variables. `size` is
// the record's length for a list record; for a simulate record, the bytes from it to the end of its
// cloud record.
using OperatorRecordCheck = bool (*)(const u8 *record, u64 size, const OperatorCheckScope &scope);

// How long a record in a spawn or output list is: `fixed` bytes, plus, where `count_field` is not
// NO_FIELD, the u32 at that offset times `per_item`. Records that state their own size use
// fixed 0 and per_item 1.
struct OperatorRecordSize {
    enum : u32 { NO_FIELD = 0xFFFFFFFFu };
    u32 fixed;
    u32 count_field;
    u32 per_item;
};

struct SpawnOperator {
    u32 code;
    SpawnOperatorFunction function;
    OperatorRecordSize size;
    OperatorRecordCheck check; // null: the size is all there is to check
};

// Either variant may be null: the driver skips it. Variant 1 is the reduced update.
struct SimulateOperator {
    u32 code;
    SimulateOperatorFunction variant[2];
    OperatorRecordCheck check; // null: only the record's start is checked
};

struct OutputOperator {
    u32 code;
    OutputOperatorFunction function;
    OperatorRecordSize size;
    OperatorRecordCheck check;
};

namespace particle_operators {

enum : u32 { SPAWN_COUNT = 23, SIMULATE_COUNT = 29, OUTPUT_COUNT = 21 };

// The fixed tables, indexed by code.
const SpawnOperator &spawn(u32 code);
const SimulateOperator &simulate(u32 code);
const OutputOperator &output(u32 code);

// The byte length of a list record; a count times a per-item size cannot wrap in 64 bits.
u64 record_size(const OperatorRecordSize &size, const u8 *record);

// Drivers. Spawn runs every operator even for a batch of zero particles, so every record is
// stepped over; simulate skips a null function of the variant; output leaves the drawn count in
// the context's view.
void run_spawn_list(const u8 *list, u32 count, SpawnOperatorContext &context);
void run_simulate_list(const u8 *list, u32 count, u32 variant, SimulateOperatorContext &context);
void run_output_list(const u8 *list, u32 count, OutputOperatorContext &context);

// For tests: puts `entry` in its code's slot and returns what was there.
SpawnOperator replace_spawn(const SpawnOperator &entry);
SimulateOperator replace_simulate(const SimulateOperator &entry);
OutputOperator replace_output(const OutputOperator &entry);

} // namespace particle_operators
} // namespace tarrowen
