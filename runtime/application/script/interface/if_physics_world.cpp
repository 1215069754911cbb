/*
 * Binds direct world operations to Lua and supplies the helpers that the query files share. A call
 * from script enters a binding, which resolves the world in argument 1 (get_world also refuses a
 * thread-locked one), reads its other arguments from the Lua stack and passes them to the world
 * object. Overlap and ray results carry ActorReference values, which live_actor turns into a
 * pointer or null before use. Bad input leaves through luaL_error, which does not return, so code
 * after a check can rely on it.
 */
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/physics_world_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "engine/physics/actor.h"
#include "engine/physics/actor_desc.h"
#include "engine/physics/actor_resource.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/physics/vector_field.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/log.h"

#include <lua.hpp>

// The `PhysicsWorld` module: the world handle, its lock rule and the direct operations (free
// actors, gravity, wind, waking, joints). Rays and proximity queries live in their own files.
namespace tarrowen {

namespace physics_world_script {

namespace {

// Another world's actor must never reach this world's lists.
Actor *own_actor(lua_State *L, Actor *actor, const PhysxPhysicsWorld *world) {
    if (actor->world != world) luaL_error(L, "Actor belongs to another physics world.");
    return actor;
}

// get_world is called here only for its handle and lock checks; the change itself goes through the
// world stored in the actor.
void set_kinematic_of(lua_State *L, bool enabled) {
    LuaStack s = stack_of(L);
    get_world(s);
    Actor *actor = s.get_actor(2);
    actor->world->set_kinematic(actor, enabled);
    // The unit is told after the switch, so that it works from the new state. An actor without a
    // unit skips this step.
    if (actor->unit) actor->unit->update_simulated_actors();
}

int set_kinematic(lua_State *L) {
    logging::log(LOG_WARNING, "Lua",
                 "PhysicsWorld.set_kinematic() is deprecated, use Actor.set_kinematic() instead.");
    // Only a literal false disables. A missing argument, nil or even the number 0 is not a boolean
    // and so counts as true.
    set_kinematic_of(L, lua_type(L, 3) == LUA_TBOOLEAN ? lua_toboolean(L, 3) != 0 : true);
    return 0;
}

int clear_kinematic(lua_State *L) {
    logging::log(LOG_WARNING, "Lua",
                 "PhysicsWorld.clear_kinematic() is deprecated, use Actor.set_kinematic(false) instead.");
    set_kinematic_of(L, false);
    return 0;
}

// Spawned actors without templates: static, and a shape that every filter sees.
const ShapeTemplate SPAWN_SHAPE = {0, 0, 0x3FFFFFFFFFFFFFFFull};

// What tells one spawn function from another. The shape type decides how argument 3 is read; name
// and id go unchanged to create_actor, so all spheres share one pair, all boxes another.
struct SpawnKind {
    u32 shape_type;
    u32 name;
    u64 id;
};
const SpawnKind SPAWN_SPHERE = {SHAPE_SPHERE, 0x53AC7422u, 0x52D4D015818BC376ull};
const SpawnKind SPAWN_BOX = {SHAPE_BOX, 0x9EEF98B4u, 0xC6DC27B7F63A6FD0ull};
const SpawnKind SPAWN_PLANE = {SHAPE_PLANE, 0x9899FF2Bu, 0xAA5AB9A5BDF9E688ull};

// Shared body of the three spawn functions. Argument 3 is a number for a sphere and a vector for
// the other two shapes. When no actor could be created, the script receives no value.
int spawn(lua_State *L, const SpawnKind &kind) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    const Vector3 position = *s.get_vector3(2);
    ShapeDesc shape;
    // Fields that this kind of shape does not set below stay zero instead of holding stack
    // garbage.
    memset(static_cast<void *>(&shape), 0, sizeof shape);
    shape.type = kind.shape_type;
    if (kind.shape_type == SHAPE_SPHERE) {
        shape.radius = s.get_float(3);
    } else {
        const Vector3 size = *s.get_vector3(3);
        // A box takes the vector as half extents, so (1, 2, 3) makes a box of 2 by 4 by 6. A plane
        // takes it as its normal, copied without normalising.
        float *to = kind.shape_type == SHAPE_BOX ? shape.half_extents : shape.plane_normal;
        to[0] = size.x, to[1] = size.y, to[2] = size.z;
    }
    ActorDesc desc(world->allocator());
    shape.shape = SPAWN_SHAPE;
    shape.material = physics_properties::DEFAULT_MATERIAL;
    const PhysicsProperties *properties = physics_properties::current();
    // The templates apply only with exactly six arguments: world, position, size and the actor,
    // shape and material names. With any other count, or with no properties loaded, the names are
    // not read and the defaults above remain.
    if (lua_gettop(L) == 6 && properties) {
        desc.actor = properties->actor_template(IdString32(luaL_checkstring(L, 4)));
        shape.shape = properties->shape_template(IdString32(luaL_checkstring(L, 5)));
        shape.material = properties->material_template(IdString32(luaL_checkstring(L, 6)));
    }
    // The shape sits at the actor's origin; the spawn position goes into the actor's pose instead,
    // in its last row.
    shape.local_pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    desc.shapes.push_back(shape);
    const Matrix4x4 pose = {
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {position.x, position.y, position.z, 1}}};
    const IdString64 id(kind.id);
    Actor *actor = world->create_actor(desc, make_new<TemplateShapeFlags>(world->allocator(), 0u), pose,
                                       nullptr, nullptr, &kind.name, &id);
    if (!actor) return 0; // the physics world said why
    // The counterpart is remove_script_actor, which destroy calls before the actor itself goes.
    world->add_script_actor(actor);
    push_live_actor(L, actor);
    return 1;
}

int spawn_sphere(lua_State *L) {
    return spawn(L, SPAWN_SPHERE);
}
int spawn_box(lua_State *L) {
    return spawn(L, SPAWN_BOX);
}
int spawn_plane(lua_State *L) {
    return spawn(L, SPAWN_PLANE);
}

// Both refusals, for a unit's actor and for another world's, come before the first change, so a
// refused call leaves the actor as it was.
int destroy(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    Actor *actor = s.get_actor(2);
    if (actor->unit)
        return luaL_error(L, "Attemted to destroy Unit-owned actor using PhysicsWorld.destroy(). Use "
                             "Unit.destroy_actor() to destroy actors inside Units.");
    own_actor(L, actor, world);
    // The script handle and the world's list entry go while the pointer is still valid;
    // destroy_actor has to be last.
    forget_script_object(L, actor);
    world->remove_script_actor(actor);
    world->destroy_actor(actor);
    return 0;
}

int set_debug_draw(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    // Unlike set_kinematic, there is no default here: a missing or non-boolean argument raises an
    // error.
    luaL_checktype(L, 2, LUA_TBOOLEAN);
    world->set_debug_draw(lua_toboolean(L, 2) != 0);
    return 0;
}

int set_gravity(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    world->set_gravity(*s.get_vector3(2));
    return 0;
}

int apply_wind(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    auto *field = static_cast<VectorField *>(s.get_script_object(2, "VectorField"));
    PhysicsQueryFilter filter;
    read_collision_filter(L, luaL_checkstring(L, 3), UNKNOWN_FILTER, filter);
    // Only the two bit words travel on; the filter's type plays no part in wind.
    const u64 bits[2] = {filter.a, filter.b};
    world->apply_wind(field, bits);
    return 0;
}

// Takes a filter name and the minimum and maximum corners of a box, finds the dynamic actors that
// overlap the box and wakes them.
int wake_actors(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    PhysicsQueryFilter filter;
    read_collision_filter(L, luaL_checkstring(L, 2), UNKNOWN_FILTER, filter);
    // This has to follow read_collision_filter, which resets the whole filter to type BOTH. With
    // statics in the result, the loop below would raise its error on them.
    filter.type = PhysicsQueryFilter::DYNAMIC;
    const Vector3 min = *s.get_vector3(3);
    const Vector3 max = *s.get_vector3(4);
    OverlapShape box = {OverlapShape::AXIS_ALIGNED_BOX, {}, {}};
    // The overlap wants a centre and half sizes, not corners. Corners (1, 0, 2) and (5, 2, 8) give
    // centre (3, 1, 5) and half sizes (2, 1, 3).
    box.pose = {{{1, 0, 0, 0},
                 {0, 1, 0, 0},
                 {0, 0, 1, 0},
                 {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f, 1}}};
    box.size = {(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f};
    TempAllocator scratch;
    OverlapResult found(scratch);
    world->overlap(box, filter, found);
    memory_globals::NewDeleteTrapOff trap; // the physics layer calls into Bullet
    for (const ActorReference &r : found.actors) {
        Actor *actor = live_actor(r);
        if (!actor) continue;
        // The cast yields null for a body that is not dynamic, and PhysX does not allow wakeUp on
        // a kinematic one. Bodies earlier in the list are already awake when the error is raised.
        physx::PxRigidDynamic *body = actor->px_actor->is<physx::PxRigidDynamic>();
        if (!body || body->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC))
            return luaL_error(L, "Actor needs to be dynamic and non-kinematic");
        body->wakeUp();
    }
    return 0;
}

// Joints between two actors, given as handles or by name in their units. Two actors of the units'
// physics scenes break through the scenes, whether or not their engine actors exist.
int break_joints(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    Actor *a, *b;
    // Three arguments mean world and two actor handles. Otherwise the layout is world, unit, actor
    // name, unit, actor name.
    if (lua_gettop(L) == 3) {
        a = s.get_actor(2);
        b = s.get_actor(3);
    } else {
        Unit *unit_a = s.get_unit(2);
        Unit *unit_b = s.get_unit(4);
        const u32 index_a = unit_a->find_actor(IdString32(luaL_checkstring(L, 3)).id());
        const u32 index_b = unit_b->find_actor(IdString32(luaL_checkstring(L, 5)).id());
        // An index past the end of either unit's list means there is nothing to break, and the
        // call ends without an error.
        if (index_a >= unit_a->actors.size() || index_b >= unit_b->actors.size()) return 0;
        // Indices below the resource's actor count are the unit's own actors; those from it upward
        // belong to its physics scene. With three own actors, index 5 is scene actor 2.
        const u32 own_a = unit_a->resource->actors.size(), own_b = unit_b->resource->actors.size();
        if (index_a >= own_a && index_b >= own_b) {
            world->break_scene_joints(unit_a->physics_scene, index_a - own_a, unit_b->physics_scene,
                                      index_b - own_b);
            return 0;
        }
        // Reached when at least one of the two is a unit's own actor. This path needs both engine
        // actors, and an empty slot ends the call quietly.
        a = unit_a->actors[index_a], b = unit_b->actors[index_b];
        if (!a || !b) return 0;
    }
    world->break_joints(own_actor(L, a, world), own_actor(L, b, world));
    return 0;
}

int set_observer(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    world->set_observer(s.get_matrix4x4(2));
    return 0;
}

const ScriptFunction HEAD[] = {
    {"set_kinematic", set_kinematic},
    {"clear_kinematic", clear_kinematic},
    {"raycast", raycast},
    {"make_raycast", make_raycast},
};
// Lua runs __gc when it collects a Raycast handle, and that frees the object behind it.
const ScriptFunction RAYCAST[] = {{"__gc", raycast_gc}, {"cast", raycast_cast}};
const ScriptFunction QUERIES[] = {
    {"overlap", overlap},
    {"immediate_overlap", immediate_overlap},
    {"free_overlaps", free_overlaps},
    {"linear_sphere_sweep", linear_sphere_sweep},
    {"linear_capsule_sweep", linear_capsule_sweep},
    {"linear_obb_sweep", linear_obb_sweep},
    {"start_reusing_sweep_tables", start_reusing_sweep_tables},
    {"stop_reusing_sweep_tables", stop_reusing_sweep_tables},
};
const ScriptFunction TAIL[] = {
    {"spawn_sphere", spawn_sphere},
    {"spawn_box", spawn_box},
    {"spawn_plane", spawn_plane},
    {"destroy", destroy},
    {"set_debug_draw", set_debug_draw},
    {"set_gravity", set_gravity},
    {"apply_wind", apply_wind},
    {"wake_actors", wake_actors},
    {"break_joints", break_joints},
    {"set_observer", set_observer},
    {"immediate_raycast", immediate_raycast},
    {"immediate_raycast_actors", immediate_raycast_actors},
    {"commit_actor_proximity_shape", commit_actor_proximity_shape},
    {"commit_actor_proximity_shape_from_unit", commit_actor_proximity_shape_from_unit},
    {"prepare_actors_for_raycast", prepare_actors_for_raycast},
    {"prepare_actors_for_overlap", prepare_actors_for_overlap},
    {"find_best_unit_in_cone", find_best_unit_in_cone},
    {"out_of_world_units", out_of_world_units},
};

} // namespace

// Resolves the handle without testing the lock, for callers that must work on a locked world, such
// as free_overlaps, or that raise their own message, such as out_of_world_units.
PhysxPhysicsWorld *get_world_unlocked(LuaStack &s) {
    return static_cast<PhysxPhysicsWorld *>(s.get_userdata(1, "PhysicsWorld"));
}

// The %s receives the filter name in read_collision_filter, so any message passed there needs
// exactly one string placeholder.
const char UNKNOWN_FILTER[] = "Unknown colllision filter %s";

// Separate from get_world because raycast_cast takes its world from the Raycast object, not from
// argument 1.
void check_unlocked(lua_State *L, PhysxPhysicsWorld *world) {
    if (world->is_thread_locked()) luaL_error(L, "Illegal to call use PhysicWorld when thread is locked");
}

PhysxPhysicsWorld *get_world(LuaStack &s) {
    PhysxPhysicsWorld *world = get_world_unlocked(s);
    check_unlocked(s.L, world);
    return world;
}

// A query's groups meet a shape's mask: the query in every group sees every shape that collides
// with any group.
PhysicsQueryFilter default_filter() {
    return {PhysicsQueryFilter::BOTH, 0x3FFFFFFFFFFFFFFFull, 0};
}

// On failure the filter is left untouched, and on success only its bits change. The type survives,
// so option words for types and filter can come in either order.
bool find_collision_filter(const char *name, PhysicsQueryFilter &filter) {
    const PhysicsProperties *properties = physics_properties::current();
    const IdString32 id(name);
    if (!properties || !physics_properties::has_collision_filter(*properties, id)) return false;
    const CollisionFilter found = physics_properties::collision_filter(*properties, id);
    filter.a = found.a;
    filter.b = found.b;
    return true;
}

// Overwrites the whole filter before the lookup, so a type has to be set after this call.
void read_collision_filter(lua_State *L, const char *name, const char *message, PhysicsQueryFilter &filter) {
    filter = default_filter();
    if (!find_collision_filter(name, filter)) luaL_error(L, message, name);
}

// Changes only the type, by exact, case-sensitive match; the filter bits stay.
void read_query_types(lua_State *L, int i, const char *message, PhysicsQueryFilter &filter) {
    const char *types = luaL_checkstring(L, i);
    if (!strcmp(types, "statics"))
        filter.type = PhysicsQueryFilter::STATIC;
    else if (!strcmp(types, "dynamics"))
        filter.type = PhysicsQueryFilter::DYNAMIC;
    else if (!strcmp(types, "both"))
        filter.type = PhysicsQueryFilter::BOTH;
    else
        luaL_error(L, message, types);
}

// A reference pairs a pointer with the sequence number the actor had at the time. If it holds 7
// and the actor there now has 8, the result is null. Callers must expect null.
Actor *live_actor(const ActorReference &r) {
    return r.actor && r.actor->tag == Actor::TAG && r.actor->sequence == r.sequence ? r.actor : nullptr;
}

void push_actor(lua_State *L, const ActorReference &r) {
    push_live_actor(L, live_actor(r));
}

// Null is accepted: the owner is then null too, and the actor's world is not read.
void push_live_actor(lua_State *L, const Actor *actor) {
    push_script_object(L, actor, "Actor", actor ? actor->world : nullptr);
}

u32 read_max_hits(lua_State *L, int i) {
    const lua_Integer n = luaL_checkinteger(L, i);
    // Tested before the conversion, since -1 would become 4294967295 as a u32. Zero passes. The
    // cast to int matches what %d expects.
    if (n < 0) luaL_error(L, "max_hits cannot be negative: %d", int(n));
    return u32(n);
}

} // namespace physics_world_script

// PhysicsWorld is filled from three arrays under one module name, so a function name should appear
// in only one of them.
void load_physics_world_api(LuaEnvironment &env, Application *, Allocator &) {
    using namespace physics_world_script;
    register_functions(env, "PhysicsWorld", HEAD);
    register_functions(env, "Raycast", RAYCAST);
    register_functions(env, "PhysicsWorld", QUERIES);
    register_functions(env, "PhysicsWorld", TAIL);
}

} // namespace tarrowen
