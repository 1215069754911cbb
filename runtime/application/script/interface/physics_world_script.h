#pragma once

#include "engine/physics/physics_queries.h"
#include "foundation/types.h"

struct lua_State;

namespace tarrowen {

class Actor;
class PhysxPhysicsWorld;
struct LuaStack;

// What the `PhysicsWorld` module's files share: the world argument with the lock rule, collision
// filters by name, the actors of query results, and the module-wide state.
namespace physics_world_script {

// While the world is being updated its bindings refuse to run.
void check_unlocked(lua_State *L, PhysxPhysicsWorld *world);
// The world of argument 1, unlocked.
PhysxPhysicsWorld *get_world(LuaStack &s);
// Argument 1 without the lock rule.
PhysxPhysicsWorld *get_world_unlocked(LuaStack &s);

// The message of the bindings whose filter names must be known.
extern const char UNKNOWN_FILTER[];

// The query filter that lets every collision group through, over both kinds of actors.
PhysicsQueryFilter default_filter();
// Copies the named filter of the current physics properties into `filter`; false when unknown.
bool find_collision_filter(const char *name, PhysicsQueryFilter &filter);
// The same, raising `message` (with the name for its %s) when the name is unknown.
void read_collision_filter(lua_State *L, const char *name, const char *message, PhysicsQueryFilter &filter);

// "statics", "dynamics" or "both" at argument i into the filter's type; other text raises `message`
// with it.
void read_query_types(lua_State *L, int i, const char *message, PhysicsQueryFilter &filter);

// The actor of a query result while it is still the actor that was hit, else null.
Actor *live_actor(const ActorReference &reference);
void push_actor(lua_State *L, const ActorReference &reference);
// An actor's handle: it dies with the actor or with its physics world.
void push_live_actor(lua_State *L, const Actor *actor);

// A capacity from a script: negative values are refused rather than read as huge counts.
u32 read_max_hits(lua_State *L, int i);

// Registered by the module's registrar, in its order.
int raycast(lua_State *L);
int make_raycast(lua_State *L);
int raycast_gc(lua_State *L);
int raycast_cast(lua_State *L);
int immediate_raycast(lua_State *L);
int immediate_raycast_actors(lua_State *L);
int commit_actor_proximity_shape(lua_State *L);
int commit_actor_proximity_shape_from_unit(lua_State *L);
int prepare_actors_for_raycast(lua_State *L);
int prepare_actors_for_overlap(lua_State *L);
int find_best_unit_in_cone(lua_State *L);
int out_of_world_units(lua_State *L);
int overlap(lua_State *L);
int immediate_overlap(lua_State *L);
int free_overlaps(lua_State *L);
int linear_sphere_sweep(lua_State *L);
int linear_capsule_sweep(lua_State *L);
int linear_obb_sweep(lua_State *L);
int start_reusing_sweep_tables(lua_State *L);
int stop_reusing_sweep_tables(lua_State *L);

// Forgets the module-wide state (the pooled result tables die with their Lua state). The game
// calls it when its Lua state goes; tests call it between their states.
void shutdown();
// Its parts: the pending overlaps are freed undelivered, the pooled tables forgotten.
void shutdown_overlaps();
void shutdown_sweeps();

} // namespace physics_world_script

} // namespace tarrowen
