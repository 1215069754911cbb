#pragma once

#include "application/extensions/ai_locomotion_tables.h"
#include "application/extensions/packed_id_array.h"
#include "foundation/types.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {
class GameSession;
class Mover;
class PhysxPhysicsWorld;
struct NetworkTypeDef;
} // namespace tarrowen

namespace tarrowen::extensions {

// The leading slots of the navigation plug-in's query table (its `get_api`); the world is the
// plug-in's own, opaque here.
struct NavigationQueries {
    void (*destroy_query_dynamic_output)(void *output);
    u32 (*nav_tag_volume_count)(void *output);
    void *(*nav_tag_volume)(void *output, u32 index);
    void *(*tag_volumes_from_position)(void *world, const float *position, float a, float b);
    void (*move_on_navmesh)(void *world, const float *position, const float *velocity, float dt,
                            void *traverse_logic, float *out);
    bool (*raycango)(void *world, const float *start, const float *end, void *traverse_logic);
    bool (*raycast)(void *world, const float *start, const float *end, void *traverse_logic, float *out);
    bool (*triangle_from_pos)(void *world, const float *position, float above, float below, float *altitude,
                              float *a, float *b, float *c);
    bool (*inside_pos_from_outside_pos)(void *world, const float *position, float a, float b, float c,
                                        float d, void *traverse_logic, float *out);
};

struct HuskLocomotionExtension {
    UnitReference unit;
    Vector3 base_position;
    Vector3 error_offset;
    Vector3 extrapolation_offset;
    Vector3 constraint_min;
    Vector3 constraint_max;
    Vector3 animation_translation_scale;
    Vector3 velocity;
    void *traverse_logic;
    u32 game_object_id;
    u32 speed_variable;
    u32 teleport_count;
    float time_since_base;
    float animation_rotation_scale;
    bool network_driven;
    bool constrained;
    bool affected_by_gravity;
    bool network_driven_rotation;
    bool full_rotation;
    bool warned; // a missing game object or navigation plug-in was reported
};

// What the systems of the module share; one per process.
struct ExtensionModuleState {
    const NavigationQueries *navigation = nullptr;
    PhysxPhysicsWorld *physics_world = nullptr;
    void *navigation_world = nullptr;
    GameSession *session = nullptr;
    const NetworkTypeDef *position_type = nullptr;
    const NetworkTypeDef *velocity_type = nullptr;
    Allocator *query_allocator = nullptr;
    Quaternion falling_test_orientation = {-0.5f, 0.0f, 0.0f, -0.5f};
    AiLocomotionTables *ai = nullptr;
    PackedIdArray<HuskLocomotionExtension> *husks = nullptr;
};

ExtensionModuleState &module_state();

// The query table of the plug-in named "navigation", or null when none is loaded.
const NavigationQueries *find_navigation_queries();

// The first step of the AI update: active units whose unit is gone are queued (warned, naming the
// id), then every queued id is released.
void release_step(AiLocomotionTables &t);

// Whether the navigation mesh lies within 1.0 above or below the point.
bool on_navmesh(const ExtensionModuleState &s, const Vector3 &p);

// True when the mover's upright falling-test capsule at the centre touches nothing under
// "filter_environment_overlap" (also when that filter is unknown: warned once).
bool falling_test(ExtensionModuleState &s, const Mover &mover, const Vector3 &centre);

} // namespace tarrowen::extensions
