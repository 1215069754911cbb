#pragma once

#include "application/unit/unit_reference.h"
#include "foundation/collection/array.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class Actor;
class Camera;
struct DynamicDataStore;
class LODObject;
class Level;
class Light;
class MeshObject;
class Mover;
struct JointHandle;
struct Vehicle;
class World;

// A unit's nodes, poses and scene graph as script modules and game extensions reach them, by
// reference. A reference that does not resolve ends the process with an assertion naming the
// function; so does a node index past the unit's nodes. Main thread only.
namespace plugin_api::unit {

bool has_node(UnitReference unit, IdString32 name);
// The first node of that name; a missing name is fatal.
u32 node(UnitReference unit, IdString32 name);

// Pointers into the unit's own storage, valid while it lives.
LocalTransform *local_pose(UnitReference unit, u32 node);
Matrix4x4 *world_pose(UnitReference unit, u32 node);
// The same for a unit the caller already resolved (a script call that checked its handle).
Matrix4x4 *world_pose(Unit &unit, u32 node);

// Writes the node's local transform and keeps the unit moving for 5 frames.
void set_local(UnitReference unit, u32 node, const LocalTransform *pose);
// As set_local, for a unit with physics, whose kinematic bodies (and those of the units linked
// below it) are to jump to the new poses.
void teleport_local(UnitReference unit, u32 node, const LocalTransform *pose);

Level *level(UnitReference unit);
World *world(UnitReference unit);

// current x previous^-1 of the node's world pose; the identity without previous poses.
Matrix4x4 &delta_pose(UnitReference unit, u32 node, Matrix4x4 &out);

u32 num_scene_graph_items(UnitReference unit);
// The parent node (in the parent unit for a node linked to another unit), or -1.
i32 scene_graph_parent(UnitReference unit, u32 node);
// Links the node under `parent` of the same graph keeping its world pose; a negative parent
// detaches it.
void scene_graph_link(UnitReference unit, u32 node, i32 parent);
// Appends the names of the unit's bones; the texts belong to the "bones" resource.
void bones(UnitReference unit, Array<const char *> &out);
// Copies every local transform but the root's from `source`; the graphs must have equal sizes.
void copy_scene_graph_local_from(UnitReference destination, UnitReference source);

// Render objects by name or index. The by-name getters fail as an index of UINT_MAX does: a name
// the unit lacks or an index past the objects is fatal; `find_mesh` gives UINT_MAX instead.
u32 num_camera(UnitReference unit);
bool has_camera(UnitReference unit, IdString32 name);
Camera *camera(UnitReference unit, IdString32 name);
Camera *camera(UnitReference unit, u32 index);
u32 num_lod_objects(UnitReference unit);
bool has_lod_objects(UnitReference unit, IdString32 name);
LODObject *lod_objects(UnitReference unit, IdString32 name);
LODObject *lod_objects(UnitReference unit, u32 index);
u32 num_lights(UnitReference unit);
bool has_light(UnitReference unit, IdString32 name);
Light *light(UnitReference unit, IdString32 name);
Light *light(UnitReference unit, u32 index);
u32 num_terrains(UnitReference unit);
bool has_terrain(UnitReference unit, IdString32 name);
void *terrain(UnitReference unit, IdString32 name);
void *terrain(UnitReference unit, u32 index);
u32 num_meshes(UnitReference unit);
u32 find_mesh(UnitReference unit, IdString32 name);
MeshObject *mesh(UnitReference unit, u32 index);

// The unit's script data store.
DynamicDataStore *get_data(UnitReference unit);

// Actor slots, in the unit resource's order; a slot is empty while its actor is not created.
// Gives every height-field shape of the unit's actors the samples, which cover the whole field in
// the physics layer's sample format.
void terrain_update_height_field(UnitReference unit, const void *samples);
u32 num_actors(UnitReference unit);
// The slot of that name, or UINT_MAX.
u32 find_actor(UnitReference unit, IdString32 name);
// The slot's actor; null for an empty slot and for an index past the slots.
Actor *actor(UnitReference unit, u32 index);
// The slot's actor, made from the unit resource when the slot is empty: a new dynamic body takes
// its node's motion times the factor (0: none).
Actor *create_actor(UnitReference unit, u32 index, float inherit_velocity);
void destroy_actor(UnitReference unit, u32 index);

// Movers are the unit resource's, by index; the active one moves. Names and indices the unit lacks
// are fatal; setting UINT_MAX leaves the unit without one.
u32 num_movers(UnitReference unit);
u32 find_mover(UnitReference unit, IdString32 name);
Mover *set_mover(UnitReference unit, IdString32 name);
Mover *set_mover(UnitReference unit, u32 index);
// Whether the mover's capsule fits near the position; where it fits goes to `out`, which is left
// as it was otherwise.
bool mover_fits_at(UnitReference unit, u32 index, const Vector3 &position, float distance, Vector3 &out);
Mover *mover(UnitReference unit);

// The joint of the unit resource's record of that name, made (again, when broken) or destroyed.
JointHandle *create_joint(UnitReference unit, IdString32 name);
void destroy_joint(UnitReference unit, IdString32 name);

// The vehicle of the unit resource's only vehicle description (null for any other count); a unit
// that has a vehicle is fatal.
Vehicle *create_vehicle(UnitReference unit);
// The unit's vehicle, or null.
Vehicle *vehicle(UnitReference unit);
// Destroys the unit's vehicle; nothing without one.
void destroy_vehicle(UnitReference unit);

// Physics of the unit as a whole; each refuses to run while its world's physics is being updated.
void disable_physics(UnitReference unit);
// Makes the unit's actors, joints and movers again when it has none of them.
void enable_physics(UnitReference unit);
void enable_proximity_unit(UnitReference unit);
void disable_proximity_unit(UnitReference unit);
void apply_initial_actor_velocities(UnitReference unit, bool autowake);

// Visibility: groups of the unit resource (a group it lacks is fatal), single meshes for the
// render contexts of the mask byte (an index past the meshes is fatal), the whole unit (meshes;
// for masks 1 and 255 also LOD objects and lights; with `recurse` the units linked below it).
bool has_visibility_group(UnitReference unit, IdString32 group);
void set_visibility(UnitReference unit, IdString32 group, bool visible);
void set_mesh_visibility(UnitReference unit, u32 mesh, bool visible, const u8 *context);
void set_mesh_ssm_visibility(UnitReference unit, u32 mesh, bool visible);
void set_unit_visibility(UnitReference unit, bool visible, const u8 *context, bool recurse);
void set_unit_culling(UnitReference unit, bool enabled);
// The oriented box of the unit's meshes: the root pose moved to the box centre and the half
// extents; the root pose and zero extents for a unit without meshes.
void box(UnitReference unit, Matrix4x4 &pose, Vector3 &half_extents);
void flow_event(UnitReference unit, IdString32 event);
void trigger_flow_unit_spawned(UnitReference unit);
void reload_flow(UnitReference unit);

// A frozen unit's simple animations stop (on freezing and unfreezing alike).
void set_frozen(UnitReference unit, bool frozen);
bool is_frozen(UnitReference unit);

// Keeps the unit among its world's moving units for that many frames.
void set_moving(UnitReference unit, u32 frames);
// The unit resource's name as "#ID[<16 hex digits>]", in the thread's text ring.
const char *debug_name(UnitReference unit);
// The 8-byte value whose MurmurHash64A is the unit resource's name id.
u64 name_hash(UnitReference unit);

// Further references to a unit: a new one resolves beside the unit's own; assigning makes it the
// unit's own; removing one frees its slot. The unit's current own reference cannot be removed: it
// goes when the unit is destroyed.
UnitReference create_new_reference(UnitReference unit);
void remove_reference(UnitReference unit);
void assign_reference(UnitReference unit);

// Materials from the resource manager by name; without a name, the placeholder material. A set
// gives each slot its entry of the slot's name (its first entry when it has none); a variation must
// be a material set (fatal otherwise).
void set_material(UnitReference unit, IdString32 slot);
void set_material(UnitReference unit, IdString32 slot, IdString64 material);
void set_all_materials(UnitReference unit);
void set_all_materials(UnitReference unit, IdString64 material);
void set_material_variation(UnitReference unit, IdString64 material_set);

// Shader variables of the materials of one slot name (in every mesh that has it), of a list of
// slot names in order, or of every material of the unit (with `recurse`, of the units linked
// below it too). Unknown slots change nothing; unregistered materials send nothing.
void set_scalar_for_material(UnitReference unit, IdString32 slot, IdString32 variable, float value);
void set_vector2_for_material(UnitReference unit, IdString32 slot, IdString32 variable, const Vector2 &value);
void set_vector3_for_material(UnitReference unit, IdString32 slot, IdString32 variable, const Vector3 &value);
void set_vector4_for_material(UnitReference unit, IdString32 slot, IdString32 variable, const Vector4 &value);
void set_matrix4x4_for_material(UnitReference unit, IdString32 slot, IdString32 variable,
                                const Matrix4x4 &value);
void set_scalar_for_material_array(UnitReference unit, const Array<IdString32> &slots, IdString32 variable,
                                   float value);
void set_vector2_for_material_array(UnitReference unit, const Array<IdString32> &slots, IdString32 variable,
                                    const Vector2 &value);
void set_vector3_for_material_array(UnitReference unit, const Array<IdString32> &slots, IdString32 variable,
                                    const Vector3 &value);
void set_vector4_for_material_array(UnitReference unit, const Array<IdString32> &slots, IdString32 variable,
                                    const Vector4 &value);
void set_matrix4x4_for_material_array(UnitReference unit, const Array<IdString32> &slots, IdString32 variable,
                                      const Matrix4x4 &value);
void set_scalar_for_all_materials(UnitReference unit, IdString32 variable, float value, bool recurse);
void set_vector2_for_all_materials(UnitReference unit, IdString32 variable, const Vector2 &value,
                                   bool recurse);
void set_vector3_for_all_materials(UnitReference unit, IdString32 variable, const Vector3 &value,
                                   bool recurse);
void set_vector4_for_all_materials(UnitReference unit, IdString32 variable, const Vector4 &value,
                                   bool recurse);
void set_matrix4x4_for_all_materials(UnitReference unit, IdString32 variable, const Matrix4x4 &value,
                                     bool recurse);
// The four floats as they are (red, green, blue, alpha in 0 to 1).
void set_color_for_materials(UnitReference unit, IdString32 variable, const Vector4 &color, bool recurse);
// The same writes for a unit the caller already resolved (a script call that checked its handle),
// for float, Vector2, Vector3, Vector4 (a colour too) and Matrix4x4 values.
template <typename T>
void set_for_all_materials(const Unit &unit, IdString32 variable, const T &value, bool recurse);
// Sets or clears the flag's bit in every mesh's pass mask; a flag the render globals lack is fatal.
void set_shader_pass_flag_for_meshes(UnitReference unit, IdString32 flag, bool enabled, bool recurse);
// Appends, per key, the material value under the segment, reduced modulo 0x7FFFFFFF: on a unit with
// terrains from its first actor's hit (one 0 per key on a miss; nothing without a first actor),
// else from the unit's mesh triangles (nothing on a miss).
void query_material(UnitReference unit, const Vector3 &from, const Vector3 &to, const Array<u32> &keys,
                    Array<u32> &results);

// The spawn id: whether there is one, its low 31 bits, its high 32 bits, and as text.
bool has_id(UnitReference unit);
double id(UnitReference unit);
double id32(UnitReference unit);
const char *id_as_hex_string(UnitReference unit);
bool is_a(UnitReference unit, IdString64 resource_name);
const char *level_id_as_hex_string(UnitReference unit);

} // namespace plugin_api::unit
} // namespace tarrowen
