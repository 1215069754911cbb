#pragma once

#include "application/unit/unit_reference.h"
#include "foundation/collection/array.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class Level;
class ShadingEnvironment;
class World;
class Gui;
class PhysxPhysicsWorld;
struct ObjectSetNames;

// The world as script modules and game extensions reach it: each function checks its inputs, ends
// the process with an assertion naming itself when one fails, and forwards to the world. Main
// thread only.
namespace plugin_api::world {

// A material for one slot of a unit being spawned.
struct SlotMaterial {
    u32 first;  // slot name (IdString32)
    u64 second; // material resource name (IdString64)
};

UnitReference spawn_unit(World &world, IdString64 unit_name, const Matrix4x4 &pose);
// A material name or level name of 0 stands for none; `static_unit` is the unit's static default.
UnitReference spawn_unit(World &world, IdString64 unit_name, const Matrix4x4 &pose, IdString64 material_name,
                         bool trigger_flow, IdString64 level_name, bool static_unit);
UnitReference spawn_unit(World &world, IdString64 unit_name, const Matrix4x4 &pose,
                         const Array<SlotMaterial> &materials, bool trigger_flow, IdString64 level_name,
                         bool static_unit);
void destroy_unit(World &world, UnitReference unit);
// Append to `out`.
void units_by_resource(World &world, IdString64 unit_name, Array<UnitReference> &out);
// One of the units spawned under that level name, drawn from the process-wide random state;
// UNIT_REFERENCE_NONE when there is none.
UnitReference unit_by_name(World &world, IdString64 level_name);
void link_unit(World &world, UnitReference child, u32 child_node, UnitReference parent, u32 parent_node);
void unlink_unit(World &world, UnitReference unit);
void update_unit(World &world, UnitReference unit);
PhysxPhysicsWorld *physics_world(World &world);

// Levels. A level that is not loaded is fatal ("Level not loaded: %s"); a callback name makes the
// spawn run the application's forced render update with it.
Level *load_level(World &world, IdString64 level_name, const Matrix4x4 &pose, IdString64 level_id,
                  const char *callback_name);
Level *load_level_with_object_sets(World &world, IdString64 level_name, const ObjectSetNames &requested,
                                   const ObjectSetNames &ignored, const Matrix4x4 &pose, IdString64 level_id,
                                   const char *callback_name);
// Only one of the world's own levels, not a nested one.
void destroy_level(World &world, Level *level);

void umbra_toggle(World &world);
void umbra_toggle_shadow_culling(World &world);
void umbra_config(World &world, IdString32 name, float value);
// Clear line of sight between the points; true without loaded occlusion data.
bool umbra_has_line_of_sight(World &world, const Vector3 &from, const Vector3 &to);
// One result per pair (non-zero: clear line of sight); at most the first 128 pairs are answered.
void umbra_has_line_of_sight_many(World &world, const Array<Vector3> &start_points,
                                  const Array<Vector3> &end_points, Array<u32> &results);

// The shading environment the render configuration's "default_shading_environment" names; null
// when the configuration names none.
ShadingEnvironment *create_shading_environment(World &world);

// Particle effects of the world's particle world. The effect must be loaded; ids and variable
// indices are the particle world's own.
u32 create_particles(World &world, IdString64 effect, const Matrix4x4 &pose);
// `policy`: 0 destroy, 1 stop, 2 unlink, what the effect does when the unit goes.
void link_particles(World &world, u32 id, UnitReference unit, u32 node, const Matrix4x4 &local_pose,
                    u32 policy);
// A variable the effect lacks is fatal.
u32 find_particles_variable(World &world, IdString64 effect, IdString32 variable);

// GUIs of the world's GUI set. Each material must be a loaded material set; null `materials`: none.
Gui *create_screen_gui(World &world, const Vector2 &position, const Vector2 &scale, bool immediate,
                       bool dock_right, bool dock_top, const Array<u64> *materials);
Gui *create_world_gui(World &world, const Matrix4x4 &pose, float width, float height, bool shadow_caster,
                      bool immediate, const Array<u64> *materials);
void destroy_gui(World &world, Gui *gui);

} // namespace plugin_api::world
} // namespace tarrowen
