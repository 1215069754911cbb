// Entity component calls from a LuaJIT loop: `TransformComponent.set_local_position` and
// `DataComponent.get_property` with a dotted key through the bindings (manager, entity, value and
// key checks) beside raw lua_CFunctions that make the same manager calls unchecked.
#include "bench_ratio.h"
#include "lua_result.h"

#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/entity/data_component.h"
#include "application/entity/entity_manager.h"
#include "application/entity/transform_component.h"
#include "application/script/interface/entity_script.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/lua_entity_handle.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/world/world.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/murmur_hash.h"

#include <cstring>
#include <lua.hpp>

using namespace tarrowen;

namespace {

// Passed to `loop` as `n` and multiplied into the items processed, so the reported rate is per
// call: 10 iterations count as 10000 items. The fixed cost of entering Lua once is spread over the
// 1000 calls.
enum { CALLS_PER_RUN = 1000 };

// The userdata block holds a base pointer, so it is read as ComponentManagerBase first and only
// then cast down. Reading it directly as `M *` would skip any pointer adjustment between base and
// derived.
template <typename M> M &manager_at(lua_State *L, int i) {
    return *static_cast<M *>(*static_cast<ComponentManagerBase **>(lua_touserdata(L, i)));
}

// The entity id sits above the two low bits of the light userdata's address: an address of 22
// gives 22 >> 2 = 5.
Entity entity_at(lua_State *L, int i) {
    return u32(uintptr_t(lua_touserdata(L, i)) >> 2);
}

int set_local_position_raw(lua_State *L) {
    TransformComponent &m = manager_at<TransformComponent>(L, 1);
    // The + 1 steps over the tag word in front of the components.
    const float *v = static_cast<const float *>(lua_touserdata(L, 3)) + 1;
    const u32 i = m.lookup(entity_at(L, 2));
    m.local[i].transform.pos = {v[0], v[1], v[2]};
    // Must follow the write to `local`: moved() also compares the world matrix, which the
    // assignment above does not touch.
    m.update(i);
    return 0;
}

int get_property_raw(lua_State *L) {
    auto &m = manager_at<DataComponentManager>(L, 1);
    const u32 instance = m.lookup(entity_at(L, 2), u32(lua_tointeger(L, 3)));
    size_t n;
    const char *s = lua_tolstring(L, 4, &n);
    u32 key = 0;
    // Hashes the key segment by segment, the upper 32 bits of each hash seeding the next. For
    // "a.b" the first pass hashes "a" with seed 0, the second hashes "b" with that result and
    // stops, as no dot is left. A key without a dot takes one pass.
    for (const char *end = s + n;;) {
        const char *dot = static_cast<const char *>(memchr(s, '.', size_t(end - s)));
        const char *stop = dot ? dot : end;
        key = u32(murmur_hash_64(s, i32(stop - s), key) >> 32);
        if (!dot) break;
        s = dot + 1;
    }
    // Reads four bytes as a float without looking at the property's type, so the key must name a
    // FLOAT.
    float f;
    memcpy(&f, m.get(instance, key).data, 4);
    lua_pushnumber(L, f);
    return 1;
}

// Ignores its arguments; moved() expects exactly these three components.
int make_vector3(lua_State *L) {
    LuaStack{L, 0, 0}.push_vector3({1, 2, 3});
    return 1;
}

// An application whose one world holds only a transform manager: the bindings compare addresses
// with the world's managers and read nothing else of it.
struct Setup {
    Setup()
        : arguments(a), options(make_options(arguments)), application(*options), entities(a),
          data(a, entities), transforms(a, entities, nullptr) {
        data.allocate(256);
        application.entity_manager = &entities;
        application.data_components = &data;
        memset(world_storage, 0, sizeof world_storage);
        world = reinterpret_cast<World *>(world_storage);
        world->transform_component = &transforms;
        application.worlds.push_back(world);
        env = make_new<LuaEnvironment>(a, nullptr);
        load_entity_api(*env, &application, a);
        lua_State *L = env->L;
        lua_pushcfunction(L, make_vector3);
        lua_setglobal(L, "Vector3");
        const Entity e = entities.create(world);
        entities_made = e;
        transforms.create(e);
        const u32 instance = u32(data.create_instance(e));
        const float value = 2.5f;
        // The same chain that get_property_raw computes for 'a.b', written out: the hash of "a"
        // seeds the hash of "b".
        const u32 key = u32(murmur_hash_64("b", 1, murmur_hash_64("a", 1, 0) >> 32) >> 32);
        data.set(instance, key, {PropertyValue::FLOAT, &value, 4});
        lua_pushlightuserdata(L, LuaEntityHandle::from_entity(e).pointer());
        lua_setglobal(L, "e");
        entity_script::push_manager(L, static_cast<ComponentManagerBase *>(&transforms),
                                    "TransformComponent");
        lua_setglobal(L, "transforms");
        entity_script::push_manager(L, static_cast<ComponentManagerBase *>(&data), "DataComponent");
        lua_setglobal(L, "data");
    }
    ~Setup() {
        // The state is reached through `env`, so it has to be closed before `env` is deleted.
        lua_close(env->L);
        make_delete(a, env);
        // The members are destroyed after this body in reverse order, transforms, data and
        // entities before the application, so its pointers to them are dropped here first.
        application.worlds.clear();
        application.entity_manager = nullptr;
        application.data_components = nullptr;
        make_delete(a, options);
    }
    // Runs while Setup is still being initialized, hence static and handed the already built
    // `arguments`. The destructor deletes the result.
    static ApplicationOptions *make_options(Array<DynamicString> &arguments) {
        arguments.resize(1);
        arguments[0] = "/nonexistent/bin/ulmgard2";
        return make_new<ApplicationOptions>(memory_globals::default_allocator(), arguments);
    }

    // Members are initialized in declaration order: `a` and `arguments` must stay ahead of
    // `options`, and `options` ahead of `application`.
    Allocator &a = memory_globals::default_allocator();
    Array<DynamicString> arguments;
    ApplicationOptions *options;
    Application application;
    EntityManager entities;
    DataComponentManager data;
    TransformComponent transforms;
    alignas(World) u8 world_storage[sizeof(World)];
    World *world;
    LuaEnvironment *env;
    Entity entities_made;
};

// Whether the calls did what they should: the entity's local and world position are Vector3()'s,
// or the property read back is the one set.
using Check = bool (*)(Setup &);

// Exact comparison works because 1, 2 and 3 are represented exactly as floats.
bool moved(Setup &s) {
    const u32 i = s.transforms.lookup(s.entities_made);
    const Vector3 &p = s.transforms.local[i].transform.pos;
    const float *w = s.transforms.world[i].m[3];
    return p.x == 1 && p.y == 2 && p.z == 3 && w[0] == 1 && w[1] == 2 && w[2] == 3;
}
bool read_back(Setup &s) {
    return lua_result::returns_number(s.env->L, "return f(data, e, 1, 'a.b')", 2.5);
}

// Times `loop(n)` of the chunk, with `f` the binding or the raw function.
void run(benchmark::State &state, const char *binding, lua_CFunction raw, const char *chunk, Check check) {
    // Setup lives in the inner block so that its destructor has returned its memory before
    // shutdown() below.
    memory_globals::init();
    {
        Setup s;
        lua_State *L = s.env->L;
        if (raw) {
            lua_pushcfunction(L, raw);
        } else {
            // The chunk returns the bound function, which stays on the stack for lua_setglobal to
            // pop, just as the pushed raw function does.
            luaL_dostring(L, binding);
        }
        lua_setglobal(L, "f");
        luaL_dostring(L, chunk);
        lua_getglobal(L, "loop");
        const int loop = lua_gettop(L);
        for (auto _ : state) {
            // lua_call pops the function it calls, so each iteration pushes a copy and the
            // original stays at index `loop`.
            lua_pushvalue(L, loop);
            lua_pushinteger(L, CALLS_PER_RUN);
            lua_call(L, 1, 0);
            // Timed along with the calls, once per 1000 of them, for binding and raw function
            // alike.
            s.env->clear_temp_variables();
        }
        state.SetItemsProcessed(i64(state.iterations()) * CALLS_PER_RUN);
        if (!check(s)) state.SkipWithError("the call's result is wrong");
    }
    memory_globals::shutdown();
}

// Locals keep global lookups out of the inner loop, and Vector3() runs once per `loop` call, so
// all 1000 calls share one vector.
const char *const SET_POSITION =
    "function loop(n) local f, m, e, v = f, transforms, e, Vector3() for i = 1, n do f(m, e, v) end end";
const char *const GET_PROPERTY =
    "function loop(n) local f, m, e = f, data, e for i = 1, n do local x = f(m, e, 1, 'a.b') end end";

// Each binding and its raw counterpart get the same chunk and check, so the two timings differ
// only in `f`.
void set_position_binding(benchmark::State &state) {
    run(state, "return tarrowen.TransformComponent.set_local_position", nullptr, SET_POSITION, moved);
}
void set_position_raw(benchmark::State &state) {
    run(state, nullptr, set_local_position_raw, SET_POSITION, moved);
}
void get_property_binding(benchmark::State &state) {
    run(state, "return tarrowen.DataComponent.get_property", nullptr, GET_PROPERTY, read_back);
}
void get_property_raw_cfunction(benchmark::State &state) {
    run(state, nullptr, get_property_raw, GET_PROPERTY, read_back);
}

} // namespace

BENCHMARK(set_position_binding)->Name("entity_set_local_position/ours");
BENCHMARK(set_position_raw)->Name("entity_set_local_position/raw_cfunction");
BENCHMARK(get_property_binding)->Name("entity_get_property/ours");
BENCHMARK(get_property_raw_cfunction)->Name("entity_get_property/raw_cfunction");

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
