// `Actor.position` and `Actor.velocity` from a LuaJIT loop through the Actor module (the handle
// looked up in the live actor pools, its tag, the lock rule and the kind check) beside raw
// lua_CFunctions registered the plain way that read the same body and push its value unchecked.
#include "bench_ratio.h"
#include "engine_physics_world.h"
#include "lua_result.h"

#include "application/script/interface/module_registrars.h"
#include "application/script/interface/physics_world_script.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "foundation/memory/memory_globals.h"

#include <cstring>
#include <lua.hpp>

using namespace tarrowen;

namespace {

enum { CALLS_PER_RUN = 1000 };

int position_raw(lua_State *L) {
    const physx::PxVec3 p = static_cast<Actor *>(lua_touserdata(L, 1))->px_actor->getGlobalPose().p;
    LuaStack{L, 0, 0}.push_vector3({p.x, p.y, p.z});
    return 1;
}

int velocity_raw(lua_State *L) {
    const physx::PxVec3 v = static_cast<Actor *>(lua_touserdata(L, 1))
                                ->px_actor->is<physx::PxRigidDynamic>()
                                ->getLinearVelocity();
    LuaStack{L, 0, 0}.push_vector3({v.x, v.y, v.z});
    return 1;
}

// `read` is ours (the module function of that name) or the raw function; `loop(n)` makes n reads.
void run(benchmark::State &state, lua_CFunction raw, const char *name) {
    memory_globals::init();
    Allocator &a = memory_globals::default_allocator();
    {
        physics_bench::EnginePhysicsWorld physics(a);
        PhysxPhysicsWorld *world = physics.world;
        Actor *actor = physics_bench::create_box(*world, a, {1, 2, 3},
                                                 {ActorTemplate::DYNAMIC, 1.0f, 0.0f, {0, 0, 0}, 0.0f, 0.05f},
                                                 {0, 0, FILTER_GROUP_BITS});
        world->add_script_actor(actor);
        actor->px_actor->is<physx::PxRigidDynamic>()->setLinearVelocity({4, 5, 6});

        LuaEnvironment *env = make_new<LuaEnvironment>(a, nullptr);
        lua_State *L = env->L;
        load_actor_api(*env, nullptr, a);
        lua_pushlightuserdata(L, actor);
        lua_setglobal(L, "actor");
        if (raw) {
            lua_pushcfunction(L, raw);
        } else {
            lua_getglobal(L, "tarrowen");
            lua_getfield(L, -1, "Actor");
            lua_getfield(L, -1, name);
        }
        lua_setglobal(L, "read");
        lua_settop(L, 0);
        luaL_dostring(L, "function loop(n) local a = actor for i = 1, n do local v = read(a) end end");
        lua_getglobal(L, "loop");
        const int function = lua_gettop(L);
        for (auto _ : state) {
            lua_pushvalue(L, function);
            lua_pushinteger(L, CALLS_PER_RUN);
            lua_call(L, 1, 0);
            env->clear_temp_variables();
        }
        state.SetItemsProcessed(i64(state.iterations()) * CALLS_PER_RUN);
        // The box stands where it was made, moving as it was set to.
        const bool position = raw ? raw == position_raw : strcmp(name, "position") == 0;
        const float where[3] = {1, 2, 3}, moving[3] = {4, 5, 6};
        if (!lua_result::returns_vector3(L, "return read(actor)", position ? where : moving))
            state.SkipWithError("the actor's value is wrong");
        lua_close(L);
        make_delete(a, env);
    }
    memory_globals::shutdown();
}

void position_ours(benchmark::State &state) {
    run(state, nullptr, "position");
}
void position_raw_cfunction(benchmark::State &state) {
    run(state, position_raw, nullptr);
}
void velocity_ours(benchmark::State &state) {
    run(state, nullptr, "velocity");
}
void velocity_raw_cfunction(benchmark::State &state) {
    run(state, velocity_raw, nullptr);
}

} // namespace

BENCHMARK(position_ours)->Name("actor_position/ours");
BENCHMARK(position_raw_cfunction)->Name("actor_position/raw_cfunction");
BENCHMARK(velocity_ours)->Name("actor_velocity/ours");
BENCHMARK(velocity_raw_cfunction)->Name("actor_velocity/raw_cfunction");

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
