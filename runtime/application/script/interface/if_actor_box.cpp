#include "application/script/interface/actor_script.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "engine/physics/actor.h"
#include "engine/physics/actor_pool.h"
#include "engine/physics/physx/physx_physics_world.h"

#include <lua.hpp>

// The `ActorBox` module: a weak reference to an actor that a script keeps across frames.
namespace tarrowen {

namespace {

// The pool is only compared with the live pools and the actor only followed once its pool holds
// it, so a box outliving its world reads nothing freed.
struct ActorBox {
    ActorPool *pool; // null for an empty box
    Actor *actor;
    u32 reference;
};

ActorBox *get_box(lua_State *L) {
    return static_cast<ActorBox *>(check_script_udata(L, 1, "ActorBox"));
}

void fill(lua_State *L, ActorBox &box, int i) {
    Actor *actor = actor_script::get_unlocked_actor(L, i);
    ActorPool &pool = actor->world->actor_pool();
    box = {&pool, actor, pool.reference(actor).sequence};
}

// ActorBox(actor?): the module table comes first.
int make_box(lua_State *L) {
    ActorBox box = {nullptr, nullptr, Actor::NONE};
    if (lua_gettop(L) >= 2) fill(L, box, 2);
    *static_cast<ActorBox *>(lua_newuserdata(L, sizeof(ActorBox))) = box;
    luaL_getmetatable(L, "ActorBox");
    lua_setmetatable(L, -2);
    return 1;
}

// An explicit nil is an argument too, and no actor.
int store(lua_State *L) {
    ActorBox *box = get_box(L);
    if (lua_gettop(L) >= 2)
        fill(L, *box, 2);
    else
        box->pool = nullptr;
    return 0;
}

int unbox(lua_State *L) {
    const ActorBox *box = get_box(L);
    if (!box->pool || !box->actor || !ActorPool::is_live(box->pool) || !box->pool->holds(box->actor))
        return 0;
    // A matching reference id proves the record still holds the boxed actor.
    if (box->actor->sequence != box->reference) return 0;
    actor_script::check_unlocked(L, box->actor, actor_script::LOCKED);
    physics_world_script::push_live_actor(L, box->actor);
    return 1;
}

} // namespace

void load_actor_box_api(LuaEnvironment &env) {
    lua_State *L = env.L;
    push_module_metatable(env, "ActorBox");
    lua_pushcfunction(L, make_box);
    lua_setfield(L, -2, "__call");
    lua_pop(L, 1);
    lua_pushcfunction(L, store);
    lua_setfield(L, -2, "store");
    lua_pushcfunction(L, unbox);
    lua_setfield(L, -2, "unbox");
    lua_pop(L, 1);
}

} // namespace tarrowen
