#pragma once

struct lua_State;

namespace tarrowen {

class Actor;

// What the files of the `Actor` and `ActorBox` modules share: the actor argument, the lock rule
// and the body kinds.
namespace actor_script {

// The lock messages: the plain getters say the first, every other binding the second.
extern const char LOCKED_GETTER[];
extern const char LOCKED[];
extern const char NEEDS_DYNAMIC[];
extern const char NEEDS_PHYSICAL[];
// Actors and movers name an unknown collision filter alike.
extern const char NO_SUCH_FILTER[];

// The live actor of argument i: an actor handle that outlived its actor or its physics world gets
// the "Actor" type error, and is never followed.
Actor *get_actor(lua_State *L, int i);
// Raises `message` while the actor's physics world is being updated.
void check_unlocked(lua_State *L, const Actor *actor, const char *message);
// Argument i under the lock rule of the bindings that change or read more than a flag.
Actor *get_unlocked_actor(lua_State *L, int i);

bool is_dynamic(const Actor &actor);
bool is_kinematic(const Actor &actor);
bool is_physical(const Actor &actor);
// Raises NEEDS_DYNAMIC for other actors.
void check_dynamic(lua_State *L, const Actor &actor);

// The motion bindings, registered by the module's registrar in its order.
int velocity(lua_State *L);
int set_velocity(lua_State *L);
int angular_velocity(lua_State *L);
int set_angular_velocity(lua_State *L);
int point_velocity(lua_State *L);
int add_impulse(lua_State *L);
int add_impulse_at(lua_State *L);
int add_velocity(lua_State *L);
int add_velocity_at(lua_State *L);
int add_torque_impulse(lua_State *L);
int add_angular_velocity(lua_State *L);
int push(lua_State *L);
int push_at(lua_State *L);
int is_sleeping(lua_State *L);
int wake_up(lua_State *L);
int put_to_sleep(lua_State *L);

} // namespace actor_script

} // namespace tarrowen
